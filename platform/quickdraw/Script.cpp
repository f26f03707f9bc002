#include "platform/quickdraw/Script.h"

#include "platform/resources/MacMemory.h"

#include <cstring>
#include <string>

namespace {

// The ASCII spelling of each MacRoman character from 0x80, or null where it has none.
const char* const kRomanToAscii[128] = {
    // 0x80: Ä Å Ç É Ñ Ö Ü á à â ä ã å ç é è
    "A", "A", "C", "E", "N", "O", "U", "a", "a", "a", "a", "a", "a", "c", "e", "e",
    // 0x90: ê ë í ì î ï ñ ó ò ô ö õ ú ù û ü
    "e", "e", "i", "i", "i", "i", "n", "o", "o", "o", "o", "o", "u", "u", "u", "u",
    // 0xA0: † ° ¢ £ § • ¶ ß ® © ™ ´ ¨ ≠ Æ Ø
    "+", nullptr, "c", nullptr, nullptr, "*", nullptr, "ss", "(R)", "(C)", "TM", "'", "\"",
    nullptr, "AE", "O",
    // 0xB0: ∞ ± ≤ ≥ ¥ µ ∂ ∑ ∏ π ∫ ª º Ω æ ø
    nullptr, "+-", "<=", ">=", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "a", "o", nullptr, "ae", "o",
    // 0xC0: ¿ ¡ ¬ √ ƒ ≈ ∆ « » … nbsp À Ã Õ Œ œ
    "?", "!", nullptr, nullptr, "f", nullptr, nullptr, "<<", ">>", "...", " ", "A", "A", "O",
    "OE", "oe",
    // 0xD0: – — “ ” ‘ ’ ÷ ◊ ÿ Ÿ ⁄ € ‹ › ﬁ ﬂ
    "-", "-", "\"", "\"", "'", "'", "/", nullptr, "y", "Y", "/", "EUR", "<", ">", "fi", "fl",
    // 0xE0: ‡ · ‚ „ ‰ Â Ê Á Ë È Í Î Ï Ì Ó Ô
    nullptr, ".", "'", "\"", nullptr, "A", "E", "A", "E", "E", "I", "I", "I", "I", "O", "O",
    // 0xF0: (the maker's logo) Ò Ú Û Ù ı ˆ ˜ ¯ ˘ ˙ ˚ ¸ ˝ ˛ ˇ
    nullptr, "O", "U", "U", "U", "i", "^", "~", nullptr, nullptr, nullptr, nullptr, nullptr,
    "\"", nullptr, nullptr,
};

} // namespace

OSErr TransliterateText(Handle srcHandle, Handle dstHandle, short target, long srcMask,
                        ScriptCode script) {
    if (!srcHandle || !*srcHandle || !dstHandle || !*dstHandle || target != smTransAscii ||
        script != smRoman || srcMask == 0) {
        return paramErr;
    }
    const Size length = GetHandleSize(srcHandle);
    std::string out;
    out.reserve(std::size_t(length));
    const auto* bytes = reinterpret_cast<const UInt8*>(*srcHandle);
    for (Size i = 0; i < length; ++i) {
        const UInt8 byte = bytes[i];
        const char* ascii = byte >= 0x80 ? kRomanToAscii[byte - 0x80] : nullptr;
        if (ascii) {
            out += ascii;
        } else {
            out += char(byte);
        }
    }
    SetHandleSize(dstHandle, Size(out.size()));
    if (MemError() != noErr) {
        return MemError();
    }
    if (!out.empty()) {
        std::memcpy(*dstHandle, out.data(), out.size());
    }
    return noErr;
}
