/*
 * Implements arrays as a vector of references in which each stored value holds one retain, taken
 * when it enters and given back when it leaves or the array is destroyed. The public functions
 * turn the opaque reference into an ArrayObject through cf::As and treat a null result as an empty
 * array or a no-op.
 */
#include "platform/cf/CFArray.h"

#include "platform/cf/CFObject.h"

#include <vector>

// Callers are recognised by this object's address, so passing a copy of the struct makes creation
// fail.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0};

namespace {

class ArrayObject final : public cf::Object {
public:
    ArrayObject() : cf::Object(cf::kTypeIDArray) {}
    ~ArrayObject() override { Clear(); }

    std::vector<CFTypeRef> values;

    void Clear() {
        for (CFTypeRef value : values) {
            CFRelease(value);
        }
        values.clear();
    }
    // The downcast relies on CFEqual having compared the type IDs first. Order matters: the same
    // values in another order are not equal.
    bool Equals(const cf::Object& other) const override {
        auto& o = static_cast<const ArrayObject&>(other);
        if (values.size() != o.values.size()) {
            return false;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            if (!CFEqual(values[i], o.values[i])) {
                return false;
            }
        }
        return true;
    }
    // Equal arrays have equal counts, so they hash alike; different arrays of two values both hash
    // to 2.
    CFHashCode Hash() const override { return values.size(); }
};

const ArrayObject* AsArray(CFArrayRef ref) {
    return cf::As<ArrayObject>(ref, cf::kTypeIDArray);
}
ArrayObject* AsMutableArray(CFMutableArrayRef ref) {
    return const_cast<ArrayObject*>(AsArray(ref));
}

CFMutableArrayRef Ref(ArrayObject* object) {
    return reinterpret_cast<CFMutableArrayRef>(static_cast<cf::Object*>(object));
}

} // namespace

CFTypeID CFArrayGetTypeID() {
    return cf::kTypeIDArray;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count,
                         const CFArrayCallBacks* callBacks) {
    if (callBacks != &kCFTypeArrayCallBacks || count < 0 || (count > 0 && !values)) {
        return nullptr;
    }
    // All values are checked before anything is allocated or retained, so a refusal has nothing to
    // undo.
    for (CFIndex i = 0; i < count; ++i) {
        if (!values[i]) {
            return nullptr;
        }
    }
    auto* array = new ArrayObject;
    for (CFIndex i = 0; i < count; ++i) {
        array->values.push_back(CFRetain(values[i]));
    }
    return Ref(array);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks) {
    if (callBacks != &kCFTypeArrayCallBacks) {
        return nullptr;
    }
    auto* array = new ArrayObject;
    // The capacity only reserves room; appending may go past it.
    if (capacity > 0) {
        array->values.reserve(static_cast<size_t>(capacity));
    }
    return Ref(array);
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    auto* a = AsArray(array);
    return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    auto* a = AsArray(array);
    if (!a || index < 0 || index >= static_cast<CFIndex>(a->values.size())) {
        return nullptr;
    }
    return a->values[static_cast<size_t>(index)];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    auto* a = AsMutableArray(array);
    if (a && value) {
        a->values.push_back(CFRetain(value));
    }
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index) {
    auto* a = AsMutableArray(array);
    if (!a || index < 0 || index >= static_cast<CFIndex>(a->values.size())) {
        return;
    }
    // The slot is erased before the release, so the array no longer lists a value that the release
    // may destroy.
    CFTypeRef value = a->values[static_cast<size_t>(index)];
    a->values.erase(a->values.begin() + index);
    CFRelease(value);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
    if (auto* a = AsMutableArray(array)) {
        a->Clear();
    }
}
