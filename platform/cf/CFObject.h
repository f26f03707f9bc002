// The object model behind CFTypeRef, for the implementation of the CF types in platform/cf.
// Code above the platform layer never includes this header.
#pragma once

#include "platform/cf/CFBase.h"

#include <atomic>

namespace cf {

// Type ids, one per CF type this layer implements.
enum : CFTypeID {
    kTypeIDString = 7,
    kTypeIDNumber = 22,
    kTypeIDBoolean = 21,
    kTypeIDData = 20,
    kTypeIDArray = 19,
    kTypeIDDictionary = 18,
    kTypeIDURL = 29,
    kTypeIDBundle = 31,
    kTypeIDDate = 42,
    kTypeIDXMLNode = 50,
    kTypeIDXMLTree = 51,
};

class Object {
public:
    explicit Object(CFTypeID type) : type_(type) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    CFTypeID TypeID() const { return type_; }
    void Retain() const { count_.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference.
    bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    CFIndex RetainCount() const { return count_.load(std::memory_order_relaxed); }

    // Value equality with another object of the same type id.
    virtual bool Equals(const Object& other) const { return this == &other; }
    virtual CFHashCode Hash() const { return reinterpret_cast<CFHashCode>(this); }
    // Objects that live for the whole process (kCFBooleanTrue, the main bundle) are never freed.
    virtual bool IsImmortal() const { return false; }

private:
    CFTypeID type_;
    mutable std::atomic<CFIndex> count_{1};
};

// Checked downcast from a reference: null when the reference is null or of another type.
template <typename T> const T* As(CFTypeRef ref, CFTypeID type) {
    auto* object = static_cast<const Object*>(ref);
    if (!object || object->TypeID() != type) {
        return nullptr;
    }
    return static_cast<const T*>(object);
}

} // namespace cf
