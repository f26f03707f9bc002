/*
 * Exercises creating, identifying, locking, opening and deleting files in a real temporary
 * directory, and editing the extension of a name. Type, creator and the invisible flag are kept in
 * a Finder information attribute, while a lock shows as the absence of write permission bits. A
 * lock requested at creation is held back until the file has been written: closing a FILE from
 * OpenFileAtPath or a ForkStreamBuffer applies it, but after a plain std::ofstream the caller has
 * to call FinishFileAtPath. Contents, attributes and mode bits are read back through the raw file
 * system.
 */
#include "foundation/Files.h"

#include "foundation/CFStringUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Gives each test a new directory of its own, so tests can reuse file names. Path builds the wide
// form that the functions under test take, and Native builds the UTF-8 form of the same path for
// the system calls that check them.
class FileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and holds the real directory name afterwards.
        char pattern[] = "/tmp/corvanel-foundation-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Write permission is given back first, because rm cannot remove entries from a directory
        // that is not writable. The status is stored and then discarded since a bare call may warn
        // about an unused result.
        const int ignored =
            std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
        (void)ignored;
    }
    WideString Path(const wchar_t* name) const { return Utf8ToWide(dir_) + L"/" + name; }
    std::string Native(const wchar_t* name) const { return WideToUtf8(Path(name)); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // The stored Finder information as hex, read back by getfattr (attr).
    static std::string FinderInfoHex(const std::string& path) {
        std::string out;
        // A file without the attribute prints nothing on standard output, so the result stays
        // empty and a comparison with the expected digits fails.
        const std::string command =
            "getfattr -e hex -n user.com.apple.FinderInfo '" + path + "' 2>/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, pipe)) {
                const char* value = std::strstr(line, "=0x");
                if (value) {
                    // Skips the three characters "=0x", so a line ending in =0x5357 gives "5357".
                    // The line break is stripped below, because the callers compare the whole
                    // string.
                    out.assign(value + 3);
                    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
                        out.pop_back();
                    }
                }
            }
            pclose(pipe);
        }
        return out;
    }
    static bool IsLocked(const std::string& path) {
        struct stat st;
        // Locked means that owner, group and others all lack the write bit: mode 0444 gives true,
        // while 0644 leaves 0200 after the mask and gives false. A path that cannot be examined
        // counts as not locked. Looking at the bits instead of trying to write keeps the answer
        // the same for root.
        return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
    }

    // UTF-8 path without a trailing slash; empty until SetUp has made the directory.
    std::string dir_;
};

// The attribute is 32 bytes, or 64 hex digits. Type and creator take the first 16 digits, and
// these 48 zeros are the rest when no flag is set.
const std::string kZeros48(48, '0');

} // namespace

TEST_F(FileFixture, NullIdentityGivesUnknownTypeAndCreator) {
    ASSERT_TRUE(CreateFileAtPath(Path(L"plain.bin"), nullptr, false));
    EXPECT_EQ(Read(Native(L"plain.bin")), "");
    EXPECT_EQ(FinderInfoHex(Native(L"plain.bin")), "3f3f3f3f3f3f3f3f" + kZeros48);
}

TEST_F(FileFixture, IdentityAndReplacement) {
    FileTypeCreator identity;
    identity.Init();
    identity.creator = 'SWF2';
    identity.type = 'SWFL';
    ASSERT_TRUE(CreateFileAtPath(Path(L"movie.swf"), &identity, false));
    // Type first, creator second in the stored record.
    EXPECT_EQ(FinderInfoHex(Native(L"movie.swf")), "5357464c53574632" + kZeros48);

    Write(Native(L"movie.swf"), "old content");
    // With the replace argument false an existing file is refused, and neither its content nor its
    // stored identity may change. Write reuses the same file, so the attribute from the first
    // creation is still there to compare.
    EXPECT_FALSE(CreateFileAtPath(Path(L"movie.swf"), nullptr, false));
    EXPECT_EQ(Read(Native(L"movie.swf")), "old content");
    EXPECT_EQ(FinderInfoHex(Native(L"movie.swf")), "5357464c53574632" + kZeros48);

    identity.creator = 'prvw';
    identity.type = 'PNGf';
    // Replacing empties the file and stores the new identity instead of keeping the old one.
    ASSERT_TRUE(CreateFileAtPath(Path(L"movie.swf"), &identity, true));
    EXPECT_EQ(Read(Native(L"movie.swf")), "");
    EXPECT_EQ(FinderInfoHex(Native(L"movie.swf")), "504e476670727677" + kZeros48);
}

TEST_F(FileFixture, CreationRefusesFoldersAndMissingParents) {
    ASSERT_EQ(mkdir(Native(L"folder").c_str(), 0755), 0);
    // The replace argument does not extend to folders: the call fails and the folder is still
    // there afterwards.
    EXPECT_FALSE(CreateFileAtPath(Path(L"folder"), nullptr, true));
    struct stat st;
    ASSERT_EQ(stat(Native(L"folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A parent folder that does not exist is not created on the way; the call fails, as it does
    // for an empty path.
    EXPECT_FALSE(CreateFileAtPath(Path(L"missing/file.png"), nullptr, true));
    EXPECT_FALSE(CreateFileAtPath(L"", nullptr, true));
}

TEST_F(FileFixture, ReplaceTouchesOnlyRegularFiles) {
    ASSERT_EQ(mkfifo(Native(L"fifo").c_str(), 0600), 0);
    Write(Native(L"target.png"), "keep me");
    ASSERT_EQ(symlink(Native(L"target.png").c_str(), Native(L"link.png").c_str()), 0);
    // This link points to a name that does not exist, which shows whether creation would follow
    // the link and make its target.
    ASSERT_EQ(symlink(Native(L"nowhere").c_str(), Native(L"dangling.png").c_str()), 0);
    for (const wchar_t* name : {L"fifo", L"link.png", L"dangling.png"}) {
        struct stat before;
        // lstat looks at the link itself, where stat would follow it. An unchanged inode and mode
        // show that the entry was not removed and made anew.
        ASSERT_EQ(lstat(Native(name).c_str(), &before), 0);
        EXPECT_FALSE(CreateFileAtPath(Path(name), nullptr, true)) << Native(name);
        struct stat after;
        ASSERT_EQ(lstat(Native(name).c_str(), &after), 0) << Native(name);
        EXPECT_EQ(after.st_ino, before.st_ino) << Native(name);
        EXPECT_EQ(after.st_mode, before.st_mode) << Native(name);
    }
    EXPECT_EQ(Read(Native(L"target.png")), "keep me");
    struct stat st;
    EXPECT_NE(lstat(Native(L"nowhere").c_str(), &st), 0);
    // A device node of the test's own (a copy of the null device), where the system allows
    // making one; the system's own devices are never put at risk.
    const std::string device = Native(L"null-device");
    // Making a device node usually needs privileges; when the call is refused, this part is
    // skipped without failing the test.
    if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_FALSE(CreateFileAtPath(Path(L"null-device"), nullptr, true));
        ASSERT_EQ(lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_F(FileFixture, InvisibleAtOnceLockedOnceWritten) {
    FileTypeCreator identity;
    identity.Init();
    identity.type = 'JPEG';
    identity.invisible = 1;
    identity.locked = 1;
    const std::string native = Native(L"hidden.jpg");
    ASSERT_TRUE(CreateFileAtPath(Path(L"hidden.jpg"), &identity, false));
    EXPECT_EQ(FinderInfoHex(native), "4a5045473f3f3f3f4000" + std::string(44, '0'));
    EXPECT_FALSE(IsLocked(native)) << "still to be written";
    // The lock is still pending here. It must not appear while data is being written, and the
    // fclose below is what applies it.
    FILE* f = OpenFileAtPath(Path(L"hidden.jpg"), L"wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite("JFIF", 1, 4, f), 4u);
    EXPECT_FALSE(IsLocked(native));
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(Read(native), "JFIF");
    EXPECT_TRUE(IsLocked(native));
    // The true argument deletes even a file that is open, as the busy file test shows, but it does
    // not override a lock.
    EXPECT_FALSE(DeletePath(Path(L"hidden.jpg"), true)) << "a locked file stays";

    // Stream writers finish the file themselves.
    ASSERT_TRUE(CreateFileAtPath(Path(L"stream.swf"), &identity, false));
    std::ofstream out;
    ASSERT_TRUE(OpenFileStream(Path(L"stream.swf"), out, std::ios::out | std::ios::binary));
    out << "FWS";
    out.close();
    // Closing a std::ofstream does not apply the pending lock, so the file stays writable until
    // FinishFileAtPath is called.
    EXPECT_FALSE(IsLocked(Native(L"stream.swf")));
    EXPECT_TRUE(FinishFileAtPath(Path(L"stream.swf")));
    EXPECT_TRUE(IsLocked(Native(L"stream.swf")));
    EXPECT_EQ(Read(Native(L"stream.swf")), "FWS");
}

TEST_F(FileFixture, SetTypeCreatorVisibilityAndLockOfExistingFiles) {
    Write(Native(L"x.gif"), "GIF89a");
    FSRef ref;
    ASSERT_TRUE(PathToFSRef(Path(L"x.gif"), &ref));
    // The creator is passed before the type, while the record stores the type first: 'GIFf' gives
    // 47494666 and 'ogle' gives 6f676c65.
    ASSERT_TRUE(SetFileTypeAndCreator(ref, 'ogle', 'GIFf'));
    EXPECT_EQ(FinderInfoHex(Native(L"x.gif")), "474946666f676c65" + kZeros48);
    ASSERT_TRUE(SetFileInvisible(ref, true));
    EXPECT_EQ(FinderInfoHex(Native(L"x.gif")), "474946666f676c654000" + std::string(44, '0'));
    // Clearing the flag must bring back the earlier record exactly, with type and creator
    // untouched.
    ASSERT_TRUE(SetFileInvisible(ref, false));
    EXPECT_EQ(FinderInfoHex(Native(L"x.gif")), "474946666f676c65" + kZeros48);
    ASSERT_TRUE(SetFileLocked(ref, true));
    EXPECT_TRUE(IsLocked(Native(L"x.gif")));
    ASSERT_TRUE(SetFileLocked(ref, false));
    EXPECT_FALSE(IsLocked(Native(L"x.gif")));
    FSSpec spec;
    ASSERT_TRUE(FSRefToFSSpec(ref, &spec));
    // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1, without
    // a terminator to rely on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(spec.name + 1), spec.name[0]), "x.gif");
}

// Covers two-byte UTF-8 sequences and characters above U+FFFF, which take four bytes. Each name
// has to survive creation, opening, listing, lookup and deletion unchanged.
TEST_F(FileFixture, NonAsciiAndBeyondBmpPathsRoundTrip) {
    struct Case {
        const wchar_t* name;
        const char* utf8;
    } cases[] = {
        {L"caf\u00E9.png", "caf\xC3\xA9.png"},
        {L"\u0421\u043D\u0438\u043C\u043E\u043A.jpg",
         "\xD0\xA1\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg"},
        {L"\U0001F4F7 \U00020000.gif", "\xF0\x9F\x93\xB7 \xF0\xA0\x80\x80.gif"},
    };
    for (const Case& c : cases) {
        const WideString path = Path(c.name);
        ASSERT_TRUE(CreateFileAtPath(path, nullptr, false)) << c.utf8;
        FILE* f = OpenFileAtPath(path, L"wb");
        ASSERT_NE(f, nullptr) << c.utf8;
        std::fputs(c.utf8, f);
        std::fclose(f);
        // The operating system sees exactly the UTF-8 name, and it holds what was written.
        std::set<std::string> names;
        // The directory is listed with readdir so that the names are compared as raw bytes,
        // without passing through the wide string conversions being tested.
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                names.insert(e->d_name);
            }
            closedir(d);
        }
        EXPECT_EQ(names.count(c.utf8), 1u) << c.utf8;
        EXPECT_EQ(Read(dir_ + "/" + c.utf8), c.utf8);
        EXPECT_TRUE(PathExists(path));
        EXPECT_EQ(GetFileName(path, false), c.name);
        PathList list;
        list.Add(path);
        EXPECT_EQ(list.Get(0), path);
        EXPECT_TRUE(DeletePath(path, false));
        EXPECT_FALSE(PathExists(path));
        struct stat st;
        EXPECT_NE(stat((dir_ + "/" + c.utf8).c_str(), &st), 0);
    }
}

TEST_F(FileFixture, DeletePathOfMissingBusyAndFolders) {
    // A path that is already gone counts as deleted, so callers need not check for it first.
    EXPECT_TRUE(DeletePath(Path(L"never-there"), false));
    Write(Native(L"busy.dat"), "data");
    FILE* f = OpenFileAtPath(Path(L"busy.dat"), L"rb");
    ASSERT_NE(f, nullptr);
    // A file that is still open through OpenFileAtPath is refused when the second argument is
    // false. With true it is deleted anyway, and the open stream can still be closed afterwards.
    EXPECT_FALSE(DeletePath(Path(L"busy.dat"), false));
    EXPECT_TRUE(PathExists(Path(L"busy.dat")));
    EXPECT_TRUE(DeletePath(Path(L"busy.dat"), true));
    EXPECT_FALSE(PathExists(Path(L"busy.dat")));
    std::fclose(f);
    ASSERT_EQ(mkdir(Native(L"full").c_str(), 0755), 0);
    Write(Native(L"full/item"), "x");
    // A folder is deleted only once it is empty, whatever the second argument says. The trailing
    // slash in the last call is accepted.
    EXPECT_FALSE(DeletePath(Path(L"full"), true));
    EXPECT_TRUE(DeletePath(Path(L"full/item"), false));
    EXPECT_TRUE(DeletePath(Path(L"full/"), false));
}

TEST_F(FileFixture, OpenFileAtPathModes) {
    EXPECT_EQ(OpenFileAtPath(Path(L"none"), L"rb"), nullptr);
    EXPECT_EQ(OpenFileAtPath(Path(L"x"), L"q"), nullptr);
    EXPECT_EQ(OpenFileAtPath(Path(L"x"), nullptr), nullptr);
    FILE* f = OpenFileAtPath(Path(L"log.txt"), L"w");
    ASSERT_NE(f, nullptr);
    std::fputs("one", f);
    std::fclose(f);
    f = OpenFileAtPath(Path(L"log.txt"), L"a");
    ASSERT_NE(f, nullptr);
    std::fputs("two", f);
    std::fclose(f);
    EXPECT_EQ(Read(Native(L"log.txt")), "onetwo");
    // This mode keeps the content and starts at the beginning, so two characters written over
    // "onetwo" give "ONetwo".
    f = OpenFileAtPath(Path(L"log.txt"), L"r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("ON", f);
    std::fclose(f);
    EXPECT_EQ(Read(Native(L"log.txt")), "ONetwo");
    // Writing never goes through a planted link.
    Write(Native(L"victim"), "safe");
    ASSERT_EQ(symlink(Native(L"victim").c_str(), Native(L"link").c_str()), 0);
    EXPECT_EQ(OpenFileAtPath(Path(L"link"), L"wb"), nullptr);
    EXPECT_EQ(Read(Native(L"victim")), "safe");
    // Reading may follow a link; the refusal above applies to opening for writing.
    f = OpenFileAtPath(Path(L"link"), L"rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// The text after the last dot is replaced, so "a.b.c" with "d" gives "a.b.d". An empty extension
// removes the dot as well, and a name without a dot gets one. A leading dot counts as the start of
// an extension, so ".png" becomes ".gif".
TEST(ReplaceNameExtension, Cases) {
    struct Case {
        const char* name;
        const wchar_t* extension;
        const char* result;
    } cases[] = {
        {"shot.png", L"jpg", "shot.jpg"},
        {"shot", L"jpg", "shot.jpg"},
        {"shot.png", L"", "shot"},
        {"a.b.c", L"d", "a.b.d"},
        {"shot", L"", "shot"},
        {"caf\x8E.tif", L"pdf", "caf\x8E.pdf"},
        {".png", L"gif", ".gif"},
    };
    for (const Case& c : cases) {
        Str255 name;
        // Builds the Pascal string by hand: the length goes into byte 0 and the characters follow
        // without a terminator.
        name[0] = static_cast<unsigned char>(std::strlen(c.name));
        std::memcpy(name + 1, c.name, name[0]);
        ReplaceNameExtension(name, c.extension);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.result) << c.name;
    }
    Str255 full;
    full[0] = 255;
    std::memset(full + 1, 'n', 255);
    // The name has no dot and already fills all 255 bytes, so there is no room to append. The
    // length byte must stay 255 and not wrap around.
    ReplaceNameExtension(full, L"png");
    EXPECT_EQ(full[0], 255);
}

// The open modes have to act as they do for std::filebuf. Reading and writing without truncation
// overwrites from the start, so "ab" over "0123456789" leaves "ab23456789", while ate and app
// place the text at the end. Truncation without output, or together with app, is an invalid
// combination and must fail before the file is changed.
TEST_F(FileFixture, ForkStreamBufferModesFollowFilebuf) {
    using std::ios;
    struct Case {
        ios::openmode mode;
        const char* before; // null: no file
        const char* written;
        const char* after; // null: the open fails and the file is untouched
    } cases[] = {
        {ios::out, "0123456789", "ab", "ab"},
        {ios::out | ios::trunc | ios::binary, "0123456789", "ab", "ab"},
        {ios::app, "0123", "ab", "0123ab"},
        {ios::out | ios::app, "0123", "ab", "0123ab"},
        {ios::in | ios::out, "0123456789", "ab", "ab23456789"},
        {ios::in | ios::out | ios::trunc, "0123456789", "ab", "ab"},
        {ios::in | ios::app, "0123", "ab", "0123ab"},
        {ios::out | ios::ate | ios::in, "0123", "ab", "0123ab"},
        {ios::out, nullptr, "new", "new"},
        {ios::in | ios::out, nullptr, "x", nullptr},
        {ios::trunc | ios::app, "keep", "x", nullptr},
        {ios::in | ios::trunc, "keep", "x", nullptr},
        {ios::out | ios::trunc | ios::app, "keep", "x", nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each row works on a file of its own, so no row sees what another one left. The index is
        // raised here, so failure messages count rows from 1.
        const std::wstring name = L"fork" + std::to_wstring(index++);
        const std::string native = Native(name.c_str());
        if (c.before) {
            Write(native, c.before);
        }
        ForkStreamBuffer buffer;
        ForkStreamBuffer* opened = buffer.Open(Path(name.c_str()), c.mode);
        struct stat st;
        if (!c.after) {
            EXPECT_EQ(opened, nullptr) << index;
            if (c.before) {
                EXPECT_EQ(Read(native), c.before) << index;
            } else {
                EXPECT_NE(stat(native.c_str(), &st), 0) << index;
            }
            continue;
        }
        ASSERT_EQ(opened, &buffer) << index;
        std::ostream stream(&buffer);
        stream << c.written;
        // Close returns the buffer itself on success, as std::filebuf does, and the content is
        // read after it so that buffered text has been written out.
        EXPECT_EQ(buffer.Close(), &buffer) << index;
        EXPECT_EQ(Read(native), c.after) << index;
    }
}

TEST_F(FileFixture, ForkStreamBufferOpenCloseRules) {
    ForkStreamBuffer buffer;
    // Closing a buffer that is not open gives null, and so does opening one that is already open.
    EXPECT_EQ(buffer.Close(), nullptr);
    ASSERT_EQ(buffer.Open(Path(L"\u0416.bin"), std::ios::out), &buffer);
    EXPECT_EQ(buffer.Open(Path(L"other.bin"), std::ios::out), nullptr);
    std::ostream stream(&buffer);
    // A long block followed by a single character checks that nothing is lost or reordered between
    // the two writes.
    const std::string big(10000, 'z');
    stream << big << 'e';
    stream.flush();
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(buffer.Close(), &buffer);
    EXPECT_EQ(Read(Native(L"\u0416.bin")), big + "e");
    EXPECT_FALSE(buffer.IsOpen());
    ASSERT_EQ(mkdir(Native(L"dir").c_str(), 0755), 0);
    // The buffer may be opened again after Close, so these two failures come from the paths: a
    // folder, and a file whose parent does not exist.
    EXPECT_EQ(buffer.Open(Path(L"dir"), std::ios::out), nullptr);
    EXPECT_EQ(buffer.Open(Path(L"missing/f"), std::ios::out), nullptr);
}

TEST_F(FileFixture, ForkStreamBufferFinishesALockedFile) {
    FileTypeCreator identity;
    identity.Init();
    identity.locked = 1;
    ASSERT_TRUE(CreateFileAtPath(Path(L"locked.dat"), &identity, false));
    ForkStreamBuffer buffer;
    ASSERT_EQ(buffer.Open(Path(L"locked.dat"), std::ios::out), &buffer);
    // The temporary stream does not own the buffer, so the buffer remains open when the statement
    // ends and has to be closed explicitly.
    std::ostream(&buffer) << "payload";
    // Close also applies the lock requested at creation, so no call to FinishFileAtPath is needed
    // here.
    EXPECT_EQ(buffer.Close(), &buffer);
    EXPECT_EQ(Read(Native(L"locked.dat")), "payload");
    EXPECT_TRUE(IsLocked(Native(L"locked.dat")));
}
