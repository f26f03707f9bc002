/*
 * Checks the resource file reader against byte images built in memory: lookup by type and id,
 * names, cursor conversion, ownership of loaded handles, the search order of several open files,
 * and refusal of damaged input. Opening a file makes it current, and a search starts at the
 * current file and goes on to older ones. The fixture records the references that its helpers open
 * and closes them after each test, because open files are shared state that would otherwise affect
 * later searches. Tests that close a file themselves must keep it out of that record.
 */
#include "platform/resources/MacMemory.h"
#include "platform/resources/ResourceFileInternal.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Resource files are big-endian, so the high byte goes first whatever the host's order: 0x1234
// becomes 0x12, 0x34.
void Be16(std::vector<UInt8>& v, unsigned x) {
    v.push_back(UInt8(x >> 8));
    v.push_back(UInt8(x));
}
void Be32(std::vector<UInt8>& v, UInt32 x) {
    Be16(v, x >> 16);
    Be16(v, x & 0xFFFF);
}
void Text(std::vector<UInt8>& v, const char* s) {
    v.insert(v.end(), s, s + std::strlen(s));
}

// A small resource file laid out by hand (offsets worked out on paper):
//   data at 16: 'TEXT' 128 "hello" (9 bytes), 'TEXT' 129 empty (4), 'CURS' 5 (72) = 85 bytes
//   map at 101, 93 bytes: type list at 28, names at 82 ("greeting" for 128, "e" for 129)
std::vector<UInt8> HandMadeFile() {
    // The header is four words: data offset, map offset, data length, map length. They fit
    // together as 16 + 85 = 101 and 101 + 93 = 194, the sizes checked below.
    std::vector<UInt8> f;
    Be32(f, 16);
    Be32(f, 101);
    Be32(f, 85);
    Be32(f, 93);
    Be32(f, 5);
    Text(f, "hello");
    Be32(f, 0);
    // A cursor is 32 bytes of image, 32 of mask and 4 of hot spot, 68 in all. Its length word
    // follows 9 + 4 bytes of other data, which gives the data offset 13 used in the map.
    Be32(f, 68);
    // Row i has a single bit set, moving from 0x8000 in row 0 to 0x0001 in row 15, so swapped
    // bytes or rows would show up.
    for (int i = 0; i < 16; ++i)
        Be16(f, 0x8000u >> i);
    for (int i = 0; i < 16; ++i)
        Be16(f, 0xFFFF);
    Be16(f, 3); // hot spot v
    Be16(f, 4); // hot spot h
    EXPECT_EQ(f.size(), 101u);
    f.insert(f.end(), 16, 0); // header copy
    Be32(f, 0);
    Be16(f, 0);
    Be16(f, 0);
    Be16(f, 28); // type list
    Be16(f, 82); // name list
    Be16(f, 1);  // two types
    Text(f, "CURS");
    // Counts are stored less one, so 0 means a single 'CURS'. The type count above and the 'TEXT'
    // count below follow the same rule.
    Be16(f, 0);
    // Reference lists are located from the start of the type list: 28 + 18 = 46 in the map, just
    // past the count and two 8-byte type entries. 'TEXT' follows one 12-byte reference later, at
    // 28 + 30 = 58.
    Be16(f, 18);
    Text(f, "TEXT");
    Be16(f, 1);
    Be16(f, 30);
    // CURS 5
    Be16(f, 5);
    // 0xFFFF in place of a name offset means the resource has no name.
    Be16(f, 0xFFFF);
    // One attribute byte, then a three-byte offset from the start of the data, here 13.
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    f.push_back(13);
    Be32(f, 0);
    // TEXT 128
    Be16(f, 128);
    Be16(f, 0);
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    Be32(f, 0);
    // TEXT 129
    Be16(f, 129);
    // Name offsets count from the name list. "greeting" takes a length byte and 8 characters, so
    // "e" starts at 9.
    Be16(f, 9);
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    f.push_back(9);
    Be32(f, 0);
    f.push_back(8);
    Text(f, "greeting");
    f.push_back(1);
    Text(f, "e");
    EXPECT_EQ(f.size(), 194u);
    return f;
}

// Every file opened by a test is closed at the end, so tests do not see each other's files.
class ResourceFiles : public testing::Test {
protected:
    // Files are closed before their temporary copies on disk are removed.
    void TearDown() override {
        for (short ref : opened_)
            CloseResFile(ref);
        for (const std::string& p : paths_)
            std::remove(p.c_str());
    }
    short OpenBytes(std::vector<UInt8> bytes) {
        short ref = resources::OpenResourceBytes(std::move(bytes));
        // Failure gives -1 and 0 is the system file, so only positive references are recorded for
        // closing.
        if (ref > 0)
            opened_.push_back(ref);
        return ref;
    }
    std::string WriteTemp(const std::vector<UInt8>& bytes) {
        // mkstemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/rsrc_test_XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        paths_.push_back(name);
        return name;
    }
    short OpenPath(const std::string& path) {
        short ref = OpenResFileAtPath(path.c_str(), fsRdPerm);
        if (ref > 0)
            opened_.push_back(ref);
        return ref;
    }
    std::vector<short> opened_;
    std::vector<std::string> paths_;
};

TEST_F(ResourceFiles, ReadsAHandMadeFile) {
    short ref = OpenBytes(HandMadeFile());
    ASSERT_GT(ref, 0);
    EXPECT_EQ(CurResFile(), ref);
    Handle hello = GetResource('TEXT', 128);
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(GetHandleSize(hello), 5);
    EXPECT_EQ(std::string(*hello, 5), "hello");
    EXPECT_EQ(GetResource('TEXT', 128), hello); // loaded once
    Handle empty = GetResource('TEXT', 129);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);

    short id = 0;
    ResType type = 0;
    // A Pascal string: the length is in name[0] and the text starts at name + 1, with no reliance
    // on a terminating zero.
    Str255 name;
    GetResInfo(hello, &id, &type, name);
    EXPECT_EQ(id, 128);
    EXPECT_EQ(type, ResType('TEXT'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "greeting");
    GetResInfo(empty, &id, &type, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "e");
    EXPECT_EQ(CountResources('TEXT'), 2);
    EXPECT_EQ(CountResources('PICT'), 0);

    EXPECT_EQ(GetResource('TEXT', 130), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(GetResource('PICT', 128), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
}

TEST_F(ResourceFiles, CursorsComeInTheMachinesOrder) {
    ASSERT_GT(OpenBytes(HandMadeFile()), 0);
    CursHandle c = GetCursor(5);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ((*c)->data[i], UInt16(0x8000u >> i));
        EXPECT_EQ((*c)->mask[i], 0xFFFF);
    }
    EXPECT_EQ((*c)->hotSpot.v, 3);
    EXPECT_EQ((*c)->hotSpot.h, 4);
    // The handle is shared between calls and its words were already converted in place. A second
    // conversion would turn the hot spot's 4 into 0x0400.
    EXPECT_EQ(GetCursor(5), c); // not swapped a second time
    EXPECT_EQ((*c)->hotSpot.h, 4);
    // Releasing drops the converted copy, so the next GetCursor has to load the file's big-endian
    // bytes and convert them again.
    ReleaseResource(reinterpret_cast<Handle>(c));
    CursHandle again = GetCursor(5);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ((*again)->hotSpot.h, 4);
    EXPECT_EQ(GetCursor(6), nullptr);
    // A resource of another type is no cursor.
    EXPECT_EQ(GetCursor(128), nullptr);
}

TEST_F(ResourceFiles, ReleaseDetachAndDispose) {
    ASSERT_GT(OpenBytes(HandMadeFile()), 0);
    Handle h = GetResource('TEXT', 128);
    ReleaseResource(h);
    EXPECT_EQ(ResError(), noErr);
    ReleaseResource(h); // no longer a resource
    EXPECT_EQ(ResError(), resNotFound);
    Handle plain = NewHandle(3);
    ReleaseResource(plain);
    EXPECT_EQ(ResError(), resNotFound);
    DisposeHandle(plain);
    ReleaseResource(nullptr);
    EXPECT_EQ(ResError(), resNotFound);

    Handle fresh = GetResource('TEXT', 128);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::string(*fresh, 5), "hello");
    // Detaching hands the block to the caller and makes the reader forget it, which is why the
    // next GetResource loads a separate copy and fresh must be disposed here.
    DetachResource(fresh);
    EXPECT_EQ(ResError(), noErr);
    Handle third = GetResource('TEXT', 128);
    EXPECT_NE(third, fresh);
    (*fresh)[0] = 'j'; // the detached copy is the caller's own
    EXPECT_EQ((*third)[0], 'h');
    DisposeHandle(fresh);
    // Disposing a loaded resource directly detaches it first: no double free later.
    DisposeHandle(third);
    Handle fourth = GetResource('TEXT', 128);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(std::string(*fourth, 5), "hello");
}

TEST_F(ResourceFiles, ChainSearchAndCurrentFile) {
    short older = OpenBytes(HandMadeFile());
    // A second file with 'TEXT' 128 = "newer" only.
    std::vector<UInt8> f;
    Be32(f, 16);
    Be32(f, 25);
    Be32(f, 9);
    // The map is 28 bytes up to the type list, 2 for the count, 8 for one type entry and 12 for
    // one reference: 50 in all. The name list offset below is also 50, the end of the map, as the
    // only resource has no name.
    Be32(f, 30 + 8 + 12);
    Be32(f, 5);
    Text(f, "newer");
    f.insert(f.end(), 16, 0);
    Be32(f, 0);
    Be32(f, 0);
    Be16(f, 28);
    Be16(f, 50);
    Be16(f, 0);
    Text(f, "TEXT");
    Be16(f, 0);
    Be16(f, 10);
    Be16(f, 128);
    Be16(f, 0xFFFF);
    Be32(f, 0);
    Be32(f, 0);
    short newer = OpenBytes(f);
    ASSERT_GT(older, 0);
    ASSERT_GT(newer, 0);
    ASSERT_NE(older, newer);
    EXPECT_EQ(CurResFile(), newer);
    Handle h = GetResource('TEXT', 128);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, 5), "newer");
    // Not in the newer file: found in the older one by GetResource, not by Get1Resource.
    EXPECT_NE(GetResource('TEXT', 129), nullptr);
    EXPECT_EQ(Get1Resource('TEXT', 129), nullptr);
    UseResFile(older);
    EXPECT_EQ(CurResFile(), older);
    EXPECT_EQ(std::string(*GetResource('TEXT', 128), 5), "hello");
    // An unknown reference is reported and leaves the current file as it was.
    UseResFile(12345);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), older);
    // The system file holds nothing: with it current no resource is found.
    UseResFile(0);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_EQ(CurResFile(), 0);
    EXPECT_EQ(GetResource('TEXT', 128), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    UseResFile(older);
    UseResFile(newer);
    CloseResFile(newer);
    // newer was closed by hand and was recorded last, so it is dropped here to keep TearDown from
    // closing it again.
    opened_.pop_back();
    EXPECT_EQ(CurResFile(), older);
}

TEST_F(ResourceFiles, OpeningByPathAgainGivesTheSameFile) {
    std::string path = WriteTemp(HandMadeFile());
    short ref = OpenPath(path);
    ASSERT_GT(ref, 0);
    short other = OpenBytes(HandMadeFile());
    ASSERT_GT(other, 0);
    EXPECT_EQ(CurResFile(), other);
    // Called directly and not through OpenPath, which would record the same reference twice.
    // Reopening also makes the file current again, although other was opened after it.
    EXPECT_EQ(OpenResFileAtPath(path.c_str(), fsRdPerm), ref);
    EXPECT_EQ(CurResFile(), ref);
    EXPECT_EQ(OpenResFileAtPath("/nonexistent/file.rsrc", fsRdPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
    EXPECT_EQ(OpenResFileAtPath("/tmp", fsRdPerm), -1);
    EXPECT_EQ(OpenResFileAtPath(nullptr, fsRdPerm), -1);
    EXPECT_EQ(CurResFile(), ref); // failures leave the current file alone
}

TEST_F(ResourceFiles, TruncatedFilesAreRefused) {
    std::vector<UInt8> good = HandMadeFile();
    short before = CurResFile();
    // The map lies at the very end of the file, so a cut at any length from 0 to 193 loses part of
    // it and must be refused.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<UInt8> cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(OpenBytes(cut), -1) << n;
        EXPECT_EQ(ResError(), mapReadErr) << n;
    }
    EXPECT_EQ(CurResFile(), before);
    // Through a file too.
    std::vector<UInt8> half(good.begin(), good.begin() + 120);
    EXPECT_EQ(OpenPath(WriteTemp(half)), -1);
    EXPECT_EQ(ResError(), mapReadErr);
}

TEST_F(ResourceFiles, InconsistentFieldsAreRefused) {
    struct Case {
        // Position of the first overwritten byte in the file. Map fields are written as 101, where
        // the map starts, plus their offset in it.
        std::size_t at;
        std::vector<UInt8> bytes;
        const char* what;
    } cases[] = {
        {0, {0, 0, 0, 200}, "data offset past the end"},
        {4, {0, 0, 0, 190}, "map runs past the end"},
        {8, {0, 0, 1, 0}, "data length past the end"},
        {12, {0, 0, 0, 20}, "map too short"},
        {101 + 24, {0xFF, 0x00}, "type list outside the map"},
        {101 + 28, {0x00, 0x40}, "too many types"},
        {101 + 28 + 2 + 4, {0x00, 0x40}, "too many references"},
        {101 + 28 + 2 + 6, {0x7F, 0x00}, "references outside the map"},
        {101 + 46 + 5, {0x00, 0x00, 0x60}, "data offset outside the data"},
        {16 + 13, {0x00, 0x00, 0x01, 0x00}, "resource length past the data"},
        {101 + 58 + 2, {0x01, 0x00}, "name outside the map"},
        {101 + 82, {0xF0}, "name runs past the map"},
    };
    for (const Case& c : cases) {
        // A fresh good file for each case, so the one changed field is the reason for the refusal.
        // A data offset of 0x60 = 96 is past the 85 data bytes, and a map at 190 would end at 190
        // + 93 = 283 in a file of 194.
        std::vector<UInt8> f = HandMadeFile();
        std::copy(c.bytes.begin(), c.bytes.end(), f.begin() + long(c.at));
        EXPECT_EQ(OpenBytes(f), -1) << c.what;
        EXPECT_EQ(ResError(), mapReadErr) << c.what;
    }
}

TEST_F(ResourceFiles, CorruptedBytesNeverBreakTheReader) {
    // Random damage: a file is either refused or every listed resource loads within bounds.
    std::vector<UInt8> good = HandMadeFile();
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 rng(99);
    int accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<UInt8> f = good;
        int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; ++k)
            f[rng() % f.size()] ^= UInt8(1u << (rng() % 8));
        // Opened without the fixture's helper, since each accepted file is closed within its own
        // round and must not be closed again in TearDown.
        short ref = resources::OpenResourceBytes(f);
        if (ref < 0) {
            EXPECT_EQ(ResError(), mapReadErr);
            continue;
        }
        ++accepted;
        for (auto [type, id] : resources::ListResources(ref)) {
            // Get1Resource keeps the lookup inside the damaged file. An id that the file lists
            // must load, even if a flipped bit changed its type or number.
            Handle h = Get1Resource(type, id);
            ASSERT_NE(h, nullptr);
            ASSERT_LE(std::size_t(GetHandleSize(h)), f.size());
        }
        CloseResFile(ref);
    }
    EXPECT_GT(accepted, 0); // damage to sample bytes and names keeps the file usable
}

} // namespace
