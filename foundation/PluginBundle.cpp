#include "foundation/PluginBundle.h"

#include "foundation/CFStringUtils.h"
#include "foundation/Paths.h"

PluginBundle::~PluginBundle() {
    Unload();
}

bool PluginBundle::Load(const WideString& path) {
    CFURLRef url = PathToCFURL(path);
    if (!url) {
        return false;
    }
    // The bundle is owned: one held before would be lost, with its executable still mapped.
    Unload();
    bundle_ = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    return bundle_ != nullptr;
}

void* PluginBundle::GetFunction(const char* name) {
    if (!bundle_ || !name) {
        return nullptr;
    }
    CFStringHolder text(name);
    if (!text.Get()) {
        return nullptr;
    }
    return CFBundleGetFunctionPointerForName(bundle_, text.Get());
}

void PluginBundle::Unload() {
    if (bundle_) {
        CFBundleUnloadExecutable(bundle_);
        CFRelease(bundle_);
        bundle_ = nullptr;
    }
}
