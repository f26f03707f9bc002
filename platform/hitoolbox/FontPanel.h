// The font panel: a floating font chooser shown and hidden by command, told the font of the
// current selection. Nothing reads the panel's answer back.
#pragma once

#include "platform/events/CarbonEvents.h"

struct OpaqueATSUStyle;
using ATSUStyle = OpaqueATSUStyle*;
using ATSUAttributeTag = UInt32;
using ATSUAttributeValuePtr = void*;
using ATSUFontID = UInt32;

enum : ATSUAttributeTag {
    kATSUFontTag = 261,
    kATSUSizeTag = 262,
};

enum : OSType {
    kFontSelectionATSUIType = 'astl',
};

OSStatus ATSUCreateStyle(ATSUStyle* outStyle);
OSStatus ATSUSetAttributes(ATSUStyle style, ItemCount count, const ATSUAttributeTag* tags,
                           const ByteCount* sizes, const ATSUAttributeValuePtr* values);
OSStatus ATSUDisposeStyle(ATSUStyle style);

// Shows the panel when it is hidden, hides it when it is shown.
OSStatus FPShowHideFontPanel();
Boolean FPIsFontPanelVisible();
OSStatus SetFontInfoForSelection(OSType type, UInt32 count, void* styles, EventTargetRef target);
// The size the panel was last told (in points), 0 when none.
double FPSelectionSize();
