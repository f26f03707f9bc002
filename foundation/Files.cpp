#include "foundation/Files.h"

#include "foundation/CFStringUtils.h"
#include "platform/Owners.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr OSType kUnknownCode = 0x3F3F3F3F; // '????'

// Files created locked whose data is still being written, by their native path.
class PendingLocks {
public:
    void Add(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.insert(path);
    }
    bool Contains(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_.count(path) != 0;
    }
    // True when the path was pending (and is no longer).
    bool Take(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_.erase(path) != 0;
    }

private:
    std::mutex mutex_;
    std::set<std::string> paths_;
};

PendingLocks& Pending() {
    static auto* pending = new PendingLocks;
    return *pending;
}

bool LockNativePath(const std::string& native) {
    FSRef ref;
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(native.c_str()), &ref, nullptr) == noErr &&
           SetFileLocked(ref, true);
}

bool FinishNativePath(const std::string& native) {
    return !Pending().Take(native) || LockNativePath(native);
}

bool ReadFinderInfo(const FSRef& ref, FSCatalogInfo& info, FileInfo& finder) {
    if (FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr) {
        return false;
    }
    std::memcpy(&finder, info.finderInfo, sizeof finder);
    return true;
}

bool WriteFinderInfo(const FSRef& ref, FSCatalogInfo& info, const FileInfo& finder) {
    std::memcpy(info.finderInfo, &finder, sizeof finder);
    return FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info) == noErr;
}

// A FILE* whose closing applies the lock its file was created with.
struct LockOnClose {
    int fd;
    std::string native;
};

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
    return read(static_cast<LockOnClose*>(cookie)->fd, buffer, size);
}

ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
    return write(static_cast<LockOnClose*>(cookie)->fd, buffer, size);
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
    const off64_t result = lseek64(static_cast<LockOnClose*>(cookie)->fd, *offset, whence);
    if (result < 0) {
        return -1;
    }
    *offset = result;
    return 0;
}

int CookieClose(void* cookie) {
    const std::unique_ptr<LockOnClose> state(static_cast<LockOnClose*>(cookie));
    int result = close(state->fd);
    if (!FinishNativePath(state->native) && result == 0) {
        errno = EACCES;
        result = -1;
    }
    return result;
}

} // namespace

void FileTypeCreator::Init() {
    creator = kUnknownCode;
    type = kUnknownCode;
    invisible = 0;
    locked = 0;
}

bool SetFileTypeAndCreator(const FSRef& ref, OSType creator, OSType type) {
    FSCatalogInfo info{};
    FileInfo finder;
    if (!ReadFinderInfo(ref, info, finder)) {
        return false;
    }
    finder.fileType = type;
    finder.fileCreator = creator;
    return WriteFinderInfo(ref, info, finder);
}

bool SetFileInvisible(const FSRef& ref, bool invisible) {
    FSCatalogInfo info{};
    FileInfo finder;
    if (!ReadFinderInfo(ref, info, finder)) {
        return false;
    }
    if (invisible) {
        finder.finderFlags |= kIsInvisible;
    } else {
        finder.finderFlags &= 0xBFFF;
    }
    return WriteFinderInfo(ref, info, finder);
}

bool SetFileLocked(const FSRef& ref, bool locked) {
    FSSpec spec;
    if (!FSRefToFSSpec(ref, &spec)) {
        return false;
    }
    return (locked ? FSpSetFLock(&spec) : FSpRstFLock(&spec)) == noErr;
}

bool FSRefToFSSpec(const FSRef& ref, FSSpec* spec) {
    return spec && FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr) == noErr;
}

bool CreateFileFromURL(FSRef* ref, CFURLRef url, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo) {
    if (!ref || !url) {
        return false;
    }
    FSRef parent;
    const CFOwner<CFURLRef> folder(CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url));
    if (!folder || !CFURLGetFSRef(folder.get(), &parent)) {
        return false;
    }
    CFStringHolder name(CFURLCopyLastPathComponent(url));
    const auto units = name.CopyCharacters();
    if (!units || name.GetLength() == 0) {
        return false;
    }
    return FSCreateFileUnicode(&parent, static_cast<UniCharCount>(name.GetLength()), units.get(),
                               whichInfo, catalogInfo, ref, nullptr) == noErr;
}

bool CreateFileAtPath(const WideString& path, const FileTypeCreator* identity, bool replace) {
    const WideString absolute = MakeAbsolutePath(path);
    const std::string native = PathToNative(absolute);
    if (native.empty()) {
        return false;
    }
    struct stat existing;
    if (lstat(native.c_str(), &existing) == 0) {
        // Only a regular file is ever replaced: never a folder, a device, a FIFO, a socket, or a
        // link (whose target must not be touched either).
        if (!S_ISREG(existing.st_mode) || !replace) {
            return false;
        }
        if (!DeletePath(absolute, false)) {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    FileTypeCreator codes;
    codes.Init();
    if (identity) {
        codes = *identity;
    }
    const CFOwner<CFURLRef> url(PathToCFURL(absolute));
    if (!url) {
        return false;
    }
    FSCatalogInfo info{};
    FileInfo finder{};
    finder.fileType = codes.type;
    finder.fileCreator = codes.creator;
    std::memcpy(info.finderInfo, &finder, sizeof finder);
    info.textEncodingHint = CreateTextEncoding(kTextEncodingUnicodeV2_0, 0, kUnicodeUTF8Format);
    FSRef ref;
    const bool created =
        CreateFileFromURL(&ref, url.get(), kFSCatInfoFinderInfo | kFSCatInfoTextEncoding, &info);
    if (!created) {
        return false;
    }
    if (codes.invisible) {
        SetFileInvisible(ref, true);
    }
    // A locked file could not be written: the lock waits until its data is in.
    if (codes.locked) {
        Pending().Add(native);
    } else {
        Pending().Take(native);
    }
    return true;
}

bool FinishFileAtPath(const WideString& path) {
    const std::string native = PathToNative(path);
    return native.empty() || FinishNativePath(native);
}

bool DeletePath(const WideString& path, bool unlinkWhenBusy) {
    FSRef ref;
    if (!PathToFSRef(path, &ref)) {
        return true;
    }
    const OSErr status = FSDeleteObject(&ref);
    const std::string native = PathToNative(path);
    bool deleted = status == noErr;
    if (status == fBsyErr && unlinkWhenBusy && !IsFolderPath(path)) {
        deleted = !native.empty() && unlink(native.c_str()) == 0;
    }
    if (deleted) {
        Pending().Take(native);
    }
    return deleted;
}

bool IsOwnDescriptorPath(const std::string& path) {
    static const char kPrefix[] = "/proc/self/fd/";
    const std::size_t length = sizeof kPrefix - 1;
    if (path.compare(0, length, kPrefix) != 0 || path.size() == length) {
        return false;
    }
    return path.find_first_not_of("0123456789", length) == std::string::npos;
}

FILE* OpenFileAtPath(const WideString& path, const wchar_t* mode) {
    if (!mode) {
        return nullptr;
    }
    std::string narrow;
    for (const wchar_t* m = mode; *m; ++m) {
        if (!std::wcschr(L"rwab+x", *m)) {
            return nullptr;
        }
        narrow.push_back(static_cast<char>(*m));
    }
    if (narrow.empty() || !std::strchr("rwa", narrow[0])) {
        return nullptr;
    }
    const bool update = narrow.find('+') != std::string::npos;
    int flags = 0;
    switch (narrow[0]) {
    case 'r':
        flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    }
    if (narrow.find('x') != std::string::npos) {
        flags |= O_EXCL;
    }
    const bool writing = narrow[0] != 'r' || update;
    const std::string native = PathToNative(path);
    if (native.empty()) {
        return nullptr;
    }
    // A link is never followed for writing, except the process's own descriptor links, which
    // reach a file this process holds open (the still writers' temporary files).
    if (writing && !IsOwnDescriptorPath(native)) {
        flags |= O_NOFOLLOW;
    }
    const int fd = open(native.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = nullptr;
    if (writing && Pending().Contains(native)) {
        auto cookie = std::make_unique<LockOnClose>(LockOnClose{fd, native});
        file = fopencookie(cookie.get(), narrow.c_str(),
                           cookie_io_functions_t{CookieRead, CookieWrite, CookieSeek, CookieClose});
        if (file) {
            cookie.release(); // the stream owns it now: CookieClose deletes it
        }
    } else {
        file = fdopen(fd, narrow.c_str());
    }
    if (!file) {
        close(fd);
    }
    return file;
}

WideString ReplaceNameExtension(const WideString& name, const wchar_t* extension) {
    WideString text = name;
    const WideString ending = extension ? extension : L"";
    const std::size_t dot = text.rfind(L'.');
    if (dot != WideString::npos) {
        if (ending.empty()) {
            text.resize(dot);
        } else {
            text = text.substr(0, dot + 1) + ending;
        }
    } else if (!ending.empty()) {
        text += L"." + ending;
    }
    return text;
}

void ReplaceNameExtension(Str255 name, const wchar_t* extension) {
    if (!name) {
        return;
    }
    WideString text = ReplaceNameExtension(PascalToWide(name), extension);
    WideToPascal(text.c_str(), name);
}

ForkStreamBuffer::ForkStreamBuffer() {
    converter_ = &std::use_facet<std::codecvt<char, char, std::mbstate_t>>(getloc());
}

ForkStreamBuffer::~ForkStreamBuffer() {
    Close();
}

ForkStreamBuffer* ForkStreamBuffer::Open(const WideString& path, std::ios_base::openmode mode) {
    if (fork_ != 0) {
        return nullptr;
    }
    using std::ios_base;
    const ios_base::openmode m = mode & ~(ios_base::ate | ios_base::binary);
    const ios_base::openmode in = ios_base::in, out = ios_base::out, app = ios_base::app,
                             trunc = ios_base::trunc;
    SInt8 permission;
    bool create, truncate = false, append = false;
    if (m == in) {
        permission = fsRdPerm;
        create = false;
    } else if (m == out || m == (out | trunc)) {
        permission = fsWrPerm;
        create = truncate = true;
    } else if (m == app || m == (out | app)) {
        permission = fsWrPerm;
        create = append = true;
    } else if (m == (in | out)) {
        permission = fsRdWrPerm;
        create = false;
    } else if (m == (in | out | trunc)) {
        permission = fsRdWrPerm;
        create = truncate = true;
    } else if (m == (in | app) || m == (in | out | app)) {
        permission = fsRdWrPerm;
        create = append = true;
    } else {
        return nullptr;
    }
    const WideString absolute = MakeAbsolutePath(path);
    FSRef ref;
    if (!PathToFSRef(absolute, &ref)) {
        FSRef parent;
        if (!create || !GetParentFolderRef(absolute, &parent)) {
            return nullptr;
        }
        CFStringHolder name(GetFileName(absolute, false));
        const auto units = name.CopyCharacters();
        if (!units || name.GetLength() == 0 ||
            FSCreateFileUnicode(&parent, static_cast<UniCharCount>(name.GetLength()), units.get(),
                                kFSCatInfoNone, nullptr, &ref, nullptr) != noErr) {
            return nullptr;
        }
    }
    HFSUniStr255 dataFork;
    FSGetDataForkName(&dataFork);
    FSIORefNum fork = 0;
    if (FSOpenFork(&ref, dataFork.length, dataFork.unicode, permission, &fork) != noErr ||
        fork == 0) {
        return nullptr;
    }
    if (truncate && FSSetForkSize(fork, fsFromStart, 0) != noErr) {
        FSCloseFork(fork);
        return nullptr;
    }
    fork_ = fork;
    append_ = append;
    path_ = absolute;
    writing_ = false;
    state_ = std::mbstate_t{};
    if (permission != fsRdPerm) {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    if ((mode & ios_base::ate) && FSSetForkPosition(fork_, fsFromLEOF, 0) != noErr) {
        Close();
        return nullptr;
    }
    return this;
}

ForkStreamBuffer* ForkStreamBuffer::Close() {
    if (fork_ == 0) {
        setp(nullptr, nullptr);
        setg(nullptr, nullptr, nullptr);
        return nullptr;
    }
    bool ok = overflow(traits_type::eof()) != traits_type::eof();
    if (writing_ && ok) {
        ok = WriteUnshift();
        writing_ = false;
    }
    if (FSCloseFork(fork_) != noErr) {
        ok = false;
    }
    fork_ = 0;
    setp(nullptr, nullptr);
    setg(nullptr, nullptr, nullptr);
    if (!FinishFileAtPath(path_)) {
        ok = false;
    }
    return ok ? this : nullptr;
}

bool ForkStreamBuffer::WriteUnshift() {
    if (fork_ == 0 || !converter_) {
        return false;
    }
    for (;;) {
        char bytes[4];
        char* next = bytes;
        const auto result = converter_->unshift(state_, bytes, bytes + sizeof bytes, next);
        if (result == std::codecvt_base::error) {
            return false;
        }
        for (char* p = bytes; p < next; ++p) {
            ByteCount written = 0;
            if (FSWriteFork(fork_, fsAtMark, 0, 1, p, &written) != noErr || written != 1) {
                return false;
            }
        }
        if (result != std::codecvt_base::partial) {
            return true;
        }
    }
}

bool ForkStreamBuffer::WriteBytes(const char* bytes, std::size_t count) {
    if (count == 0) {
        return true;
    }
    ByteCount written = 0;
    const OSErr status = append_ ? FSWriteFork(fork_, fsFromLEOF, 0, count, bytes, &written)
                                 : FSWriteFork(fork_, fsAtMark, 0, count, bytes, &written);
    writing_ = true;
    return status == noErr && written == count;
}

bool ForkStreamBuffer::FlushPut() {
    if (!pbase()) {
        return true;
    }
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    const bool ok = WriteBytes(pbase(), pending);
    setp(buffer_, buffer_ + sizeof buffer_);
    return ok;
}

ForkStreamBuffer::int_type ForkStreamBuffer::overflow(int_type ch) {
    if (fork_ == 0 || !pbase() || !FlushPut()) {
        return traits_type::eof();
    }
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int ForkStreamBuffer::sync() {
    return fork_ != 0 && FlushPut() ? 0 : -1;
}

std::streamsize ForkStreamBuffer::xsputn(const char* s, std::streamsize n) {
    if (fork_ == 0 || !pbase() || n <= 0) {
        return 0;
    }
    if (n <= epptr() - pptr()) {
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    if (!FlushPut() || !WriteBytes(s, static_cast<std::size_t>(n))) {
        return 0;
    }
    return n;
}

void ForkStreamBuffer::imbue(const std::locale& locale) {
    converter_ = &std::use_facet<std::codecvt<char, char, std::mbstate_t>>(locale);
}
