// Writing XML text: the bytes of each encoding checked with iconv, text that cannot be written,
// numbers, and escaped text read back by Python's xml.etree, xmllint and our own reader.
#include "foundation/TextWriter.h"

#include "foundation/CFStringUtils.h"
#include "foundation/XmlNode.h"
#include "tests/foundation/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using codectest::RunCommand;
using codectest::TempFolder;

// Each text is written, saved, turned into UTF-8 by iconv and compared with the original. An
// outside decoder is used so that a mistake shared by our own writer and reader could not hide.
TEST(TextWriter, WideTextInTheStreamsEncodingDecodedByIconv) {
    struct Case {
        CFStringEncoding encoding;
        const char* iconvName;
        // U+1F600 lies beyond the basic plane: the UTF-16 cases have to write it as a surrogate
        // pair, UTF-8 as four bytes and UTF-32 as one unit.
        const wchar_t* text;
    } cases[] = {
        {kCFStringEncodingMacRoman, "MACINTOSH", L"Gr\u00FC\u00DFe \u2022 \u20AC <ok> \u00C4"},
        {kCFStringEncodingISOLatin1, "ISO-8859-1", L"Gr\u00FC\u00DFe \u00FF \u00A9"},
        {kCFStringEncodingASCII, "ASCII", L"plain <text> & \"quotes\""},
        {kCFStringEncodingUTF8, "UTF-8", L"\u4E2D\u6587 \U0001F600 \u00C4"},
        {kCFStringEncodingUTF16BE, "UTF-16BE", L"\u4E2D\u6587 \U0001F600 \u00C4 a"},
        {kCFStringEncodingUTF16LE, "UTF-16LE", L"\u4E2D\u6587 \U0001F600 \u00C4 a"},
        {kCFStringEncodingUTF32LE, "UTF-32LE", L"\u4E2D \U0001F600 a"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::ostringstream out;
        TextWriter writer(out, c.encoding);
        // Empty and null text add no bytes and leave the stream good, so the decoded text must
        // still equal c.text alone.
        writer.WriteWide(c.text).WriteWide(L"").WriteWide(nullptr);
        EXPECT_TRUE(out.good()) << c.iconvName;
        const std::string path = folder.File("text.bin");
        xmltest::WriteText(path, out.str());
        // Stays 0 if the command cannot be started at all; the comparison of the decoded text
        // catches that case.
        int status = 0;
        const std::string decoded = RunCommand(
            std::string("iconv -f ") + c.iconvName + " -t UTF-8 '" + path + "'", &status);
        EXPECT_EQ(status, 0) << c.iconvName;
        EXPECT_EQ(decoded, WideToUtf8(c.text)) << c.iconvName;
    }
}

TEST(TextWriter, TextTheEncodingCannotHoldWritesNothingAndFailsTheStream) {
    struct Case {
        CFStringEncoding encoding;
        const wchar_t* text;
    } cases[] = {
        {kCFStringEncodingMacRoman, L"ab\u4E2Dcd"},
        {kCFStringEncodingISOLatin1, L"5 \u20AC"},
        {kCFStringEncodingASCII, L"caf\u00E9"},
        // Not a character at all.
        {kCFStringEncodingUTF8, L"a\xD800"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        TextWriter writer(out, c.encoding);
        writer.WriteWide(c.text);
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(out.fail());
    }
}

TEST(TextWriter, Numbers) {
    std::ostringstream longs;
    TextWriter writer(longs, kCFStringEncodingUTF8);
    writer.WriteLong(0).WriteWide(L" ").WriteLong(-255).WriteWide(L" ").WriteLong(LONG_MAX);
    // The expected text is built from LONG_MAX because the width of long differs between
    // platforms.
    EXPECT_EQ(longs.str(), "0 -255 " + std::to_string(LONG_MAX));

    // Numbers of up to six digits read as the stream's default output would give them; longer
    // ones keep every digit they need to read back as the same double.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{2.5, "2.5"},
                 {10.0, "10"},
                 {0.0, "0"},
                 {-0.125, "-0.125"},
                 {1e20, "1e+20"},
                 {0.1, "0.1"},
                 {1.23456789, "1.23456789"},
                 {4.9999999999, "4.9999999999"}};
    for (const Case& c : cases) {
        std::ostringstream out;
        TextWriter(out, kCFStringEncodingMacRoman).WriteDouble(c.value);
        EXPECT_EQ(out.str(), c.text);
        // Exact equality is meant here: 4.9999999999 cut to six digits would print as 5 and read
        // back as another double.
        EXPECT_EQ(std::strtod(out.str().c_str(), nullptr), c.value) << c.text;
    }
    // Only the round trip is checked for these: the ends of the normal range, a fraction with no
    // finite decimal form, and a value that needs twelve digits.
    for (double value : {DBL_MAX, DBL_MIN, -1.0 / 3.0, 123456789.125}) {
        std::ostringstream out;
        TextWriter(out, kCFStringEncodingUTF8).WriteDouble(value);
        EXPECT_EQ(std::strtod(out.str().c_str(), nullptr), value) << out.str();
    }
}

// Holds the five markup characters, an "&amp;" that must come back as five characters and not as
// one, letters that only some of the encodings have, and the tab, line feed and carriage return
// that an XML parser would normalise if they were written raw.
const wchar_t kMarkupText[] = L"a<b & \"c\" 'd' > e;&amp; \u00C4 \u20AC \u4E2D \U0001F600 "
                              L"tab\there\nline\r\nend";

// The same text is written once as an attribute and once as element content, since parsers treat
// white space differently in the two places.
TEST(TextWriter, EscapedTextReadsBackUnchangedInEveryEncoding) {
    struct Case {
        CFStringEncoding encoding;
        // Goes into the XML declaration and has to name the same encoding as the writer's, or the
        // readers would decode the bytes wrongly.
        const wchar_t* declared;
        const char* literalSample; // bytes a character the encoding holds is written as
    } cases[] = {
        {kCFStringEncodingUTF8, L"UTF-8", "\xE4\xB8\xAD"},
        {kCFStringEncodingMacRoman, L"macintosh", "\xDB"},
        {kCFStringEncodingISOLatin1, L"ISO-8859-1", "\xC4"},
        {kCFStringEncodingASCII, L"US-ASCII", "&#x4E2D;"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::ostringstream out;
        TextWriter writer(out, c.encoding);
        // Markup goes through WriteWide and text through WriteEscaped. The second attribute stands
        // in single quotes, so an unescaped apostrophe in "it's" would end it early.
        writer.WriteWide(L"<?xml version=\"1.0\" encoding=\"")
            .WriteWide(c.declared)
            .WriteWide(L"\"?>\n<t a=\"")
            .WriteEscaped(kMarkupText)
            .WriteWide(L"\" b='")
            .WriteEscaped(L"it's")
            .WriteWide(L"'>")
            .WriteEscaped(kMarkupText)
            .WriteWide(L"</t>\n");
        ASSERT_TRUE(out.good());
        // ASCII has no U+4E2D, so its document must hold the reference &#x4E2D; instead; the
        // others must hold raw bytes, such as DB for the euro sign in Mac Roman.
        EXPECT_NE(out.str().find(c.literalSample), std::string::npos);
        const std::string path = folder.File("escaped.xml");
        xmltest::WriteText(path, out.str());

        EXPECT_TRUE(xmltest::WellFormedForXmllint(path));
        std::vector<xmltest::OracleElement> elements;
        ASSERT_TRUE(xmltest::ReadWithPython(path, &elements));
        // Asserted because elements[0] is used below.
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].attributes["a"], WideToUtf8(kMarkupText));
        EXPECT_EQ(elements[0].attributes["b"], "it's");
        EXPECT_EQ(elements[0].text, WideToUtf8(kMarkupText));

        // Our own reader gives the same text; the attribute loses its line feeds.
        xmltest::ParsedXml xml(out.str());
        ASSERT_NE(xml.Root(), nullptr);
        XmlNode element(xml.Root());
        WideTextBuffer text;
        ASSERT_TRUE(element.GetText(text, nullptr));
        EXPECT_EQ(std::wstring(text.Get()), kMarkupText);
        XmlNode attribute;
        ASSERT_TRUE(element.FindAttribute("a", &attribute));
        ASSERT_TRUE(attribute.GetText(text, nullptr));
        std::wstring withoutLineFeeds(kMarkupText);
        // "there\nline\r\nend" is expected as "thereline\rend": tabs and carriage returns survive.
        std::erase(withoutLineFeeds, L'\n');
        EXPECT_EQ(std::wstring(text.Get()), withoutLineFeeds);
    }
}

// The bell and U+001F are control characters, U+FFFE is a noncharacter and U+D800 a lone
// surrogate. XML 1.0 forbids them even as character references, so escaping cannot help and the
// stream fails with nothing written, not even "bell" or "x".
TEST(TextWriter, EscapingRefusesWhatNoDocumentCanCarry) {
    for (const wchar_t* text : {L"bell\a", L"nul\x1F", L"x\xFFFE", L"\xD800"}) {
        std::ostringstream out;
        TextWriter(out, kCFStringEncodingUTF8).WriteEscaped(text);
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(out.fail());
    }
    std::ostringstream out;
    TextWriter(out, kCFStringEncodingUTF8).WriteEscaped(L"").WriteEscaped(nullptr);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.good());
}

} // namespace
