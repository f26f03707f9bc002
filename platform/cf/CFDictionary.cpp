/*
 * Maps CF objects to CF objects with a vector of entries in insertion order and a hash index that
 * holds positions in that vector. Lookups, additions and removals go through Find, which narrows
 * by hash and decides by CFEqual. The dictionary owns one reference to each key and value it
 * holds, and the pointers it returns are borrowed from it. Whatever moves entries must also
 * rebuild the index, or the stored positions point at the wrong entries.
 */
#include "platform/cf/CFDictionary.h"

#include "platform/cf/CFObject.h"

#include <unordered_map>
#include <vector>

// Supported() compares only the addresses of these two constants, so a copy of one with the same
// contents is not accepted.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

namespace {

// Entries keep their insertion order; a hash index maps key hashes to entry positions.
class DictionaryObject final : public cf::Object {
public:
    DictionaryObject() : cf::Object(cf::kTypeIDDictionary) {}
    // Gives back the references that Set took, one for the key and one for the value of each
    // entry.
    ~DictionaryObject() override {
        for (auto& entry : entries) {
            CFRelease(entry.key);
            CFRelease(entry.value);
        }
    }

    struct Entry {
        CFTypeRef key;
        CFTypeRef value;
    };
    std::vector<Entry> entries;
    std::unordered_multimap<CFHashCode, size_t> index;

    // Returns the position in entries, or -1. Unequal keys may share a hash, so each candidate
    // under that hash is compared in full.
    long Find(CFTypeRef key) const {
        auto range = index.equal_range(CFHash(key));
        for (auto it = range.first; it != range.second; ++it) {
            if (CFEqual(entries[it->second].key, key)) {
                return static_cast<long>(it->second);
            }
        }
        return -1;
    }
    void Set(CFTypeRef key, CFTypeRef value) {
        long at = Find(key);
        // Retained before the old value is released: when both are the same object and the
        // dictionary holds its last reference, the other order would free it.
        CFRetain(value);
        if (at >= 0) {
            CFRelease(entries[static_cast<size_t>(at)].value);
            entries[static_cast<size_t>(at)].value = value;
            return;
        }
        // Only a new entry retains the key. A replacement keeps the first key object and its
        // place: setting a=1, b=2, a=3 leaves a=3, b=2 in that order.
        entries.push_back(Entry{CFRetain(key), value});
        index.emplace(CFHash(key), entries.size() - 1);
    }
    void Remove(CFTypeRef key) {
        long at = Find(key);
        if (at < 0) {
            return;
        }
        CFRelease(entries[static_cast<size_t>(at)].key);
        CFRelease(entries[static_cast<size_t>(at)].value);
        entries.erase(entries.begin() + at);
        // Erasing shifts every later entry down by one, so the positions in the index are stale:
        // after removing the first of three, entries 1 and 2 are now 0 and 1. The rebuild makes a
        // removal linear in the number of entries.
        index.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            index.emplace(CFHash(entries[i].key), i);
        }
    }
    bool Equals(const cf::Object& other) const override {
        auto& o = static_cast<const DictionaryObject&>(other);
        if (entries.size() != o.entries.size()) {
            return false;
        }
        // Order does not count. Keys are unique within a dictionary, so with equal sizes it is
        // enough to find each entry of one side in the other.
        for (auto& entry : entries) {
            long at = o.Find(entry.key);
            if (at < 0 || !CFEqual(entry.value, o.entries[static_cast<size_t>(at)].value)) {
                return false;
            }
        }
        return true;
    }
    // Uses only the count, which equal dictionaries share whatever their insertion order;
    // dictionaries of the same size all collide.
    CFHashCode Hash() const override { return entries.size(); }
};

const DictionaryObject* AsDictionary(CFDictionaryRef ref) {
    return cf::As<DictionaryObject>(ref, cf::kTypeIDDictionary);
}
DictionaryObject* AsMutableDictionary(CFMutableDictionaryRef ref) {
    return const_cast<DictionaryObject*>(AsDictionary(ref));
}

CFMutableDictionaryRef Ref(DictionaryObject* object) {
    return reinterpret_cast<CFMutableDictionaryRef>(static_cast<cf::Object*>(object));
}

bool Supported(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values) {
    return keys == &kCFTypeDictionaryKeyCallBacks && values == &kCFTypeDictionaryValueCallBacks;
}

} // namespace

CFTypeID CFDictionaryGetTypeID() {
    return cf::kTypeIDDictionary;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (!Supported(keyCallBacks, valueCallBacks) || count < 0 ||
        (count > 0 && (!keys || !values))) {
        return nullptr;
    }
    // The pairs are checked before anything is allocated or retained, so refusing a null leaves
    // nothing to undo.
    for (CFIndex i = 0; i < count; ++i) {
        if (!keys[i] || !values[i]) {
            return nullptr;
        }
    }
    auto* dictionary = new DictionaryObject;
    for (CFIndex i = 0; i < count; ++i) {
        dictionary->Set(keys[i], values[i]);
    }
    return Ref(dictionary);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    if (!Supported(keyCallBacks, valueCallBacks)) {
        return nullptr;
    }
    return Ref(new DictionaryObject);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
    auto* d = AsDictionary(dictionary);
    return d ? static_cast<CFIndex>(d->entries.size()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
    auto* d = AsDictionary(dictionary);
    if (!d || !key) {
        return nullptr;
    }
    long at = d->Find(key);
    return at >= 0 ? d->entries[static_cast<size_t>(at)].value : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key) {
    auto* d = AsDictionary(dictionary);
    return d && key && d->Find(key) >= 0;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys,
                                  const void** values) {
    auto* d = AsDictionary(dictionary);
    if (!d) {
        return;
    }
    // The caller's arrays need room for as many pointers as CFDictionaryGetCount reports; the
    // pointers are not retained for the caller.
    for (size_t i = 0; i < d->entries.size(); ++i) {
        if (keys) {
            keys[i] = d->entries[i].key;
        }
        if (values) {
            values[i] = d->entries[i].value;
        }
    }
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    auto* d = AsMutableDictionary(dictionary);
    if (d && key && value) {
        d->Set(key, value);
    }
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) {
    auto* d = AsMutableDictionary(dictionary);
    if (d && key) {
        d->Remove(key);
    }
}
