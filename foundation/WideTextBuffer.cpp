/*
 * Keeps one owned, terminated array that is never null once constructed, which the length and
 * number readers rely on. Core Foundation text passes through AssignCFString into Assign, which
 * gets its room from Reserve.
 */
#include "foundation/WideTextBuffer.h"

#include "foundation/CFStringUtils.h"
#include "platform/Owners.h"

#include <cwchar>

WideTextBuffer::WideTextBuffer() {
    Free();
}

WideTextBuffer::WideTextBuffer(int number) {
    // LoadLocalized can fail before it assigns anything, so the empty text must exist first.
    Free();
    LoadLocalized(number);
}

bool WideTextBuffer::LoadLocalized(int number) {
    const CFOwner<CFStringRef> text(CopyLocalizedStringForNumber(number));
    return text && AssignCFString(text.get());
}

void WideTextBuffer::Reserve(int n) {
    if (n < 1) {
        n = 1;
    }
    // A shorter text reuses the larger array; only Free shrinks it.
    if (capacity_ >= static_cast<UInt32>(n)) {
        return;
    }
    text_.reset(new wchar_t[n]);
    text_[0] = L'\0';
    capacity_ = static_cast<UInt32>(n);
}

bool WideTextBuffer::Assign(const wchar_t* text) {
    if (!text) {
        return false;
    }
    // Copy first: the text may be this buffer's own.
    WideString copy(text);
    // One more for the terminator: "abc" reserves and copies 4 characters.
    Reserve(static_cast<int>(copy.size()) + 1);
    std::wmemcpy(text_.get(), copy.c_str(), copy.size() + 1);
    return true;
}

bool WideTextBuffer::AssignCFString(CFStringRef string) {
    if (!string || CFGetTypeID(string) != CFStringGetTypeID()) {
        return false;
    }
    const WideString wide = CFStringToWideString(string);
    return Assign(wide.c_str());
}

int WideTextBuffer::GetLength() const {
    return static_cast<int>(std::wcslen(text_.get()));
}

int WideTextBuffer::ToInt() const {
    return ParseInt(text_.get(), nullptr);
}

double WideTextBuffer::ToDouble() const {
    return std::wcstod(text_.get(), nullptr);
}

void WideTextBuffer::Free() {
    text_.reset(new wchar_t[1]);
    text_[0] = L'\0';
    capacity_ = 1;
}
