// The text type of the whole program: paths, preference keys, file names and message arguments.
#pragma once

#include <cwchar>
#include <string>

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");

// A growable string of UTF-32 code points with value semantics. Texts never hold embedded
// zeros: copying copies up to the first 0, as the platform's terminated texts would.
class WideString : public std::wstring {
public:
    WideString() = default;
    WideString(const wchar_t* text) : std::wstring(text ? text : L"") {}
    WideString(const wchar_t* text, size_type count) : std::wstring(text, count) {}
    WideString(size_type count, wchar_t ch) : std::wstring(count, ch) {}
    WideString(const std::wstring& other) : std::wstring(other.c_str()) {}
    WideString(std::wstring&& other) : std::wstring(std::move(other)) { TruncateAtZero(); }
    WideString(const WideString& other) : std::wstring(other.c_str()) {}
    WideString(WideString&& other) noexcept = default;

    WideString& operator=(const WideString& other) {
        if (this != &other) {
            std::wstring::assign(other.c_str());
        }
        return *this;
    }
    WideString& operator=(WideString&& other) noexcept = default;
    WideString& operator=(const wchar_t* text) {
        Assign(text);
        return *this;
    }

    // A null text empties the string. The text is copied before it is assigned, so assigning a
    // string (a part of) its own characters is safe.
    void Assign(const wchar_t* text) {
        if (!text) {
            clear();
            return;
        }
        std::wstring copy(text);
        swap(copy);
    }

    // Terminated text for the platform's interfaces.
    const wchar_t* Text() const { return c_str(); }

private:
    void TruncateAtZero() {
        size_type zero = find(L'\0');
        if (zero != npos) {
            resize(zero);
        }
    }
};

// Compares two texts without regard to case (full Unicode lower-case folding): -1, 0 or 1. A
// null text counts as empty.
int CompareNoCase(const wchar_t* a, const wchar_t* b);
