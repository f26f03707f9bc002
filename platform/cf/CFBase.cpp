/*
 * Gives every CF type its shared reference counting, equality and hashing by reading the opaque
 * reference as a cf::Object, which is why references must be made from that base pointer.
 */
#include "platform/cf/CFObject.h"

CFTypeRef CFRetain(CFTypeRef object) {
    if (object) {
        static_cast<const cf::Object*>(object)->Retain();
    }
    return object;
}

void CFRelease(CFTypeRef object) {
    auto* o = static_cast<const cf::Object*>(object);
    // Release() tells whether the object is due for deletion; an immortal one is kept even then.
    if (o && o->Release() && !o->IsImmortal()) {
        delete o;
    }
}

CFIndex CFGetRetainCount(CFTypeRef object) {
    return object ? static_cast<const cf::Object*>(object)->RetainCount() : 0;
}

CFTypeID CFGetTypeID(CFTypeRef object) {
    return object ? static_cast<const cf::Object*>(object)->TypeID() : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (!a || !b) {
        return false;
    }
    if (a == b) {
        return true;
    }
    auto* x = static_cast<const cf::Object*>(a);
    auto* y = static_cast<const cf::Object*>(b);
    // Equals downcasts its argument unchecked, so the type comparison must come first.
    return x->TypeID() == y->TypeID() && x->Equals(*y);
}

CFHashCode CFHash(CFTypeRef object) {
    return object ? static_cast<const cf::Object*>(object)->Hash() : 0;
}
