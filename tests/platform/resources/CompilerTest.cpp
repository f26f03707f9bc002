/*
 * Tests the compilers that turn WAV data, text cursors and manifests into resource data. Sounds
 * are built in memory by Wav, compiled, and checked by reading big-endian fields at fixed offsets.
 * Cursor text is compiled straight from strings. The manifest tests write source files to a
 * temporary folder; one sends the compiled list through WriteResourceFile and reads it back with
 * Resource Manager calls, the other matches the line number and wording of errors.
 */
#include "platform/resources/MacMemory.h"
#include "platform/resources/ResourceFileInternal.h"
#include "platform/resources/Resources.h"
#include "tools/rsrc/RsrcCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

UInt32 Be32(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}
// The cast to SInt16 restores the sign: bytes 0xFC 0x18 join to 64536, which becomes -1000.
SInt16 Be16s(const UInt8* p) {
    return SInt16((p[0] << 8) | p[1]);
}

// A PCM WAV file written here byte by byte.
std::vector<UInt8> Wav(unsigned channels, unsigned rate, unsigned bits,
                       const std::vector<int>& samples) {
    std::vector<UInt8> w;
    auto le32 = [&](UInt32 x) {
        for (int i = 0; i < 4; ++i)
            w.push_back(UInt8(x >> (8 * i)));
    };
    auto le16 = [&](unsigned x) {
        w.push_back(UInt8(x));
        w.push_back(UInt8(x >> 8));
    };
    std::size_t dataBytes = samples.size() * bits / 8;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF length is 4 for WAVE, 24 for the fmt chunk, 8 for the data chunk header and then
    // the data. This layout puts the format tag at byte 20 and the data length at byte 40, which
    // BadSoundsAreRefused overwrites.
    le32(UInt32(36 + dataBytes));
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le32(16);
    le16(1);
    le16(channels);
    le32(rate);
    le32(rate * channels * bits / 8);
    le16(channels * bits / 8);
    le16(bits);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    le32(UInt32(dataBytes));
    for (int s : samples) {
        if (bits == 16)
            le16(unsigned(UInt16(SInt16(s))));
        else
            w.push_back(UInt8(s));
    }
    return w;
}

// Each case compiles one WAV and checks the 'snd ' layout: 20 bytes of format and command, a
// 64-byte extended header from byte 20, and the samples from byte 84 as big-endian 16-bit values.
TEST(Compiler, SoundsKeepTheirSamples) {
    struct Case {
        unsigned channels, rate, bits;
        std::vector<int> samples;
        std::vector<int> expected; // 16-bit values in the resource
    } cases[] = {
        {1, 22050, 16, {0, 1000, -1000, 32767, -32768}, {0, 1000, -1000, 32767, -32768}},
        {2, 44100, 16, {1, -1, 2, -2}, {1, -1, 2, -2}},
        {1,
         11025,
         8,
         {128, 255, 0, 129},
         {0, 127 * 256, -128 * 256, 256}}, // 8-bit is offset binary
    };
    for (const Case& c : cases) {
        std::vector<UInt8> snd;
        std::string error;
        ASSERT_TRUE(rsrc::CompileSound(Wav(c.channels, c.rate, c.bits, c.samples), snd, error))
            << error;
        const UInt8* p = snd.data();
        EXPECT_EQ(Be32(p + 6), c.channels == 2 ? 0xC0u : 0x80u);
        EXPECT_EQ(Be32(p + 24), c.channels);
        EXPECT_EQ(Be32(p + 28), UInt32(c.rate) << 16);
        EXPECT_EQ(Be32(p + 42), c.samples.size() / c.channels);
        // The 80-bit rate: exponent and the top of the mantissa give the rate back.
        int exponent = ((p[46] << 8) | p[47]) - 16383;
        // These are the top 32 mantissa bits, the highest being the explicit 1, so dividing by
        // 2^32 and doubling gives a value in [1, 2). For 22050 the exponent is 14 and the mantissa
        // about 1.3458; a whole rate this small has no lower bits to lose.
        double mantissa = double(Be32(p + 48)) / 4294967296.0 * 2.0;
        EXPECT_DOUBLE_EQ(std::ldexp(mantissa, exponent), double(c.rate));
        EXPECT_EQ((p[68] << 8) | p[69], 16);
        ASSERT_EQ(snd.size(), 84 + c.expected.size() * 2);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Be16s(p + 84 + 2 * i), c.expected[i]) << i;
    }
}

TEST(Compiler, BadSoundsAreRefused) {
    std::vector<UInt8> snd;
    std::string error;
    std::vector<UInt8> good = Wav(1, 22050, 16, {1, 2, 3});
    EXPECT_FALSE(
        rsrc::CompileSound(std::vector<UInt8>(good.begin(), good.begin() + 30), snd, error));
    std::vector<UInt8> floats = good;
    floats[20] = 3; // IEEE float format
    EXPECT_FALSE(rsrc::CompileSound(floats, snd, error));
    EXPECT_FALSE(rsrc::CompileSound(Wav(3, 22050, 16, {1, 2, 3}), snd, error));
    // The list is empty because Wav writes one byte per sample for a depth other than 16, which
    // would not match a 24-bit data length.
    EXPECT_FALSE(rsrc::CompileSound(Wav(1, 22050, 24, {}), snd, error));
    std::vector<UInt8> longChunk = good;
    longChunk[40] = 0xFF; // data chunk claims more than there is
    EXPECT_FALSE(rsrc::CompileSound(longChunk, snd, error));
    EXPECT_FALSE(error.empty());
}

TEST(Compiler, CursorsFromText) {
    std::string rows;
    // Builds a diagonal of X with an o to its left; the last row also gets ^ in column 0. A row
    // takes 17 characters with its newline, which the substr calls below rely on.
    for (int y = 0; y < 16; ++y) {
        std::string row(16, '.');
        row[std::size_t(y)] = 'X';
        if (y > 0)
            row[std::size_t(y - 1)] = 'o';
        if (y == 15)
            row[0] = '^';
        rows += row + "\n";
    }
    std::vector<UInt8> out;
    std::string error;
    ASSERT_TRUE(rsrc::CompileCursor("# a diagonal\nhotspot 2 9\n" + rows, out, error)) << error;
    ASSERT_EQ(out.size(), 68u);
    EXPECT_EQ((out[0] << 8) | out[1], 0x8000);            // row 0: X at 0
    EXPECT_EQ((out[32] << 8) | out[33], 0x8000);          // mask row 0
    EXPECT_EQ((out[34] << 8) | out[35], 0x4000 | 0x8000); // mask row 1: o at 0, X at 1
    EXPECT_EQ((out[30] << 8) | out[31], 0x0001 | 0x8000); // row 15 image: X at 15, ^ at 0
    EXPECT_EQ((out[62] << 8) | out[63], 0x0001 | 0x0002); // ^ is not in the mask
    // The text gives h before v, while the stored Point has v first.
    EXPECT_EQ((out[64] << 8) | out[65], 9);               // v
    EXPECT_EQ((out[66] << 8) | out[67], 2);               // h

    const struct {
        std::string text;
        const char* why;
    } bad[] = {
        {rows, "no hot spot"},
        {"hotspot 16 0\n" + rows, "hot spot outside"},
        {"hotspot 1 1\n" + rows.substr(17), "15 rows"},
        {"hotspot 1 1\n" + rows.substr(0, rows.size() - 2) + "\n", "short row"},
        {"hotspot 1 1\n" + std::string(16, 'Z') + "\n" + rows.substr(17), "unknown character"},
    };
    for (const auto& b : bad) {
        // Cleared so that a message from the case before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(rsrc::CompileCursor(b.text, out, error)) << b.why;
        EXPECT_FALSE(error.empty()) << b.why;
    }
}

class ManifestTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/rsrc_manifest_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    fs::path dir_;
};

TEST_F(ManifestTest, CompilesAndReadsBack) {
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string: 3 bytes and 7 letters.
    Write("blob.bin", std::string("\x00\x01\x02payload", 10));
    // Even rows are o, mask without image, and odd rows are X, which sets both, so data[0] is 0
    // and data[1] is 0xFFFF while mask[0] is full.
    Write(
        "c.txt", "hotspot 0 0\n" + [] {
            std::string s;
            for (int i = 0; i < 16; ++i)
                s += std::string(16, i % 2 ? 'X' : 'o') + "\n";
            return s;
        }());
    // The fields are type, id, name, kind and file. A lone - means no name, and quotes let a type
    // hold spaces. The comment and the blank line add no resource, leaving four.
    Write("main.txt", "# comment\n\nBLOB 7 first raw blob.bin\nBLOB -3 - raw blob.bin\n"
                      "CURS 1002 arrow cursor c.txt\n'a b ' 1 spaced raw blob.bin\n");
    std::vector<rsrc::Resource> list;
    std::string error;
    ASSERT_TRUE(rsrc::CompileManifest((dir_ / "main.txt").string(), list, error)) << error;
    ASSERT_EQ(list.size(), 4u);
    short ref = resources::OpenResourceBytes(rsrc::WriteResourceFile(list));
    ASSERT_GT(ref, 0);
    Handle blob = Get1Resource('BLOB', 7);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::string(*blob, std::size_t(GetHandleSize(blob))),
              std::string("\x00\x01\x02payload", 10));
    Str255 name;
    short id;
    ResType type;
    GetResInfo(blob, &id, &type, name);
    // A Str255 starts with its length, so the text begins at name + 1 and an unnamed resource has
    // 0 in name[0].
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "first");
    Handle unnamed = Get1Resource('BLOB', -3);
    ASSERT_NE(unnamed, nullptr);
    GetResInfo(unnamed, &id, &type, name);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(id, -3);
    EXPECT_NE(Get1Resource('a b ', 1), nullptr);
    CursHandle c = GetCursor(1002);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((*c)->data[1], 0xFFFF);
    EXPECT_EQ((*c)->data[0], 0);
    EXPECT_EQ((*c)->mask[0], 0xFFFF);
    CloseResFile(ref);
}

// Each expected text starts with the manifest line at fault, and find lets other text come before
// it. 99999 does not fit a signed 16-bit id. The one-byte blob.bin is neither WAV nor PNG, and the
// snd and icns cases show that the kind, not the BLOB type, picks the converter.
TEST_F(ManifestTest, ErrorsNameTheLine) {
    Write("blob.bin", "x");
    const struct {
        std::string manifest;
        std::string expect;
    } cases[] = {
        {"BLOB 1 a raw blob.bin\nBLOB 1 b raw blob.bin\n", ":2: the type and id are already used"},
        {"BLOB 1 a raw missing.bin\n", ":1: cannot read"},
        {"BLOB 1 a zip blob.bin\n", ":1: unknown kind"},
        {"BLO 1 a raw blob.bin\n", ":1: a type has four characters"},
        {"BLOB 99999 a raw blob.bin\n", ":1: expected"},
        {"BLOB 1 a\n", ":1: expected"},
        {"'BLOB 1 a raw blob.bin\n", ":1: unclosed type"},
        {"BLOB 1 a snd blob.bin\n", ":1: not a WAV file"},
        {"BLOB 1 a icns blob.bin\n", ":1: an icon source is not a PNG file"},
    };
    for (const auto& c : cases) {
        Write("m.txt", c.manifest);
        std::vector<rsrc::Resource> list;
        std::string error;
        EXPECT_FALSE(rsrc::CompileManifest((dir_ / "m.txt").string(), list, error)) << c.manifest;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    }
}

} // namespace
