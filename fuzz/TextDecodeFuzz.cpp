// Text decoding of outside bytes (file names, strings tables, preference texts): any input is
// either refused or decodes to UTF-16 that encodes back to exactly the same bytes, and the
// CFString made of it compares equal to itself in every comparison mode.
// fuzz-deps: platform_cf platform_text

#include "platform/cf/CFString.h"
#include "platform/text/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr TextEncoding kEncodings[] = {
    kTextEncodingMacRoman,
    kTextEncodingUS_ASCII,
    kTextEncodingISOLatin1,
    CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF8Format),
    CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF16BEFormat),
    CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF16LEFormat),
    CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF32BEFormat),
    CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF32LEFormat),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 16)) {
        return 0;
    }
    const TextEncoding encoding = kEncodings[data[0] % (sizeof kEncodings / sizeof kEncodings[0])];
    const UInt8* bytes = data + 1;
    const std::size_t count = size - 1;
    std::u16string units;
    if (!text::DecodeText(bytes, count, encoding, false, units)) {
        return 0;
    }
    std::string back;
    std::size_t used = 0;
    const std::size_t converted = text::EncodeText(units.data(), units.size(), encoding, 0, false,
                                                   std::string::npos, back, &used);
    if (converted != units.size() ||
        back != std::string(reinterpret_cast<const char*>(bytes), count)) {
        std::abort();
    }
    CFStringRef s =
        CFStringCreateWithBytes(nullptr, bytes, static_cast<CFIndex>(count), encoding, false);
    if (!s || CFStringGetLength(s) != static_cast<CFIndex>(units.size())) {
        std::abort();
    }
    for (CFStringCompareFlags flags :
         {CFStringCompareFlags(0), CFStringCompareFlags(kCFCompareCaseInsensitive),
          CFStringCompareFlags(kCFCompareNumerically)}) {
        if (CFStringCompare(s, s, flags) != kCFCompareEqualTo) {
            std::abort();
        }
    }
    CFRelease(s);
    return 0;
}
