/*
 * Implements CFString on top of String, which holds its text as UTF-16 units. The public calls
 * turn a reference into a String with AsString and answer a null one with a neutral result such as
 * null, 0 or false. Lengths, indexes and ranges therefore count UTF-16 units, not characters.
 * Conversion from and to other encodings goes through text::DecodeText and text::EncodeText, and
 * new strings are mostly made by MakeString. Constant strings are the exception: they come from a
 * process-wide table behind a mutex, the only state shared between calls here.
 */
#include "platform/cf/CFStringImpl.h"
#include "platform/text/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace cf {

// The hash follows the current contents, so changing a mutable string that serves as a key in a
// hashed container would make it impossible to find.
CFHashCode String::Hash() const {
    return std::hash<std::u16string>{}(units_);
}

// The pointer is converted to Object before its type is dropped, so that the reference holds the
// address of the Object part. __CFStringMakeConstantString goes the same way; a direct cast from
// String could give another address if the layout changed.
CFStringRef MakeString(std::u16string units) {
    const Object* object = new String(std::move(units));
    return static_cast<CFStringRef>(static_cast<const void*>(object));
}

CFStringRef MakeStringFromUtf8(const std::string& utf8) {
    std::u16string units;
    if (!text::DecodeText(reinterpret_cast<const UInt8*>(utf8.data()), utf8.size(),
                          kCFStringEncodingUTF8, false, units)) {
        return nullptr;
    }
    return MakeString(std::move(units));
}

bool StringToUtf8(CFStringRef ref, std::string& out) {
    const String* s = AsString(ref);
    if (!s) {
        return false;
    }
    // out is replaced only after every unit was converted. EncodeText reports how many units it
    // consumed, so a smaller count than the string's length means that it stopped at something it
    // could not encode.
    std::size_t used = 0;
    const std::u16string& u = s->Units();
    std::string bytes;
    if (text::EncodeText(u.data(), u.size(), kCFStringEncodingUTF8, 0, false, std::string::npos,
                         bytes, &used) != u.size()) {
        return false;
    }
    out.swap(bytes);
    return true;
}

} // namespace cf

namespace {

using cf::String;

// Mutable and immutable strings are the same class here, so only const has to come off; a null
// from AsString passes through for the caller to test.
String* Mutable(CFMutableStringRef ref) {
    return const_cast<String*>(cf::AsString(ref));
}

// Subtracting instead of adding location and length avoids overflow for huge values. In a string
// of 5 units, location 4 with length 2 fails because 2 > 1, while location 5 with length 0 is a
// valid empty range.
bool RangeInside(const String& s, CFRange range) {
    const auto length = static_cast<CFIndex>(s.Units().size());
    return range.location >= 0 && range.length >= 0 && range.location <= length &&
           range.length <= length - range.location;
}

// Only ASCII digits count; digits of other scripts are compared as ordinary characters.
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Compares two digit runs by value: leading zeros are skipped, then the longer run is larger,
// then the digits decide.
int CompareDigitRuns(const std::u32string& a, std::size_t& i, const std::u32string& b,
                     std::size_t& j) {
    // i and j are moved past both runs even when the result is 0, and the caller relies on this to
    // go on after them.
    std::size_t aStart = i, bStart = j;
    while (i < a.size() && IsDigit(a[i])) {
        ++i;
    }
    while (j < b.size() && IsDigit(b[j])) {
        ++j;
    }
    // The last digit is kept even if it is a zero, so "000" shrinks to "0" and not to an empty
    // run. "007" against "12" leaves lengths 1 and 2, hence smaller. No number is ever computed,
    // so runs of any length compare without overflow.
    std::size_t aFirst = aStart, bFirst = bStart;
    while (aFirst + 1 < i && a[aFirst] == '0') {
        ++aFirst;
    }
    while (bFirst + 1 < j && b[bFirst] == '0') {
        ++bFirst;
    }
    const std::size_t aLen = i - aFirst, bLen = j - bFirst;
    if (aLen != bLen) {
        return aLen < bLen ? -1 : 1;
    }
    for (std::size_t k = 0; k < aLen; ++k) {
        if (a[aFirst + k] != b[bFirst + k]) {
            return a[aFirst + k] < b[bFirst + k] ? -1 : 1;
        }
    }
    return 0;
}

} // namespace

CFTypeID CFStringGetTypeID() {
    return cf::kTypeIDString;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
    // A null pointer is accepted together with a count of 0, which stands for empty input.
    if (numBytes < 0 || (!bytes && numBytes > 0)) {
        return nullptr;
    }
    std::u16string units;
    if (!text::DecodeText(bytes, static_cast<std::size_t>(numBytes), encoding,
                          isExternalRepresentation != 0, units)) {
        return nullptr;
    }
    return cf::MakeString(std::move(units));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars > 0)) {
        return nullptr;
    }
    // The units are taken as they are, without a check for unpaired surrogates; such a string can
    // exist but has no strict UTF-8 form. The copy is skipped for a count of 0, when chars may be
    // null.
    std::u16string units(numChars, u'\0');
    if (numChars > 0) {
        std::memcpy(units.data(), chars, sizeof(UniChar) * numChars);
    }
    return cf::MakeString(std::move(units));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding) {
    if (!cStr) {
        return nullptr;
    }
    // The length comes from strlen, so the text ends at the first zero byte and the encoding must
    // be one whose characters contain none.
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr),
                                   static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
    const String* s = cf::AsString(theString);
    // Even an immutable source gets a new object with its own units, so a copy of a mutable string
    // does not follow later changes to it.
    return s ? cf::MakeString(s->Units()) : nullptr;
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range) {
    const String* s = cf::AsString(str);
    if (!s || !RangeInside(*s, range)) {
        return nullptr;
    }
    // The range may start or end between the two halves of a surrogate pair, which are then split.
    return cf::MakeString(s->Units().substr(range.location, range.length));
}

// The capacity argument is ignored: it neither reserves space nor limits growth.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
    return const_cast<CFMutableStringRef>(cf::MakeString(std::u16string()));
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
    const String* s = cf::AsString(theString);
    // Unlike CFStringCreateCopy, a null source yields an empty string here and not null.
    return const_cast<CFMutableStringRef>(cf::MakeString(s ? s->Units() : std::u16string()));
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    String* s = Mutable(theString);
    const String* a = cf::AsString(appendedString);
    if (s && a) {
        std::u16string copy = a->Units(); // appending a string to itself is safe
        s->MutableUnits() += copy;
    }
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars,
                              CFIndex numChars) {
    String* s = Mutable(theString);
    if (s && chars && numChars > 0) {
        s->MutableUnits().append(reinterpret_cast<const char16_t*>(chars), numChars);
    }
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr,
                           CFStringEncoding encoding) {
    String* s = Mutable(theString);
    std::u16string units;
    // The bytes are decoded into a separate buffer first, so input that cannot be decoded leaves
    // the string unchanged.
    if (s && cStr &&
        text::DecodeText(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, false,
                         units)) {
        s->MutableUnits() += units;
    }
}

// A character beyond U+FFFF counts as 2, since it takes a surrogate pair.
CFIndex CFStringGetLength(CFStringRef theString) {
    const String* s = cf::AsString(theString);
    return s ? static_cast<CFIndex>(s->Units().size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
    const String* s = cf::AsString(theString);
    // An index out of range gives 0, which looks the same as a zero unit stored in the string.
    if (!s || idx < 0 || idx >= static_cast<CFIndex>(s->Units().size())) {
        return 0;
    }
    return s->Units()[idx];
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    const String* s = cf::AsString(theString);
    // On a bad range the buffer is not written at all, so its old contents remain. Otherwise it
    // must have room for range.length units, and no terminator is added.
    if (!s || !buffer || !RangeInside(*s, range)) {
        return;
    }
    std::memcpy(buffer, s->Units().data() + range.location, sizeof(UniChar) * range.length);
}

const UniChar* CFStringGetCharactersPtr(CFStringRef) {
    // Null is a permitted answer meaning that no direct pointer is available; callers have to fall
    // back to copying with CFStringGetCharacters.
    return nullptr;
}

const char* CFStringGetCStringPtr(CFStringRef, CFStringEncoding) {
    // The units are stored as UTF-16, so there is no C string to point at; callers fall back to
    // CFStringGetCString.
    return nullptr;
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0) {
        return false;
    }
    // Set before anything can fail, so that the caller finds an empty string and not stale bytes
    // after a false result.
    buffer[0] = '\0';
    const String* s = cf::AsString(theString);
    if (!s) {
        return false;
    }
    const std::u16string& u = s->Units();
    std::string bytes;
    std::size_t used = 0;
    // One byte is held back for the terminator. "hello" in UTF-8 needs a bufferSize of 6: with 5
    // the limit is 4 bytes, not all 5 units are converted, and the result is false with the buffer
    // left empty rather than cut short.
    const std::size_t converted =
        text::EncodeText(u.data(), u.size(), encoding, 0, false,
                         static_cast<std::size_t>(bufferSize - 1), bytes, &used);
    if (converted != u.size()) {
        return false;
    }
    std::memcpy(buffer, bytes.data(), used);
    buffer[used] = '\0';
    return true;
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                         CFIndex maxBufLen, CFIndex* usedBufLen) {
    if (usedBufLen) {
        *usedBufLen = 0;
    }
    const String* s = cf::AsString(theString);
    if (!s || !RangeInside(*s, range)) {
        return 0;
    }
    // Without a buffer the call only measures: nothing limits the conversion, and usedBufLen
    // receives the size needed. A negative maxBufLen counts as 0.
    const std::size_t limit =
        buffer ? static_cast<std::size_t>(std::max<CFIndex>(maxBufLen, 0)) : std::string::npos;
    std::string bytes;
    std::size_t used = 0;
    const std::size_t converted =
        text::EncodeText(s->Units().data() + range.location, range.length, encoding, lossByte,
                         isExternalRepresentation != 0, limit, bytes, &used);
    if (buffer) {
        std::memcpy(buffer, bytes.data(), used);
    }
    if (usedBufLen) {
        *usedBufLen = static_cast<CFIndex>(used);
    }
    // The result counts the UTF-16 units converted, not bytes. Unlike CFStringGetCString, a
    // partial conversion is kept, so a caller can continue from range.location plus this result.
    return static_cast<CFIndex>(converted);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0) {
        return 0;
    }
    switch (encoding) {
    case kCFStringEncodingUTF8:
        // A single unit needs at most 3 bytes in UTF-8. A surrogate pair needs 4 for its two
        // units, which is within the 6 allowed.
        return length * 3;
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
        return length * 2;
    case kCFStringEncodingUTF32:
    case kCFStringEncodingUTF32BE:
    case kCFStringEncodingUTF32LE:
        return length * 4;
    default:
        // Any other encoding is taken to need one byte per unit.
        return length;
    }
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
    const String* x = cf::AsString(a);
    const String* y = cf::AsString(b);
    if (!x || !y) {
        // As one of them is null at this point, equality means that both are. A null reference
        // sorts before any string.
        if (x == y) {
            return kCFCompareEqualTo;
        }
        return x ? kCFCompareGreaterThan : kCFCompareLessThan;
    }
    // Comparing whole code points gives a different order from comparing UTF-16 units: U+1F600
    // begins with the unit 0xD83D and would sort before U+FF5E, but as a code point it comes after
    // it.
    std::u32string p = text::Utf16ToUtf32(x->Units().data(), x->Units().size());
    std::u32string q = text::Utf16ToUtf32(y->Units().data(), y->Units().size());
    if (options & kCFCompareCaseInsensitive) {
        // Folding replaces one code point by one other, so the lengths stay the same and foldings
        // that expand into several characters cannot match.
        std::transform(p.begin(), p.end(), p.begin(), text::FoldCase);
        std::transform(q.begin(), q.end(), q.begin(), text::FoldCase);
    }
    const bool numerically = (options & kCFCompareNumerically) != 0;
    std::size_t i = 0, j = 0;
    while (i < p.size() && j < q.size()) {
        // With the numeric option "file9" sorts before "file10", because the runs 9 and 10 are
        // compared by value; without it '9' against '1' decides the other way.
        if (numerically && IsDigit(p[i]) && IsDigit(q[j])) {
            const int r = CompareDigitRuns(p, i, q, j);
            if (r != 0) {
                return r < 0 ? kCFCompareLessThan : kCFCompareGreaterThan;
            }
            // Equal runs may differ in length, as "010" and "10" do, so i and j can now be at
            // different positions. Each has moved by at least one digit, so the loop still ends.
            continue;
        }
        if (p[i] != q[j]) {
            return p[i] < q[j] ? kCFCompareLessThan : kCFCompareGreaterThan;
        }
        ++i;
        ++j;
    }
    // One string ran out while all before was equal, so the one with text left over is the
    // greater.
    if (i < p.size()) {
        return kCFCompareGreaterThan;
    }
    if (j < q.size()) {
        return kCFCompareLessThan;
    }
    return kCFCompareEqualTo;
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
    const String* s = cf::AsString(theString);
    const String* p = cf::AsString(prefix);
    // compare clips the count to the string's length, so a prefix longer than the string is simply
    // unequal. The match is exact, unit by unit, and an empty prefix always fits.
    return s && p && s->Units().compare(0, p->Units().size(), p->Units()) == 0;
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
    const String* s = cf::AsString(theString);
    const String* p = cf::AsString(suffix);
    // The size test must come first: the subtraction below is unsigned and would wrap for a longer
    // suffix, making compare throw.
    if (!s || !p || p->Units().size() > s->Units().size()) {
        return false;
    }
    return s->Units().compare(s->Units().size() - p->Units().size(), p->Units().size(),
                              p->Units()) == 0;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
    static std::mutex mutex;
    // The table is allocated and never freed, so constants stay usable while other static objects
    // are being destroyed at exit.
    static std::map<std::string, const String*>* table = new std::map<std::string, const String*>;
    if (!cStr) {
        return nullptr;
    }
    // The lock covers both the lookup and the insertion, so two threads asking for the same text
    // get the same object.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table->find(cStr);
    if (found == table->end()) {
        std::u16string units;
        if (!text::DecodeText(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr),
                              kCFStringEncodingUTF8, false, units)) {
            // Bytes that are not valid UTF-8 give an empty constant instead of null, and the table
            // remembers it under the original bytes.
            units.clear();
        }
        found = table->emplace(cStr, new String(std::move(units), true)).first;
    }
    const cf::Object* object = found->second;
    return static_cast<CFStringRef>(static_cast<const void*>(object));
}
