// The filters' settings as XML attributes: what each filter writes, read by Python's xml.etree
// and xmllint and read back by the filter; missing and bad values; the noise-type attribute.
#include "foundation/TextWriter.h"
#include "foundation/XmlNode.h"
#include "imaging/FilterSettingsControls.h"
#include "imaging/ImageFilter.h"
#include "imaging/NeighbourhoodFilters.h"
#include "tests/foundation/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xmltest::ParsedXml;

// The element the filter's attributes go into, as a caller would write it.
std::string FilterElement(ImageFilter& filter) {
    // A filter's attribute text starts with the quote that closes the previous value and leaves
    // its own last value open. The caller therefore opens the name value without closing it and
    // adds the final quote after the filter has written: the name, then a threshold of 100, comes
    // out as name="Black &amp; White" threshold="100"/>.
    std::ostringstream out;
    TextWriter writer(out, kCFStringEncodingUTF8);
    writer.WriteWide(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filter name=\"")
        .WriteEscaped(filter.GetName().c_str());
    EXPECT_TRUE(filter.WriteXmlAttributes(writer));
    writer.WriteWide(L"\"/>\n");
    EXPECT_TRUE(out.good());
    return out.str();
}

// The attributes of the only element of the document, read by Python.
std::map<std::string, std::string> OracleAttributes(const std::string& document) {
    codectest::TempFolder folder;
    const std::string path = folder.File("filter.xml");
    xmltest::WriteText(path, document);
    EXPECT_TRUE(xmltest::WellFormedForXmllint(path)) << document;
    std::vector<xmltest::OracleElement> elements;
    EXPECT_TRUE(xmltest::ReadWithPython(path, &elements)) << document;
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and an empty map returned. The callers' lookups then find empty strings.
    if (elements.size() != 1) {
        ADD_FAILURE() << document;
        return {};
    }
    return elements[0].attributes;
}

TEST(FilterXmlAttributes, BlackWhiteThresholdRoundTrip) {
    for (int threshold : {0, 1, 100, 128, 255}) {
        BlackWhiteFilter filter;
        filter.SetThreshold(threshold);
        const std::string document = FilterElement(filter);
        auto attributes = OracleAttributes(document);
        EXPECT_EQ(attributes["name"], "Black & White");
        EXPECT_EQ(attributes["threshold"], std::to_string(threshold));

        ParsedXml xml(document);
        ASSERT_NE(xml.Root(), nullptr);
        BlackWhiteFilter read;
        // 77 is none of the thresholds tested, so a read that leaves the setting alone cannot
        // pass.
        read.SetThreshold(77);
        EXPECT_TRUE(read.ReadXmlAttributes(nullptr, XmlNode(xml.Root())));
        EXPECT_EQ(read.GetThreshold(), threshold);
    }
}

TEST(FilterXmlAttributes, FastBlurRadiusRoundTrip) {
    // The values are compared exactly, so the text must carry enough digits to give back the same
    // double. Ten significant digits would already turn 4.9999999999 into 5. The 24.75 shows that
    // a radius above the blur's limit of 24 is stored and written as it is.
    for (double radius : {0.0, 2.5, 5.0, 10.0, 24.75, 1.23456789, 4.9999999999}) {
        FastBlurFilter filter;
        filter.SetRadius(radius);
        const std::string document = FilterElement(filter);
        auto attributes = OracleAttributes(document);
        EXPECT_EQ(attributes["name"], "Fast Blur");
        EXPECT_EQ(std::stod(attributes["radius"]), radius) << attributes["radius"];

        ParsedXml xml(document);
        FastBlurFilter read;
        EXPECT_TRUE(read.ReadXmlAttributes(nullptr, XmlNode(xml.Root())));
        EXPECT_EQ(read.GetRadius(), radius);
    }
}

TEST(FilterXmlAttributes, MissingAndBadValues) {
    // Both filters read the same element, each taking its own attribute. The leading number counts
    // and the rest is dropped, so '12abc' gives 12 and '2.5mm' gives 2.5; white space in front is
    // skipped. The reference &#x37; is the digit 7, resolved by the XML parser before the filter
    // sees it.
    struct Case {
        const char* element;
        int threshold;
        double radius;
    } cases[] = {
        // Without the attribute the setting stays.
        {"<filter/>", 77, 3.0},
        {"<filter other='9'/>", 77, 3.0},
        // Not a number: the readers' default, 0.
        {"<filter threshold='abc' radius='x'/>", 0, 0.0},
        {"<filter threshold='' radius=''/>", 0, 0.0},
        {"<filter threshold='12abc' radius='2.5mm'/>", 12, 2.5},
        {"<filter threshold=' 40\n' radius='&#x37;'/>", 40, 7.0},
        // Numbers beyond what the controls offer are kept; the filters clamp them when applied.
        {"<filter threshold='999' radius='30'/>", 999, 30.0},
    };
    for (const Case& c : cases) {
        ParsedXml xml(c.element);
        ASSERT_NE(xml.Root(), nullptr) << c.element;
        BlackWhiteFilter blackWhite;
        blackWhite.SetThreshold(77);
        FastBlurFilter blur;
        blur.SetRadius(3.0);
        // Reading succeeds for missing and malformed values too, so the return value does not tell
        // whether the setting was changed.
        EXPECT_TRUE(blackWhite.ReadXmlAttributes(nullptr, XmlNode(xml.Root())));
        EXPECT_TRUE(blur.ReadXmlAttributes(nullptr, XmlNode(xml.Root())));
        EXPECT_EQ(blackWhite.GetThreshold(), c.threshold) << c.element;
        EXPECT_EQ(blur.GetRadius(), c.radius) << c.element;
    }
}

// A 9 x 9 picture with one white pixel in the middle.
void Spot(Image& image) {
    // The white pixel is number 4 * 9 + 4 = 40, at bytes 120 to 122 of the 243.
    std::vector<UInt8> pixels(9 * 9 * 3, 0);
    for (int k = 0; k < 3; ++k) {
        pixels[(4 * 9 + 4) * 3 + k] = 255;
    }
    ASSERT_TRUE(image.Create(9, 9, 24, pixels.data(), true));
}

TEST(FilterXmlAttributes, RadiiNoBlurCanUseAreClampedWhenApplied) {
    // 1e400 is beyond the range of a double. The applied pictures are compared rather than the
    // radii because a NaN is unequal even to itself.
    struct Case {
        const char* radius;
        double sameAs;
    } cases[] = {{"1e400", 24.0}, {"-1e400", 0.0}, {"nan", 0.0}, {"-3", 0.0}, {"500", 24.0}};
    for (const Case& c : cases) {
        ParsedXml xml(std::string("<filter radius='") + c.radius + "'/>");
        FastBlurFilter read;
        ASSERT_TRUE(read.ReadXmlAttributes(nullptr, XmlNode(xml.Root())));
        FastBlurFilter reference;
        reference.SetRadius(c.sameAs);
        // Two separate pictures are needed because Apply changes its image in place.
        Image a, b;
        Spot(a);
        Spot(b);
        EXPECT_TRUE(read.Apply(a));
        EXPECT_TRUE(reference.Apply(b));
        EXPECT_EQ(std::vector<UInt8>(a.GetPixels(), a.GetPixels() + 243),
                  std::vector<UInt8>(b.GetPixels(), b.GetPixels() + 243))
            << c.radius;
    }
}

// The expected text starts with the closing quote of the attribute before it and leaves the
// keyword open, as the filters' own attributes do. A type outside 0 to 5 is no error: the
// attribute is written with an empty keyword and the result is still true.
TEST(FilterXmlAttributes, NoiseTypeKeywords) {
    struct Case {
        SInt32 type;
        const char* written;
    } cases[] = {
        {0, "\" type=\"uniform"}, {1, "\" type=\"gaussian"},  {2, "\" type=\"mult_gaussian"},
        {3, "\" type=\"impulse"}, {4, "\" type=\"laplacian"}, {5, "\" type=\"poisson"},
        {6, "\" type=\""},        {7, "\" type=\""},          {-1, "\" type=\""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // The keywords are plain ASCII, which MacRoman encodes with the same bytes, so the output
        // can be compared with ordinary literals.
        TextWriter writer(out, kCFStringEncodingMacRoman);
        EXPECT_TRUE(WriteNoiseTypeAttribute(c.type, writer));
        EXPECT_EQ(out.str(), c.written) << c.type;
    }
}

} // namespace
