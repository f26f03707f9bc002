// Helpers for the stored forms of the settings: enumerations kept as lower-case texts.
#pragma once

#include "foundation/PreferencesStore.h"
#include "foundation/WideString.h"

#include <cwctype>
#include <span>

namespace prefs_keys {

// One stored text of an enumeration and its code.
struct EnumText {
    const wchar_t* text;
    int code;
};

inline bool SameText(const WideString& a, const wchar_t* b, bool ignoreCase) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t x = a[i], y = b[i];
        if (ignoreCase) {
            x = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(x)));
            y = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(y)));
        }
        if (x != y) {
            return false;
        }
    }
    return i == a.size() && !b[i];
}

// The code of the first text the stored string matches; false (field untouched) for a missing
// key, a value that is not a string, or a text of no row.
inline bool ReadEnum(const PreferencesStore& store, const wchar_t* key,
                     std::span<const EnumText> table, int* code, bool ignoreCase = false) {
    WideString text;
    if (!store.ReadString(key, &text)) {
        return false;
    }
    for (const auto& entry : table) {
        if (SameText(text, entry.text, ignoreCase)) {
            *code = entry.code;
            return true;
        }
    }
    return false;
}

// Writes the text of the code; a code without a text writes nothing.
inline void WriteEnum(PreferencesStore& store, const wchar_t* key, std::span<const EnumText> table,
                      int code) {
    for (const auto& entry : table) {
        if (entry.code == code) {
            store.WriteString(key, entry.text);
            return;
        }
    }
}

// Replaces the field with the whole stored string when the key holds one.
inline bool ReadText(const PreferencesStore& store, const wchar_t* key, WideString* field) {
    WideString text;
    if (!store.ReadString(key, &text)) {
        return false;
    }
    *field = text;
    return true;
}

} // namespace prefs_keys
