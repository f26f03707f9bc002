// Every setting of Settings declared once: its preference key, its field, its default and what
// it accepts (a range of numbers, an enumeration of stored texts or a rule for texts).
// SetDefaults, Load and Save loop over the rows, and the checking setters look their row up, so
// that a setting's key, default and check live in one place. The keys and stored forms are the
// program's external configuration interface.
//
// A few settings have a stored form of their own and are read and written beside the rows
// (app/SettingsPreferences.cpp): the program's path (written only), the opaque movie-export
// bytes, the sibling tool's plug-in (stored as its folder), the creator of each file type, and
// the SWF movie settings (app/SwfMovieSettings.cpp); the capture rectangle is not stored.
#pragma once

#include "app/Settings.h"
#include "app/SettingsPreferencesKeys.h"

#include <span>
#include <type_traits>
#include <variant>

class PreferencesStore;

namespace settings_table {

// Where a row's value lives: a function giving the field of a Settings.
template <auto Member>
auto& Field(Settings& settings) {
    return settings.*Member;
}
// A field of a record inside Settings.
template <auto Record, auto Member>
auto& Nested(Settings& settings) {
    return (settings.*Record).*Member;
}

// The kinds of field a row can have, and with it the stored form: bool a boolean, SInt32 and
// SInt16 an integer (or, with enumeration texts, a string), UInt32 an unsigned integer, double a
// real number, ImageFormatCode an enumeration text, WideString a string.
using FieldOf = std::variant<bool& (*)(Settings&), SInt32& (*)(Settings&), SInt16& (*)(Settings&),
                             UInt32& (*)(Settings&), double& (*)(Settings&),
                             ImageFormatCode& (*)(Settings&), WideString& (*)(Settings&)>;

// What a text must be to be taken.
enum class TextRule {
    kAny,
    kNamePart, // part of a file name in the output folder: no '/'
    kAbsolute, // an absolute path: a leading '/'
};

struct Row {
    // The preference key; null for a setting kept only while the program runs.
    const wchar_t* key = nullptr;
    FieldOf field;
    // The default of a number, flag or enumeration code, or of a text.
    double initial = 0;
    const wchar_t* initialText = L"";
    // The default comes from the field's own record or is found at start-up, not from here.
    bool ownDefault = false;
    // The numbers a number setting accepts (inclusive).
    SInt64 min = INT32_MIN;
    SInt64 max = INT32_MAX;
    // A check beyond the range (the only check of a real number), or null.
    bool (*accepts)(double value) = nullptr;
    // What a stored number must be, said when one is refused; null: refused silently.
    const char* expected = nullptr;
    // An enumeration's stored texts and their codes, matched exactly or without regard to case.
    std::span<const prefs_keys::EnumText> names{};
    bool namesIgnoreCase = false;
    TextRule text = TextRule::kAny;
    // A text stored as an absolute path (a relative one is made absolute on the way out).
    bool storedAbsolute = false;
    // Called once a stored value was taken, or null.
    void (*loaded)(Settings& settings) = nullptr;
};

// Every row, in the order of the fields.
std::span<const Row> Rows();
// The row of a field; the field must have one.
const Row& RowOf(FieldOf field);

// Whether the row takes the integer (within its range and taken by its check), the real number
// (taken by its check), or the text.
bool Accepts(const Row& row, SInt64 value);
bool Accepts(const Row& row, const wchar_t* text);
bool AcceptsReal(const Row& row, double value);

// The row's default into its field (nothing for a row with a default of its own).
void ApplyDefault(const Row& row, Settings& settings);
// The stored value of the row's key into its field when there is one of the row's stored form
// that the row accepts; true when it was taken.
bool Load(const Row& row, const PreferencesStore& store, Settings& settings);
// The field under the row's key in the row's stored form (an enumeration code without a text
// writes nothing).
void Save(const Row& row, PreferencesStore& store, Settings& settings);

// The setters' check: the value into the field when its row accepts it.
template <auto Member, typename Value>
bool StoreChecked(Settings& settings, Value value) {
    if (!Accepts(RowOf(&Field<Member>), value)) {
        return false;
    }
    if constexpr (std::is_same_v<Value, const wchar_t*>) {
        (settings.*Member).Assign(value);
    } else {
        settings.*Member = value;
    }
    return true;
}

} // namespace settings_table
