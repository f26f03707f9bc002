// Run from inside a bundle by the bundle tests: prints what the program finds of its bundle.
#include "platform/cf/CFBundle.h"

#include <cstdio>

namespace {

void Print(const char* label, CFStringRef text) {
    char buffer[1024] = "<none>";
    if (text) {
        CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    }
    std::printf("%s=%s\n", label, buffer);
}

} // namespace

int main() {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle) {
        std::printf("bundle=<none>\n");
        return 0;
    }
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    UInt8 path[4096] = {};
    CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
    CFRelease(url);
    std::printf("bundle=%s\n", reinterpret_cast<char*>(path));
    Print("identifier", CFBundleGetIdentifier(bundle));
    CFStringRef text = CFBundleCopyLocalizedString(bundle, CFSTR("10000"), nullptr, nullptr);
    Print("10000", text);
    CFRelease(text);
    return 0;
}
