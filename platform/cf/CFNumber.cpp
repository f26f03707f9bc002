/*
 * Wraps an integer or floating-point value in an immutable object and converts it on request. The
 * declared type is reduced to a storage kind, which decides how many bytes are read from or
 * written to the caller's pointer. Creation widens the value to SInt64 or double, and reading it
 * back narrows it only after checking that it fits the requested type. Equality, hashing and
 * ordering work on the widened value, so the declared type does not affect them.
 */
#include "platform/cf/CFNumber.h"

#include "platform/cf/CFObject.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Integers are held as 64 bits, floating-point values as a double; the declared type is kept
// so that CFNumberGetType answers what the creator asked for.
class Number final : public cf::Object {
public:
    Number(CFNumberType type, bool isFloat, SInt64 integer, double real)
        : cf::Object(cf::kTypeIDNumber), type_(type), isFloat_(isFloat), integer_(integer),
          real_(real) {}

    CFNumberType Type() const { return type_; }
    bool IsFloat() const { return isFloat_; }
    SInt64 Integer() const { return integer_; }
    double Real() const { return real_; }

    // Two integers compare exactly; as soon as one side is floating-point both are taken as
    // doubles, so the integer 3 equals 3.0.
    bool Equals(const cf::Object& other) const override {
        auto& o = static_cast<const Number&>(other);
        if (isFloat_ || o.isFloat_) {
            return AsDouble() == o.AsDouble();
        }
        return integer_ == o.integer_;
    }
    CFHashCode Hash() const override {
        if (!isFloat_) {
            return static_cast<CFHashCode>(integer_);
        }
        double whole;
        // A whole value hashes like the integer it equals, so 3.0 and 3 land in the same bucket,
        // and -0.0 hashes as 0. The bound keeps the cast inside the SInt64 range and sends
        // infinities to the bit pattern below.
        if (std::modf(real_, &whole) == 0.0 && std::fabs(whole) < 9.2e18) {
            return static_cast<CFHashCode>(static_cast<SInt64>(whole));
        }
        CFHashCode bits = 0;
        std::memcpy(&bits, &real_, sizeof bits);
        return bits;
    }
    double AsDouble() const { return isFloat_ ? real_ : static_cast<double>(integer_); }

private:
    CFNumberType type_;
    bool isFloat_;
    // Holds the value only when isFloat_ is false; CFNumberCreate stores 0 here for floating-point
    // numbers, and 0 in real_ for integers.
    SInt64 integer_;
    double real_;
};

const Number* AsNumber(CFNumberRef ref) {
    return cf::As<Number>(ref, cf::kTypeIDNumber);
}

enum class Kind { kInvalid, kInt8, kInt16, kInt32, kInt64, kFloat32, kFloat64 };

// Folds types that share a representation into one kind, so the code below handles six layouts. A
// value outside the enumeration comes out as kInvalid.
Kind KindOf(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return Kind::kInt8;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return Kind::kInt16;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return Kind::kInt32;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
        return Kind::kInt64;
    case kCFNumberLongType:
        // The width of long depends on the platform: 8 bytes on 64-bit Linux, 4 on 32-bit.
        return sizeof(long) == 8 ? Kind::kInt64 : Kind::kInt32;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return Kind::kFloat32;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
        return Kind::kFloat64;
    }
    return Kind::kInvalid;
}

CFIndex ByteSize(Kind kind) {
    switch (kind) {
    case Kind::kInt8:
        return 1;
    case Kind::kInt16:
        return 2;
    case Kind::kInt32:
    case Kind::kFloat32:
        return 4;
    case Kind::kInt64:
    case Kind::kFloat64:
        return 8;
    case Kind::kInvalid:
        break;
    }
    return 0;
}

// Copying the bytes lets the caller's pointer be unaligned; reading through a cast pointer would
// not.
template <typename T> T Load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T> void Store(void* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

// The range is checked while the value still has 64 bits. 200 does not fit SInt8, whose maximum is
// 127, so the result is false and out is not written.
template <typename T> bool StoreInteger(SInt64 value, void* out) {
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        return false;
    }
    Store<T>(out, static_cast<T>(value));
    return true;
}

// An integer from a floating-point value: only an integral value inside the 64-bit range.
bool IntegralValue(double real, SInt64* out) {
    // NaN and infinities are refused first; 2.5 truncates to 2, differs from itself and is refused
    // too.
    if (!std::isfinite(real) || std::trunc(real) != real) {
        return false;
    }
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (real < -9223372036854775808.0 || real >= 9223372036854775808.0) {
        return false;
    }
    *out = static_cast<SInt64>(real);
    return true;
}

} // namespace

CFTypeID CFNumberGetTypeID() {
    return cf::kTypeIDNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    if (!valuePtr) {
        return nullptr;
    }
    Number* number = nullptr;
    switch (KindOf(type)) {
    case Kind::kInt8:
        number = new Number(type, false, Load<SInt8>(valuePtr), 0);
        break;
    case Kind::kInt16:
        number = new Number(type, false, Load<SInt16>(valuePtr), 0);
        break;
    case Kind::kInt32:
        number = new Number(type, false, Load<SInt32>(valuePtr), 0);
        break;
    case Kind::kInt64:
        number = new Number(type, false, Load<SInt64>(valuePtr), 0);
        break;
    case Kind::kFloat32:
        number = new Number(type, true, 0, Load<float>(valuePtr));
        break;
    case Kind::kFloat64:
        number = new Number(type, true, 0, Load<double>(valuePtr));
        break;
    case Kind::kInvalid:
        return nullptr;
    }
    return reinterpret_cast<CFNumberRef>(static_cast<const cf::Object*>(number));
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    auto* n = AsNumber(number);
    // 0 is not one of the declared types, so it marks a null reference or an object that is not a
    // number.
    return n ? n->Type() : CFNumberType(0);
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
    auto* n = AsNumber(number);
    return n ? ByteSize(KindOf(n->Type())) : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    auto* n = AsNumber(number);
    return n && n->IsFloat();
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    auto* n = AsNumber(number);
    Kind kind = KindOf(type);
    if (!n || !valuePtr || kind == Kind::kInvalid) {
        return false;
    }
    if (kind == Kind::kFloat64 || kind == Kind::kFloat32) {
        double value = n->Real();
        if (!n->IsFloat()) {
            // An integer must survive the trip through the floating-point type unchanged.
            value = static_cast<double>(n->Integer());
            // The test against 2^63 must come first: the largest SInt64 rounds up to 2^63 as a
            // double, and casting that back would overflow. The round trip catches the rest:
            // 9007199254740993 (2^53 + 1) becomes 9007199254740992 and is refused.
            if (value >= 9223372036854775808.0 || static_cast<SInt64>(value) != n->Integer()) {
                return false;
            }
            // A float has 24 significant bits, so 16777217 is exact as a double but turns into
            // 16777216 here and is refused.
            if (kind == Kind::kFloat32 && static_cast<double>(static_cast<float>(value)) != value) {
                return false;
            }
        }
        if (kind == Kind::kFloat64) {
            Store<double>(valuePtr, value);
            return true;
        }
        // A double outside float's range would become infinite: that is not a conversion.
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
            return false;
        }
        // Infinities and NaN pass the range check and are stored as they are. A floating-point
        // source may lose precision here, as 0.1 does; an integer source was already shown to be
        // exact.
        Store<float>(valuePtr, static_cast<float>(value));
        return true;
    }
    SInt64 integer = n->Integer();
    // For a floating-point number integer_ is only a placeholder, so IntegralValue must replace it
    // before the range checks below.
    if (n->IsFloat() && !IntegralValue(n->Real(), &integer)) {
        return false;
    }
    switch (kind) {
    case Kind::kInt8:
        return StoreInteger<SInt8>(integer, valuePtr);
    case Kind::kInt16:
        return StoreInteger<SInt16>(integer, valuePtr);
    case Kind::kInt32:
        return StoreInteger<SInt32>(integer, valuePtr);
    default:
        return StoreInteger<SInt64>(integer, valuePtr);
    }
}

CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*) {
    auto* x = AsNumber(a);
    auto* y = AsNumber(b);
    if (!x || !y) {
        return kCFCompareEqualTo;
    }
    // Integers are compared without going through double, which would make neighbours beyond 2^53
    // look equal. A null reference or a wrong type has already been answered as equal above.
    if (!x->IsFloat() && !y->IsFloat()) {
        return x->Integer() < y->Integer()   ? kCFCompareLessThan
               : x->Integer() > y->Integer() ? kCFCompareGreaterThan
                                             : kCFCompareEqualTo;
    }
    double p = x->AsDouble(), q = y->AsDouble();
    return p < q ? kCFCompareLessThan : p > q ? kCFCompareGreaterThan : kCFCompareEqualTo;
}
