// Making and loading the settings reads no font list: the system font and a stored preloader
// font are looked up when they are first asked for. fontconfig maps its cache files when it
// reads the font list, which is what is watched here. Its own program: no other test has
// looked up a font before.
#include "app/Settings.h"
#include "foundation/CFStringUtils.h"
#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool FontListRead() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("fontconfig") != std::string::npos &&
            line.find(".cache-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(SettingsFontList, ReadWhenTheFontIsFirstAskedFor) {
    int status = 0;
    const std::string mono = plist_oracle::Run("fc-match -f '%{family[0]}' monospace", &status);
    ASSERT_FALSE(mono.empty());
    plist_oracle::ConfigHome home;
    plist_oracle::Write(home.File("com.brannock.corvanelLite"),
                        {"swf_preload_font_name=str:" + mono});
    ASSERT_FALSE(FontListRead()) << "the oracle sees the font list unread at first";
    Settings settings;
    ASSERT_TRUE(settings.Load());
    EXPECT_FALSE(FontListRead()) << "settings made and loaded before the hot key is held";
    const FontRecord& font = settings.swf_movie.preload_font;
    EXPECT_EQ(font.GetSize(), 12);
    EXPECT_FALSE(FontListRead()) << "the size needs no font list";
    EXPECT_EQ(WideString(font.GetName()), NarrowToWide(mono)) << "the stored family selected";
    EXPECT_TRUE(FontListRead());
}

} // namespace
