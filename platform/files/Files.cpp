/*
 * Answers Carbon File Manager calls with POSIX calls on the local disk. Every reference and spec
 * carries an id from one process-wide table of normalized paths, so a call first turns the id back
 * into a path and then asks the disk afresh; nothing about an item but its path is cached. Finder
 * information lives in an extended attribute and the lock is the absence of write permission bits.
 * Open data forks form a second shared table, from reference number to descriptor and mark,
 * guarded by its own mutex: FSOpenFork adds an entry, the read, write, position and size calls use
 * it, and FSCloseFork removes it.
 */
#include "platform/files/Files.h"
#include "platform/files/FilesTesting.h"
#include "platform/process/Processes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Fills the first four bytes of each reference made here. A zeroed or foreign FSRef lacks it, so
// RefId refuses the reference instead of looking up a meaningless id.
constexpr UInt32 kRefMagic = 'FSRf';
// Ids start above 0, because RefId uses 0 for "no reference" and FSpMakeFSRef reads a node of 0 as
// "not filled in".
constexpr UInt32 kFirstNodeId = 16;
// Linux lets ordinary programs store their own attributes only under the "user." prefix, so the
// name cannot do without it.
constexpr const char* kFinderInfoAttribute = "user.com.apple.FinderInfo";

// While this is set, reads of Finder information give zeros and writes report
// errFSOperationNotSupported, as on a file system without extended attributes. It is a plain
// global without a lock.
bool gSimulateNoXattr = false;

// Every item a reference has named, by id. Ids are never reused, so a reference stays tied to
// its path for the life of the process.
class NodeTable {
public:
    // The same path gives the same id, which is why FSCompareFSRefs can compare ids alone. The
    // path must be normalized first: "/a/b" and "/a//b" would otherwise become two items. The
    // table only grows; deleting a file leaves its entry.
    UInt32 Intern(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = ids_.find(path);
        if (found != ids_.end()) {
            return found->second;
        }
        paths_.push_back(path);
        // The id is the index in paths_ plus 16: the first path gets 16, the second 17. Lookup
        // undoes this, so the push must come before the size is read and entries must not be
        // removed or reordered.
        const UInt32 id = kFirstNodeId + static_cast<UInt32>(paths_.size() - 1);
        ids_.emplace(path, id);
        return id;
    }

    bool Lookup(UInt32 id, std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lower bound is tested first because the subtraction is unsigned: with id 3 it would
        // wrap to a huge number rather than go negative.
        if (id < kFirstNodeId || id - kFirstNodeId >= paths_.size()) {
            return false;
        }
        // The path is copied out while the lock is held. A reference into the vector could dangle
        // as soon as another thread's Intern makes it grow.
        path = paths_[id - kFirstNodeId];
        return true;
    }

private:
    // Guards both containers below, which must change together: the value in ids_ for a path
    // points back to that path's place in paths_.
    std::mutex mutex_;
    std::vector<std::string> paths_;
    std::unordered_map<std::string, UInt32> ids_;
};

OSErr FillAppSpec(const char* programPath, FSSpec* spec);

// The table is built on first use and never destroyed, so calls made while other statics are torn
// down still find it. The same first use registers FillAppSpec with the process layer. FillAppSpec
// itself needs Nodes(), so it must not be run before this initializer has returned.
NodeTable& Nodes() {
    static NodeTable* table = [] {
        // The process layer reports the program file as an FSSpec through this layer.
        SetProcessAppSpecFiller(&FillAppSpec);
        return new NodeTable;
    }();
    return *table;
}

// Fixes the byte order as big-endian whatever the host is: 0x01020304 is stored as 01 02 03 04.
// GetU32 and the 16-bit pair mirror this, for references as well as for stored Finder bytes.
void PutU32(UInt8* p, UInt32 v) {
    p[0] = UInt8(v >> 24);
    p[1] = UInt8(v >> 16);
    p[2] = UInt8(v >> 8);
    p[3] = UInt8(v);
}
UInt32 GetU32(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}
void PutU16(UInt8* p, UInt16 v) {
    p[0] = UInt8(v >> 8);
    p[1] = UInt8(v);
}
UInt16 GetU16(const UInt8* p) {
    return UInt16((UInt16(p[0]) << 8) | UInt16(p[1]));
}

// Lays a reference out as magic, id, then zeros. The path is expected to be normalized; whether it
// exists is up to the caller, as nothing is checked here.
void MakeRef(const std::string& path, FSRef* ref) {
    std::memset(ref, 0, sizeof *ref);
    PutU32(ref->hidden, kRefMagic);
    PutU32(ref->hidden + 4, Nodes().Intern(path));
}

// Gives 0 for null and for anything without the magic. A nonzero result is still only a claim:
// RefPath confirms that the table knows the id.
UInt32 RefId(const FSRef* ref) {
    if (!ref || GetU32(ref->hidden) != kRefMagic) {
        return 0;
    }
    return GetU32(ref->hidden + 4);
}

bool RefPath(const FSRef* ref, std::string& path) {
    const UInt32 id = RefId(ref);
    return id != 0 && Nodes().Lookup(id, path);
}

// Absolute, with '.', '..' and repeated slashes folded; no trailing slash except for "/".
std::string NormalizePath(const std::string& path) {
    // The result is also the key of the node table. An empty path gives the working folder, and an
    // empty result means that the working folder could not be read. Folding is done on the text
    // alone, without asking the disk about links.
    std::string input = path;
    if (input.empty() || input[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            return std::string();
        }
        input = std::string(cwd) + "/" + input;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < input.size()) {
        std::size_t j = input.find('/', i);
        if (j == std::string::npos) {
            j = input.size();
        }
        const std::string part = input.substr(i, j - i);
        // A ".." at the root has nothing to remove and is dropped. "/a/./b//../c" collects a, then
        // b, loses b at the "..", and ends as "/a/c".
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    // No parts are left for "/" or "/..", and both mean the root, the one result that ends in a
    // slash.
    return result.empty() ? "/" : result;
}

// Works on a normalized path: "/a/b" gives "/a", "/a" gives "/", and the root is its own parent.
// Callers for which that matters test for "/" themselves.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) {
        return "/";
    }
    return path.substr(0, slash);
}

// The root has no name, so its leaf is empty; for every other normalized path this is the text
// after the last slash.
std::string LeafOf(const std::string& path) {
    if (path == "/") {
        return std::string();
    }
    return path.substr(path.rfind('/') + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    // The root already ends in a slash, so a plain join would give "//name", a different key in
    // the node table from "/name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Several errno values share one Mac code. ENOTEMPTY becomes fBsyErr, for example, which is what
// FSDeleteObject reports for a folder that still has items. Anything not listed becomes ioErr.
OSErr ErrnoToOSErr(int error) {
    switch (error) {
    case ENOENT:
        return fnfErr;
    case ENOTDIR:
        return dirNFErr;
    case EEXIST:
        return dupFNErr;
    case EACCES:
    case EPERM:
        return permErr;
    case EROFS:
        return wPrErr;
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    case ENAMETOOLONG:
        return errFSNameTooLong;
    case EBUSY:
    case ENOTEMPTY:
        return fBsyErr;
    case EISDIR:
        return notAFileErr;
    case EMFILE:
    case ENFILE:
        return tmfoErr;
    case ENOMEM:
        return memFullErr;
    default:
        return ioErr;
    }
}

// A file name from UTF-16: refused when empty, holding '/' or 0, "." or "..", or not valid.
OSErr NameFromUnicode(UniCharCount length, const UniChar* name, std::string& out) {
    if (!name || length == 0) {
        return bdNamErr;
    }
    // The limit counts UTF-16 units, as HFSUniStr255 does. The UTF-8 form can be up to three times
    // as long, so a name that passes here may still be refused by the file system; ENAMETOOLONG
    // then maps to the same error.
    if (length > 255) {
        return errFSNameTooLong;
    }
    std::string utf8;
    std::size_t i = 0;
    const auto* units = reinterpret_cast<const char16_t*>(name);
    while (i < length) {
        char32_t c;
        i += text::DecodeUtf16(units + i, length - i, &c);
        // Names are joined to a folder as text, so a '/' or a 0 would change which item the path
        // means. The same holds for "." and "..", tested once the whole name is converted.
        if (c == 0 || c == '/' || !text::AppendUtf8(c, utf8)) {
            return bdNamErr;
        }
    }
    if (utf8 == "." || utf8 == "..") {
        return bdNamErr;
    }
    // The output is touched only once the whole name has passed, so a refused name leaves the
    // caller's string as it was.
    out.swap(utf8);
    return noErr;
}

void NameToUnicode(const std::string& name, HFSUniStr255* out) {
    std::u16string units;
    const auto* bytes = reinterpret_cast<const UInt8*>(name.data());
    std::size_t i = 0;
    while (i < name.size()) {
        char32_t c;
        std::size_t used = text::DecodeUtf8(bytes + i, name.size() - i, &c);
        if (used == 0) {
            // A name that is not UTF-8 on disk: keep the byte's place visibly.
            c = 0xFFFD;
            used = 1;
        }
        text::AppendUtf16(c, units);
        i += used;
    }
    // HFSUniStr255 has room for 255 units and carries its length separately, so no terminator is
    // written and the units beyond 255 are dropped.
    const std::size_t count = std::min<std::size_t>(units.size(), 255);
    out->length = static_cast<UInt16>(count);
    std::memcpy(out->unicode, units.data(), count * sizeof(UniChar));
}

// The MacRoman Pascal form of a name for an FSSpec: at most 63 bytes, '?' for characters
// MacRoman cannot hold (the FSSpec's node id keeps the real name reachable).
void NameToPascal63(const std::string& name, unsigned char* out) {
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const UInt8*>(name.data());
    std::size_t i = 0;
    // One decoded character gives one MacRoman byte, so the limit counts characters, not UTF-8
    // bytes. A name of 70 characters is cut to 63 and out[0] becomes 63; the caller's buffer needs
    // 64 bytes.
    while (i < name.size() && length < 63) {
        char32_t c;
        std::size_t used = text::DecodeUtf8(bytes + i, name.size() - i, &c);
        if (used == 0) {
            c = '?';
            used = 1;
        }
        UInt8 b;
        if (!text::UnicodeToMacRoman(c, &b)) {
            b = '?';
        }
        // The increment comes first because out[0] is kept for the length, which is known only
        // after the loop.
        out[++length] = b;
        i += used;
    }
    out[0] = static_cast<unsigned char>(length);
}

// A regular file is locked when owner, group and others all lack write permission: 0444 is locked,
// 0644 is not. Folders and links never count as locked, whatever their mode.
bool IsLocked(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

// Finder information as stored: 32 bytes, big-endian. Absent or unsupported reads as zeros.
bool ReadFinderBytes(const std::string& path, UInt8 bytes[32]) {
    std::memset(bytes, 0, 32);
    if (gSimulateNoXattr) {
        return false;
    }
    // Another writer may have stored more or fewer than 32 bytes: the first 32 count.
    UInt8 buffer[256];
    // The call with the leading l reads the attribute of a link itself, not of its target, in line
    // with the lstat that the callers use.
    const ssize_t got = lgetxattr(path.c_str(), kFinderInfoAttribute, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    // A shorter value leaves zeros from the memset behind it: with 10 bytes stored, bytes 10 to 31
    // read as 0. The minimum also keeps a longer value inside the caller's 32 bytes.
    std::memcpy(bytes, buffer, std::min<std::size_t>(32, static_cast<std::size_t>(got)));
    return true;
}

OSErr WriteFinderBytes(const std::string& path, const UInt8 bytes[32]) {
    if (gSimulateNoXattr) {
        return errFSOperationNotSupported;
    }
    // All zeros reads back the same as no attribute, so it is stored by removing the attribute.
    // ENODATA then means that there was nothing to remove, which is success.
    const bool allZero = std::all_of(bytes, bytes + 32, [](UInt8 b) { return b == 0; });
    int result;
    if (allZero) {
        result = lremovexattr(path.c_str(), kFinderInfoAttribute);
        if (result != 0 && errno == ENODATA) {
            result = 0;
        }
    } else {
        result = lsetxattr(path.c_str(), kFinderInfoAttribute, bytes, 32, 0);
    }
    if (result == 0) {
        return noErr;
    }
    if (errno == ENOTSUP || errno == EOPNOTSUPP) {
        return errFSOperationNotSupported;
    }
    return ErrnoToOSErr(errno);
}

// Stored bytes to the host-order FileInfo or FolderInfo of a catalog record and back.
void FinderBytesToInfo(const UInt8 bytes[32], bool folder, FSCatalogInfo* info) {
    // Files and folders share the 16 bytes but lay out the first 8 differently: type and creator
    // for a file, four window coordinates for a folder. The record is built in a local struct and
    // copied as bytes into finderInfo. Only that half is filled; the extended half needs no
    // conversion here.
    if (folder) {
        FolderInfo f{};
        // The cast through SInt16 brings negative coordinates back: FF F6 reads as 65526 and
        // becomes -10.
        f.windowBounds.top = SInt16(GetU16(bytes));
        f.windowBounds.left = SInt16(GetU16(bytes + 2));
        f.windowBounds.bottom = SInt16(GetU16(bytes + 4));
        f.windowBounds.right = SInt16(GetU16(bytes + 6));
        f.finderFlags = GetU16(bytes + 8);
        f.location.v = SInt16(GetU16(bytes + 10));
        f.location.h = SInt16(GetU16(bytes + 12));
        f.reservedField = GetU16(bytes + 14);
        std::memcpy(info->finderInfo, &f, 16);
    } else {
        FileInfo f{};
        f.fileType = GetU32(bytes);
        f.fileCreator = GetU32(bytes + 4);
        f.finderFlags = GetU16(bytes + 8);
        f.location.v = SInt16(GetU16(bytes + 10));
        f.location.h = SInt16(GetU16(bytes + 12));
        f.reservedField = GetU16(bytes + 14);
        std::memcpy(info->finderInfo, &f, 16);
    }
}

// Writes bytes 0 to 15 only. ApplyCatalogInfo depends on that: bytes 16 to 31 keep what was read
// from the disk. The `folder` flag must match the one used for reading, or type and creator would
// be stored as coordinates.
void InfoToFinderBytes(const FSCatalogInfo* info, bool folder, UInt8 bytes[32]) {
    if (folder) {
        FolderInfo f;
        std::memcpy(&f, info->finderInfo, 16);
        PutU16(bytes, UInt16(f.windowBounds.top));
        PutU16(bytes + 2, UInt16(f.windowBounds.left));
        PutU16(bytes + 4, UInt16(f.windowBounds.bottom));
        PutU16(bytes + 6, UInt16(f.windowBounds.right));
        PutU16(bytes + 8, f.finderFlags);
        PutU16(bytes + 10, UInt16(f.location.v));
        PutU16(bytes + 12, UInt16(f.location.h));
        PutU16(bytes + 14, f.reservedField);
    } else {
        FileInfo f;
        std::memcpy(&f, info->finderInfo, 16);
        PutU32(bytes, f.fileType);
        PutU32(bytes + 4, f.fileCreator);
        PutU16(bytes + 8, f.finderFlags);
        PutU16(bytes + 10, UInt16(f.location.v));
        PutU16(bytes + 12, UInt16(f.location.h));
        PutU16(bytes + 14, f.reservedField);
    }
}

UTCDateTime ToUTCDateTime(const struct timespec& t) {
    // Seconds since 1904-01-01.
    const UInt64 seconds = UInt64(std::max<SInt64>(0, SInt64(t.tv_sec) + 2082844800LL));
    // The 48-bit count is split in two. The Unix time 0 gives 2082844800, which fits the low 32
    // bits with highSeconds 0; Unix times from 2212122496 on set highSeconds to 1. Times before
    // the Mac epoch were clamped to 0 above.
    UTCDateTime d;
    d.highSeconds = static_cast<UInt16>(seconds >> 32);
    d.lowSeconds = static_cast<UInt32>(seconds);
    // The fraction counts 65536ths of a second, so 500000000 ns gives 32768. Multiplying in 64
    // bits first keeps the precision and cannot overflow.
    d.fraction = static_cast<UInt16>((UInt64(t.tv_nsec) * 65536) / 1000000000);
    return d;
}

// Works for items that do not exist yet, as it never asks the disk. Both the parent and the item
// enter the node table: parID can be passed back to FSMakeFSSpec as a folder id, and node leads
// FSpMakeFSRef to the exact path even when the name was shortened.
void FillSpec(const std::string& path, FSSpec* spec) {
    std::memset(spec, 0, sizeof *spec);
    spec->vRefNum = kFSRootVolume;
    spec->parID = path == "/" ? SInt32(fsRtParID) : SInt32(Nodes().Intern(ParentOf(path)));
    NameToPascal63(LeafOf(path), spec->name);
    spec->node = Nodes().Intern(path);
}

// Applies the Finder information and the lock of a catalog record to an item. Unsupported
// extended attributes are not an error here: the item is still usable without them.
OSErr ApplyCatalogInfo(const std::string& path, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* info, bool tolerateNoXattr) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    const bool folder = S_ISDIR(st.st_mode);
    OSErr result = noErr;
    if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
        UInt8 bytes[32];
        // The stored bytes are read first so that a caller who sets only one half keeps the other.
        // The result is ignored because missing information reads as zeros, a valid starting
        // point.
        ReadFinderBytes(path, bytes);
        if (whichInfo & kFSCatInfoFinderInfo) {
            InfoToFinderBytes(info, folder, bytes);
        }
        if (whichInfo & kFSCatInfoFinderXInfo) {
            std::memcpy(bytes + 16, info->extFinderInfo, 16);
        }
        // The Finder bytes go before the lock: Linux asks for write permission on a file before it
        // changes a user attribute, and the lock takes that permission away. Only callers that
        // pass tolerateNoXattr have a missing attribute service forgiven; FSSetCatalogInfo does
        // not.
        const OSErr written = WriteFinderBytes(path, bytes);
        if (written != noErr && !(tolerateNoXattr && written == errFSOperationNotSupported)) {
            result = written;
        }
    }
    if ((whichInfo & kFSCatInfoNodeFlags) && S_ISREG(st.st_mode)) {
        const bool lock = (info->nodeFlags & kFSNodeLockedMask) != 0;
        if (lock != IsLocked(st)) {
            // Locking clears every write bit and unlocking gives one back to the owner alone: 0664
            // locks to 0444 and unlocks to 0644. The chmod is skipped when the lock already has
            // the wanted state, so the mode is not altered for nothing.
            const mode_t mode = lock ? (st.st_mode & 07555) : ((st.st_mode & 07777) | 0200);
            // An error from the Finder information is kept in favour of one from here, but the
            // lock is still tried after such an error.
            if (chmod(path.c_str(), mode) != 0 && result == noErr) {
                result = ErrnoToOSErr(errno);
            }
        }
    }
    return result;
}

// True when this process holds a descriptor on the file (a fork, a FILE*, a stream).
bool IsOpenInThisProcess(const struct stat& target) {
    // Each entry of this Linux folder is named after a descriptor of the process. When it cannot
    // be read the answer is false, so the caller then goes on as if the file were not open.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        return false;
    }
    const int own = dirfd(dir);
    bool open = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        // Listing the folder opens a descriptor too, and that one says nothing about the file in
        // question.
        if (fd == own) {
            continue;
        }
        struct stat st;
        // Device and inode together identify a file, so it is recognised even if it was opened
        // through another name or a hard link.
        if (fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
            open = true;
            break;
        }
    }
    closedir(dir);
    return open;
}

// Open data forks.
struct Fork {
    // Owned by the table entry: opened in FSOpenFork and closed in FSCloseFork.
    int fd;
    // The permission actually used. fsCurPerm is resolved before the entry is made, so comparing
    // with fsRdPerm or fsWrPerm is enough.
    SInt8 permission;
    // The current position, kept by hand: pread and pwrite take explicit offsets and leave the
    // descriptor's own offset alone.
    SInt64 mark;
};

// Guards the fork table and each mark in it. The calls hold it through their disk access as well,
// so transfers run one at a time, even on different forks.
std::mutex gForkMutex;
std::map<FSIORefNum, Fork>& Forks() {
    static auto* forks = new std::map<FSIORefNum, Fork>;
    return *forks;
}

// The caller must hold gForkMutex for as long as it uses the pointer, because FSCloseFork erases
// the entry it points to.
Fork* FindFork(FSIORefNum refNum) {
    auto found = Forks().find(refNum);
    return found == Forks().end() ? nullptr : &found->second;
}

OSErr ForkPosition(const Fork& fork, UInt16 positionMode, SInt64 offset, SInt64* position) {
    SInt64 base = 0;
    // The two low bits choose the base and the rest of the mode is ignored. For fsAtMark the
    // offset is ignored too. In a fork of 1000 bytes, fsFromLEOF with -10 gives 990.
    switch (positionMode & 3) {
    case fsAtMark:
        *position = fork.mark;
        return noErr;
    case fsFromStart:
        base = 0;
        break;
    case fsFromLEOF: {
        struct stat st;
        if (fstat(fork.fd, &st) != 0) {
            return ioErr;
        }
        base = st.st_size;
        break;
    }
    case fsFromMark:
        base = fork.mark;
        break;
    }
    // A position before the start is refused: base 100 with offset -150 gives posErr. The upper
    // bound is tested by subtraction, as adding first could overflow. A position past the end of
    // the file passes; callers that mind test it themselves.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        return posErr;
    }
    *position = base + offset;
    return noErr;
}

// A program inside a bundle (<bundle>/Contents/bin/<program>) is reported as its bundle, the
// way an application is one item to its users.
OSErr FillAppSpec(const char* programPath, FSSpec* spec) {
    std::string path = NormalizePath(programPath ? programPath : "");
    const std::string bin = ParentOf(path);
    const std::string contents = ParentOf(bin);
    // For "/opt/Name/Contents/bin/tool", bin is "/opt/Name/Contents/bin" and contents is
    // "/opt/Name/Contents", so the spec describes "/opt/Name". A program in any other place keeps
    // its own path.
    if (LeafOf(bin) == "bin" && LeafOf(contents) == "Contents" && contents != "/") {
        path = ParentOf(contents);
    }
    FSRef ref;
    OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
    if (status != noErr) {
        return static_cast<OSErr>(status);
    }
    // With kFSCatInfoNone no catalog record is needed, and the call serves only to fill the spec.
    return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    // lstat makes a link fail the folder test even if it leads to a private folder. The folder
    // must also belong to the effective user and give nothing to group or others: 0700 passes,
    // 0750 does not.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // A relative HOME is passed over, since it would mean a different folder whenever the working
    // folder changes. The user database is asked next, and an empty result means that neither
    // source gave an absolute path.
    if (home && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = getpwuid(geteuid())) {
        if (pw->pw_dir && pw->pw_dir[0] == '/') {
            return pw->pw_dir;
        }
    }
    return std::string();
}

std::string ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return config;
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

// A folder of user-dirs.dirs (XDG_DESKTOP_DIR, XDG_PICTURES_DIR): "$HOME/..." or an absolute
// path, in double quotes; else the fallback under the home folder.
std::string UserFolder(const std::string& name, const char* fallback) {
    const std::string home = HomeFolder();
    const std::string config = ConfigFolder();
    if (!config.empty()) {
        std::ifstream dirs(config + "/user-dirs.dirs");
        std::string line;
        while (std::getline(dirs, line)) {
            const std::string key = name + "=\"";
            // The key includes `="`, so a longer name with the same beginning does not match. An
            // empty line fails the comparison first, so back() is not reached for it.
            if (line.compare(0, key.size(), key) != 0 || line.back() != '"') {
                continue;
            }
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.compare(0, 5, "$HOME") == 0 && !home.empty()) {
                value = home + value.substr(5);
            }
            // A value that is not absolute is skipped and the search goes on, so the first usable
            // line wins. With none, or without the file, the fallback applies.
            if (!value.empty() && value[0] == '/') {
                return NormalizePath(value);
            }
        }
    }
    return home.empty() ? std::string() : home + "/" + fallback;
}

// The temporary-items folder: private to the user, never reached through a link.
std::string TemporaryFolder(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Normalizing removes a trailing slash before the check. With the slash left on, lstat would
    // follow a link and report the folder behind it.
    if (runtime && runtime[0] == '/' && IsPrivateFolder(NormalizePath(runtime))) {
        return NormalizePath(runtime);
    }
    const std::string own = "/tmp/corvanel-" + std::to_string(geteuid());
    // An existing folder is no error here, whoever made it, because the check below decides
    // whether it may be used. The umask can only take bits away from 0700, so a folder made here
    // does not come out more open.
    if (create && mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::string();
    }
    return IsPrivateFolder(own) ? own : std::string();
}

} // namespace

void FSSimulateNoExtendedAttributes(bool simulate) {
    gSimulateNoXattr = simulate;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (!path || !ref || path[0] == 0) {
        return paramErr;
    }
    const std::string normal = NormalizePath(reinterpret_cast<const char*>(path));
    struct stat st;
    // lstat names a link itself, even one whose target is gone; following it is left to
    // FSResolveAliasFile. Only items that exist get a reference, and on failure the caller's
    // reference is unchanged.
    if (normal.empty() || lstat(normal.c_str(), &st) != 0) {
        return normal.empty() ? OSStatus(ioErr) : OSStatus(ErrnoToOSErr(errno));
    }
    MakeRef(normal, ref);
    if (isDirectory) {
        *isDirectory = S_ISDIR(st.st_mode);
    }
    return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    std::string p;
    if (!RefPath(ref, p)) {
        return errFSBadFSRef;
    }
    // The terminating 0 needs room too: a path of 10 bytes requires maxPathSize 11. Nothing is
    // copied when it does not fit. The disk is not asked, so this also works for an item deleted
    // since.
    if (!path || p.size() + 1 > maxPathSize) {
        return fsDataTooBigErr;
    }
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding, FSRef* newRef) {
    std::string parent, leaf;
    if (!RefPath(parentRef, parent) || !newRef) {
        return errFSBadFSRef;
    }
    const OSErr nameStatus = NameFromUnicode(nameLength, name, leaf);
    if (nameStatus != noErr) {
        return nameStatus;
    }
    const std::string path = Join(parent, leaf);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    MakeRef(path, newRef);
    return noErr;
}

// Compares identity by path, without the disk. A link and its target differ, and so do two hard
// links to one file, while references to a deleted item can still be compared.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
    const UInt32 a = RefId(ref1), b = RefId(ref2);
    if (a == 0 || b == 0) {
        return errFSBadFSRef;
    }
    return a == b ? OSErr(noErr) : OSErr(errFSRefsDifferent);
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
    std::string path;
    if (!RefPath(ref, path)) {
        return errFSBadFSRef;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    const bool folder = S_ISDIR(st.st_mode);
    // Only the fields named in whichInfo are written; the others keep what the caller had in them.
    // The name, spec and parent outputs further down do not depend on whichInfo.
    if (catalogInfo && whichInfo != kFSCatInfoNone) {
        FSCatalogInfo& info = *catalogInfo;
        if (whichInfo & kFSCatInfoNodeFlags) {
            info.nodeFlags = UInt16((folder ? kFSNodeIsDirectoryMask : 0) |
                                    (IsLocked(st) ? kFSNodeLockedMask : 0));
        }
        if (whichInfo & kFSCatInfoVolume) {
            info.volume = kFSRootVolume;
        }
        if (whichInfo & kFSCatInfoParentDirID) {
            info.parentDirID = path == "/" ? fsRtParID : Nodes().Intern(ParentOf(path));
        }
        if (whichInfo & kFSCatInfoNodeID) {
            info.nodeID = Nodes().Intern(path);
        }
        if (whichInfo & kFSCatInfoCreateDate) {
            // struct stat has no creation time on Linux, so the time of the last status change
            // stands in, the same value as attributeModDate. A chmod or a rename therefore moves
            // it.
            info.createDate = ToUTCDateTime(st.st_ctim);
        }
        if (whichInfo & kFSCatInfoContentMod) {
            info.contentModDate = ToUTCDateTime(st.st_mtim);
        }
        if (whichInfo & kFSCatInfoAttrMod) {
            info.attributeModDate = ToUTCDateTime(st.st_ctim);
        }
        if (whichInfo & kFSCatInfoAccessDate) {
            info.accessDate = ToUTCDateTime(st.st_atim);
        }
        if (whichInfo & kFSCatInfoBackupDate) {
            info.backupDate = UTCDateTime{0, 0, 0};
        }
        if (whichInfo & kFSCatInfoPermissions) {
            info.permissions[0] = st.st_uid;
            info.permissions[1] = st.st_gid;
            info.permissions[2] = st.st_mode;
            info.permissions[3] = 0;
        }
        if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
            UInt8 bytes[32];
            ReadFinderBytes(path, bytes);
            if (whichInfo & kFSCatInfoFinderInfo) {
                FinderBytesToInfo(bytes, folder, &info);
                if (S_ISLNK(st.st_mode)) {
                    FileInfo f;
                    std::memcpy(&f, info.finderInfo, 16);
                    // The alias flag is added to the answer for a link after decoding and is not
                    // read from the stored bytes.
                    f.finderFlags |= kIsAlias;
                    std::memcpy(info.finderInfo, &f, 16);
                }
            }
            if (whichInfo & kFSCatInfoFinderXInfo) {
                std::memcpy(info.extFinderInfo, bytes + 16, 16);
            }
        }
        if (whichInfo & kFSCatInfoDataSizes) {
            info.dataLogicalSize = folder ? 0 : UInt64(st.st_size);
            // st_blocks counts units of 512 bytes whatever the block size of the file system: 8
            // blocks make 4096 bytes. A sparse file can have a physical size below its logical
            // one.
            info.dataPhysicalSize = folder ? 0 : UInt64(st.st_blocks) * 512;
        }
        if (whichInfo & kFSCatInfoRsrcSizes) {
            info.rsrcLogicalSize = 0;
            info.rsrcPhysicalSize = 0;
        }
        if (whichInfo & kFSCatInfoValence) {
            // Counts direct entries, hidden ones included, by reading the whole folder, so the
            // cost grows with its size. A file, or a folder that cannot be opened, gives 0.
            info.valence = 0;
            if (folder) {
                if (DIR* dir = opendir(path.c_str())) {
                    while (dirent* entry = readdir(dir)) {
                        if (std::strcmp(entry->d_name, ".") != 0 &&
                            std::strcmp(entry->d_name, "..") != 0) {
                            ++info.valence;
                        }
                    }
                    closedir(dir);
                }
            }
        }
        if (whichInfo & kFSCatInfoTextEncoding) {
            info.textEncodingHint =
                CreateTextEncoding(kTextEncodingUnicodeV2_0, 0, kUnicodeUTF8Format);
        }
    }
    if (outName) {
        NameToUnicode(LeafOf(path), outName);
    }
    if (fsSpec) {
        FillSpec(path, fsSpec);
    }
    if (parentRef) {
        if (path == "/") {
            // Nothing lies above the root. The zeroed reference has no magic, so later calls
            // refuse it with errFSBadFSRef.
            std::memset(parentRef, 0, sizeof *parentRef);
        } else {
            MakeRef(ParentOf(path), parentRef);
        }
    }
    return noErr;
}

OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo) {
    std::string path;
    if (!RefPath(ref, path)) {
        return errFSBadFSRef;
    }
    if (!catalogInfo) {
        return paramErr;
    }
    // Only the two Finder halves and the lock bit of nodeFlags are applied; other bits in
    // whichInfo, such as dates or permissions, change nothing.
    return ApplyCatalogInfo(path, whichInfo, catalogInfo, false);
}

namespace {

// Makes a new item, named in Unicode, in the folder of parentRef: `make` creates it at its path
// (giving an OSErr); the catalog information is then applied to it and its reference and spec
// given. The new item's path goes to `path`.
template <typename Make>
OSErr CreateInFolder(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                     FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                     FSSpec* newSpec, std::string& path, Make make) {
    std::string parent, leaf;
    if (!RefPath(parentRef, parent)) {
        return errFSBadFSRef;
    }
    const OSErr nameStatus = NameFromUnicode(nameLength, name, leaf);
    if (nameStatus != noErr) {
        return nameStatus;
    }
    struct stat st;
    // stat follows links, so a link to a folder can serve as the parent. Testing this first gives
    // dirNFErr for a bad parent, whatever error `make` would have met.
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return dirNFErr;
    }
    path = Join(parent, leaf);
    if (const OSErr made = make(path); made != noErr) {
        return made;
    }
    if (catalogInfo && whichInfo != kFSCatInfoNone) {
        // The item exists by this point, so the status is not passed on and the caller still gets
        // its reference and noErr.
        ApplyCatalogInfo(path, whichInfo, catalogInfo, true);
    }
    if (newRef) {
        MakeRef(path, newRef);
    }
    if (newSpec) {
        FillSpec(path, newSpec);
    }
    return noErr;
}

} // namespace

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, FSSpec* newSpec) {
    std::string path;
    return CreateInFolder(parentRef, nameLength, name, whichInfo, catalogInfo, newRef, newSpec,
                          path, [](const std::string& at) {
                              const int fd =
                                  open(at.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                              if (fd < 0) {
                                  return ErrnoToOSErr(errno);
                              }
                              close(fd);
                              return OSErr(noErr);
                          });
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                               FSRef* newRef, FSSpec* newSpec, UInt32* newDirID) {
    std::string path;
    const OSErr status =
        CreateInFolder(parentRef, nameLength, name, whichInfo, catalogInfo, newRef, newSpec, path,
                       [](const std::string& at) {
                           return mkdir(at.c_str(), 0777) != 0 ? ErrnoToOSErr(errno) : OSErr(noErr);
                       });
    if (status == noErr && newDirID) {
        *newDirID = Nodes().Intern(path);
    }
    return status;
}

OSErr FSDeleteObject(const FSRef* ref) {
    std::string path;
    if (!RefPath(ref, path)) {
        return errFSBadFSRef;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        // rmdir removes only an empty folder, so a folder with items in it stays and gives
        // fBsyErr.
        if (rmdir(path.c_str()) != 0) {
            return ErrnoToOSErr(errno);
        }
        return noErr;
    }
    // unlink asks for write permission on the folder, not on the file, so without this test a
    // locked file would be deleted all the same.
    if (IsLocked(st)) {
        return fLckdErr;
    }
    // Linux would let an open file be unlinked. The test gives the Mac answer, busy, but sees only
    // descriptors of this process.
    if (S_ISREG(st.st_mode) && IsOpenInThisProcess(st)) {
        return fBsyErr;
    }
    if (unlink(path.c_str()) != 0) {
        return ErrnoToOSErr(errno);
    }
    return noErr;
}

OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
    if (!spec) {
        return paramErr;
    }
    if (vRefNum != 0 && vRefNum != kFSRootVolume) {
        return nsvErr;
    }
    std::string folder;
    // The parent of the root is not an entry in the node table, so it must be recognised before
    // the lookup. The empty folder text marks the case for the code below.
    if (dirID == SInt32(fsRtParID)) {
        folder = "";
    } else if (!Nodes().Lookup(static_cast<UInt32>(dirID), folder)) {
        return dirNFErr;
    }
    std::string leaf;
    if (fileName) {
        // A Pascal string: byte 0 is the length and the characters start at 1. A null or empty
        // name leaves the leaf empty, which means the folder itself.
        for (int i = 1; i <= fileName[0]; ++i) {
            text::AppendUtf8(text::MacRomanToUnicode(fileName[i]), leaf);
        }
    }
    if (leaf.find('/') != std::string::npos || leaf.find('\0') != std::string::npos) {
        return bdNamErr;
    }
    std::string path;
    if (folder.empty()) {
        path = "/"; // the root folder is the only item in the folder above it
    } else {
        // Normalizing lets the name ".." mean the parent: folder "/a/b" with ".." gives "/a".
        path = leaf.empty() ? folder : NormalizePath(Join(folder, leaf));
    }
    // The spec is filled before the item is looked for, so fnfErr still comes with a usable spec,
    // for example to name a file that is about to be made.
    FillSpec(path, spec);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return fnfErr;
    }
    return noErr;
}

OSErr FSPathMakeFSSpec(const UInt8* path, FSSpec* spec) {
    if (!path || !spec || path[0] == 0) {
        return paramErr;
    }
    const std::string normal = NormalizePath(reinterpret_cast<const char*>(path));
    if (normal.empty()) {
        return ioErr;
    }
    struct stat st;
    // The parent must be an existing folder, reached through links if need be, otherwise the spec
    // is left untouched. A missing item in a good folder gives fnfErr together with a filled spec.
    if (normal != "/" && (stat(ParentOf(normal).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        return dirNFErr;
    }
    FillSpec(normal, spec);
    return lstat(normal.c_str(), &st) == 0 ? OSErr(noErr) : OSErr(fnfErr);
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
    if (!source || !newRef) {
        return paramErr;
    }
    std::string path;
    // The node id is preferred because it holds the full path, while the name may be cut to 63
    // bytes or contain '?'. Only a spec without a known id, such as one filled in by hand, is
    // rebuilt from folder id and name.
    if (source->node == 0 || !Nodes().Lookup(source->node, path)) {
        FSSpec remade;
        const OSErr status = FSMakeFSSpec(source->vRefNum, source->parID, source->name, &remade);
        if (status != noErr) {
            return status;
        }
        // Cannot miss: FSMakeFSSpec has just put the node into the table.
        Nodes().Lookup(remade.node, path);
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    MakeRef(path, newRef);
    return noErr;
}

static OSErr SetLockOfSpec(const FSSpec* spec, bool lock) {
    FSRef ref;
    const OSErr status = FSpMakeFSRef(spec, &ref);
    if (status != noErr) {
        return status;
    }
    FSCatalogInfo info{};
    // Just the lock bit of the zeroed record is looked at, and only for a regular file. For a
    // folder or a link the call gives noErr and changes nothing.
    info.nodeFlags = lock ? kFSNodeLockedMask : 0;
    return FSSetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info);
}

OSErr FSpSetFLock(const FSSpec* spec) {
    return SetLockOfSpec(spec, true);
}

OSErr FSpRstFLock(const FSSpec* spec) {
    return SetLockOfSpec(spec, false);
}

OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag) {
    std::string path;
    if (!RefPath(fileRef, path)) {
        return errFSBadFSRef;
    }
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is reported as an alias and not as a
    // folder.
    if (lstat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    if (aliasFileFlag) {
        *aliasFileFlag = S_ISLNK(st.st_mode);
    }
    if (folderFlag) {
        *folderFlag = S_ISDIR(st.st_mode);
    }
    return noErr;
}

OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                         Boolean* wasAliased) {
    std::string path;
    if (!RefPath(theRef, path)) {
        return errFSBadFSRef;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    std::string target = path;
    if (S_ISLNK(st.st_mode)) {
        if (resolveAliasChains) {
            char resolved[PATH_MAX];
            // realpath follows every link, those in the folders above included, and fails when the
            // final target is missing. The reference is then left as it was.
            if (!realpath(path.c_str(), resolved)) {
                return fnfErr;
            }
            target = resolved;
        } else {
            char link[PATH_MAX];
            // One step only, so the target may be a link again. readlink writes no terminator,
            // hence the byte kept free for it.
            const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
            if (length < 0) {
                return ErrnoToOSErr(errno);
            }
            link[length] = '\0';
            // A relative link counts from the folder that holds it, not from the working folder:
            // "/a/b/link" holding "../c" gives "/a/c".
            target =
                link[0] == '/' ? NormalizePath(link) : NormalizePath(Join(ParentOf(path), link));
        }
        if (lstat(target.c_str(), &st) != 0) {
            return fnfErr;
        }
    }
    if (wasAliased) {
        *wasAliased = target != path;
    }
    if (targetIsFolder) {
        *targetIsFolder = S_ISDIR(st.st_mode);
    }
    MakeRef(target, theRef);
    return noErr;
}

OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
    if (!dataForkName) {
        return paramErr;
    }
    // The data fork has the empty name, which is the only one FSOpenFork accepts.
    dataForkName->length = 0;
    return noErr;
}

OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName) {
    if (!resourceForkName) {
        return paramErr;
    }
    static const char16_t kName[] = u"RESOURCE_FORK";
    // 13 units without a terminator, since the length is stored beside them. FSOpenFork refuses
    // this name with errFSBadForkName.
    resourceForkName->length = 13;
    std::memcpy(resourceForkName->unicode, kName, 13 * sizeof(UniChar));
    return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar*, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
    if (forkRefNum) {
        *forkRefNum = 0;
    }
    std::string path;
    if (!RefPath(ref, path)) {
        return errFSBadFSRef;
    }
    if (!forkRefNum) {
        return paramErr;
    }
    if (forkNameLength != 0) {
        return errFSBadForkName;
    }
    struct stat st;
    // Follows links, unlike most calls here, because open below does so too. The type and lock
    // tests therefore concern the file that is really opened.
    if (stat(path.c_str(), &st) != 0) {
        return ErrnoToOSErr(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return notAFileErr;
    }
    // "Whatever is allowed" becomes a definite permission: reading for a locked file, reading and
    // writing for the rest. The table entry stores the outcome.
    if (permissions == fsCurPerm) {
        permissions = IsLocked(st) ? fsRdPerm : fsRdWrPerm;
    }
    int flags;
    switch (permissions) {
    case fsRdPerm:
        flags = O_RDONLY;
        break;
    case fsWrPerm:
        flags = O_WRONLY;
        break;
    case fsRdWrPerm:
        flags = O_RDWR;
        break;
    default:
        return paramErr;
    }
    // Tested apart from open, because a process with root rights could open a file for writing in
    // spite of its mode.
    if (permissions != fsRdPerm && IsLocked(st)) {
        return permErr;
    }
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return ErrnoToOSErr(errno);
    }
    std::lock_guard<std::mutex> lock(gForkMutex);
    FSIORefNum refNum = 1;
    // Takes the lowest free number: with 1 and 2 open and 1 closed again, the next fork gets 1.
    // Zero is never given out and stays the mark of a failed open. When all numbers are taken, the
    // new descriptor must be closed, as no entry owns it yet.
    while (Forks().count(refNum)) {
        if (refNum == 32767) {
            close(fd);
            return tmfoErr;
        }
        ++refNum;
    }
    Forks()[refNum] = Fork{fd, permissions, 0};
    *forkRefNum = refNum;
    return noErr;
}

// The checks every read and write of a fork makes before it moves bytes (the fork lock held):
// a known fork, opened for this direction (not `deniedPermission`), a buffer for a non-empty
// request, and the position the request starts at. The count done starts at 0.
OSErr BeginForkTransfer(FSIORefNum forkRefNum, SInt8 deniedPermission, OSErr deniedError,
                        UInt16 positionMode, SInt64 positionOffset, bool haveBuffer,
                        ByteCount requestCount, ByteCount* actualCount, Fork** fork,
                        SInt64* position) {
    if (actualCount) {
        *actualCount = 0;
    }
    *fork = FindFork(forkRefNum);
    if (!*fork) {
        return rfNumErr;
    }
    // Readers pass fsWrPerm and writers fsRdPerm, so a fork opened for both directions passes
    // either way.
    if ((*fork)->permission == deniedPermission) {
        return deniedError;
    }
    if (!haveBuffer && requestCount > 0) {
        return paramErr;
    }
    return ForkPosition(**fork, positionMode, positionOffset, position);
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount) {
    std::lock_guard<std::mutex> lock(gForkMutex);
    Fork* fork = nullptr;
    SInt64 position = 0;
    const OSErr ready =
        BeginForkTransfer(forkRefNum, fsWrPerm, permErr, positionMode, positionOffset,
                          buffer != nullptr, requestCount, actualCount, &fork, &position);
    if (ready != noErr) {
        return ready;
    }
    ByteCount done = 0;
    while (done < requestCount) {
        // Loops because one call may deliver less than asked, and repeats a call that a signal
        // interrupted. A hard error leaves the mark unmoved and the count at 0, even if earlier
        // rounds put bytes in the buffer.
        const ssize_t got = pread(fork->fd, static_cast<char*>(buffer) + done, requestCount - done,
                                  position + SInt64(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ioErr;
        }
        if (got == 0) {
            break;
        }
        done += ByteCount(got);
    }
    fork->mark = position + SInt64(done);
    if (actualCount) {
        *actualCount = done;
    }
    // A short read is still useful: 20 bytes asked at 90 in a file of 100 give a count of 10, the
    // mark at 100 and eofErr. A request for 0 bytes gives noErr and only moves the mark.
    return done < requestCount ? eofErr : noErr;
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount) {
    std::lock_guard<std::mutex> lock(gForkMutex);
    Fork* fork = nullptr;
    SInt64 position = 0;
    const OSErr ready =
        BeginForkTransfer(forkRefNum, fsRdPerm, wrPermErr, positionMode, positionOffset,
                          buffer != nullptr, requestCount, actualCount, &fork, &position);
    if (ready != noErr) {
        return ready;
    }
    ByteCount done = 0;
    while (done < requestCount) {
        const ssize_t put = pwrite(fork->fd, static_cast<const char*>(buffer) + done,
                                   requestCount - done, position + SInt64(done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Unlike a failed read, a failed write reports what it did: the mark stands behind the
            // last byte written and the count matches, so the caller knows how far the file has
            // changed.
            fork->mark = position + SInt64(done);
            if (actualCount) {
                *actualCount = done;
            }
            return errno == ENOSPC || errno == EDQUOT ? dskFulErr : ioErr;
        }
        done += ByteCount(put);
    }
    fork->mark = position + SInt64(done);
    if (actualCount) {
        *actualCount = done;
    }
    return noErr;
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    std::lock_guard<std::mutex> lock(gForkMutex);
    Fork* fork = FindFork(forkRefNum);
    if (!fork) {
        return rfNumErr;
    }
    SInt64 position;
    const OSErr where = ForkPosition(*fork, positionMode, positionOffset, &position);
    if (where != noErr) {
        return where;
    }
    struct stat st;
    if (fstat(fork->fd, &st) != 0) {
        return ioErr;
    }
    // The mark may stand at the end but not beyond it: in a file of 100 bytes, 100 is accepted and
    // 101 gives eofErr. The size is asked anew because it may have changed since the last call.
    if (position > st.st_size) {
        return eofErr;
    }
    fork->mark = position;
    return noErr;
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position) {
    std::lock_guard<std::mutex> lock(gForkMutex);
    Fork* fork = FindFork(forkRefNum);
    if (!fork) {
        return rfNumErr;
    }
    if (!position) {
        return paramErr;
    }
    *position = fork->mark;
    return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize) {
    std::lock_guard<std::mutex> lock(gForkMutex);
    Fork* fork = FindFork(forkRefNum);
    if (!fork) {
        return rfNumErr;
    }
    struct stat st;
    if (!forkSize) {
        return paramErr;
    }
    if (fstat(fork->fd, &st) != 0) {
        return ioErr;
    }
    *forkSize = st.st_size;
    return noErr;
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    std::lock_guard<std::mutex> lock(gForkMutex);
    Fork* fork = FindFork(forkRefNum);
    if (!fork) {
        return rfNumErr;
    }
    if (fork->permission == fsRdPerm) {
        return wrPermErr;
    }
    SInt64 size;
    const OSErr where = ForkPosition(*fork, positionMode, positionOffset, &size);
    if (where != noErr) {
        return where;
    }
    // Cuts the file or extends it with zeros. The size is computed like a position, so fsAtMark
    // ends the file at the mark.
    if (ftruncate(fork->fd, size) != 0) {
        return ErrnoToOSErr(errno);
    }
    // Keeps the mark inside a shortened file: cut to 40 bytes, a mark at 80 moves to 40. Growing
    // the file leaves it in place.
    fork->mark = std::min(fork->mark, size);
    return noErr;
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
    std::lock_guard<std::mutex> lock(gForkMutex);
    auto found = Forks().find(forkRefNum);
    if (found == Forks().end()) {
        return rfNumErr;
    }
    const int result = close(found->second.fd);
    // The entry goes even when close reports an error: Linux has released the descriptor by then,
    // and a second close could hit a file opened since. The number becomes free for the next open.
    Forks().erase(found);
    return result == 0 ? noErr : ioErr;
}

OSErr FSFindFolder(SInt16, OSType folderType, Boolean createFolder, FSRef* foundRef) {
    if (!foundRef) {
        return paramErr;
    }
    // Clearing the reference first means that each failure below leaves one that other calls
    // refuse.
    std::memset(foundRef, 0, sizeof *foundRef);
    std::string folder;
    switch (folderType) {
    case kTemporaryFolderType:
        // This folder has its own rules for creation and privacy, so the flag is handed down; the
        // others are created further below.
        folder = TemporaryFolder(createFolder);
        break;
    case kDesktopFolderType:
        folder = UserFolder("XDG_DESKTOP_DIR", "Desktop");
        break;
    case kPictureDocumentsFolderType:
        folder = UserFolder("XDG_PICTURES_DIR", "Pictures");
        break;
    case kCurrentUserFolderType:
        folder = HomeFolder();
        break;
    case kPreferencesFolderType:
    case kSystemPreferencesFolderType:
        folder = ConfigFolder();
        break;
    default:
        return fnfErr;
    }
    if (folder.empty()) {
        return fnfErr;
    }
    folder = NormalizePath(folder);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        // Only the last level is made, private to the user; a missing parent gives fnfErr. stat
        // above follows links, so a link to a folder is accepted as it is.
        if (!createFolder || mkdir(folder.c_str(), 0700) != 0) {
            return fnfErr;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return fnfErr;
    }
    MakeRef(folder, foundRef);
    return noErr;
}
