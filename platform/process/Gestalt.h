// Gestalt: fixed answers about the system this program runs on.
//
// 'sysv' answers 0x1049 (the BCD form of system version 10.4.9), above the 0x100F start-up
// needs and at the 0x1020 the accelerated-display test needs. 'qtim' answers 0x07008000 (the
// movie toolbox version 7.0.0 in the high word) until the movie layer replaces the value.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

enum : OSType {
    gestaltSystemVersion = 'sysv',
    gestaltQuickTime = 'qtim',
};

enum : OSStatus {
    gestaltDupSelectorErr = -5552,
};

// noErr and *response for a known selector; gestaltUndefSelectorErr otherwise (response left
// as it was); paramErr for a null response.
OSErr Gestalt(OSType selector, SInt32* response);

// Adds a selector with a fixed value; gestaltDupSelectorErr when it is already known.
OSErr NewGestaltValue(OSType selector, SInt32 value);
// Replaces the value of a known selector; gestaltUndefSelectorErr when it is unknown.
OSErr ReplaceGestaltValue(OSType selector, SInt32 value);
