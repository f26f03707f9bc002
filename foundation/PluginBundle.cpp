/*
 * Holds one CFBundle at a time; a function lookup brings its executable in, and Unload drops both.
 */
#include "foundation/PluginBundle.h"

#include "foundation/CFStringUtils.h"
#include "foundation/Paths.h"

PluginBundle::~PluginBundle() {
    Unload();
}

bool PluginBundle::Load(const WideString& path) {
    const CFOwner<CFURLRef> url(PathToCFURL(path));
    // A path without a URL returns before the unload, so the bundle held until then stays loaded.
    if (!url) {
        return false;
    }
    // The bundle is owned: one held before would be lost, with its executable still mapped.
    Unload();
    bundle_.reset(CFBundleCreate(kCFAllocatorDefault, url.get()));
    return bool(bundle_);
}

void* PluginBundle::GetFunction(const char* name) {
    if (!bundle_ || !name) {
        return nullptr;
    }
    CFStringHolder text(name);
    if (!text.Get()) {
        return nullptr;
    }
    return CFBundleGetFunctionPointerForName(bundle_.get(), text.Get());
}

void PluginBundle::Unload() {
    if (bundle_) {
        // Function pointers obtained from GetFunction must not be called after this.
        CFBundleUnloadExecutable(bundle_.get());
        bundle_.reset();
    }
}
