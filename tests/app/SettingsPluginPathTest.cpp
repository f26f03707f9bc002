// New settings take the sibling tool's plug-in path from that tool's own preferences.
#include "app/Settings.h"
#include "app/SettingsPaths.h"
#include "foundation/CFStringUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(SettingsDefaults, PluginPathFromTheSiblingToolsRecord) {
    char pattern[] = "/tmp/settings-plugin-XXXXXX";
    fs::path home = mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    // Without a record the path stays empty.
    EXPECT_TRUE(Settings().gmk_path.empty());

    fs::create_directories(home / ".config" / "cfprefs");
    fs::create_directories(home / "tool" / "gml.bundle");
    std::ofstream(home / ".config" / "cfprefs" / "Gromlet.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>app_path</key><string>"
        << (home / "tool" / "Gromlet.app").string() << "</string></dict></plist>\n";
    Settings settings;
    EXPECT_EQ(WideToUtf8(settings.gmk_path), (home / "tool" / "gml.bundle").string());

    // The locator reports whether the plug-in is there, and a record that no longer leads to it
    // still gives its path; without a record a chosen path is kept.
    ProtectionPlugin plugin;
    settings.gmk_path = L"/elsewhere/gml.bundle";
    EXPECT_TRUE(plugin.LocateProtectionPlugin(settings));
    EXPECT_EQ(WideToUtf8(settings.gmk_path), (home / "tool" / "gml.bundle").string());
    fs::remove_all(home / "tool" / "gml.bundle");
    EXPECT_FALSE(plugin.LocateProtectionPlugin(settings));
    EXPECT_EQ(WideToUtf8(settings.gmk_path), (home / "tool" / "gml.bundle").string());
    fs::remove(home / ".config" / "cfprefs" / "Gromlet.plist");
    settings.gmk_path = L"/chosen/gml.bundle";
    EXPECT_FALSE(plugin.LocateProtectionPlugin(settings));
    EXPECT_EQ(settings.gmk_path, L"/chosen/gml.bundle");
    fs::remove_all(home);
}

} // namespace
