// Script Manager: the transliteration of text to plain ASCII.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

using ScriptCode = SInt16;

enum : ScriptCode {
    smRoman = 0,
};

enum : short {
    smTransAscii = 0, // the target: plain ASCII
};

enum : long {
    smMaskAll = -1, // every class of source character
};

// Transliterates the bytes of srcHandle (text of the script) into dstHandle, which is resized to
// the result. Only Roman text (MacRoman) to ASCII is known: letters with diacritics lose them,
// ligatures and typographic punctuation become their ASCII spellings ("AE", "...", '"'), and a
// character without an ASCII spelling stays as it is. paramErr for missing handles, another
// target or script, or a source mask without ASCII's and Roman's characters.
OSErr TransliterateText(Handle srcHandle, Handle dstHandle, short target, long srcMask,
                        ScriptCode script);
