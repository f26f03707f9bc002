// Codes of the tags that the sound, sprite and movie-index code recognises beyond those of
// SwfObject.h, and a test of a code against a list of codes.
#pragma once

#include "swf/SwfObject.h"

#include <initializer_list>

enum : UI32 {
    kSwfTagFreeCharacter = 3,
    kSwfTagRemoveObject = 5,
    kSwfTagDefineBits = 6,
    kSwfTagDefineButton = 7,
    kSwfTagJpegTables = 8,
    kSwfTagDefineFont = 10,
    kSwfTagDefineText = 11,
    kSwfTagDefineFontInfo = 13,
    kSwfTagDefineShape2 = 22,
    kSwfTagProtect = 24,
    kSwfTagDefineText2 = 33,
    kSwfTagDefineButton2 = 34,
    kSwfTagDefineBitsJPEG3 = 35,
    kSwfTagDefineBitsLossless2 = 36,
    kSwfTagDefineEditText = 37,
    kSwfTagDefineSprite = 39,
    kSwfTagSoundStreamHead2 = 45,
    kSwfTagDefineMorphShape = 46,
    kSwfTagDefineFont2 = 48,
    kSwfTagDoInitAction = 59,
    kSwfTagDefineVideoStream = 60,
    kSwfTagVideoFrame = 61,
    kSwfTagDefineFontInfo2 = 62,
};

// The DoAction tag's code (its class lives with the actions).
constexpr UI32 kSwfCodeDoAction = 12;

inline bool IsTagCodeOneOf(UI32 code, std::initializer_list<UI32> codes) {
    for (UI32 c : codes) {
        if (c == code) {
            return true;
        }
    }
    return false;
}
