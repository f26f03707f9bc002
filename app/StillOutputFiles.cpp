#include "app/StillOutputFiles.h"

#include "app/Settings.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "foundation/CFStringUtils.h"
#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "platform/base/FailureReason.h"

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name cut to at most 200 bytes at a character boundary, so that the temporary name made
// from it stays within the file system's limit of 255.
std::string ShortenedName(const std::string& name) {
    if (name.size() <= 200)
        return name;
    std::size_t end = 200;
    while (end > 0 && (UInt8(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives the temporary file (still named `temporary`, opened as `fd`) the name `target`. The
// name must still be the file the descriptor holds. Without replace an existing name is kept:
// renameat2 with RENAME_NOREPLACE, or a hard link and the removal of the temporary name where
// the file system has no such rename.
bool PlaceFile(int fd, const std::string& temporary, const std::string& target, bool replace) {
    struct stat held, named;
    if (::fstat(fd, &held) != 0 || ::lstat(temporary.c_str(), &named) != 0 ||
        !SameFile(held, named)) {
        SetFailureReason("placing " + target, "the temporary file was replaced meanwhile");
        return false;
    }
    if (replace) {
        struct stat existing;
        if (::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
            SetFailureReason("placing " + target, "the name is taken by an item other than a file");
            return false;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            SetFailureReasonErrno("renaming to " + target, errno);
            return false;
        }
        return true;
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        SetFailureReasonErrno("renaming to " + target, errno);
        return false;
    }
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        SetFailureReasonErrno("linking " + target, errno);
        return false;
    }
    ::unlink(temporary.c_str());
    return true;
}

} // namespace

bool FileNameFits(const WideString& path) {
    const std::string native = PathToNative(path);
    const std::string name = NameOf(native);
    // The limit of the folder's file system; the usual one when the folder cannot be asked.
    errno = 0;
    long limit = ::pathconf(FolderOf(native).c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
        limit = long(kMaxFileNameBytes);
    }
    if (name.size() <= std::size_t(limit)) {
        return true;
    }
    SetFailureReason("saving " + native, "the file name is " + std::to_string(name.size()) +
                                             " bytes long, more than the " +
                                             std::to_string(limit) +
                                             " the file system allows");
    return false;
}

bool WriteThroughTemporaryFile(
    const WideString& path,
    const std::function<bool(const WideString& temporaryPath, const std::string& utf8Path)>& write,
    bool replace) {
    // A relative name would be resolved against the program's own folder.
    if (path.empty() || IsRelativePath(path)) {
        SetFailureReason("", "there is no output folder");
        return false;
    }
    const std::string target = PathToNative(path);
    if (target.empty() || target.back() == '/') {
        SetFailureReason("", "the output path cannot be turned into a file name");
        return false;
    }
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || !replace)) {
        SetFailureReason("saving " + target, S_ISDIR(info.st_mode) ? "the name is a folder"
                                                                   : "a file of that name exists");
        return false;
    }
    if (!FileNameFits(path)) {
        return false;
    }
    const std::string folder = FolderOf(target);
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
        const std::string name = "." + ShortenedName(NameOf(target)) + "." +
                                 std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                                 ".tmp";
        temporary = folder + "/" + name;
        // Default type and creator; the caller gives the finished file its own.
        errno = 0;
        created = CreateFileAtPath(Utf8ToWide(temporary), nullptr, false);
        if (!created && errno != EEXIST)
            break;
    }
    if (!created) {
        SetFailureReasonErrno("creating a file in " + folder, errno ? errno : EIO);
        return false;
    }
    // The file just made, held open without following a link: the writer reaches it through
    // its descriptor.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat held;
    if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_size != 0 ||
        held.st_nlink != 1 || held.st_uid != ::geteuid()) {
        SetFailureReasonErrno("opening " + temporary, fd < 0 ? errno : EEXIST);
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    std::string through = "/proc/self/fd/" + std::to_string(fd);
    struct stat seen;
    if (::stat(through.c_str(), &seen) != 0 || !SameFile(seen, held))
        through = temporary; // no /proc: the name, checked again before it is placed
    ClearFailureReason();
    errno = 0;
    bool ok = write(Utf8ToWide(through), through);
    const int writeErrno = errno;
    if (!ok && GetFailureReason().empty()) {
        // A writer that keeps no cause of its own: the errno its failed write or close left.
        if (writeErrno == ENOSPC || writeErrno == EFBIG || writeErrno == EDQUOT ||
            writeErrno == EIO || writeErrno == EACCES || writeErrno == EROFS)
            SetFailureReasonErrno("writing " + target, writeErrno);
        else
            SetFailureReason("writing " + target, "the picture could not be written");
    }
    ok = ok && PlaceFile(fd, temporary, target, replace);
    ::close(fd);
    if (!ok) {
        struct stat named;
        if (::lstat(temporary.c_str(), &named) == 0 && SameFile(named, held))
            ::unlink(temporary.c_str());
    }
    return ok;
}

bool MakeThumbnailPath(const WideString& outputPath, const WideString& prefix,
                       const WideString& suffix, WideString& out) {
    if (prefix.empty() && suffix.empty()) {
        return false;
    }
    if (prefix.find(L'/') != WideString::npos || suffix.find(L'/') != WideString::npos) {
        return false;
    }
    WideString name = prefix;
    name += GetFileName(outputPath, true);
    name += suffix;
    name += GetFileExtension(outputPath, true);
    out = outputPath;
    ReplaceFileName(out, name);
    return true;
}
