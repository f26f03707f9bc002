/*
 * Finds bundle folders and serves their identifier, localized strings, resource URLs and exported
 * functions. The public functions convert CF arguments to UTF-8 and pass them to a cf::Bundle,
 * which loads Info.plist, strings tables and the executable on demand and keeps them under its own
 * mutex. The main bundle is located once, from an override path or the running program, and kept
 * in a process-wide state with a separate mutex. Other bundles come from CFBundleCreate and live
 * by their reference count.
 */
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFBundleTesting.h"

#include "platform/cf/CFObject.h"
#include "platform/cf/CFStringImpl.h"

#include <plist/plist.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cf {

// A bundle folder with its Info.plist values and its strings tables, loaded on first use.
class Bundle : public Object {
public:
    // Immortal is set for main bundles, which the process-wide state owns; CFRelease deletes the
    // others.
    Bundle(std::string folder, bool immortal)
        : Object(kTypeIDBundle), folder_(std::move(folder)), immortal_(immortal) {}
    ~Bundle() override {
        if (executable_) {
            dlclose(executable_);
        }
        if (identifier_) {
            CFRelease(identifier_);
        }
    }

    bool IsImmortal() const override { return immortal_; }
    const std::string& Folder() const { return folder_; }
    std::string Resources() const { return folder_ + "/Contents/Resources"; }

    CFStringRef Identifier() {
        std::lock_guard<std::mutex> lock(mutex_);
        LoadInfo();
        // The bundle keeps ownership of this string, so a caller that needs it beyond the bundle's
        // life must retain it.
        return identifier_;
    }

    // The exported symbol, after loading the executable when needed; null when either fails.
    void* Symbol(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A main bundle never loads an executable here, so a symbol lookup in it gives null.
        if (immortal_) {
            return nullptr;
        }
        if (!executable_) {
            LoadInfo();
            // The executable is one file in Contents/bin/: a name that leads elsewhere is refused.
            if (executableName_.empty() || executableName_.find('/') != std::string::npos ||
                executableName_ == "." || executableName_ == "..") {
                return nullptr;
            }
            const std::string path = folder_ + "/Contents/bin/" + executableName_;
            // RTLD_NOW makes unresolved functions fail the load here instead of at a later call,
            // and RTLD_LOCAL keeps the symbols out of the lookup of libraries loaded afterwards.
            // After a failure executable_ stays null, so the next call tries again.
            executable_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!executable_) {
                return nullptr;
            }
        }
        return dlsym(executable_, name.c_str());
    }

    // Function pointers obtained from Symbol must not be used once this has run. A later Symbol
    // call loads the executable again.
    void UnloadExecutable() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (executable_) {
            dlclose(executable_);
            executable_ = nullptr;
        }
    }

    // The value for key in the table, or null.
    CFStringRef Lookup(const std::string& table, const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto loaded = tables_.find(table);
        if (loaded == tables_.end()) {
            std::map<std::string, std::string> entries;
            // The English table wins as a whole: the unlocalized file is read only when this one
            // is missing or is not a dictionary, not for single missing keys.
            if (!ReadStringTable(Resources() + "/en.lproj/" + table + ".strings", entries)) {
                ReadStringTable(Resources() + "/" + table + ".strings", entries);
            }
            // The table is stored even when neither file could be read, so a missing table costs
            // the file access only once and later changes on disk go unnoticed.
            loaded = tables_.emplace(table, std::move(entries)).first;
        }
        auto found = loaded->second.find(key);
        // Each hit makes a new string, which CFBundleCopyLocalizedString hands on to its caller to
        // release.
        return found == loaded->second.end() ? nullptr : MakeStringFromUtf8(found->second);
    }

private:
    // Info.plist's CFBundleIdentifier and CFBundleExecutable, read once.
    void LoadInfo() {
        // Callers must already hold mutex_; it is not recursive, so locking it here as well would
        // deadlock.
        if (infoLoaded_) {
            return;
        }
        // Set before reading, so an absent or unreadable Info.plist is not tried again and leaves
        // the identifier null and the executable name empty.
        infoLoaded_ = true;
        std::map<std::string, std::string> info;
        ReadStringTable(folder_ + "/Contents/Info.plist", info);
        auto found = info.find("CFBundleIdentifier");
        if (found != info.end()) {
            identifier_ = MakeStringFromUtf8(found->second);
        }
        found = info.find("CFBundleExecutable");
        if (found != info.end()) {
            executableName_ = found->second;
        }
    }

    // The string values of a property list whose top level is a dictionary.
    static bool ReadStringTable(const std::string& file, std::map<std::string, std::string>& out) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return false;
        }
        std::ostringstream content;
        content << in.rdbuf();
        const std::string bytes = content.str();
        plist_t root = nullptr;
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        // The parser's result is judged by root alone, which stays null when the bytes are not a
        // property list.
        if (!root) {
            return false;
        }
        const bool isDict = plist_get_node_type(root) == PLIST_DICT;
        if (isDict) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(root, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(root, it, &key, &item);
                // A null item marks the end of the dictionary.
                if (!item) {
                    free(key);
                    break;
                }
                // Numbers, nested dictionaries and other kinds of value are skipped without
                // failing the table.
                if (key && plist_get_node_type(item) == PLIST_STRING) {
                    char* value = nullptr;
                    plist_get_string_val(item, &value);
                    if (value) {
                        out[key] = value;
                        // The library allocates the key and the value text for the caller, so both
                        // are freed in each round; the items belong to root and go with it.
                        free(value);
                    }
                }
                free(key);
            }
            free(it);
        }
        plist_free(root);
        return isDict;
    }

    std::string folder_;
    bool immortal_;
    std::mutex mutex_;
    bool infoLoaded_ = false;
    CFStringRef identifier_ = nullptr;
    std::string executableName_;
    void* executable_ = nullptr;
    std::map<std::string, std::map<std::string, std::string>> tables_;
};

} // namespace cf

namespace {

cf::Bundle* AsBundle(CFBundleRef ref) {
    return const_cast<cf::Bundle*>(cf::As<cf::Bundle>(ref, cf::kTypeIDBundle));
}

CFBundleRef ToRef(cf::Bundle* bundle) {
    // The step through cf::Object* matters because the CF functions read the reference as that
    // base.
    cf::Object* object = bundle;
    return static_cast<CFBundleRef>(static_cast<void*>(object));
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Leaf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a"; "/a" and a path without a slash both give "/".
std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// <bundle>/Contents/bin/<program> gives <bundle>.
std::string BundleOfProgram() {
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) {
        return std::string();
    }
    exe[length] = '\0';
    // For /opt/App/Contents/bin/app, bin is /opt/App/Contents/bin, contents is /opt/App/Contents
    // and the result is /opt/App. A program in any other layout gives an empty string, hence no
    // main bundle.
    const std::string bin = Parent(exe);
    const std::string contents = Parent(bin);
    if (Leaf(bin) != "bin" || Leaf(contents) != "Contents") {
        return std::string();
    }
    return Parent(contents);
}

struct MainBundleState {
    std::mutex mutex;
    bool found = false;
    std::string overridePath;
    bool overridden = false;
    cf::Bundle* main = nullptr;
    // Every bundle made stays alive: callers keep the main bundle without retaining it.
    std::vector<std::unique_ptr<cf::Bundle>> all;
};

MainBundleState& State() {
    // Allocated and never freed, so bundles remain usable while other static objects are being
    // destroyed at exit.
    static auto* state = new MainBundleState;
    return *state;
}

CFURLRef DirectoryURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.c_str()),
                                                   static_cast<CFIndex>(path.size()), true);
}

} // namespace

// Null returns to locating the bundle from the program. Either way the cached answer is dropped
// and the next CFBundleGetMainBundle searches again; references handed out earlier stay valid
// because the old bundle remains in the list.
void CFBundleSetMainBundlePath(const char* utf8Path) {
    MainBundleState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.overridden = utf8Path != nullptr;
    state.overridePath = utf8Path ? utf8Path : "";
    // "/a/b//" becomes "/a/b", while a lone "/" is kept.
    while (state.overridePath.size() > 1 && state.overridePath.back() == '/') {
        state.overridePath.pop_back();
    }
    state.found = false;
    state.main = nullptr;
}

CFTypeID CFBundleGetTypeID() {
    return cf::kTypeIDBundle;
}

CFBundleRef CFBundleGetMainBundle() {
    MainBundleState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.found) {
        // Failure is remembered too: without a bundle, later calls return null until the path is
        // set again.
        state.found = true;
        const std::string folder = state.overridden ? state.overridePath : BundleOfProgram();
        if (!folder.empty() && IsFolder(folder + "/Contents")) {
            state.all.push_back(std::make_unique<cf::Bundle>(folder, true));
            // The list holds pointers, so this address stays the same when the vector grows.
            state.main = state.all.back().get();
        }
    }
    return state.main ? ToRef(state.main) : nullptr;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    UInt8 path[PATH_MAX];
    if (!bundleURL || !CFURLGetFileSystemRepresentation(bundleURL, true, path, sizeof path)) {
        return nullptr;
    }
    std::string folder(reinterpret_cast<const char*>(path));
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    // Only the folder itself is required here; a missing Contents or Info.plist shows up later as
    // null results.
    if (!IsFolder(folder)) {
        return nullptr;
    }
    return ToRef(new cf::Bundle(folder, false));
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
    cf::Bundle* b = AsBundle(bundle);
    std::string name;
    if (!b || !cf::StringToUtf8(functionName, name) || name.empty()) {
        return nullptr;
    }
    return b->Symbol(name);
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
    if (cf::Bundle* b = AsBundle(bundle)) {
        b->UnloadExecutable();
    }
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    cf::Bundle* b = AsBundle(bundle);
    return b ? DirectoryURL(b->Folder()) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    cf::Bundle* b = AsBundle(bundle);
    return b ? DirectoryURL(b->Resources()) : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    cf::Bundle* b = AsBundle(bundle);
    return b ? b->Identifier() : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirName) {
    cf::Bundle* b = AsBundle(bundle);
    std::string name, type, subDir;
    if (!b || !cf::StringToUtf8(resourceName, name) || name.empty()) {
        return nullptr;
    }
    if (resourceType && !cf::StringToUtf8(resourceType, type)) {
        return nullptr;
    }
    if (subDirName && !cf::StringToUtf8(subDirName, subDir)) {
        return nullptr;
    }
    // A resource name never leads out of the bundle.
    for (const std::string* part : {&name, &type, &subDir}) {
        // The test is for the two dots anywhere, so a harmless name such as "a..b" is refused as
        // well.
        if (part->find("..") != std::string::npos) {
            return nullptr;
        }
    }
    // Only the subfolder may contain slashes, and so be several levels deep.
    if (name.find('/') != std::string::npos || type.find('/') != std::string::npos) {
        return nullptr;
    }
    const std::string file = type.empty() ? name : name + "." + type;
    const std::string inner = subDir.empty() ? file : subDir + "/" + file;
    // With name "Main", type "nib" and subfolder "x", this tries Resources/x/Main.nib and then
    // Resources/en.lproj/x/Main.nib. The unlocalized file comes first, the reverse of the order
    // for strings tables.
    for (const std::string& folder : {b->Resources(), b->Resources() + "/en.lproj"}) {
        const std::string path = folder + "/" + inner;
        if (Exists(path)) {
            return CFURLCreateFromFileSystemRepresentation(
                nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                static_cast<CFIndex>(path.size()), IsFolder(path));
        }
    }
    return nullptr;
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName) {
    std::string keyText, table = "Localizable";
    cf::Bundle* b = AsBundle(bundle);
    // An unusable bundle, key or table name is not an error; it falls through to the defaults
    // below.
    if (b && key && cf::StringToUtf8(key, keyText) &&
        (!tableName || (cf::StringToUtf8(tableName, table) && !table.empty() &&
                        table.find('/') == std::string::npos))) {
        if (CFStringRef found = b->Lookup(table, keyText)) {
            return found;
        }
    }
    // An empty default counts as none, so the key itself is shown instead.
    if (value && CFStringGetLength(value) > 0) {
        return CFStringCreateCopy(nullptr, value);
    }
    if (key) {
        return CFStringCreateCopy(nullptr, key);
    }
    // With neither default nor key the result is an empty string instead of null, and the caller
    // owns it like the other results.
    return cf::MakeString(std::u16string());
}
