/*
 * Draws wide text at a given pen position as Mac Roman, one byte per character, with '?' for those
 * that do not convert.
 */
#include "foundation/CFStringUtils.h"

#include "platform/quickdraw/QuickDraw.h"
#include "platform/text/TextEncoding.h"

#include <string>

void DrawTextAt(short x, short y, const wchar_t* text, int count) {
    MoveTo(x, y);
    if (!text || count <= 0) {
        return;
    }
    std::string bytes;
    // DrawText takes its count as a short, hence the limit of 32767 bytes.
    for (int i = 0; i < count && text[i] != L'\0' && bytes.size() < 32767; ++i) {
        UInt8 b;
        if (!text::UnicodeToMacRoman(static_cast<char32_t>(text[i]), &b)) {
            b = '?';
        }
        bytes.push_back(static_cast<char>(b));
    }
    DrawText(bytes.data(), 0, static_cast<short>(bytes.size()));
}
