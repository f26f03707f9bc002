// Files the program writes: created with a Mac file type and creator (and optionally hidden and
// locked), deleted, retyped, opened as C and standard-library streams on wide paths, and an
// output stream buffer over a file's data fork.
#pragma once

#include "foundation/Paths.h"
#include "foundation/WideString.h"
#include "platform/cf/CFURL.h"
#include "platform/files/Files.h"

#include <cstdio>
#include <ios>
#include <streambuf>
#include <string>

// The identity a new file receives.
struct FileTypeCreator {
    OSType creator;
    OSType type;
    UInt8 invisible;
    UInt8 locked;

    // Both codes '????', no flags.
    void Init();
};

// Finder information of an existing item; each returns true on success.
bool SetFileTypeAndCreator(const FSRef& ref, OSType creator, OSType type);
bool SetFileInvisible(const FSRef& ref, bool invisible);
bool SetFileLocked(const FSRef& ref, bool locked);
bool FSRefToFSSpec(const FSRef& ref, FSSpec* spec);

// Creates the file a URL names in its (existing) folder with the catalog information given.
bool CreateFileFromURL(FSRef* ref, CFURLRef url, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo);

// Creates an empty file with the identity (null: '????', '????', no flags). An existing regular
// file is replaced only with replace; anything else at the path (a folder, a device, a FIFO, a
// socket, a symbolic link) is never replaced or followed, and when the old file cannot be deleted
// nothing is created. The file is hidden at once when asked; a locked identity is applied only once
// the data has been written: when the FILE* of OpenFileAtPath or the ForkStreamBuffer on the path
// is closed, or by FinishFileAtPath (the one way for OpenFileStream users).
bool CreateFileAtPath(const WideString& path, const FileTypeCreator* identity, bool replace);
// Applies the lock that CreateFileAtPath left pending for the path; true when there was none.
bool FinishFileAtPath(const WideString& path);

// True when the path does not exist or was deleted. A file this process holds open is deleted
// only with unlinkWhenBusy. A folder is deleted only when empty.
bool DeletePath(const WideString& path, bool unlinkWhenBusy);

// True for "/proc/self/fd/<number>": a name of a file that this process holds open.
bool IsOwnDescriptorPath(const std::string& path);
// fopen on the path (UTF-8) with the wide mode ("rb", "wb", ...). Writing modes never follow a
// symbolic link in the last component (the process's own descriptor links excepted). Null on
// failure or for a bad mode.
FILE* OpenFileAtPath(const WideString& path, const wchar_t* mode);

// Opens a standard-library file stream on the path; true when it is open.
template <typename Stream>
bool OpenFileStream(const WideString& path, Stream& stream, std::ios_base::openmode mode) {
    const std::string native = PathToNative(path);
    if (native.empty()) {
        return false;
    }
    stream.open(native, mode);
    return stream.is_open();
}

// Rewrites the extension of a Pascal file name (at most 255 characters): extension (without its
// dot) replaces the text after the last '.', an empty one removes it with the dot; a name without
// a dot gets ".extension" appended, cut to 255 characters.
void ReplaceNameExtension(Str255 name, const wchar_t* extension);
// The same on wide text, of any length and any characters.
WideString ReplaceNameExtension(const WideString& name, const wchar_t* extension);

// An output stream buffer writing to the data fork of a file. Open modes follow std::filebuf:
// out and out|trunc truncate, app and out|app append every write at the end, in|out keeps the
// content and writes from the start, in|out|trunc truncates, in|app and in|out|app append, in
// alone opens for reading (this buffer then takes no output); any other combination is refused.
// ate moves to the end once after opening. A missing file is created, except for in and in|out,
// which need an existing one.
class ForkStreamBuffer : public std::streambuf {
public:
    ForkStreamBuffer();
    ~ForkStreamBuffer() override;
    ForkStreamBuffer(const ForkStreamBuffer&) = delete;
    ForkStreamBuffer& operator=(const ForkStreamBuffer&) = delete;

    // This buffer, or null when a fork is open already, the mode is not one of std::filebuf's
    // writing modes, or the file cannot be created or opened.
    ForkStreamBuffer* Open(const WideString& path, std::ios_base::openmode mode);
    // Flushes, writes the converter's unshift sequence and closes; null on any failure or when
    // nothing was open.
    ForkStreamBuffer* Close();
    bool IsOpen() const { return fork_ != 0; }
    // Writes the code converter's unshift sequence at the mark.
    bool WriteUnshift();

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    void imbue(const std::locale& locale) override;

private:
    bool WriteBytes(const char* bytes, std::size_t count);
    bool FlushPut();

    FSIORefNum fork_ = 0;
    std::mbstate_t state_{};
    const std::codecvt<char, char, std::mbstate_t>* converter_ = nullptr;
    bool writing_ = false;
    bool append_ = false;
    WideString path_;
    char buffer_[4096];
};
