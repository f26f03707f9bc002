/*
 * Checks the lookups from a four-character type code to a single extension, a semicolon-separated
 * extension list and a description. One table drives all three lookups for known codes, including
 * codes that have a description but no extension. A second test feeds codes that nearly match and
 * expects the lookups to fail without touching the output.
 */
#include "foundation/FileTypes.h"

#include <gtest/gtest.h>

TEST(FileTypes, Rows) {
    struct Case {
        OSType type;
        const wchar_t* extension;  // null: none
        const wchar_t* extensions; // null: none
        const wchar_t* description;
    } cases[] = {
        {'JPEG', L"jpg", L"jpg;jpeg", L"JPEG"},
        {'TIFF', L"tiff", L"tif;tiff", L"TIFF"},
        {'MPG ', L"mpg", L"mpg;mpeg;mpe", L"MPEG"},
        {'PNGf', L"png", L"png", L"PNG"},
        {'SWFL', L"swf", L"swf", L"Flash Animation"},
        {'8BPS', L"psd", L"psd", L"Photoshop"},
        {'Midi', nullptr, nullptr, L"Midi"},
        {'FLC ', nullptr, nullptr, L"FLC"},
        {'dvc!', nullptr, nullptr, L"DVC"},
        {'svgz', L"svgz", L"svgz", L"Compressed Scalable Vector Graphics"},
    };
    for (const Case& c : cases) {
        // The extension outputs start with a marker text, so a row with null columns, such as 'FLC
        // ', proves that a false result leaves the caller's string as it was.
        WideString extension = L"untouched", extensions = L"untouched", description;
        EXPECT_EQ(GetFileTypeExtension(c.type, extension), c.extension != nullptr);
        EXPECT_EQ(extension, c.extension ? c.extension : L"untouched");
        EXPECT_EQ(GetFileTypeExtensions(c.type, extensions), c.extensions != nullptr);
        EXPECT_EQ(extensions, c.extensions ? c.extensions : L"untouched");
        ASSERT_TRUE(GetFileTypeDescription(c.type, description));
        EXPECT_EQ(description, c.description);
    }
    EXPECT_EQ(WideString(L"Compressed Scalable Vector Graphics").size(), 35u);
}

TEST(FileTypes, CodesCompareExactly) {
    // Case and padding both count: 'jpeg' is not 'JPEG', and 'FLC' lacks the trailing space of
    // 'FLC '.
    for (OSType type :
         {OSType('jpeg'), OSType('FLC\0'), OSType('FLC'), OSType('PNG '), OSType(0)}) {
        WideString out = L"untouched";
        EXPECT_FALSE(GetFileTypeExtension(type, out));
        EXPECT_FALSE(GetFileTypeExtensions(type, out));
        EXPECT_FALSE(GetFileTypeDescription(type, out));
        EXPECT_EQ(out, L"untouched");
    }
}
