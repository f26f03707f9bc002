// A growable wide character array: the holder of localized texts, message texts and XML texts.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/cf/CFString.h"

#include <memory>

class WideTextBuffer {
public:
    // Empty, with room for the terminator only.
    WideTextBuffer();
    // The localized string with that number; empty when no string can be had.
    explicit WideTextBuffer(int number);
    WideTextBuffer(const WideTextBuffer&) = delete;
    WideTextBuffer& operator=(const WideTextBuffer&) = delete;
    ~WideTextBuffer() = default;

    // When the capacity is below n, the text is dropped and an empty array of n characters (at
    // least 1) is made; otherwise nothing changes. Callers write the whole text afterwards.
    void Reserve(int n);
    // False for a null text.
    bool Assign(const wchar_t* text);
    // False for a null string; surrogate pairs become one character each.
    bool AssignCFString(CFStringRef string);

    // The localized string with that number; a number without an entry yields the number as
    // text. False only when no string can be made at all.
    bool LoadLocalized(int number);

    const wchar_t* Get() const { return text_.get(); }
    // The array for a caller that writes after Reserve; it holds Capacity() characters.
    wchar_t* Data() { return text_.get(); }
    UInt32 Capacity() const { return capacity_; }
    int GetLength() const;
    int ToInt() const;
    double ToDouble() const;
    // Releases the array and leaves the buffer empty with room for the terminator.
    void Free();

private:
    std::unique_ptr<wchar_t[]> text_;
    UInt32 capacity_ = 0;
};
