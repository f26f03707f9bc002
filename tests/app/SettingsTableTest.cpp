// The settings table: its rows agree with themselves (unique keys, defaults they accept) and the
// setters check the ranges the settings are documented with. That every stored row comes back
// from the file as it was saved is tested with the preferences (SettingsPreferencesTest.cpp).
#include "app/SettingsTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using settings_table::Row;
using settings_table::Rows;

std::string KeyOf(const Row& row) {
    std::string key;
    for (const wchar_t* c = row.key; c && *c; ++c) {
        key += char(*c);
    }
    return key.empty() ? "(not stored)" : key;
}

bool HasCode(const Row& row, int code) {
    for (const auto& name : row.names) {
        if (name.code == code) {
            return true;
        }
    }
    return false;
}

TEST(SettingsTable, KeysAreUniqueAndNoneIsEmpty) {
    std::set<std::wstring> keys;
    for (const Row& row : Rows()) {
        if (!row.key) {
            continue;
        }
        EXPECT_NE(row.key[0], L'\0');
        EXPECT_TRUE(keys.insert(row.key).second) << KeyOf(row) << " is declared twice";
    }
}

TEST(SettingsTable, EveryDefaultIsOneItsRowAccepts) {
    Settings settings;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(KeyOf(row));
        std::visit(
            [&](auto field) {
                const auto& value = field(settings);
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, WideString>) {
                    // The output folder is found at start-up and may be missing on a machine
                    // without a home; every other text has its table default.
                    if (!row.ownDefault) {
                        EXPECT_TRUE(settings_table::Accepts(row, value.c_str()));
                    }
                } else if constexpr (!std::is_same_v<Value, double> &&
                                     !std::is_same_v<Value, bool> &&
                                     !std::is_same_v<Value, UInt32>) {
                    // Flags, reals and unsigned numbers have no range to keep to.
                    if (!row.names.empty()) {
                        EXPECT_TRUE(HasCode(row, int(value))) << "default code " << int(value);
                    } else {
                        EXPECT_TRUE(settings_table::Accepts(row, SInt64(value))) << SInt64(value);
                    }
                }
            },
            row.field);
    }
}

// The checking setters against the ranges their settings are documented with: both bounds are
// taken, one beyond either is refused and leaves the field as it was.
TEST(SettingsTable, CheckingSettersTakeTheirBoundsAndRefuseBeyond) {
    struct Case {
        const char* name;
        int min;
        int max;
        std::function<bool(Settings&, int)> set;
        std::function<int(const Settings&)> get;
    };
    const Case cases[] = {
        {"image_quality", 0, 100, [](Settings& s, int v) { return s.SetImageQuality(v); },
         [](const Settings& s) { return s.image_quality; }},
        {"timed_screenshot_delay", 0, 1000000,
         [](Settings& s, int v) { return s.SetTimedScreenshotDelay(v); },
         [](const Settings& s) { return s.timed_screenshot_delay; }},
        {"watermark_alpha", 0, 255, [](Settings& s, int v) { return s.SetWatermarkAlpha(v); },
         [](const Settings& s) { return s.watermark_alpha; }},
        {"watermark_width", 1, 10000, [](Settings& s, int v) { return s.SetWatermarkWidth(v); },
         [](const Settings& s) { return s.watermark_width; }},
        {"watermark_height", 1, 10000, [](Settings& s, int v) { return s.SetWatermarkHeight(v); },
         [](const Settings& s) { return s.watermark_height; }},
        {"thumbnail_width", 1, 10000, [](Settings& s, int v) { return s.SetThumbnailWidth(v); },
         [](const Settings& s) { return s.thumbnail_width; }},
        {"thumbnail_height", 1, 10000, [](Settings& s, int v) { return s.SetThumbnailHeight(v); },
         [](const Settings& s) { return s.thumbnail_height; }},
        {"output_width", 1, 10000,
         [](Settings& s, int v) { return s.SetOutputWidth(v, false); },
         [](const Settings& s) { return s.output_width; }},
        {"output_height", 1, 10000,
         [](Settings& s, int v) { return s.SetOutputHeight(v, false); },
         [](const Settings& s) { return s.output_height; }},
        {"object_output_width", 1, 10000,
         [](Settings& s, int v) { return s.SetObjectOutputWidth(v, false); },
         [](const Settings& s) { return s.object_output_width; }},
        {"object_output_height", 1, 10000,
         [](Settings& s, int v) { return s.SetObjectOutputHeight(v, false); },
         [](const Settings& s) { return s.object_output_height; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        EXPECT_TRUE(c.set(s, c.min));
        EXPECT_EQ(c.get(s), c.min);
        EXPECT_TRUE(c.set(s, c.max));
        EXPECT_EQ(c.get(s), c.max);
        EXPECT_FALSE(c.set(s, c.min - 1));
        EXPECT_FALSE(c.set(s, c.max + 1));
        EXPECT_EQ(c.get(s), c.max);
    }
}

} // namespace
