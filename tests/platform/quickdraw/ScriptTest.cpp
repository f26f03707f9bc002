// The Script Manager's transliteration of Roman text to plain ASCII. Python's MacRoman codec and
// Unicode decomposition are the oracle for the letters with diacritics.
#include "platform/quickdraw/Script.h"
#include "platform/resources/MacMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Transliterates the bytes; the error code when it fails.
std::string Transliterate(const std::string& text, OSErr* error = nullptr, short target = 0,
                          ScriptCode script = smRoman) {
    // Runs one call on fresh handles. The result starts empty and is resized by the call, so its
    // length is read back from the handle, and the bytes are copied out before both handles are
    // disposed.
    Handle source = NewHandle(Size(text.size()));
    Handle result = NewHandle(0);
    std::memcpy(*source, text.data(), text.size());
    OSErr status = TransliterateText(source, result, target, smMaskAll, script);
    std::string out(*result, std::size_t(GetHandleSize(result)));
    DisposeHandle(source);
    DisposeHandle(result);
    if (error) {
        *error = status;
    }
    return out;
}

TEST(TransliterateText, SpellsRomanTextInAscii) {
    // Some literals are split because a hex escape swallows every hex digit after it: "\xA7"
    // followed directly by e would be read as one longer escape.
    const struct {
        const char* roman;
        const char* ascii;
    } cases[] = {
        {"Helvetica", "Helvetica"},
        {"Caf\x8E Cr\x8Fme", "Cafe Creme"},
        {"\xAEsop Stra\xA7" "e \xCEuvre", "AEsop Strasse OEuvre"},
        {"\xD2Quoted\xD3 \xD4" "a\xD5 \xD0 \xC9", "\"Quoted\" 'a' - ..."},
        {"\xDE" "ne \xDF" "y", "fine fly"},
        {"50\xA1 \xB9", "50\xA1 \xB9"}, // degree sign and pi have no ASCII spelling
    };
    for (const auto& c : cases) {
        OSErr error = 1;
        EXPECT_EQ(Transliterate(c.roman, &error), c.ascii);
        EXPECT_EQ(error, noErr);
    }
}

TEST(TransliterateText, LettersLoseTheirDiacriticsAsUnicodeDecomposesThem) {
    // Prints a line such as "142 e" for each upper MacRoman byte that decomposes to a single ASCII
    // letter once the combining marks are dropped. Ligatures and punctuation are left out, being
    // covered by the table above.
    const char* script =
        "import unicodedata\n"
        "for b in range(0x80, 0x100):\n"
        "    c = bytes([b]).decode('mac_roman')\n"
        "    d = ''.join(x for x in unicodedata.normalize('NFKD', c)\n"
        "                if not unicodedata.combining(x))\n"
        "    if len(d) == 1 and d.isascii() and d.isalpha():\n"
        "        print(b, d)\n";
    // Double quotes carry the script through the shell, so the script itself may use only single
    // quotes.
    std::string command = "/usr/bin/python3 -c \"" + std::string(script) + "\"";
    // pclose runs on each way out, including a failed assertion; a null pipe is never passed to
    // it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    int byte = 0;
    char letter = 0;
    int checked = 0;
    while (std::fscanf(pipe.get(), "%d %c", &byte, &letter) == 2) {
        EXPECT_EQ(Transliterate(std::string(1, char(byte))), std::string(1, letter)) << byte;
        ++checked;
    }
    // If Python were missing, the loop would read nothing and pass without testing a byte; this
    // count catches that.
    EXPECT_GT(checked, 50) << "the oracle named the accented letters";
}

TEST(TransliterateText, OtherTargetsScriptsAndMissingHandlesAreRefused) {
    OSErr error = noErr;
    // Each call gets one argument wrong and keeps the others valid, so a refusal can be put down
    // to that argument.
    Transliterate("abc", &error, 1);
    EXPECT_EQ(error, paramErr);
    Transliterate("abc", &error, 0, 1);
    EXPECT_EQ(error, paramErr);
    Handle result = NewHandle(0);
    EXPECT_EQ(TransliterateText(nullptr, result, smTransAscii, smMaskAll, smRoman), paramErr);
    DisposeHandle(result);
}

} // namespace
