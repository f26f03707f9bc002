// The preferences file reader: any bytes are either refused or give a dictionary whose values,
// once taken into CF objects and written out again, read back to the very same file.
// fuzz-deps: platform_cf

#include "platform/cf/CFBase.h"
#include "platform/cf/CFPreferencesPlist.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The XML of the CF form of a domain; false when the domain holds something with no CF form
// (a date) or no file form (text XML cannot carry).
bool Rewrite(cf::plist::Node root, std::string* xml) {
    CFTypeRef values = cf::plist::ToCF(root);
    if (!values) {
        return false;
    }
    cf::plist::Node again = cf::plist::FromCF(values);
    CFRelease(values);
    if (!again) {
        return false;
    }
    bool ok = cf::plist::FormatDomain(again, xml);
    cf::plist::FreeNode(again);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    cf::plist::Node root = cf::plist::ParseDomain(bytes);
    if (!root) {
        return 0;
    }
    std::string first;
    bool convertible = Rewrite(root, &first);
    cf::plist::FreeNode(root);
    if (!convertible) {
        return 0;
    }
    // What we write must read back, and to the same values.
    cf::plist::Node reread = cf::plist::ParseDomain(first);
    if (!reread) {
        std::abort();
    }
    std::string second;
    bool again = Rewrite(reread, &second);
    cf::plist::FreeNode(reread);
    if (!again || second != first) {
        std::abort();
    }
    return 0;
}
