// PreferencesStore over the property-list preferences: round trips of every kind, what reaches
// the file (read back by Python's plistlib), foreign and broken values, and the error codes.
#include "foundation/PreferencesStore.h"
#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

using plist_oracle::ConfigHome;
using plist_oracle::Entry;

const wchar_t* const kDomain = L"org.example.store-test";

// Path of the file behind kDomain; the name is repeated here in narrow form, so the two must be
// changed together.
std::string File(const ConfigHome& home) {
    return home.File("org.example.store-test");
}

TEST(PreferencesStore, OpenChecksTheScope) {
    ConfigHome home;
    PreferencesStore store;
    EXPECT_FALSE(store.IsOpen());
    // Scopes 2 and -1 lie on either side of the accepted values, and a refused Open leaves the
    // store closed.
    EXPECT_FALSE(store.Open(kDomain, 2));
    EXPECT_FALSE(store.Open(kDomain, -1));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(store.Open(kDomain, PreferencesStore::kScopeCurrentUserAnyHost));
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(store.GetLastError(), 0);
}

TEST(PreferencesStore, OpenFailsWhenTheDomainCannotBeRead) {
    ConfigHome home;
    std::filesystem::create_directories(File(home)); // a folder in place of the file
    PreferencesStore store;
    // The capture only keeps the expected diagnostics out of the test log; the text itself isn't
    // checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.Open(kDomain, 1));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store.IsOpen());
    // Writing to a store that isn't open fails instead of being queued for later.
    EXPECT_FALSE(store.WriteInt(L"a", 1));
}

TEST(PreferencesStore, IntegersOfEitherSignednessSurviveAndAreStoredAsSigned32Bits) {
    ConfigHome home;
    // Values with the top bit set are stored as value minus 2^32: 0xFFFFFFFF becomes -1 and
    // 0x80000000 becomes -2147483648. The four-character constant is an ordinary integer with one
    // byte per letter, 0x70727677, which is 1886549623.
    const struct {
        const wchar_t* key;
        UInt32 value;
        const char* stored;
    } unsignedCases[] = {
        {L"zero", 0, "0"},
        {L"largest_signed", 0x7FFFFFFF, "2147483647"},
        {L"sign_bit", 0x80000000u, "-2147483648"},
        {L"all_ones", 0xFFFFFFFFu, "-1"},
        {L"white", 0xFFFFFF, "16777215"},
        {L"creator", 'prvw', "1886549623"},
    };
    const struct {
        const wchar_t* key;
        SInt32 value;
    } signedCases[] = {{L"min", INT32_MIN}, {L"minus_one", -1}, {L"max", INT32_MAX}};
    {
        // The writing store lives in its own block and is closed before the file is read, so the
        // checks see what reached the disk and not values still held by this object.
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        for (auto& c : unsignedCases) {
            EXPECT_TRUE(store.WriteUInt(c.key, c.value));
        }
        for (auto& c : signedCases) {
            EXPECT_TRUE(store.WriteInt(c.key, c.value));
        }
        EXPECT_TRUE(store.Close());
    }
    auto entries = plist_oracle::Read(File(home));
    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    for (auto& c : unsignedCases) {
        std::string key(c.key, c.key + wcslen(c.key));
        EXPECT_EQ(entries[key], (Entry{"int", c.stored})) << key;
        // Starts at 1, which is none of the expected values, so a read that reports success
        // without storing anything is caught.
        UInt32 back = 1;
        EXPECT_TRUE(store.ReadUInt(c.key, &back)) << key;
        EXPECT_EQ(back, c.value) << key;
    }
    for (auto& c : signedCases) {
        SInt32 back = 1;
        EXPECT_TRUE(store.ReadInt(c.key, &back));
        EXPECT_EQ(back, c.value);
    }
}

TEST(PreferencesStore, FloatsBoolsStringsAndDataRoundTrip) {
    ConfigHome home;
    // Ends up 304 characters long: 300 letters, one character above U+FFFF held in a single 32-bit
    // wchar_t, and "end".
    std::wstring longText(300, L'x');
    longText += L"\U0001F600end";
    std::vector<UInt8> big(102400);
    for (size_t i = 0; i < big.size(); ++i) {
        // Since 7 is odd, the products modulo 256 run through all byte values before repeating,
        // zero included, so data cut short at a zero byte would be noticed.
        big[i] = static_cast<UInt8>(i * 7);
    }
    {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        EXPECT_TRUE(store.WriteFloat(L"rate", 44100.0f));
        // 29.97 has no exact binary form, so its text in the file isn't compared below, only the
        // value read back, which must be equal to the last bit. 44100 and -0.5 are exact and can
        // be compared as text.
        EXPECT_TRUE(store.WriteFloat(L"fps", 29.97f));
        EXPECT_TRUE(store.WriteFloat(L"negative", -0.5f));
        EXPECT_TRUE(store.WriteBool(L"on", true));
        EXPECT_TRUE(store.WriteBool(L"off", false));
        EXPECT_TRUE(store.WriteString(L"empty", L""));
        EXPECT_TRUE(store.WriteString(L"spaces", L"  two words \t\n"));
        EXPECT_TRUE(store.WriteString(L"markup", L"<b>&amp;</b> ]]>"));
        EXPECT_TRUE(store.WriteString(L"long", longText.c_str()));
        EXPECT_TRUE(store.WriteData(L"one", "\x05", 1));
        EXPECT_TRUE(store.WriteData(L"big", big.data(), big.size()));
        EXPECT_TRUE(store.Close());
    }
    auto entries = plist_oracle::Read(File(home));
    EXPECT_EQ(entries["rate"], (Entry{"real", "44100.0"}));
    EXPECT_EQ(entries["negative"], (Entry{"real", "-0.5"}));
    EXPECT_EQ(entries["on"], (Entry{"bool", "true"}));
    EXPECT_EQ(entries["off"], (Entry{"bool", "false"}));
    EXPECT_EQ(entries["empty"], (Entry{"str", ""}));
    // The oracle reports tab and newline as backslash escapes, hence the doubled backslashes; the
    // read through the store further down expects the real characters.
    EXPECT_EQ(entries["spaces"], (Entry{"str", "  two words \\t\\n"}));
    EXPECT_EQ(entries["markup"], (Entry{"str", "<b>&amp;</b> ]]>"}));
    EXPECT_EQ(entries["one"], (Entry{"data", "05"}));
    // Data is reported in hexadecimal, two digits a byte, so 102400 bytes give 204800 characters.
    EXPECT_EQ(entries["big"].value.size(), 2 * big.size());

    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    float f = 0;
    EXPECT_TRUE(store.ReadFloat(L"rate", &f));
    EXPECT_EQ(f, 44100.0f);
    EXPECT_TRUE(store.ReadFloat(L"fps", &f));
    EXPECT_EQ(f, 29.97f);
    bool b = false;
    EXPECT_TRUE(store.ReadBool(L"on", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(store.ReadBool(L"off", &b));
    EXPECT_FALSE(b);
    WideString whole;
    EXPECT_TRUE(store.ReadString(L"long", &whole));
    EXPECT_EQ(whole, longText) << "read whole, the character beyond the basic plane as one";
    EXPECT_TRUE(store.ReadString(L"spaces", &whole));
    EXPECT_EQ(whole, L"  two words \t\n") << "white space is kept";
    EXPECT_TRUE(store.ReadString(L"markup", &whole));
    EXPECT_EQ(whole, L"<b>&amp;</b> ]]>");
    wchar_t buffer[8] = {L'?'};
    EXPECT_TRUE(store.ReadString(L"empty", buffer, 8));
    EXPECT_EQ(buffer[0], L'\0');
    std::vector<UInt8> back(big.size());
    EXPECT_EQ(store.ReadData(L"big", back.data(), back.size()), big.size());
    EXPECT_EQ(back, big);
    UInt8 one = 0;
    EXPECT_EQ(store.ReadData(L"one", &one, 1), 1u);
    EXPECT_EQ(one, 5);
}

TEST(PreferencesStore, ReadsAreBoundedByTheCallersBuffers) {
    ConfigHome home;
    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    ASSERT_TRUE(store.WriteString(L"text", L"abcdef"));
    ASSERT_TRUE(store.WriteData(L"bytes", "12345", 5));
    wchar_t buffer[4] = {L'?', L'?', L'?', L'?'};
    // The size counts the terminator: four places hold "abc" and the closing zero. A shortened
    // string still counts as success, so the return value doesn't tell the caller that text was
    // lost.
    EXPECT_TRUE(store.ReadString(L"text", buffer, 4));
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_FALSE(store.ReadString(L"text", nullptr, 4));
    EXPECT_FALSE(store.ReadString(L"text", buffer, 0));
    EXPECT_FALSE(store.ReadString(L"missing", buffer, 4));
    char bytes[4] = {'-', '-', '-', '-'};
    // Data, unlike strings, is never shortened: five bytes into four places gives 0 and an
    // untouched buffer, since part of a binary value would be useless.
    EXPECT_EQ(store.ReadData(L"bytes", bytes, 4), 0u);
    EXPECT_EQ(std::string(bytes, 4), "----") << "nothing copied when the data does not fit";
    char exact[5];
    EXPECT_EQ(store.ReadData(L"bytes", exact, 5), 5u);
}

TEST(PreferencesStore, ValuesOfAnotherKindOrRangeLeaveTheTargetAlone) {
    ConfigHome home;
    // These values are put in the file before Open, because the store's own write methods could
    // not produce several of them, such as integers beyond 32 bits.
    plist_oracle::Write(File(home),
                        {"text=str:12", "number=int:1", "fraction=real:12.5", "whole=real:12.0",
                         "two_pow_31=int:2147483648", "two_pow_32=int:4294967296",
                         "max_unsigned=int:4294967295", "below_min=int:-2147483649",
                         "huge_real=real:1e300", "flag=bool:true"});
    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    // A real is accepted as an integer only without a fraction, so 12.0 reads as 12 and 12.5 is
    // refused. 2147483648 is one too large for SInt32 but fits UInt32. ReadUInt thus accepts both
    // 4294967295 here and the -1 that WriteUInt stores for the same value.
    struct IntCase {
        const wchar_t* key;
        bool readInt;
        SInt32 asInt;
        bool readUInt;
        UInt32 asUInt;
    } ints[] = {
        {L"text", false, 0, false, 0},
        {L"flag", false, 0, false, 0},
        {L"fraction", false, 0, false, 0},
        {L"whole", true, 12, true, 12},
        {L"two_pow_31", false, 0, true, 0x80000000u},
        {L"max_unsigned", false, 0, true, 0xFFFFFFFFu},
        {L"two_pow_32", false, 0, false, 0},
        {L"below_min", false, 0, false, 0},
        {L"missing", false, 0, false, 0},
    };
    for (auto& c : ints) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.key).size() << " " << c.asUInt);
        // 77 is no expected result in the table, so finding it afterwards shows that a failed read
        // left the target alone.
        SInt32 i = 77;
        UInt32 u = 77;
        EXPECT_EQ(store.ReadInt(c.key, &i), c.readInt);
        EXPECT_EQ(i, c.readInt ? c.asInt : 77);
        EXPECT_EQ(store.ReadUInt(c.key, &u), c.readUInt);
        EXPECT_EQ(u, c.readUInt ? c.asUInt : 77u);
    }
    float f = 7;
    // Integers convert to float, but not every real does: 1e300 is far above the float maximum of
    // about 3.4e38 and is refused rather than turned into infinity.
    EXPECT_TRUE(store.ReadFloat(L"number", &f));
    EXPECT_EQ(f, 1.0f);
    f = 7;
    EXPECT_FALSE(store.ReadFloat(L"huge_real", &f));
    EXPECT_FALSE(store.ReadFloat(L"text", &f));
    EXPECT_EQ(f, 7.0f);
    bool b = false;
    // The number 1 isn't taken for true; only a stored boolean reads as one.
    EXPECT_FALSE(store.ReadBool(L"number", &b));
    EXPECT_FALSE(store.ReadBool(L"text", &b));
    EXPECT_FALSE(b);
    wchar_t buffer[8] = {L'?'};
    EXPECT_FALSE(store.ReadString(L"number", buffer, 8));
    EXPECT_EQ(buffer[0], L'?');
    char data[8];
    EXPECT_EQ(store.ReadData(L"text", data, 8), 0u);
    EXPECT_EQ(store.GetLastError(), 0) << "reads never set the error";
}

TEST(PreferencesStore, StoreThatOnlyReadWritesNothing) {
    ConfigHome home;
    plist_oracle::Write(File(home), {"a=int:1"});
    std::string before = plist_oracle::Slurp(File(home));
    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    SInt32 a = 0;
    EXPECT_TRUE(store.ReadInt(L"a", &a));
    // False from Close has two meanings: nothing needed writing, or the writing failed.
    // GetLastError tells them apart, staying 0 here and becoming kErrorSynchronize in the unusable
    // folder test.
    EXPECT_FALSE(store.Close()) << "no synchronisation ran";
    EXPECT_EQ(store.GetLastError(), 0);
    EXPECT_EQ(plist_oracle::Slurp(File(home)), before);
}

TEST(PreferencesStore, FailedWritesSetTheirCodeAndLaterWritesStillWork) {
    ConfigHome home;
    const wchar_t badKey[] = {L'k', 0xD800, 0};     // not a character
    const wchar_t badValue[] = {L'v', 0x110000, 0}; // beyond Unicode
    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing. Each kind of value
        // has its own code for a bad key, except that signed and unsigned integers share 608.
        bool (*write)(PreferencesStore&, const wchar_t*);
        int code;
    } cases[] = {
        {"string key", [](PreferencesStore& s, const wchar_t* k) { return s.WriteString(k, L"v"); },
         604},
        {"float key", [](PreferencesStore& s, const wchar_t* k) { return s.WriteFloat(k, 1); },
         606},
        {"int key", [](PreferencesStore& s, const wchar_t* k) { return s.WriteInt(k, 1); }, 608},
        {"uint key", [](PreferencesStore& s, const wchar_t* k) { return s.WriteUInt(k, 1); }, 608},
        {"bool key", [](PreferencesStore& s, const wchar_t* k) { return s.WriteBool(k, true); },
         610},
        {"data key", [](PreferencesStore& s, const wchar_t* k) { return s.WriteData(k, "x", 1); },
         611},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.write(store, badKey));
        EXPECT_EQ(store.GetLastError(), c.code);
        EXPECT_FALSE(c.write(store, nullptr));
    }
    // The key is valid this time, so the failure is the value's: strings have the separate code
    // 605 for that, next to 604 for the key.
    EXPECT_FALSE(store.WriteString(L"v", badValue));
    EXPECT_EQ(store.GetLastError(), 605);
    EXPECT_FALSE(store.WriteString(L"v", nullptr));
    testing::internal::CaptureStderr();
    // The bell, U+0007, is a valid Unicode character but not allowed in XML 1.0, so the write is
    // refused at once instead of spoiling the whole file at Close.
    EXPECT_FALSE(store.WriteString(L"bell", L"ring\a")) << "XML cannot hold a control character";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.GetLastError(), 605);
    EXPECT_TRUE(store.WriteString(L"v", L"fine"));
    EXPECT_TRUE(store.Close());
    // A later success doesn't reset the code, so whether a particular write worked has to be taken
    // from its return value.
    EXPECT_EQ(store.GetLastError(), 605) << "kept for inspection";
    auto entries = plist_oracle::Read(File(home));
    // Exactly one entry: none of the refused writes left a trace in the file.
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries["v"], (Entry{"str", "fine"}));
}

TEST(PreferencesStore, CloseReportsAnUnusableFolder) {
    ConfigHome home;
    // Puts a plain file where the preferences folder should be. Open and WriteInt still succeed,
    // since the value is held in memory, and the trouble appears only when Close tries to save.
    plist_oracle::Spill(home.Folder(), "not a folder");
    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    EXPECT_TRUE(store.WriteInt(L"a", 1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.Close());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.GetLastError(), PreferencesStore::kErrorSynchronize);
    // The store is closed even though saving failed, so the same object can't simply retry Close;
    // the value would have to be written again after a new Open.
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(plist_oracle::Slurp(home.Folder()), "not a folder");
}

TEST(PreferencesStore, DestructorSynchronises) {
    ConfigHome home;
    {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        // There is no Close on purpose: leaving the block runs the destructor, which must have
        // saved the value before the file is read.
        store.WriteInt(L"left", 9);
    }
    EXPECT_EQ(plist_oracle::Read(File(home))["left"], (Entry{"int", "9"}));
}

} // namespace
