// CF numbers, booleans, data, arrays and dictionaries: the conversions the preferences rely on,
// and reference counting of what containers hold.
#include "platform/cf/CFArray.h"
#include "platform/cf/CFBoolean.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Returns a new reference that the caller owns, so each test pairs the call with CFRelease.
// Passing the address of the parameter works because the number copies the value during the call.
CFNumberRef MakeInt64(SInt64 v) {
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
}
CFNumberRef MakeDouble(double v) {
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
}

// One row of the table: a source integer and whether each narrower type should accept it. For the
// integer types this is a matter of range; fitsFloat asks for an exact result, so a value well
// inside float's range can still be refused.
struct IntegerCase {
    SInt64 value;
    bool fitsInt8, fitsInt16, fitsInt32, fitsFloat;
};

TEST(CFNumber, IntegerTargetsTakeOnlyValuesInRange) {
    const IntegerCase cases[] = {
        {0, true, true, true, true},
        {127, true, true, true, true},
        {128, false, true, true, true},
        {-128, true, true, true, true},
        {-129, false, true, true, true},
        {32767, false, true, true, true},
        {-32769, false, false, true, true},
        {2147483647, false, false, true, false}, // 2^31-1 has no exact float
        {2147483648, false, false, false, true}, // 2^31 is a float but no SInt32
        {-2147483648LL, false, false, true, true},
        {-2147483649LL, false, false, false, false},
        {16777217, false, false, true, false}, // 2^24+1: first integer a float cannot hold
        {std::numeric_limits<SInt64>::max(), false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CFNumberRef n = MakeInt64(c.value);
        // The preset 7 matches no value in the table, nor the low bits of any refused one, so a
        // refused conversion that still wrote a truncated result would show up below.
        SInt8 i8 = 7;
        SInt16 i16 = 7;
        SInt32 i32 = 7;
        float f = 7;
        EXPECT_EQ(bool(CFNumberGetValue(n, kCFNumberSInt8Type, &i8)), c.fitsInt8);
        EXPECT_EQ(bool(CFNumberGetValue(n, kCFNumberSInt16Type, &i16)), c.fitsInt16);
        EXPECT_EQ(bool(CFNumberGetValue(n, kCFNumberSInt32Type, &i32)), c.fitsInt32);
        EXPECT_EQ(bool(CFNumberGetValue(n, kCFNumberFloat32Type, &f)), c.fitsFloat);
        // A refused conversion leaves the target as it was.
        EXPECT_EQ(i8, c.fitsInt8 ? SInt8(c.value) : 7);
        EXPECT_EQ(i16, c.fitsInt16 ? SInt16(c.value) : 7);
        EXPECT_EQ(i32, c.fitsInt32 ? SInt32(c.value) : 7);
        EXPECT_EQ(f, c.fitsFloat ? float(c.value) : 7.0f);
        // The 64-bit round trip must be exact for each row. The largest SInt64 is the telling one:
        // held as a double it would become 2^63 and not come back.
        SInt64 back = 0;
        EXPECT_TRUE(CFNumberGetValue(n, kCFNumberSInt64Type, &back));
        EXPECT_EQ(back, c.value);
        CFRelease(n);
    }
}

// A fraction is refused instead of being cut off: 12.5 does not become 12, and -0.25 does not
// become 0. 2147483648.0 is integral but one above the largest SInt32, so it is refused too.
TEST(CFNumber, FloatingValuesBecomeIntegersOnlyWhenIntegral) {
    struct Case {
        double value;
        bool toInt32;
        SInt32 expected;
    } cases[] = {
        {12.0, true, 12},     {-3.0, true, -3},         {12.5, false, 0},
        {-0.25, false, 0},    {2147483648.0, false, 0}, {std::nan(""), false, 0},
        {INFINITY, false, 0}, {9.3e18, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CFNumberRef n = MakeDouble(c.value);
        // 99 is none of the expected results, so it shows that a refused conversion wrote nothing.
        SInt32 out = 99;
        EXPECT_EQ(bool(CFNumberGetValue(n, kCFNumberSInt32Type, &out)), c.toInt32);
        EXPECT_EQ(out, c.toInt32 ? c.expected : 99);
        SInt64 wide = 5;
        // NaN, infinity and 9.3e18 (above 2^63, about 9.22e18) have no SInt64 value, and a plain
        // C++ cast of them is undefined behaviour. The result is left unchecked; the call is here
        // to exercise that path.
        CFNumberGetValue(n, kCFNumberSInt64Type, &wide); // must not overflow, whatever it says
        CFRelease(n);
    }
}

// Floating sources follow a looser rule than integer ones. 29.97 has no exact float, yet it
// converts to the nearest one, while the integer 16777217 is refused. Only magnitude stops a
// double here: 1e300 is far above the largest float, about 3.4e38.
TEST(CFNumber, DoubleToFloatRoundsButRefusesOverflow) {
    CFNumberRef typed = MakeDouble(29.97); // a decimal a user typed into the file
    float f = 0;
    EXPECT_TRUE(CFNumberGetValue(typed, kCFNumberFloat32Type, &f));
    EXPECT_EQ(f, 29.97f);
    CFRelease(typed);

    CFNumberRef huge = MakeDouble(1e300);
    f = 1;
    EXPECT_FALSE(CFNumberGetValue(huge, kCFNumberFloat32Type, &f));
    EXPECT_EQ(f, 1.0f);
    double d = 0;
    EXPECT_TRUE(CFNumberGetValue(huge, kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, 1e300);
    CFRelease(huge);
}

TEST(CFNumber, KeepsDeclaredTypeAndValue) {
    SInt32 i = -1;
    float f = 44100.0f;
    // This value needs 47 bits, so passing it through a 32-bit type on the way in or out would
    // lose its upper part.
    long l = 0x7FFFFFFFFFFFL;
    CFNumberRef a = CFNumberCreate(nullptr, kCFNumberSInt32Type, &i);
    CFNumberRef b = CFNumberCreate(nullptr, kCFNumberFloatType, &f);
    CFNumberRef c = CFNumberCreate(nullptr, kCFNumberLongType, &l);
    EXPECT_EQ(CFGetTypeID(a), CFNumberGetTypeID());
    EXPECT_EQ(CFNumberGetType(a), kCFNumberSInt32Type);
    EXPECT_EQ(CFNumberGetType(b), kCFNumberFloatType);
    EXPECT_FALSE(CFNumberIsFloatType(a));
    EXPECT_TRUE(CFNumberIsFloatType(b));
    EXPECT_EQ(CFNumberGetByteSize(a), 4);
    EXPECT_EQ(CFNumberGetByteSize(c), CFIndex(sizeof(long)));
    long back = 0;
    EXPECT_TRUE(CFNumberGetValue(c, kCFNumberLongType, &back));
    EXPECT_EQ(back, l);
    // An unknown type code and a missing value pointer both give null instead of a number, so
    // there is nothing to release for these two calls.
    EXPECT_EQ(CFNumberCreate(nullptr, CFNumberType(99), &i), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
    CFRelease(a);
    CFRelease(b);
    CFRelease(c);
}

TEST(CFNumber, EqualityAndOrderAcrossKinds) {
    CFNumberRef twelve = MakeInt64(12);
    CFNumberRef twelveReal = MakeDouble(12.0);
    CFNumberRef half = MakeDouble(12.5);
    EXPECT_TRUE(CFEqual(twelve, twelveReal));
    // Equal numbers must hash alike even when one is an integer and the other a double; otherwise
    // a hashed lookup with 12.0 could miss an entry stored under 12.
    EXPECT_EQ(CFHash(twelve), CFHash(twelveReal));
    EXPECT_FALSE(CFEqual(twelve, half));
    EXPECT_EQ(CFNumberCompare(twelve, half, nullptr), kCFCompareLessThan);
    EXPECT_EQ(CFNumberCompare(half, twelveReal, nullptr), kCFCompareGreaterThan);
    CFRelease(twelve);
    CFRelease(twelveReal);
    CFRelease(half);
}

TEST(CFBoolean, TwoSharedValues) {
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_FALSE(CFBooleanGetValue(nullptr));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
    // Releasing more often than retaining must not free the shared objects.
    CFRelease(kCFBooleanTrue);
    // Neither release is balanced by a retain, so an ordinary counted object would already be gone
    // when it is read next.
    CFRelease(kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    // A boolean is not read as another type.
    SInt32 out = 3;
    // The cast silences the compiler, so the refusal has to come from a check of the object's type
    // at run time.
    EXPECT_FALSE(
        CFNumberGetValue(reinterpret_cast<CFNumberRef>(kCFBooleanTrue), kCFNumberSInt32Type, &out));
    EXPECT_EQ(out, 3);
}

TEST(CFData, CopiesBytesAndGuardsRanges) {
    UInt8 source[] = {0, 1, 2, 0xFF};
    CFDataRef data = CFDataCreate(nullptr, source, 4);
    source[0] = 9; // the data keeps its own copy
    ASSERT_EQ(CFDataGetLength(data), 4);
    EXPECT_EQ(CFDataGetBytePtr(data)[0], 0);
    UInt8 out[4] = {7, 7, 7, 7};
    // A range is a start and a length: (1, 3) copies bytes 1 to 3 into out[0] to out[2].
    CFDataGetBytes(data, CFRangeMake(1, 3), out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 0xFF);
    UInt8 untouched[2] = {7, 7};
    // Start 3 plus length 2 ends at 5, past the 4 bytes held. The whole request is dropped: even
    // byte 3, which exists, is not copied.
    CFDataGetBytes(data, CFRangeMake(3, 2), untouched); // runs past the end
    CFDataGetBytes(data, CFRangeMake(-1, 1), untouched);
    EXPECT_EQ(untouched[0], 7);
    // A null source is accepted only with length 0, as the empty object below shows.
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(CFDataCreate(nullptr, source, -1), nullptr);
    CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFDataGetLength(empty), 0);
    EXPECT_FALSE(CFEqual(data, empty));

    // Capacity 0 sets no limit here: the object takes 4 bytes and then grows to 6.
    CFMutableDataRef grown = CFDataCreateMutable(nullptr, 0);
    UInt8 tail[] = {0, 1, 2, 0xFF};
    CFDataAppendBytes(grown, tail, 4);
    // Equality goes by content, so a mutable object equals an immutable one with the same bytes.
    EXPECT_TRUE(CFEqual(grown, data));
    CFDataSetLength(grown, 6);
    EXPECT_EQ(CFDataGetLength(grown), 6);
    // Bytes gained by lengthening read as zero.
    EXPECT_EQ(CFDataGetMutableBytePtr(grown)[5], 0);
    CFRelease(data);
    CFRelease(empty);
    CFRelease(grown);
}

TEST(CFArray, RetainsWhatItHoldsAndReleasesItAtTheEnd) {
    CFNumberRef one = MakeInt64(1);
    const void* values[] = {one, kCFBooleanTrue};
    CFArrayRef array = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
    ASSERT_NE(array, nullptr);
    // One reference belongs to this test and one to the array.
    EXPECT_EQ(CFGetRetainCount(one), 2);
    EXPECT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), one);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);

    CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(copy, one);
    // Appending null adds no element, which is why copy still equals the two-element array below.
    CFArrayAppendValue(copy, nullptr);
    CFArrayAppendValue(copy, kCFBooleanTrue);
    EXPECT_TRUE(CFEqual(array, copy));
    CFArrayRemoveValueAtIndex(copy, 0);
    // With both arrays holding it the count was 3; removal gives back the reference held by copy,
    // leaving the test's and the first array's.
    EXPECT_EQ(CFGetRetainCount(one), 2);
    EXPECT_FALSE(CFEqual(array, copy));
    CFRelease(copy);
    CFRelease(array);
    EXPECT_EQ(CFGetRetainCount(one), 1);

    const void* withNull[] = {one, nullptr};
    // A null element makes the whole creation fail, unlike the append above, which just skips it.
    EXPECT_EQ(CFArrayCreate(nullptr, withNull, 2, &kCFTypeArrayCallBacks), nullptr);
    EXPECT_EQ(CFArrayCreate(nullptr, values, 2, nullptr), nullptr);
    CFRelease(one);
}

TEST(CFDictionary, KeysMatchByValueAndKeepInsertionOrder) {
    CFNumberRef k1 = MakeInt64(1);
    CFNumberRef k1again = MakeDouble(1.0);
    CFNumberRef k2 = MakeInt64(2);
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(dict, k2, kCFBooleanFalse);
    CFDictionarySetValue(dict, k1, kCFBooleanTrue);
    CFDictionarySetValue(dict, k1again, kCFBooleanFalse); // replaces the value under key 1
    EXPECT_EQ(CFDictionaryGetCount(dict), 2);
    EXPECT_EQ(CFDictionaryGetValue(dict, k1), kCFBooleanFalse);
    EXPECT_TRUE(CFDictionaryContainsKey(dict, k2));
    const void* keys[2] = {};
    CFDictionaryGetKeysAndValues(dict, keys, nullptr);
    EXPECT_EQ(keys[0], k2);
    // The pointer is still k1, not k1again: replacing a value keeps the key object stored first,
    // and its position.
    EXPECT_EQ(keys[1], k1);
    EXPECT_EQ(CFGetRetainCount(k2), 2);
    CFDictionaryRemoveValue(dict, k2);
    EXPECT_EQ(CFGetRetainCount(k2), 1);
    EXPECT_FALSE(CFDictionaryContainsKey(dict, k2));
    EXPECT_EQ(CFDictionaryGetValue(dict, k1), kCFBooleanFalse); // index rebuilt after removal

    const void* ks[] = {k1, k2};
    const void* vs[] = {kCFBooleanFalse, kCFBooleanTrue};
    CFDictionaryRef fixed = CFDictionaryCreate(nullptr, ks, vs, 2, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks);
    // Here dict holds only 1 with false, while fixed also has 2 with true. Adding that pair makes
    // them equal.
    EXPECT_FALSE(CFEqual(dict, fixed));
    CFDictionarySetValue(dict, k2, kCFBooleanTrue);
    EXPECT_TRUE(CFEqual(dict, fixed)); // equal regardless of order
    CFRelease(fixed);
    CFRelease(dict);
    // Both dictionaries are gone, so only the test's own reference to the key is left.
    EXPECT_EQ(CFGetRetainCount(k1), 1);
    CFRelease(k1);
    CFRelease(k1again);
    CFRelease(k2);
}

} // namespace
