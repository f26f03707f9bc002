/*
 * Holds a run of bytes in a vector inside a reference-counted object and hands it out as an opaque
 * reference. The accessors first turn the reference back into the object with a type check, so
 * null or an object of another type reads as empty data and writes to it do nothing. Byte pointers
 * lead straight into the vector, so an append or a change of length can make them invalid.
 */
#include "platform/cf/CFData.h"

#include "platform/cf/CFObject.h"

#include <algorithm>
#include <vector>

namespace {

class DataObject final : public cf::Object {
public:
    DataObject() : cf::Object(cf::kTypeIDData) {}
    std::vector<UInt8> bytes;

    bool Equals(const cf::Object& other) const override {
        return bytes == static_cast<const DataObject&>(other).bytes;
    }
    // FNV-1a: each byte is xored in before a multiplication that wraps at 64 bits, so equal
    // contents hash alike.
    CFHashCode Hash() const override {
        CFHashCode h = 14695981039346656037ull;
        for (UInt8 b : bytes) {
            h = (h ^ b) * 1099511628211ull;
        }
        return h;
    }
};

const DataObject* AsData(CFDataRef ref) {
    return cf::As<DataObject>(ref, cf::kTypeIDData);
}
DataObject* AsMutableData(CFMutableDataRef ref) {
    return const_cast<DataObject*>(AsData(ref));
}

CFMutableDataRef Ref(DataObject* object) {
    // Going through cf::Object* makes the reference carry the base-class address, which is what
    // cf::As casts back from.
    return reinterpret_cast<CFMutableDataRef>(static_cast<cf::Object*>(object));
}

} // namespace

CFTypeID CFDataGetTypeID() {
    return cf::kTypeIDData;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (length > 0 && !bytes)) {
        return nullptr;
    }
    auto* data = new DataObject;
    data->bytes.assign(bytes, bytes + length);
    return Ref(data);
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    auto* data = new DataObject;
    if (capacity > 0) {
        data->bytes.reserve(static_cast<size_t>(capacity));
    }
    return Ref(data);
}

CFIndex CFDataGetLength(CFDataRef data) {
    auto* d = AsData(data);
    return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    auto* d = AsData(data);
    return d && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
    auto* d = AsMutableData(data);
    return d && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
    auto* d = AsData(data);
    // Subtracting location from the size cannot overflow as location + length could. With 10
    // bytes, location 8 leaves 2, so a length of 3 is refused.
    if (!d || !buffer || range.location < 0 || range.length < 0 ||
        range.location > static_cast<CFIndex>(d->bytes.size()) ||
        range.length > static_cast<CFIndex>(d->bytes.size()) - range.location) {
        return;
    }
    std::copy_n(d->bytes.begin() + range.location, range.length, buffer);
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
    auto* d = AsMutableData(data);
    if (d && bytes && length > 0) {
        d->bytes.insert(d->bytes.end(), bytes, bytes + length);
    }
}

void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
    auto* d = AsMutableData(data);
    if (d && length >= 0) {
        d->bytes.resize(static_cast<size_t>(length), 0);
    }
}
