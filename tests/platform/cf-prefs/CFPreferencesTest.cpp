// The property-list preferences: what reaches the file (read back by Python's plistlib), what a
// session leaves alone, and how broken or foreign files are handled.
#include "platform/cf/CFPreferences.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFBoolean.h"
#include "platform/cf/CFBundleTesting.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFString.h"
#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using plist_oracle::ConfigHome;
using plist_oracle::Entry;
namespace fs = std::filesystem;

// Preferences are handled here as a session in memory over a property-list file: Set and Copy work
// on the session, and Sync brings in the file and writes the session's changes. Every test makes a
// ConfigHome before its first preferences call and finds its files through it. Files are prepared
// and read back by plist_oracle, so an error in the layer's own reading or writing cannot hide
// itself. Where a report on stderr is expected it is captured around the call, then checked or
// dropped.
const CFStringRef kDomain = CFSTR("org.example.prefs-test");

// A CF reference released at the end of the scope.
struct Ref {
    CFTypeRef ref;
    // Takes over a reference the caller owns, from a Create or Copy call, and does not retain it.
    // A borrowed constant such as kCFBooleanTrue must not be wrapped.
    explicit Ref(CFTypeRef r) : ref(r) {}
    ~Ref() { CFRelease(ref); }
    // A copy would release the same reference twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    operator CFTypeRef() const { return ref; }
};

CFTypeRef Int(SInt64 v) {
    // CFNumberCreate copies the number out of the parameter, so its address need not outlive the
    // call. The caller owns the result.
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
}
CFTypeRef Real(double v) {
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
}
CFTypeRef Str(const char* utf8) {
    return CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
}

void Set(const char* key, CFTypeRef value) {
    // The key is released on return, and the value remains the caller's. A null value removes the
    // key.
    Ref k(Str(key));
    CFPreferencesSetValue(static_cast<CFStringRef>(k.ref), value, kDomain,
                          kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

CFTypeRef Copy(const char* key) {
    Ref k(Str(key));
    // Returns a reference the caller must release, or null when the key has no value. The first
    // Copy also loads the domain's file if no Sync has done so, which some tests below use.
    return CFPreferencesCopyValue(static_cast<CFStringRef>(k.ref), kDomain,
                                  kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

bool Sync() {
    // Names the same user and host scope as Set and Copy. With another scope it would work on a
    // different file and leave their changes unsaved.
    return CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

std::string File(const ConfigHome& home) {
    // Repeats the name in kDomain; the two must be changed together.
    return home.File("org.example.prefs-test");
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // Lists names one level deep, folders included, and throws if the folder does not exist.
    for (auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CFPreferences, MissingFileIsAnEmptyDomainAndReadingWritesNothing) {
    ConfigHome home;
    EXPECT_TRUE(Sync());
    Ref missing(Copy("anything"));
    EXPECT_EQ(missing.ref, nullptr);
    EXPECT_TRUE(Sync());
    // Not even the folder is made, though Sync ran twice and succeeded.
    EXPECT_FALSE(fs::exists(home.Folder()));
}

TEST(CFPreferences, EveryKindReachesTheFileAsPlistlibReadsIt) {
    ConfigHome home;
    // Contains a zero and bytes that are not valid UTF-8, so the value survives only if it is
    // stored as data and not as text.
    UInt8 bytes[] = {0, 1, 0xFE, 0xFF};
    Ref data(CFDataCreate(nullptr, bytes, 4));
    // Data of no length is a value of its own and must come back as a present key.
    Ref empty(CFDataCreate(nullptr, nullptr, 0));
    Ref one(Int(1));
    Ref text(Str("x"));
    const void* items[] = {one.ref, text.ref};
    Ref array(CFArrayCreate(nullptr, items, 2, &kCFTypeArrayCallBacks));
    Ref key(Str("k"));
    const void* keys[] = {key.ref};
    // A shared constant, so it is not put in a Ref. The dictionary's callbacks retain what they
    // are given.
    const void* values[] = {kCFBooleanFalse};
    Ref dict(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                &kCFTypeDictionaryValueCallBacks));
    struct Case {
        const char* key;
        // Borrowed from the Ref objects around it, which live until the test ends.
        CFTypeRef value;
        Entry expected;
    };
    // 5000000000 does not fit in 32 bits, and 12.0 must stay a real although it has no fraction.
    Ref negative(Int(-5)), big(Int(5000000000LL)), real(Real(29.97)), whole(Real(12.0));
    // Covers a two-byte character, one that needs a surrogate pair in UTF-16, and the marks that
    // XML has to escape.
    Ref unicode(Str("caf\xC3\xA9 \xF0\x9F\x98\x80 <&>")), blank(Str(""));
    const Case cases[] = {
        {"negative", negative, {"int", "-5"}},
        {"big", big, {"int", "5000000000"}},
        {"real", real, {"real", "29.97"}},
        {"whole", whole, {"real", "12.0"}},
        {"unicode", unicode, {"str", "caf\\xe9 \\U0001f600 <&>"}},
        {"blank", blank, {"str", ""}},
        {"yes", kCFBooleanTrue, {"bool", "true"}},
        {"no", kCFBooleanFalse, {"bool", "false"}},
        {"data", data, {"data", "0001feff"}},
        {"empty_data", empty, {"data", ""}},
        {"array", array, {"array", "[int:1,str:x]"}},
        {"dict", dict, {"dict", "{k=bool:false}"}},
    };
    for (const auto& c : cases) {
        Set(c.key, c.value);
    }
    EXPECT_FALSE(fs::exists(File(home))) << "nothing is written before synchronising";
    ASSERT_TRUE(Sync());
    struct stat st;
    ASSERT_EQ(stat(File(home).c_str(), &st), 0);
    // The mask drops the file-type bits. 0600 lets only the owner read and write the settings.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto entries = plist_oracle::Read(File(home));
    // Checked before the loop, because indexing the map with a missing key would add it and hide a
    // wrong count.
    EXPECT_EQ(entries.size(), std::size(cases));
    for (const auto& c : cases) {
        EXPECT_EQ(entries[c.key], c.expected) << c.key;
        // And the session itself reads back an equal value.
        Ref back(Copy(c.key));
        // Compares values, not pointers: the session may hand back a different object.
        EXPECT_TRUE(CFEqual(back, c.value)) << c.key;
    }
    EXPECT_EQ(FolderEntries(home.Folder()),
              std::vector<std::string>{"org.example.prefs-test.plist"})
        << "no temporary file is left behind";
}

TEST(CFPreferences, ReadsWhatAnotherProgramWrote) {
    ConfigHome home;
    plist_oracle::Write(File(home), {"count=int:-2147483648", "rate=real:44100.5", "on=bool:true",
                                     "name=str:screen", "when=date:2020-01-02T03:04:05"});
    ASSERT_TRUE(Sync());
    Ref count(Copy("count"));
    SInt32 c = 0;
    // CFNumberGetValue returns false when the conversion loses something, so this also shows that
    // the smallest 32-bit value arrives whole.
    ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(count.ref), kCFNumberSInt32Type, &c));
    EXPECT_EQ(c, INT32_MIN);
    Ref rate(Copy("rate"));
    double r = 0;
    ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(rate.ref), kCFNumberFloat64Type, &r));
    EXPECT_EQ(r, 44100.5);
    Ref on(Copy("on"));
    // Booleans are two shared constants, so comparing pointers is enough.
    EXPECT_EQ(on.ref, kCFBooleanTrue);
    Ref name(Copy("name"));
    Ref expected(Str("screen"));
    EXPECT_TRUE(CFEqual(name, expected));
    Ref when(Copy("when"));
    EXPECT_EQ(when.ref, nullptr) << "dates are not modelled";
}

TEST(CFPreferences, SessionThatOnlyReadLeavesTheFileAlone) {
    ConfigHome home;
    plist_oracle::Write(File(home), {"a=int:1"});
    std::string before = plist_oracle::Slurp(File(home));
    struct stat st1, st2;
    // Taken before the first Sync, so both synchronisations are covered.
    ASSERT_EQ(stat(File(home).c_str(), &st1), 0);
    ASSERT_TRUE(Sync());
    Ref a(Copy("a"));
    EXPECT_NE(a.ref, nullptr);
    ASSERT_TRUE(Sync());
    ASSERT_EQ(stat(File(home).c_str(), &st2), 0);
    // A rewrite through a temporary file would leave the same text under a new inode. Comparing
    // contents alone would miss it.
    EXPECT_EQ(st1.st_ino, st2.st_ino);
    EXPECT_EQ(plist_oracle::Slurp(File(home)), before);
}

TEST(CFPreferences, KeysAnotherProgramWroteMeanwhileAreKept) {
    ConfigHome home;
    plist_oracle::Write(File(home), {"ours=int:1", "theirs=int:1"});
    // Loads the session with theirs = 1 first, so the change made to the file later is news to it.
    ASSERT_TRUE(Sync());
    Ref two(Int(2));
    Set("ours", two);
    // Another program changes its key and adds one, with a kind this layer does not model.
    plist_oracle::Write(File(home), {"theirs=int:7", "stamp=date:2021-05-06T07:08:09"});
    // Only the session's own change is laid over the newer file: ours = 2 is put in, although the
    // file no longer has that key, and the session's old theirs = 1 does not overwrite the 7.
    ASSERT_TRUE(Sync());
    auto entries = plist_oracle::Read(File(home));
    EXPECT_EQ(entries["ours"], (Entry{"int", "2"}));
    EXPECT_EQ(entries["theirs"], (Entry{"int", "7"}));
    // A kind that Copy cannot return still survives a save.
    EXPECT_EQ(entries["stamp"], (Entry{"date", "2021-05-06T07:08:09"}));
    Ref theirs(Copy("theirs"));
    SInt32 t = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(theirs.ref), kCFNumberSInt32Type, &t);
    EXPECT_EQ(t, 7) << "the synchronisation also brought in their change";
}

TEST(CFPreferences, NullValueRemovesTheKey) {
    ConfigHome home;
    plist_oracle::Write(File(home), {"gone=int:1", "kept=int:2"});
    ASSERT_TRUE(Sync());
    Set("gone", nullptr);
    Ref gone(Copy("gone"));
    // The removal shows in the session at once, before the file is touched.
    EXPECT_EQ(gone.ref, nullptr);
    ASSERT_TRUE(Sync());
    auto entries = plist_oracle::Read(File(home));
    // count is used because operator[] would create the entry being looked for.
    EXPECT_EQ(entries.count("gone"), 0u);
    EXPECT_EQ(entries.count("kept"), 1u);
}

TEST(CFPreferences, UnparsableFileIsSetAsideAndReported) {
    // In order: plain text, a document cut off before its end, a root that is an array instead of
    // a dictionary, an empty file, and two character references with no valid character. The last
    // of these, 110000 in hexadecimal, is one past the highest code point, 10FFFF.
    const char* contents[] = {
        "this is not a property list",
        "<?xml version=\"1.0\"?><plist "
        "version=\"1.0\"><dict><key>a</key><integer>1</integer></dict>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",
        "",
        // XML cannot hold the character 0 (the parser would abort on it).
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x&#0;</string>"
        "</dict></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a&#x110000;</key><true/>"
        "</dict></plist>",
    };
    for (const std::string text : contents) {
        SCOPED_TRACE(text);
        // A new home for each text, so the aside name ending in 1 is free every time.
        ConfigHome home;
        plist_oracle::Spill(File(home), text);
        testing::internal::CaptureStderr();
        // Damage that could be set aside is not a failure: the domain simply starts empty.
        EXPECT_TRUE(Sync());
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(File(home) + ".unreadable-1"), std::string::npos) << report;
        EXPECT_FALSE(fs::exists(File(home)));
        // The file keeps its exact bytes, so a user can still recover settings from it.
        EXPECT_EQ(plist_oracle::Slurp(File(home) + ".unreadable-1"), text);
        Ref none(Copy("a"));
        EXPECT_EQ(none.ref, nullptr);
        // Saving afterwards makes a new file and still does not touch the one set aside.
        Ref v(Int(3));
        Set("b", v);
        ASSERT_TRUE(Sync());
        EXPECT_EQ(plist_oracle::Read(File(home))["b"], (Entry{"int", "3"}));
        EXPECT_EQ(plist_oracle::Slurp(File(home) + ".unreadable-1"), text);
    }
}

// A document nested far beyond any settings file (libplist would recurse through it at every
// read, copy and write) is set aside like any damaged file, saying why; one a little less deep
// than the limit, with a comment that looks like containers, is still read.
TEST(CFPreferences, ADocumentNestedTooDeeplyIsSetAside) {
    // depth counts the outer dictionary too, and must be at least 1. Odd levels are arrays and
    // even ones dictionaries with a key: depth 3 gives dict, array, dict around the innermost
    // true.
    auto nested = [](size_t depth, const std::string& key) {
        std::string text =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>" + key + "</key>";
        for (size_t i = 1; i < depth; ++i) {
            text += i % 2 ? "<array>" : "<dict><key>k</key>";
        }
        text += "<true/>";
        // Closes in the reverse order of opening, with the same odd and even rule. The counter is
        // unsigned, so it stops at 1 and never passes below 0.
        for (size_t i = depth - 1; i >= 1; --i) {
            text += i % 2 ? "</array>" : "</dict>";
        }
        // The key a comes after the whole nested value, so finding it proves that the document was
        // read to its end.
        return text + "<key>a</key><integer>7</integer></dict></plist>";
    };
    struct Case {
        size_t depth;
        bool read;
    } cases[] = {{100000, false}, {300, false}, {200, true}};
    // The limit lies between the last two depths: 200 is read and 300 is not. 100000 is deep
    // enough to make recursion itself a danger.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ConfigHome home;
        std::string text = nested(c.depth, "deep");
        // The first match is the outer dictionary, so the comment lands before it. Its three
        // opening tags are never closed and must not be counted as levels.
        text.insert(text.find("<dict>"), "<!-- <dict><dict><dict> -->");
        plist_oracle::Spill(File(home), text);
        testing::internal::CaptureStderr();
        // Nothing has synchronised yet, so this Copy makes the first read and has to do the
        // setting aside itself.
        Ref a(Copy("a"));
        std::string report = testing::internal::GetCapturedStderr();
        if (c.read) {
            ASSERT_NE(a.ref, nullptr);
            EXPECT_TRUE(fs::exists(File(home)));
        } else {
            EXPECT_EQ(a.ref, nullptr);
            EXPECT_NE(report.find("nested more deeply"), std::string::npos) << report;
            EXPECT_EQ(plist_oracle::Slurp(File(home) + ".unreadable-1"), text);
            // The session's settings are written to a new file at the end.
            Ref v(Int(3));
            Set("b", v);
            ASSERT_TRUE(Sync());
            EXPECT_EQ(plist_oracle::Read(File(home))["b"], (Entry{"int", "3"}));
        }
    }
}

// Temporaries of this domain that a killed write left are removed when the domain is first
// read; other files of the folder, and temporaries of other domains, stay.
TEST(CFPreferences, StaleTemporariesOfTheDomainAreRemovedAtTheFirstRead) {
    ConfigHome home;
    const std::string file = File(home);
    const std::string folder = file.substr(0, file.rfind('/'));
    fs::create_directories(folder);
    // Temporaries are known by the file's full name, a dot and exactly six letters or digits. This
    // one and the next are the only regular files here that fit.
    plist_oracle::Spill(file + ".a1B2c3", "<?xml");
    plist_oracle::Spill(file + ".Zz9Yy8", "");
    plist_oracle::Spill(file + ".unreadable-1", "kept");
    // Eight characters after the dot, so it is not taken for a temporary.
    plist_oracle::Spill(file + ".toolong7", "kept");
    // The ending fits but the domain does not.
    plist_oracle::Spill(folder + "/other.domain.plist.a1B2c3", "kept");
    // The name fits, but it is a folder and so has to stay.
    fs::create_directory(file + ".d1r2c3");
    testing::internal::CaptureStderr();
    // Any read of the domain starts the clean-up; the key itself does not matter.
    Ref none(Copy("a"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{
                  "org.example.prefs-test.plist.d1r2c3", "org.example.prefs-test.plist.toolong7",
                  "org.example.prefs-test.plist.unreadable-1", "other.domain.plist.a1B2c3"}));
}

TEST(CFPreferences, SecondBrokenFileGetsAFreshAsideName) {
    ConfigHome home;
    plist_oracle::Spill(File(home), "first");
    // Takes the first aside name, so the next broken file has to move on to 2 and leave this one
    // alone.
    plist_oracle::Spill(File(home) + ".unreadable-1", "older");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Sync());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(plist_oracle::Slurp(File(home) + ".unreadable-1"), "older");
    EXPECT_EQ(plist_oracle::Slurp(File(home) + ".unreadable-2"), "first");
}

TEST(CFPreferences, UnreadableFileFailsAndIsNotReplaced) {
    ConfigHome home;
    fs::create_directories(File(home)); // a folder where the file should be
    Ref v(Int(1));
    // Gives Sync something to write, so the test shows that a pending change does not push the
    // folder aside.
    Set("a", v);
    testing::internal::CaptureStderr();
    // Unlike a damaged file, something that cannot be read as a file at all is an error: it is
    // left in place and not renamed.
    EXPECT_FALSE(Sync());
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("not a regular file"), std::string::npos) << report;
    EXPECT_TRUE(fs::is_directory(File(home)));
}

TEST(CFPreferences, PipeInPlaceOfTheFileFailsWithoutWaiting) {
    ConfigHome home;
    fs::create_directories(home.Folder());
    // Opening a pipe for reading normally waits for a writer, and here none ever comes.
    ASSERT_EQ(mkfifo(File(home).c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Sync()); // would block on open without a writer if the pipe were opened plainly
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("not a regular file"), std::string::npos) << report;
    EXPECT_TRUE(fs::is_fifo(File(home)));
}

TEST(CFPreferences, UnusableFolderFailsAndKeepsTheChangesForLater) {
    ConfigHome home;
    plist_oracle::Spill(home.Folder(), "a file where the folder should be");
    EXPECT_TRUE(Sync()) << "nothing to write: reading finds no domain";
    Ref v(Int(42));
    // From here on Sync needs the folder, so the same obstacle that did not matter above now makes
    // it fail.
    Set("answer", v);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Sync());
    std::string report = testing::internal::GetCapturedStderr();
    // The system's text for ENOTDIR, so the report carries the real cause.
    EXPECT_NE(report.find("Not a directory"), std::string::npos) << report;
    EXPECT_EQ(plist_oracle::Slurp(home.Folder()), "a file where the folder should be");
    Ref still(Copy("answer"));
    // The failed write did not drop the change from the session.
    EXPECT_TRUE(CFEqual(still, v));
    // Once the folder can be made, the kept change is written.
    fs::remove(home.Folder());
    // No new Set was needed: the change was still marked as unsaved.
    ASSERT_TRUE(Sync());
    EXPECT_EQ(plist_oracle::Read(File(home))["answer"], (Entry{"int", "42"}));
}

TEST(CFPreferences, ValuesWithoutPropertyListFormAreRefused) {
    ConfigHome home;
    // XML 1.0 has no way to write the character 7, not even as a reference.
    Ref control(Str("bell\x07"));
    // Keys of a property-list dictionary must be strings, so one number as a key makes the whole
    // dictionary unusable.
    Ref numberKey(Int(1));
    const void* keys[] = {numberKey.ref};
    const void* values[] = {kCFBooleanTrue};
    Ref dict(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                &kCFTypeDictionaryValueCallBacks));
    // The first half of a surrogate pair without its second half, which has no UTF-8 form.
    UniChar lone[] = {'a', 0xD800};
    Ref surrogate(CFStringCreateWithCharacters(nullptr, lone, 2));
    testing::internal::CaptureStderr();
    Set("control", control);
    Set("dict", dict);
    // Creation may refuse such a string. Passing the null on would mean removing the key, which is
    // not what is tested.
    if (surrogate.ref) {
        Set("surrogate", surrogate);
    }
    testing::internal::GetCapturedStderr();
    for (const char* key : {"control", "dict", "surrogate"}) {
        Ref back(Copy(key));
        // The refusal happens in Set, so the values never enter the session.
        EXPECT_EQ(back.ref, nullptr) << key;
    }
    EXPECT_TRUE(Sync());
    // With every value refused there is no change to save, so Sync succeeds without making a file.
    EXPECT_FALSE(fs::exists(File(home)));
}

TEST(CFPreferences, ScopesUseTheirOwnFiles) {
    ConfigHome home;
    std::string system = home.Root() + "/system";
    // Points the scope for any user at a folder inside the test's home. Of the two folders listed,
    // the first receives the file.
    setenv("XDG_CONFIG_DIRS", (system + ":/nonexistent").c_str(), 1);
    Ref k(Str("k"));
    Ref v1(Int(1)), v2(Int(2)), v3(Int(3));
    auto key = static_cast<CFStringRef>(k.ref);
    // The same key gets 1, 2 and 3 in three scopes, so a value in the wrong file can be told by
    // its number.
    CFPreferencesSetValue(key, v1, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFPreferencesSetValue(key, v2, kDomain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost);
    CFPreferencesSetValue(key, v3, kDomain, kCFPreferencesAnyUser, kCFPreferencesAnyHost);
    EXPECT_TRUE(
        CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    // A synchronisation covers just the scope it names, so each of the three needs its own call.
    EXPECT_TRUE(
        CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
    EXPECT_TRUE(CFPreferencesSynchronize(kDomain, kCFPreferencesAnyUser, kCFPreferencesAnyHost));
    // Done before the checks, so an ASSERT that ends the test early cannot leave the variable to
    // later ones.
    unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(plist_oracle::Read(File(home))["k"], (Entry{"int", "1"}));
    auto byHost = FolderEntries(home.Folder() + "/ByHost");
    ASSERT_EQ(byHost.size(), 1u);
    // The rest of the name depends on the machine, so only the beginning is compared: rfind from
    // position 0 can match nowhere else.
    EXPECT_EQ(byHost[0].rfind("org.example.prefs-test.", 0), 0u);
    EXPECT_EQ(plist_oracle::Read(home.Folder() + "/ByHost/" + byHost[0])["k"], (Entry{"int", "2"}));
    EXPECT_EQ(plist_oracle::Read(system + "/cfprefs/org.example.prefs-test.plist")["k"],
              (Entry{"int", "3"}));
}

TEST(CFPreferences, DomainNamesCannotLeaveTheFolder) {
    ConfigHome home;
    Ref v(Int(1));
    Ref k(Str("k"));
    for (const char* name : {"../escape", "a/b", "", ".hidden"}) {
        SCOPED_TRACE(name);
        Ref domain(Str(name));
        auto id = static_cast<CFStringRef>(domain.ref);
        testing::internal::CaptureStderr();
        // This call returns nothing, so a refused name shows only in the result of the
        // synchronisation.
        CFPreferencesSetValue(static_cast<CFStringRef>(k.ref), v, id, kCFPreferencesCurrentUser,
                              kCFPreferencesAnyHost);
        EXPECT_FALSE(
            CFPreferencesSynchronize(id, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(fs::exists(home.Root() + "/escape.plist"));
    // None of the names caused any write, not even the making of the folder.
    EXPECT_FALSE(fs::exists(home.Folder()));
    Ref otherUser(Str("somebody"));
    // A user given by name is refused; the tests above use the constants for the current or any
    // user.
    EXPECT_FALSE(CFPreferencesSynchronize(kDomain, static_cast<CFStringRef>(otherUser.ref),
                                          kCFPreferencesAnyHost));
}

TEST(CFPreferences, CurrentApplicationIsTheProgramOutsideABundle) {
    ConfigHome home;
    Ref k(Str("k"));
    Ref v(Int(5));
    CFPreferencesSetValue(static_cast<CFStringRef>(k.ref), v, kCFPreferencesCurrentApplication,
                          kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    ASSERT_TRUE(CFPreferencesSynchronize(kCFPreferencesCurrentApplication,
                                         kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    // This test program does not live in a bundle: its domain is its own file name.
    EXPECT_EQ(plist_oracle::Read(home.File("platform_cf_prefs_tests"))["k"], (Entry{"int", "5"}));

    // Inside the bundle, the domain is the bundle's identifier.
    CFBundleSetMainBundlePath(CORVANEL_TEST_BUNDLE_DIR);
    Ref v2(Int(6));
    // The same constant now has to lead to another file. The value 6, against 5 before, shows
    // which of the two writes arrived.
    CFPreferencesSetValue(static_cast<CFStringRef>(k.ref), v2, kCFPreferencesCurrentApplication,
                          kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    // The result is kept and checked later, so that the bundle path is reset first. An ASSERT here
    // could return early and leave later tests inside the bundle.
    bool synced = CFPreferencesSynchronize(kCFPreferencesCurrentApplication,
                                           kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFBundleSetMainBundlePath(nullptr);
    ASSERT_TRUE(synced);
    EXPECT_EQ(plist_oracle::Read(home.File("com.brannock.corvanelLite"))["k"], (Entry{"int", "6"}));
}

} // namespace
