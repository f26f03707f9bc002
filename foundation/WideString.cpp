/*
 * Walks two terminated texts in step, folding one code point of each, until they differ or both
 * reach the terminator together.
 */
#include "foundation/WideString.h"

#include "platform/text/TextEncoding.h"

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
    const wchar_t* p = a ? a : L"";
    const wchar_t* q = b ? b : L"";
    for (;; ++p, ++q) {
        const char32_t x = text::FoldCase(static_cast<char32_t>(*p));
        const char32_t y = text::FoldCase(static_cast<char32_t>(*q));
        if (x != y) {
            return x < y ? -1 : 1;
        }
        if (x == 0) {
            return 0;
        }
    }
}
