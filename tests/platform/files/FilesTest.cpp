/*
 * Runs the Carbon file calls against a real Linux file system and checks the results from outside
 * with stat, shell tools and plain streams, so the layer is not judged by its own answers alone.
 * Tests built on the fixture work in a fresh temporary folder whose FSRef serves as the parent for
 * new items. A derived fixture also redirects the environment variables that decide where special
 * folders lie, and puts them back afterwards. The remaining tests pass an FSSpec between this
 * layer and the process and resource calls.
 */
#include "platform/files/Files.h"
#include "platform/files/FilesTesting.h"
#include "platform/process/Processes.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns only what the command writes to standard output, so callers that search for an error
// message add 2>&1. The exit status is dropped, and a pipe that cannot be opened gives an empty
// string. Lines longer than the buffer arrive in pieces and are joined again.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

// Reads the bytes without going through the layer under test. A file that cannot be opened gives
// an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X's in
        // place with the unique name.
        char pattern[] = "/tmp/corvanel-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dir_.c_str()), &dirRef_, nullptr),
                  noErr);
    }
    void TearDown() override {
        // The switch holds for the whole process, so it is reset here even if the test that set it
        // stopped early at a failed assertion.
        FSSimulateNoExtendedAttributes(false);
        // Write permission is given back first, since rm cannot empty a folder its owner may not
        // write to.
        std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
    }

    // The length passed is the number of UTF-16 units, not of characters, so a surrogate pair
    // counts as two. With the default arguments no catalog information is set on the new file.
    OSErr Create(const std::u16string& name, FSRef* ref, FSCatalogInfoBitmap which = 0,
                 const FSCatalogInfo* info = nullptr) {
        return FSCreateFileUnicode(&dirRef_, name.size(),
                                   reinterpret_cast<const UniChar*>(name.data()), which, info, ref,
                                   nullptr);
    }
    // "<bad>" cannot equal an absolute path, so a failed call shows up as a readable mismatch in
    // the caller's comparison.
    std::string PathOf(const FSRef& ref) {
        UInt8 buffer[4096];
        return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr ? reinterpret_cast<char*>(buffer)
                                                                   : "<bad>";
    }

    std::string dir_;
    FSRef dirRef_;
};

FSCatalogInfo FinderInfo(OSType type, OSType creator, UInt16 flags) {
    FSCatalogInfo info{};
    FileInfo f{};
    f.fileType = type;
    f.fileCreator = creator;
    f.finderFlags = flags;
    // The catalog record holds the Finder information as raw bytes. Copying a FileInfo in avoids
    // access through a pointer of another type, and the fields not set here stay zero.
    std::memcpy(info.finderInfo, &f, sizeof f);
    return info;
}

// The inverse of FinderInfo. A failed call is reported but does not stop the test; info starts out
// zeroed for that case.
FileInfo ReadFinderInfo(const FSRef& ref) {
    FSCatalogInfo info{};
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr),
              noErr);
    FileInfo f;
    std::memcpy(&f, info.finderInfo, sizeof f);
    return f;
}

} // namespace

TEST_F(FilesTest, NamesBeyondAsciiAndTheBasicPlane) {
    struct Case {
        std::u16string name;
        std::string utf8;
    } cases[] = {
        {u"caf\u00E9.png", "caf\xC3\xA9.png"},
        {u"\u0421\u043D\u0438\u043C\u043E\u043A.jpg",
         "\xD0\xA1\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg"},
        {u"\xD83D\xDE00 smile.gif", "\xF0\x9F\x98\x80 smile.gif"},
    };
    for (const Case& c : cases) {
        FSRef ref;
        ASSERT_EQ(Create(c.name, &ref), noErr);
        const std::string path = dir_ + "/" + c.utf8;
        EXPECT_EQ(PathOf(ref), path);
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << "the very file must exist under its UTF-8 name";
        HFSUniStr255 name;
        ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr), noErr);
        // The name has to come back unit for unit as it was given, without composing or
        // decomposing the accented letter.
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name.unicode), name.length), c.name);
        FSRef again;
        // A reference looked up by name must compare equal to the one returned at creation.
        ASSERT_EQ(FSMakeFSRefUnicode(&dirRef_, c.name.size(),
                                     reinterpret_cast<const UniChar*>(c.name.data()), 0, &again),
                  noErr);
        EXPECT_EQ(FSCompareFSRefs(&ref, &again), noErr);
        EXPECT_EQ(FSDeleteObject(&ref), noErr);
        EXPECT_NE(stat(path.c_str(), &st), 0);
    }
}

TEST_F(FilesTest, BadNamesAndParentsAreRefused) {
    struct Case {
        std::u16string name;
        OSErr expected;
    } cases[] = {
        {u"", bdNamErr},
        {u"a/b", bdNamErr},
        {u"..", bdNamErr},
        {u".", bdNamErr},
        {std::u16string(u"a\0b", 3), bdNamErr},
        {u"lone\xD800", bdNamErr},
        {std::u16string(256, u'x'), errFSNameTooLong},
    };
    // The name with a NUL is built with an explicit length of 3, as the constructor would
    // otherwise stop at the NUL and pass a valid "a". A lone surrogate has no UTF-8 form. 256
    // units are one more than an HFSUniStr255 holds, which has an error code of its own.
    for (const Case& c : cases) {
        FSRef ref;
        EXPECT_EQ(Create(c.name, &ref), c.expected);
    }
    FSRef file;
    ASSERT_EQ(Create(u"plain", &file), noErr);
    EXPECT_EQ(Create(u"plain", &file), dupFNErr);
    const std::u16string name = u"child";
    FSRef child;
    // The parent exists here but is a file, which is told apart from the cleared reference below
    // that names no item at all.
    EXPECT_EQ(FSCreateFileUnicode(&file, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                  0, nullptr, &child, nullptr),
              dirNFErr);
    FSRef cleared = {};
    EXPECT_EQ(FSCreateFileUnicode(&cleared, name.size(),
                                  reinterpret_cast<const UniChar*>(name.data()), 0, nullptr, &child,
                                  nullptr),
              errFSBadFSRef);
}

TEST_F(FilesTest, FinderInfoIsStoredBigEndianInTheAttribute) {
    FSCatalogInfo info = FinderInfo('PNGf', 'Cvln', kIsInvisible);
    FSRef ref;
    ASSERT_EQ(Create(u"shot.png", &ref, kFSCatInfoFinderInfo, &info), noErr);
    // getfattr (attr) is the independent reader of the stored bytes.
    const std::string dump =
        Shell("getfattr -e hex -n user.com.apple.FinderInfo '" + dir_ + "/shot.png' 2>&1");
    // The dump spells out the 32 bytes: 50 4e 47 66 is 'PNGf', 43 76 6c 6e is 'Cvln', 40 00 is the
    // invisible flag, and 22 zero bytes follow. On a little-endian machine, storing the struct as
    // it lies in memory would reverse the bytes of each field and fail here.
    EXPECT_NE(dump.find("user.com.apple.FinderInfo=0x504e4766"
                        "43766c6e"
                        "4000"
                        "00000000000000000000000000000000000000000000"),
              std::string::npos)
        << dump;
    const FileInfo back = ReadFinderInfo(ref);
    // Reading turns the fields back into the machine's byte order, so they compare with ordinary
    // constants.
    EXPECT_EQ(back.fileType, OSType('PNGf'));
    EXPECT_EQ(back.fileCreator, OSType('Cvln'));
    EXPECT_EQ(back.finderFlags, kIsInvisible);

    // An attribute written by another tool is read the same way.
    Shell("setfattr -n user.com.apple.FinderInfo -v 0x4a5045473f3f3f3f" + std::string(48, '0') +
          " '" + dir_ + "/shot.png'");
    // The bytes just written are 4a 50 45 47 for 'JPEG', four times 3f for question marks, and 48
    // zero digits, that is 24 bytes, which again make 32.
    const FileInfo other = ReadFinderInfo(ref);
    EXPECT_EQ(other.fileType, OSType('JPEG'));
    EXPECT_EQ(other.fileCreator, MakeOSType("????"));
    EXPECT_EQ(other.finderFlags, 0);

    // Clearing everything removes the attribute.
    FSCatalogInfo zero{};
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &zero), noErr);
    EXPECT_NE(Shell("getfattr -n user.com.apple.FinderInfo '" + dir_ + "/shot.png' 2>&1")
                  .find("No such attribute"),
              std::string::npos);
}

TEST_F(FilesTest, NoExtendedAttributesDoesNotStopCreation) {
    FSSimulateNoExtendedAttributes(true);
    FSCatalogInfo info = FinderInfo('GIFf', 'Cvln', 0);
    FSRef ref;
    // Creation reports success although the Finder information it was asked to store cannot be
    // kept. Otherwise no file could be made with a type on such a volume.
    ASSERT_EQ(Create(u"plain.gif", &ref, kFSCatInfoFinderInfo, &info), noErr);
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/plain.gif").c_str(), &st), 0);
    // Information that could not be stored reads back as zeros and not as an error, since
    // ReadFinderInfo also expects noErr.
    EXPECT_EQ(ReadFinderInfo(ref).fileType, 0u);
    // Setting the information is the whole purpose of this call, so here the missing support is
    // reported, unlike at creation.
    EXPECT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info), errFSOperationNotSupported);
}

TEST_F(FilesTest, LockedFilesRefuseWritingAndDeleting) {
    FSRef ref;
    ASSERT_EQ(Create(u"locked.txt", &ref), noErr);
    FSSpec spec;
    // The lock calls take an FSSpec, so one is derived from the reference first.
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    ASSERT_EQ(FSpSetFLock(&spec), noErr);
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(info.nodeFlags & kFSNodeLockedMask, kFSNodeLockedMask);
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/locked.txt").c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others. A lock is kept as ordinary file
    // permissions, so programs outside this layer meet it too.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    FSIORefNum fork;
    // The same lock gives two codes: permErr for opening with write permission and fLckdErr for
    // deleting. Callers that test for one will not catch the other.
    EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsWrPerm, &fork), permErr);
    EXPECT_EQ(FSDeleteObject(&ref), fLckdErr);
    ASSERT_EQ(FSpRstFLock(&spec), noErr);
    EXPECT_EQ(FSDeleteObject(&ref), noErr);
}

TEST_F(FilesTest, OpenFilesAreBusy) {
    FSRef ref;
    ASSERT_EQ(Create(u"open.bin", &ref), noErr);
    FSIORefNum fork;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &fork), noErr);
    // Linux itself would let an open file be unlinked, so the refusal is the layer's own check.
    EXPECT_EQ(FSDeleteObject(&ref), fBsyErr);
    ASSERT_EQ(FSCloseFork(fork), noErr);
    // Opened with the C library, past FSOpenFork, so the busy check must notice more than the
    // forks the layer opened itself.
    FILE* f = std::fopen((dir_ + "/open.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FSDeleteObject(&ref), fBsyErr);
    std::fclose(f);
    EXPECT_EQ(FSDeleteObject(&ref), noErr);
    // A reference survives the deletion of its file; using it then gives fnfErr.
    EXPECT_EQ(FSDeleteObject(&ref), fnfErr);
}

TEST_F(FilesTest, FoldersAreCreatedAndDeletedOnlyWhenEmpty) {
    const std::u16string name = u"\u00C9t\u00E9";
    FSRef folder;
    UInt32 id = 0;
    ASSERT_EQ(FSCreateDirectoryUnicode(&dirRef_, name.size(),
                                       reinterpret_cast<const UniChar*>(name.data()), 0, nullptr,
                                       &folder, nullptr, &id),
              noErr);
    EXPECT_EQ(FSCreateDirectoryUnicode(&dirRef_, name.size(),
                                       reinterpret_cast<const UniChar*>(name.data()), 0, nullptr,
                                       &folder, nullptr, &id),
              dupFNErr);
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeFlags | kFSCatInfoNodeID | kFSCatInfoValence,
                               &info, nullptr, nullptr, nullptr),
              noErr);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, kFSNodeIsDirectoryMask);
    // The identifier returned at creation has to be the one a later query reports, so that it can
    // be kept and compared.
    EXPECT_EQ(info.nodeID, id);
    EXPECT_EQ(info.valence, 0u);
    const std::u16string inner = u"inner";
    FSRef file;
    ASSERT_EQ(FSCreateFileUnicode(&folder, inner.size(),
                                  reinterpret_cast<const UniChar*>(inner.data()), 0, nullptr, &file,
                                  nullptr),
              noErr);
    ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoValence, &info, nullptr, nullptr, nullptr),
              noErr);
    // The valence counts the items in the folder and is read afresh: 0 above, 1 after the inner
    // file was created.
    EXPECT_EQ(info.valence, 1u);
    // A folder that still has contents gives the same code as an open file. Deletion is not
    // recursive, so the inner file has to go first.
    EXPECT_EQ(FSDeleteObject(&folder), fBsyErr);
    EXPECT_EQ(FSDeleteObject(&file), noErr);
    EXPECT_EQ(FSDeleteObject(&folder), noErr);
}

TEST_F(FilesTest, CatalogInfoSizesParentAndSpec) {
    FSRef ref;
    ASSERT_EQ(Create(u"data.bin", &ref), noErr);
    // Written past the layer. The stream is a temporary that closes at the end of this statement,
    // so the five bytes are in the file before its size is asked for.
    std::ofstream(dir_ + "/data.bin", std::ios::binary) << "12345";
    FSCatalogInfo info{};
    FSRef parent;
    FSSpec spec;
    ASSERT_EQ(FSGetCatalogInfo(&ref,
                               kFSCatInfoDataSizes | kFSCatInfoParentDirID | kFSCatInfoNodeFlags,
                               &info, nullptr, &spec, &parent),
              noErr);
    EXPECT_EQ(info.dataLogicalSize, 5u);
    // Neither locked nor a folder, so no flag may be set.
    EXPECT_EQ(info.nodeFlags, 0);
    EXPECT_EQ(FSCompareFSRefs(&parent, &dirRef_), noErr);
    EXPECT_EQ(spec.vRefNum, kFSRootVolume);
    // The name in a spec is a Pascal string: byte 0 holds the length, 8 here, and the text starts
    // at byte 1 with no terminator to rely on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(spec.name + 1), spec.name[0]), "data.bin");
    FSSpec made;
    ASSERT_EQ(FSMakeFSSpec(spec.vRefNum, spec.parID, spec.name, &made), noErr);
    FSRef fromSpec;
    ASSERT_EQ(FSpMakeFSRef(&made, &fromSpec), noErr);
    EXPECT_EQ(FSCompareFSRefs(&fromSpec, &ref), noErr);
    // The first byte is the length, 7, followed by the seven letters.
    const unsigned char missing[] = "\x07missing";
    EXPECT_EQ(FSMakeFSSpec(spec.vRefNum, spec.parID, missing, &made), fnfErr);
    // The failed call above must still fill in the spec. Had it left the old contents, made would
    // name data.bin and this call would succeed. Callers depend on this to describe a file before
    // creating it.
    EXPECT_EQ(FSpMakeFSRef(&made, &fromSpec), fnfErr);
    // A name MacRoman cannot hold still leads back to its file through the FSSpec.
    FSRef cyrillic;
    ASSERT_EQ(Create(u"\u0416.txt", &cyrillic), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&cyrillic, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    ASSERT_EQ(FSpMakeFSRef(&spec, &fromSpec), noErr);
    EXPECT_EQ(FSCompareFSRefs(&fromSpec, &cyrillic), noErr);
}

TEST_F(FilesTest, ForksReadWriteAndPosition) {
    FSRef ref;
    ASSERT_EQ(Create(u"fork.bin", &ref), noErr);
    HFSUniStr255 dataFork;
    ASSERT_EQ(FSGetDataForkName(&dataFork), noErr);
    FSIORefNum fork = 0;
    HFSUniStr255 resourceFork;
    FSGetResourceForkName(&resourceFork);
    // The name of the resource fork can be asked for, but opening a fork by that name is refused.
    EXPECT_EQ(FSOpenFork(&ref, resourceFork.length, resourceFork.unicode, fsRdPerm, &fork),
              errFSBadForkName);
    ASSERT_EQ(FSOpenFork(&ref, dataFork.length, dataFork.unicode, fsRdWrPerm, &fork), noErr);
    ByteCount count = 0;
    ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 6, "abcdef", &count), noErr);
    EXPECT_EQ(count, 6u);
    // Overwrites in place and moves the mark: "abcdef" becomes "abXYef", and the mark ends at 2 +
    // 2 = 4.
    ASSERT_EQ(FSWriteFork(fork, fsFromStart, 2, 2, "XY", &count), noErr);
    SInt64 position = 0, size = 0;
    ASSERT_EQ(FSGetForkPosition(fork, &position), noErr);
    EXPECT_EQ(position, 4);
    // One before the end: 6 - 1 = 5, the offset of the 'f'.
    ASSERT_EQ(FSSetForkPosition(fork, fsFromLEOF, -1), noErr);
    char buffer[8] = {};
    // A read that meets the end delivers what there is and still returns an error. Of the 4 bytes
    // asked for 1 arrives, so callers must look at the count even on eofErr.
    EXPECT_EQ(FSReadFork(fork, fsAtMark, 0, 4, buffer, &count), eofErr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buffer[0], 'f');
    // The mark may not be placed beyond the end, nor before the start, and each case has its own
    // code.
    EXPECT_EQ(FSSetForkPosition(fork, fsFromLEOF, 1), eofErr);
    EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, -1), posErr);
    // Cutting "abXYef" to 3 bytes leaves "abX", which the plain read below confirms once the fork
    // is closed.
    ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 3), noErr);
    ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
    EXPECT_EQ(size, 3);
    ASSERT_EQ(FSCloseFork(fork), noErr);
    // The number is invalid once closed, and a second close is reported instead of being ignored.
    EXPECT_EQ(FSCloseFork(fork), rfNumErr);
    EXPECT_EQ(ReadFile(dir_ + "/fork.bin"), "abX");

    // A name of length 0 opens the data fork, so the null pointer is never read.
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &fork), noErr);
    EXPECT_EQ(FSWriteFork(fork, fsAtMark, 0, 1, "z", &count), wrPermErr);
    FSCloseFork(fork);
    EXPECT_EQ(FSOpenFork(&dirRef_, 0, nullptr, fsRdPerm, &fork), notAFileErr);
}

TEST_F(FilesTest, AliasesAreSymbolicLinks) {
    ASSERT_EQ(mkdir((dir_ + "/target").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir_ + "/target").c_str(), (dir_ + "/link1").c_str()), 0);
    // A relative link, while link1 holds an absolute path. Together they form the chain link2,
    // link1, target, which covers both kinds.
    ASSERT_EQ(symlink("link1", (dir_ + "/link2").c_str()), 0);
    FSRef ref;
    ASSERT_EQ(
        FSPathMakeRef(reinterpret_cast<const UInt8*>((dir_ + "/link2").c_str()), &ref, nullptr),
        noErr);
    // The flags start with the opposite of the expected values, so the checks fail if the call
    // leaves them untouched. The folder flag is false even though the chain ends in a folder.
    Boolean alias = false, folder = true;
    ASSERT_EQ(FSIsAliasFile(&ref, &alias, &folder), noErr);
    EXPECT_TRUE(alias);
    EXPECT_FALSE(folder);
    FSRef once = ref;
    Boolean isFolder = false, wasAliased = false;
    // With false only one link is followed, so the result is link1, itself still an alias. With
    // true the whole chain is followed to the folder.
    ASSERT_EQ(FSResolveAliasFile(&once, false, &isFolder, &wasAliased), noErr);
    EXPECT_TRUE(wasAliased);
    EXPECT_EQ(PathOf(once), dir_ + "/link1");
    ASSERT_EQ(FSResolveAliasFile(&ref, true, &isFolder, &wasAliased), noErr);
    EXPECT_TRUE(isFolder);
    char real[4096];
    // The expected path goes through realpath as well, because the temporary folder could itself
    // be reached through a link.
    ASSERT_NE(realpath((dir_ + "/target").c_str(), real), nullptr);
    EXPECT_EQ(PathOf(ref), real);
    ASSERT_EQ(symlink((dir_ + "/gone").c_str(), (dir_ + "/dangling").c_str()), 0);
    // The link exists although its target does not, so a reference to it can be made. The missing
    // target shows only when the link is resolved.
    ASSERT_EQ(
        FSPathMakeRef(reinterpret_cast<const UInt8*>((dir_ + "/dangling").c_str()), &ref, nullptr),
        noErr);
    EXPECT_EQ(FSResolveAliasFile(&ref, true, &isFolder, &wasAliased), fnfErr);
}

TEST_F(FilesTest, PathsAreNormalisedAndMissingItemsRefused) {
    FSRef ref;
    Boolean isDir = false;
    // There is no folder named sub, so the path has to be reduced as text: looking it up step by
    // step would fail at that name. The doubled slash, the dot and the trailing slash go as well,
    // which leaves dir_.
    const std::string odd = dir_ + "//./sub/../";
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(odd.c_str()), &ref, &isDir), noErr);
    EXPECT_TRUE(isDir);
    EXPECT_EQ(PathOf(ref), dir_);
    EXPECT_EQ(
        FSPathMakeRef(reinterpret_cast<const UInt8*>((dir_ + "/none").c_str()), &ref, nullptr),
        fnfErr);
    UInt8 small[4];
    // Four bytes cannot hold the path, and the call must refuse instead of cutting it short.
    EXPECT_EQ(FSRefMakePath(&dirRef_, small, sizeof small), fsDataTooBigErr);
}

TEST_F(FilesTest, ProgramFileIsReportedAsASpec) {
    FSRef any;
    FSPathMakeRef(reinterpret_cast<const UInt8*>("/"), &any, nullptr); // the layer is in use
    FSSpec spec{};
    ProcessInfoRec info{};
    // The record is input as well as output: its length and the address of the spec to fill must
    // be set before the call.
    info.processInfoLength = sizeof info;
    info.processAppSpec = &spec;
    ProcessSerialNumber psn{0, kCurrentProcess};
    ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
    FSRef program;
    ASSERT_EQ(FSpMakeFSRef(&spec, &program), noErr);
    char exe[4096];
    // readlink writes no terminator, so one byte is kept free for it. The assertion before it is
    // written matters, because a result of -1 would index in front of the array.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    exe[length] = '\0';
    EXPECT_EQ(PathOf(program), exe);
}

// Points HOME into the temporary folder, so that looking up or creating special folders does not
// touch those of the user running the tests.
class SpecialFolders : public FilesTest {
protected:
    void SetUp() override {
        // Must run first, since the paths below are built from dir_.
        FilesTest::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? value : "");
            // Kept apart from the value because an unset variable and one set to an empty string
            // are both saved as "". TearDown needs the difference to choose between unsetenv and
            // setenv.
            had_.push_back(value != nullptr);
        }
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        mkdir((dir_ + "/home").c_str(), 0700);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (had_[i]) {
                setenv(saved_[i].first.c_str(), saved_[i].second.c_str(), 1);
            } else {
                unsetenv(saved_[i].first.c_str());
            }
        }
        FilesTest::TearDown();
    }
    std::string Find(OSType type, bool create) {
        FSRef ref;
        return FSFindFolder(kUserDomain, type, create, &ref) == noErr ? PathOf(ref) : "<none>";
    }
    // Runs parallel to had_: entry i of both describes the same variable.
    std::vector<std::pair<std::string, std::string>> saved_;
    std::vector<bool> had_;
};

TEST_F(SpecialFolders, DesktopFollowsUserDirs) {
    // Without the create flag a missing folder is an error; with it the folder is made and
    // returned.
    EXPECT_EQ(Find(kDesktopFolderType, false), "<none>");
    EXPECT_EQ(Find(kDesktopFolderType, true), dir_ + "/home/Desktop");
    mkdir((dir_ + "/home/.config").c_str(), 0700);
    std::ofstream(dir_ + "/home/.config/user-dirs.dirs")
        << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    // The file's entry wins over the Desktop folder created above. The comment and the other key
    // are passed over, the quotes are dropped and $HOME is expanded.
    EXPECT_EQ(Find(kDesktopFolderType, true), dir_ + "/home/Bureau");
    // Succeeds without creating anything because .config was made a few lines earlier.
    EXPECT_EQ(Find(kPreferencesFolderType, false), dir_ + "/home/.config");
    setenv("XDG_CONFIG_HOME", (dir_ + "/cfg").c_str(), 1);
    // The variable takes precedence over .config in the home folder, and the folder it names is
    // created on request.
    EXPECT_EQ(Find(kPreferencesFolderType, true), dir_ + "/cfg");
    // For an unknown type the create flag makes no difference, as there is no path to create.
    EXPECT_EQ(Find('zzzz', true), "<none>");
}

TEST_F(SpecialFolders, TemporaryFolderIsPrivate) {
    const std::string runtime = dir_ + "/runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(Find(kTemporaryFolderType, true), runtime);
    // A runtime folder others may enter is not used: the private fallback is.
    chmod(runtime.c_str(), 0755);
    // The effective user id in the name gives each user a separate folder under the shared /tmp.
    const std::string fallback = "/tmp/corvanel-" + std::to_string(geteuid());
    EXPECT_EQ(Find(kTemporaryFolderType, true), fallback);
    struct stat st;
    // lstat does not follow links, so the folder check below holds only for a real folder and not
    // for a link to one.
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // 077 covers the bits of group and others, none of which may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, geteuid());
    // A link in place of the runtime folder is not followed.
    const std::string link = dir_ + "/runtime-link";
    // Restores the mode that was accepted at first, so that the link remains the only reason for
    // refusing the folder.
    chmod(runtime.c_str(), 0700);
    ASSERT_EQ(symlink(runtime.c_str(), link.c_str()), 0);
    setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_EQ(Find(kTemporaryFolderType, true), fallback);
}

TEST(ResourceFilesBySpec, TheResourceManagerOpensASpecMadeHere) {
    const std::string path =
        std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Resources/main.rsrc";
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec), noErr);
    const short file = FSpOpenResFile(&spec, fsRdPerm);
    // The resource manager returns a positive file number on success and -1 on failure, with the
    // reason in ResError, which is printed if this fails.
    ASSERT_GT(file, 0) << ResError();
    // Get1Resource searches only the current resource file, which the open call has just set, so
    // the cursor cannot come from another open file.
    Handle cursor = Get1Resource('CURS', 1002);
    EXPECT_NE(cursor, nullptr);
    CloseResFile(file);

    const std::string missing =
        std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Resources/none.rsrc";
    // The spec is filled in despite fnfErr. It no longer names main.rsrc, otherwise the open below
    // would succeed.
    ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(missing.c_str()), &spec), fnfErr);
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
}
