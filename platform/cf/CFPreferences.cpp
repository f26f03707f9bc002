/*
 * Keeps preference values in one property-list file per application, user and host scope. Those
 * three names become a path, and the path is the key of an in-memory table guarded by one mutex.
 * Reading a value loads the file on first use and then answers from memory, with unsaved changes
 * taking precedence. Setting a value only records a change; synchronising merges the recorded
 * changes into a fresh read of the file and replaces the file through a temporary and a rename.
 * Changes that are not synchronised before the process ends are lost.
 */
#include "platform/cf/CFPreferences.h"

#include "platform/cf/CFBundle.h"
#include "platform/cf/CFPreferencesPlist.h"

#include <plist/plist.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Locate recognises these names with CFEqual, so a different string object with the same text
// selects the same scope.
const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");

namespace {

constexpr off_t kMaxFileSize = 32 * 1024 * 1024;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

void Report(const std::string& message) {
    std::fprintf(stderr, "preferences: %s\n", message.c_str());
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// An empty result stands for null, an object that is not a string and a failed conversion alike;
// callers treat it as having no name.
std::string UTF8(CFStringRef string) {
    std::string text;
    if (!string || CFGetTypeID(string) != CFStringGetTypeID() ||
        !cf::plist::StringToUTF8(string, &text)) {
        return {};
    }
    return text;
}

// HOME counts only when it is absolute; otherwise the user database is asked. Empty when neither
// gives a folder, which Locate reports.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}

// XDG base folders: only absolute paths count, as the XDG base-directory rules ask.
std::string UserConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return config;
    }
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string SystemConfigFolder() {
    // Only the first folder of the colon-separated list is used: "/a:/b" gives "/a". A list that
    // does not start with an absolute path falls through to the default.
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && dirs[0] == '/') {
        std::string first(dirs, std::strcspn(dirs, ":"));
        if (!first.empty()) {
            return first;
        }
    }
    return "/etc/xdg";
}

std::string HostName() {
    // The extra zeroed byte keeps the name terminated even when gethostname fills all the space it
    // is offered.
    char name[HOST_NAME_MAX + 1] = {};
    // The name becomes part of a file name, where a slash would lead into another folder.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0] || std::strchr(name, '/')) {
        return "localhost";
    }
    return name;
}

// The main bundle's identifier, else the program's file name.
std::string CurrentApplicationID() {
    std::string bundleID = UTF8(CFBundleGetIdentifier(CFBundleGetMainBundle()));
    if (!bundleID.empty()) {
        return bundleID;
    }
    char exe[PATH_MAX + 1] = {};
    // readlink does not terminate its result, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
    // "/opt/x/bin/tool" gives "tool".
    std::string name = path.substr(path.rfind('/') + 1);
    return name.empty() ? std::string("unknown") : name;
}

// A domain name becomes a file name: it must not reach outside the preferences folder.
bool ValidDomainName(const std::string& name) {
    // Refusing a leading dot also rules out "." and "..", and refusing slashes keeps the file
    // directly in its folder.
    return !name.empty() && name.size() <= 200 && name[0] != '.' &&
           name.find('/') == std::string::npos;
}

// The folder to create and lock, the file inside it, and the permissions that WriteDomainFile
// gives the file.
struct Location {
    std::string folder;
    std::string file;
    mode_t mode;
};

// Turns the three names into a path, or nothing when one is null, invalid or unknown. With /c as
// the user's configuration folder, domain "app" for the current user and any host is
// /c/cfprefs/app.plist; for the current host "h" it is /c/cfprefs/ByHost/app.h.plist.
std::optional<Location> Locate(CFStringRef applicationID, CFStringRef userName,
                               CFStringRef hostName) {
    if (!applicationID || !userName || !hostName) {
        return std::nullopt;
    }
    std::string domain = CFEqual(applicationID, kCFPreferencesCurrentApplication)
                             ? CurrentApplicationID()
                             : UTF8(applicationID);
    if (!ValidDomainName(domain)) {
        Report("\"" + domain + "\" cannot name a preferences domain");
        return std::nullopt;
    }
    Location where;
    if (CFEqual(userName, kCFPreferencesCurrentUser)) {
        where.folder = UserConfigFolder();
        where.mode = 0600;
    } else if (CFEqual(userName, kCFPreferencesAnyUser)) {
        where.folder = SystemConfigFolder();
        where.mode = 0644;
    } else {
        return std::nullopt;
    }
    if (where.folder.empty()) {
        Report("no home folder for the preferences");
        return std::nullopt;
    }
    where.folder += "/cfprefs";
    if (CFEqual(hostName, kCFPreferencesAnyHost)) {
        where.file = where.folder + "/" + domain + ".plist";
    } else if (CFEqual(hostName, kCFPreferencesCurrentHost)) {
        where.folder += "/ByHost";
        where.file = where.folder + "/" + domain + "." + HostName() + ".plist";
    } else {
        return std::nullopt;
    }
    return where;
}

// One domain as this process knows it: what was last read from (or written to) disk, and the
// changes of this session that have not been written yet (a null node removes the key).
struct Domain {
    // Starts as an empty dictionary, so look-ups work when the file is missing or could not be
    // read.
    PlistPtr disk{plist_new_dict()};
    // Stays false after a failed read, so that the next access tries the file again.
    bool loaded = false;
    std::map<std::string, PlistPtr> pending;
};

// Guards the table and everything in its domains. It is held during file access too, so a slow
// disk holds up the other threads that use preferences.
std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
}

// Allocated once and not deleted, so it stays usable while static objects are destroyed at exit. A
// std::map keeps references to its elements valid when others are added.
std::map<std::string, Domain>& Domains() {
    static auto* domains = new std::map<std::string, Domain>;
    return *domains;
}

// A missing file is an empty domain that may be created; a failed read means the contents are
// unknown and the file must not be replaced.
enum class ReadResult { kRead, kMissing, kFailed };

// Renames an unusable file to the first free <file>.unreadable-N, so that nothing overwrites it.
// False when it stays where it is (it must then not be written over).
bool SetAside(const std::string& file, const std::string& why) {
    for (int n = 1; n < 1000; ++n) {
        std::string aside = file + ".unreadable-" + std::to_string(n);
        // link refuses an existing target with EEXIST, which moves on to the next number, whereas
        // rename would silently replace an earlier copy. The original name is removed only once
        // the second one exists.
        if (link(file.c_str(), aside.c_str()) == 0) {
            unlink(file.c_str());
            Report(file + " " + why + "; it was kept as " + aside + " and the domain starts empty");
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    // Hard links may be refused by the file system: fall back to a rename that checks first.
    for (int n = 1; n < 1000; ++n) {
        std::string aside = file + ".unreadable-" + std::to_string(n);
        struct stat st;
        // lstat also notices a dangling symbolic link, so that such a name counts as taken.
        if (lstat(aside.c_str(), &st) != 0 && errno == ENOENT &&
            rename(file.c_str(), aside.c_str()) == 0) {
            Report(file + " " + why + "; it was kept as " + aside + " and the domain starts empty");
            return true;
        }
    }
    Report(file + " " + why + " and could not be set aside: " + ErrnoText(errno));
    return false;
}

ReadResult ReadDomainFile(const std::string& file, PlistPtr* out) {
    // Non-blocking, so that a pipe put in the file's place cannot hold the program up.
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means that part of the path is not a folder, so the file cannot exist there
        // either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return ReadResult::kMissing;
        }
        Report("cannot read " + file + ": " + ErrnoText(errno));
        return ReadResult::kFailed;
    }
    struct stat st;
    std::string problem;
    if (fstat(fd, &st) != 0) {
        problem = ErrnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (st.st_size > kMaxFileSize) {
        problem = "too large";
    }
    if (!problem.empty()) {
        close(fd);
        Report("cannot read " + file + ": " + problem);
        return ReadResult::kFailed;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved before close, which may change errno.
            int error = errno;
            close(fd);
            Report("cannot read " + file + ": " + ErrnoText(error));
            return ReadResult::kFailed;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
        // The size seen by fstat is only a first check: the file may grow while it is being read.
        if (text.size() > static_cast<size_t>(kMaxFileSize)) {
            close(fd);
            Report("cannot read " + file + ": too large");
            return ReadResult::kFailed;
        }
    }
    close(fd);
    std::string refusal;
    plist_t root = cf::plist::ParseDomain(text, &refusal);
    if (!root) {
        // A file that cannot be parsed is moved out of the way and the domain goes on as empty. If
        // the move fails, kFailed stops CFPreferencesSynchronize from writing over the contents.
        if (!SetAside(file, refusal)) {
            return ReadResult::kFailed;
        }
        out->reset(plist_new_dict());
        return ReadResult::kRead;
    }
    out->reset(root);
    return ReadResult::kRead;
}

bool MakeFolders(const std::string& folder) {
    // Makes each leading part in turn: "/a/b/c" tries "/a", "/a/b" and "/a/b/c". The search starts
    // after the leading slash, so the path must be absolute. At the last part slash becomes npos,
    // which takes the whole string and ends the loop.
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            Report("cannot make the folder " + part + ": " + ErrnoText(errno));
            return false;
        }
    }
    struct stat st;
    // mkdir answers EEXIST for a plain file as well, so only this check tells whether the path
    // really leads to a folder.
    if (stat(folder.c_str(), &st) != 0) {
        Report("cannot use " + folder + " as the preferences folder: " + ErrnoText(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        Report("cannot use " + folder + " as the preferences folder: " + ErrnoText(ENOTDIR));
        return false;
    }
    return true;
}

// write may take only part of the data, so the loop moves on by what was accepted; zero or an
// error other than EINTR ends it as a failure.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool WriteDomainFile(const Location& where, plist_t root) {
    std::string xml;
    if (!cf::plist::FormatDomain(root, &xml)) {
        Report("cannot format " + where.file);
        return false;
    }
    // The temporary sits beside the target because rename works only within one file system.
    // mkostemp replaces the six X characters in this string, which later names the file to rename
    // or remove.
    std::string temp = where.file + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    bool ok = fd >= 0;
    int error = errno;
    if (ok) {
        // mkostemp creates the file for its owner only, so the wanted mode is set explicitly.
        // fsync comes before the rename so that the final name does not refer to data that has not
        // reached the disk.
        ok = fchmod(fd, where.mode) == 0 && WriteAll(fd, xml.data(), xml.size()) && fsync(fd) == 0;
        error = errno;
        // close stands on the left of && so that it runs even when an earlier step failed.
        ok = close(fd) == 0 && ok;
        if (ok && rename(temp.c_str(), where.file.c_str()) != 0) {
            error = errno;
            ok = false;
        }
        if (!ok) {
            unlink(temp.c_str());
        }
    }
    if (!ok) {
        Report("cannot write " + where.file + ": " + ErrnoText(error));
    }
    return ok;
}

// A temporary of WriteDomainFile: the file's name, '.', and six characters of mkostemp.
bool IsTemporaryOf(const std::string& leaf, const std::string& name) {
    // For the leaf "app.plist", 9 characters, a match has 16, such as "app.plist.a1B2c3". A file
    // set aside as "app.plist.unreadable-1" is longer and therefore kept.
    if (name.size() != leaf.size() + 7 || name.compare(0, leaf.size(), leaf) != 0 ||
        name[leaf.size()] != '.') {
        return false;
    }
    for (size_t i = leaf.size() + 1; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// Removes the temporaries that a write of this domain left when the process was killed
// between making and renaming them. Only while no write of ours runs (the folder's lock is
// free), and only regular files of the user's own.
void RemoveStaleTemporaries(const Location& where) {
    int folderFd = open(where.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return;
    }
    if (flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
        close(folderFd);
        return;
    }
    const std::string leaf = where.file.substr(where.file.rfind('/') + 1);
    // closedir closes the descriptor it was given, so the stream gets a duplicate; folderFd is
    // still needed for the calls relative to the folder and for the lock.
    if (DIR* dir = fdopendir(dup(folderFd))) {
        while (const dirent* entry = readdir(dir)) {
            struct stat st;
            if (IsTemporaryOf(leaf, entry->d_name) &&
                fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                unlinkat(folderFd, entry->d_name, 0) == 0) {
                Report("removed " + where.folder + "/" + entry->d_name +
                       ", left by a write that was cut off");
            }
        }
        closedir(dir);
    }
    flock(folderFd, LOCK_UN);
    close(folderFd);
}

// The caller holds Lock(). Cleaning up and reading happen on the first access only; after that the
// domain is answered from memory until a synchronise refreshes it. A missing file counts as
// loaded, with an empty dictionary.
Domain& DomainAt(const Location& where) {
    Domain& domain = Domains()[where.file];
    if (!domain.loaded) {
        RemoveStaleTemporaries(where);
        PlistPtr fresh;
        ReadResult result = ReadDomainFile(where.file, &fresh);
        if (result == ReadResult::kRead) {
            domain.disk = std::move(fresh);
        }
        domain.loaded = result != ReadResult::kFailed;
    }
    return domain;
}

} // namespace

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID,
                                         CFStringRef userName, CFStringRef hostName) {
    std::string name = UTF8(key);
    std::optional<Location> where = Locate(applicationID, userName, hostName);
    if (name.empty() || !where) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(Lock());
    Domain& domain = DomainAt(*where);
    // A pending entry hides the value on disk even when its node is null, since that records a
    // removal.
    if (auto it = domain.pending.find(name); it != domain.pending.end()) {
        return cf::plist::ToCF(it->second.get());
    }
    return cf::plist::ToCF(plist_dict_get_item(domain.disk.get(), name.c_str()));
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName) {
    std::string name = UTF8(key);
    std::optional<Location> where = Locate(applicationID, userName, hostName);
    if (name.empty() || !where) {
        return;
    }
    // Converted before the lock is taken, so a value without a property-list form leaves the
    // domain as it was. For a null value the node stays null and marks the key for removal.
    PlistPtr node;
    if (value) {
        node.reset(cf::plist::FromCF(value));
        if (!node) {
            Report("the value of \"" + name + "\" has no property-list form; it was not set");
            return;
        }
    }
    std::lock_guard<std::mutex> guard(Lock());
    // Goes to the table directly instead of through DomainAt, as recording a change needs no read
    // of the file. A second set of the same key replaces the first.
    Domains()[where->file].pending[name] = std::move(node);
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName,
                                 CFStringRef hostName) {
    std::optional<Location> where = Locate(applicationID, userName, hostName);
    if (!where) {
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock());
    Domain& domain = Domains()[where->file];
    // With nothing to write, synchronising means reading again, which picks up what other programs
    // have saved. A file that has disappeared empties the domain.
    if (domain.pending.empty()) {
        PlistPtr fresh;
        ReadResult result = ReadDomainFile(where->file, &fresh);
        if (result == ReadResult::kFailed) {
            return false;
        }
        domain.disk = result == ReadResult::kRead ? std::move(fresh) : PlistPtr(plist_new_dict());
        domain.loaded = true;
        return true;
    }
    if (!MakeFolders(where->folder)) {
        return false;
    }
    // Other programs that synchronise the same folder wait for us between read and rename.
    int folderFd = open(where->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        flock(folderFd, LOCK_EX);
    }
    PlistPtr fresh;
    // Read again under the folder lock instead of using domain.disk, which may be old. If the file
    // now holds a=1, b=5 and only a=3 is pending, the result is a=3, b=5, and the other program's
    // b survives.
    ReadResult result = ReadDomainFile(where->file, &fresh);
    bool ok = result != ReadResult::kFailed;
    if (ok) {
        if (result == ReadResult::kMissing) {
            fresh.reset(plist_new_dict());
        }
        for (auto& [name, node] : domain.pending) {
            if (node) {
                // The dictionary takes ownership of the node it is given, so it gets a copy; the
                // pending node must survive in case the write fails.
                plist_dict_set_item(fresh.get(), name.c_str(), plist_copy(node.get()));
            } else if (plist_dict_get_item(fresh.get(), name.c_str())) {
                plist_dict_remove_item(fresh.get(), name.c_str());
            }
        }
        ok = WriteDomainFile(*where, fresh.get());
    }
    if (folderFd >= 0) {
        flock(folderFd, LOCK_UN);
        close(folderFd);
    }
    // Memory changes only after the file was replaced. After a failure the pending changes remain,
    // still visible to readers, and the next synchronise tries them again.
    if (ok) {
        domain.disk = std::move(fresh);
        domain.loaded = true;
        domain.pending.clear();
    }
    return ok;
}
