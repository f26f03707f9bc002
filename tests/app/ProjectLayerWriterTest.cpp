// The project layer writer, its output read by Python's xml.etree and xmllint; and the window
// layout settings with their defaults.
#include "app/ProjectLayerWriter.h"
#include "app/WindowLayoutSettings.h"
#include "foundation/TextWriter.h"
#include "platform/quickdraw/Fonts.h"
#include "tests/foundation/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Runs project layers through WriteProjectLayer and a TextWriter into a string, then compares the
// text directly or passes it through a file to outside tools that parse or convert it. The
// remaining tests read the defaults of the process-wide window layout settings and exercise
// StringList, the kind of list with a count and a limit.
std::string Written(const ProjectLayer& layer, CFStringEncoding encoding = kCFStringEncodingUTF8,
                    bool* result = nullptr) {
    std::ostringstream out;
    TextWriter writer(out, encoding);
    const bool ok = WriteProjectLayer(layer, writer);
    if (result) {
        *result = ok;
    }
    return out.str();
}

TEST(ProjectLayerWriter, AnImageLayerWithTwoObjects) {
    ProjectObject first, second;
    ProjectLayer layer;
    layer.type = 5;
    // The layer is given addresses of stack objects, so the test keeps ownership; they are
    // declared before the layer and therefore outlive it.
    layer.objects = {&first, &second};
    bool ok = false;
    // Two objects leave no trace in the text: the objects element holds just a line break, as it
    // does for a layer without objects. The text is ASCII, so MacRoman gives the same bytes as
    // UTF-8.
    EXPECT_EQ(Written(layer, kCFStringEncodingMacRoman, &ok),
              "<layer type=\"image\" >\n<objects>\n</objects>\n</layer>\n");
    EXPECT_TRUE(ok);
}

TEST(ProjectLayerWriter, EveryTypeReadBackByAnotherParser) {
    struct Case {
        int type;
        // The gaps 0, 2 and 4 and the values on either side of the range, -1 and 8, must all fall
        // back to "unknown".
        const char* name;
    } cases[] = {{1, "capture"}, {3, "callout"}, {5, "image"},   {6, "audio"},   {7, "voice"},
                 {0, "unknown"}, {2, "unknown"}, {4, "unknown"}, {8, "unknown"}, {-1, "unknown"}};
    codectest::TempFolder folder;
    for (const Case& c : cases) {
        ProjectObject object;
        ProjectLayer layer;
        layer.type = c.type;
        // The null entry checks that the writer copes with an empty slot in the list.
        layer.objects = {&object, nullptr};
        const std::string path = folder.File("layer.xml");
        xmltest::WriteText(path, Written(layer));
        EXPECT_TRUE(xmltest::WellFormedForXmllint(path)) << c.type;
        std::vector<xmltest::OracleElement> elements;
        ASSERT_TRUE(xmltest::ReadWithPython(path, &elements)) << c.type;
        // Exactly layer and objects: neither the object nor the null entry may add an element. It
        // is an ASSERT because the lines below index into the result.
        ASSERT_EQ(elements.size(), 2u) << c.type;
        EXPECT_EQ(elements[0].tag, "layer");
        // The whole map is compared, so an extra attribute fails as well as a wrong name.
        EXPECT_EQ(elements[0].attributes, (std::map<std::string, std::string>{{"type", c.name}}));
        EXPECT_EQ(elements[1].tag, "objects");
        EXPECT_TRUE(elements[1].attributes.empty());
        EXPECT_EQ(elements[1].text, "\n");
    }
}

TEST(ProjectLayerWriter, TheSameLayerInASixteenBitEncoding) {
    ProjectLayer layer;
    layer.type = 7;
    codectest::TempFolder folder;
    const std::string path = folder.File("layer.utf16");
    xmltest::WriteText(path, Written(layer, kCFStringEncodingUTF16LE));
    int status = 0;
    // iconv keeps a byte order mark when the input is declared as UTF-16LE, so this exact match
    // also shows that none is written.
    EXPECT_EQ(codectest::RunCommand("iconv -f UTF-16LE -t UTF-8 '" + path + "'", &status),
              "<layer type=\"voice\" >\n<objects>\n</objects>\n</layer>\n");
    EXPECT_EQ(status, 0);
}

TEST(ProjectLayerWriter, AFailedStreamIsReported) {
    std::ostringstream out;
    // The stream is bad before the writer exists and throws nothing, so the return value is the
    // only way the failure can show.
    out.setstate(std::ios::badbit);
    TextWriter writer(out, kCFStringEncodingUTF8);
    EXPECT_FALSE(WriteProjectLayer(ProjectLayer{}, writer));
}

TEST(WindowLayoutSettings, DefaultsOfTheProcessInstance) {
    // Reads the shared instance itself, so the test holds only while nothing earlier in the
    // process has changed it.
    const WindowLayoutSettings& s = g_windowLayoutSettings;
    const int numbers[] = {s.mainWindowX,
                           s.mainWindowY,
                           s.mainWindowWidth,
                           s.mainWindowHeight,
                           s.textFxWindowX,
                           s.textFxWindowY,
                           s.textFxWindowWidth,
                           s.textFxWindowHeight,
                           s.textFxPropertiesWindowX,
                           s.textFxPropertiesWindowY,
                           s.swfPreviewWindowX,
                           s.swfPreviewWindowY};
    // Same order as numbers above and as kWindowLayoutKeys, which labels a failure; a new entry
    // has to go into the same place in each.
    const int expected[] = {81, 54, 500, 480, 578, 54, 300, 277, 578, 329, 33, 200};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(numbers[i], expected[i]) << kWindowLayoutKeys[i];
    }
    EXPECT_EQ(s.reserved, 0u);
    EXPECT_FALSE(s.textFxWindowVisible);
    EXPECT_TRUE(s.textFxPropertiesWindowVisible);
    EXPECT_TRUE(s.swfPreviewWindowVisible);
    EXPECT_FALSE(s.useExternalPreview);
    EXPECT_TRUE(s.checkSoftwareUpdates);
    // Compared with the system font asked for at run time, not with a fixed family number.
    EXPECT_EQ(s.defaultFont.GetFamily(), GetSysFont());
    EXPECT_EQ(s.defaultFont.GetSize(), 12);
    EXPECT_EQ(s.defaultFont.GetFace(), 0);
    EXPECT_NE(s.defaultFont.GetPort(), nullptr);
    EXPECT_EQ(s.recentProjects.GetCount(), 0u);
    EXPECT_EQ(s.recentProjects.GetLimit(), 5);
}

TEST(StringList, ClearDeletesTheTextsAndRestoresTheLimit) {
    StringList list;
    // The third text carries a character outside ASCII, to show that it is stored unchanged.
    for (const wchar_t* text : {L"/a/one.proj", L"/b/two.proj", L"/c/three \u00C4.proj"}) {
        list.Append(text);
    }
    // Differs from the default of 5, so that the reset by Clear can be seen.
    list.SetLimit(9);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(*list.Get(2), L"/c/three \u00C4.proj");
    // Indexes start at 0, so 3 is one past the last of three texts and gives null.
    EXPECT_EQ(list.Get(3), nullptr);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.Get(0), nullptr);
    // Clear resets the limit as well as the texts: 9 goes back to 5.
    EXPECT_EQ(list.GetLimit(), 5);
}

} // namespace
