/*
 * Keeps typed values in one CFPreferences domain. Open fixes the application, user and host that
 * the later calls share, and until it succeeds reads and writes report failure. A read fetches its
 * own reference to the value and accepts it only when its CF type is the one asked for. A write
 * passes through MakeKey, which also rejects a closed store, then builds the CF value and hands
 * both to WriteValue and SetValue. An accepted write marks the store dirty, which makes Close
 * synchronise the domain.
 */
#include "foundation/PreferencesStore.h"

#include "foundation/CFStringUtils.h"
#include "platform/cf/CFBoolean.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPreferences.h"

#include <cstring>
#include <utility>

namespace {

// Whether the value is an object of the type.
bool IsOfType(const CFOwner<CFTypeRef>& value, CFTypeID type) {
    // The null test comes first because CFGetTypeID needs an object; a missing key thus fails just
    // like a value of another type.
    return value && CFGetTypeID(value.get()) == type;
}

} // namespace

bool PreferencesStore::Open(const wchar_t* applicationID, int scope) {
    // This runs before the scope is checked, so even an unknown scope closes the domain that was
    // open.
    Close();
    CFStringRef user;
    CFStringRef host;
    if (scope == kScopeAnyUserCurrentHost) {
        user = kCFPreferencesAnyUser;
        host = kCFPreferencesCurrentHost;
    } else if (scope == kScopeCurrentUserAnyHost) {
        user = kCFPreferencesCurrentUser;
        host = kCFPreferencesAnyHost;
    } else {
        return false;
    }
    // Keeps a converted name alive while id borrows it; the constant for the current application
    // is borrowed too and needs no owner.
    CFOwner<CFStringRef> owned;
    CFStringRef id = kCFPreferencesCurrentApplication;
    if (applicationID) {
        owned.reset(CreateCFStringFromWide(applicationID));
        if (!owned) {
            return false;
        }
        id = owned.get();
    }
    if (!CFPreferencesSynchronize(id, user, host)) {
        return false;
    }
    // The members are set only after the synchronisation worked, so a failure above leaves the
    // store closed. Moving the owner does not move the string, so applicationID_ stays valid as
    // long as ownedID_ holds it.
    applicationID_ = id;
    ownedID_ = std::move(owned);
    user_ = user;
    host_ = host;
    dirty_ = false;
    return true;
}

bool PreferencesStore::Close() {
    // Stays false when nothing was written, so a false result alone does not mean that a
    // synchronisation failed.
    bool synchronised = false;
    if (IsOpen() && dirty_) {
        synchronised = CFPreferencesSynchronize(applicationID_, user_, host_);
        if (!synchronised) {
            // No method sets lastError_ back to 0, so the code outlives later successful calls and
            // tells something only right after a failure.
            lastError_ = kErrorSynchronize;
        }
    }
    // The name may be released only now, because the synchronisation above still uses it through
    // applicationID_.
    ownedID_.reset();
    applicationID_ = nullptr;
    user_ = nullptr;
    host_ = nullptr;
    dirty_ = false;
    return synchronised;
}

CFOwner<CFTypeRef> PreferencesStore::CopyValue(const wchar_t* key) const {
    if (!IsOpen() || !key) {
        return {};
    }
    const CFOwner<CFStringRef> cfKey(CreateCFStringFromWide(key));
    if (!cfKey) {
        return {};
    }
    return CFOwner<CFTypeRef>(CFPreferencesCopyValue(cfKey.get(), applicationID_, user_, host_));
}

bool PreferencesStore::SetValue(CFOwner<CFStringRef> key, CFOwner<CFTypeRef> value) {
    CFPreferencesSetValue(key.get(), value.get(), applicationID_, user_, host_);
    // The domain refuses values its file cannot hold (text with control characters XML cannot
    // carry): reading the value back tells whether it was taken.
    const CFOwner<CFTypeRef> stored(CFPreferencesCopyValue(key.get(), applicationID_, user_, host_));
    // A key that is absent or still holds a different value means a refusal; writing a value equal
    // to the stored one counts as taken.
    bool taken = stored && CFEqual(stored.get(), value.get());
    // A refused write must not clear the flag set by an earlier accepted one, or Close would skip
    // the synchronisation.
    dirty_ = dirty_ || taken;
    return taken;
}

size_t PreferencesStore::ReadData(const wchar_t* key, void* buffer, size_t capacity) const {
    const CFOwner<CFTypeRef> value = CopyValue(key);
    if (!IsOfType(value, CFDataGetTypeID())) {
        return 0;
    }
    auto data = static_cast<CFDataRef>(value.get());
    size_t length = static_cast<size_t>(CFDataGetLength(data));
    // Data is copied whole or not at all: 10 stored bytes with a capacity of 8 give 0. Stored
    // empty data gives 0 as well, so the caller cannot tell it from a missing key.
    if (length == 0 || length > capacity || !buffer) {
        return 0;
    }
    std::memcpy(buffer, CFDataGetBytePtr(data), length);
    return length;
}

bool PreferencesStore::ReadBool(const wchar_t* key, bool* out) const {
    const CFOwner<CFTypeRef> value = CopyValue(key);
    if (!out || !IsOfType(value, CFBooleanGetTypeID())) {
        return false;
    }
    *out = CFBooleanGetValue(static_cast<CFBooleanRef>(value.get()));
    return true;
}

bool PreferencesStore::ReadInt(const wchar_t* key, SInt32* out) const {
    const CFOwner<CFTypeRef> value = CopyValue(key);
    if (!out || !IsOfType(value, CFNumberGetTypeID())) {
        return false;
    }
    // The conversion reports false for a number outside the signed range, so a stored 3000000000
    // is refused here although ReadUInt accepts it.
    return CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberSInt32Type, out);
}

bool PreferencesStore::ReadUInt(const wchar_t* key, UInt32* out) const {
    const CFOwner<CFTypeRef> value = CopyValue(key);
    if (!out || !IsOfType(value, CFNumberGetTypeID())) {
        return false;
    }
    auto number = static_cast<CFNumberRef>(value.get());
    SInt64 wide = 0;
    // Reading 64 bits lets both forms of a large value through: -1294967296, as WriteUInt stores
    // it, and a plain 3000000000 both end as 3000000000 after the cast. 4294967296 is refused.
    if (!CFNumberGetValue(number, kCFNumberSInt64Type, &wide) || wide < INT32_MIN ||
        wide > SInt64(UINT32_MAX)) {
        return false;
    }
    *out = static_cast<UInt32>(wide);
    return true;
}

bool PreferencesStore::ReadFloat(const wchar_t* key, float* out) const {
    const CFOwner<CFTypeRef> value = CopyValue(key);
    if (!out || !IsOfType(value, CFNumberGetTypeID())) {
        return false;
    }
    return CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberFloat32Type, out);
}

bool PreferencesStore::ReadString(const wchar_t* key, wchar_t* buffer, size_t size) const {
    if (!buffer || size == 0) {
        return false;
    }
    const CFOwner<CFTypeRef> value = CopyValue(key);
    if (!IsOfType(value, CFStringGetTypeID())) {
        return false;
    }
    // One place is kept for the terminator, so a size of 256 gives 255; the cap keeps the cast to
    // int from overflowing.
    size_t max = size - 1 > size_t(INT32_MAX) ? size_t(INT32_MAX) : size - 1;
    return CFStringToWide(static_cast<CFStringRef>(value.get()), buffer, static_cast<int>(max));
}

bool PreferencesStore::ReadString(const wchar_t* key, WideString* out) const {
    const CFOwner<CFTypeRef> value = CopyValue(key);
    if (!out || !IsOfType(value, CFStringGetTypeID())) {
        return false;
    }
    *out = CFStringToWideString(static_cast<CFStringRef>(value.get()));
    return true;
}

CFOwner<CFStringRef> PreferencesStore::MakeKey(const wchar_t* key, int errorCode) {
    CFOwner<CFStringRef> cfKey(IsOpen() && key ? CreateCFStringFromWide(key) : nullptr);
    if (!cfKey) {
        lastError_ = errorCode;
    }
    return cfKey;
}

bool PreferencesStore::WriteValue(CFOwner<CFStringRef> cfKey, CFOwner<CFTypeRef> value,
                                  int errorCode) {
    // MakeKey has already recorded the key's error, and errorCode may stand for the value instead,
    // so it must not overwrite that.
    if (!cfKey) {
        return false;
    }
    // A null value has to stop here, since CFPreferencesSetValue takes null as a request to remove
    // the key.
    if (!value) {
        lastError_ = errorCode;
        return false;
    }
    if (!SetValue(std::move(cfKey), std::move(value))) {
        lastError_ = errorCode;
        return false;
    }
    return true;
}

bool PreferencesStore::WriteData(const wchar_t* key, const void* bytes, size_t length) {
    CFOwner<CFStringRef> cfKey = MakeKey(key, kErrorDataKey);
    // Null bytes make empty data, whatever length says.
    CFOwner<CFTypeRef> data(cfKey ? CFDataCreate(kCFAllocatorDefault,
                                                 static_cast<const UInt8*>(bytes),
                                                 bytes ? static_cast<CFIndex>(length) : 0)
                                  : nullptr);
    return WriteValue(std::move(cfKey), std::move(data), kErrorDataKey);
}

bool PreferencesStore::WriteBool(const wchar_t* key, bool value) {
    CFOwner<CFStringRef> cfKey = MakeKey(key, kErrorBoolKey);
    return WriteValue(std::move(cfKey),
                      CFOwner<CFTypeRef>(value ? kCFBooleanTrue : kCFBooleanFalse), kErrorBoolKey);
}

bool PreferencesStore::WriteInt(const wchar_t* key, SInt32 value) {
    CFOwner<CFStringRef> cfKey = MakeKey(key, kErrorIntKey);
    CFOwner<CFTypeRef> number(
        cfKey ? CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value) : nullptr);
    return WriteValue(std::move(cfKey), std::move(number), kErrorIntValue);
}

bool PreferencesStore::WriteUInt(const wchar_t* key, UInt32 value) {
    // The cast keeps the 32 bits, so 4294967295 is stored as -1; failures carry the integer error
    // codes of WriteInt.
    return WriteInt(key, static_cast<SInt32>(value));
}

bool PreferencesStore::WriteFloat(const wchar_t* key, float value) {
    CFOwner<CFStringRef> cfKey = MakeKey(key, kErrorFloatKey);
    CFOwner<CFTypeRef> number(
        cfKey ? CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat32Type, &value) : nullptr);
    return WriteValue(std::move(cfKey), std::move(number), kErrorFloatValue);
}

bool PreferencesStore::WriteString(const wchar_t* key, const wchar_t* value) {
    CFOwner<CFStringRef> cfKey = MakeKey(key, kErrorStringKey);
    // A null text becomes a null value, so WriteValue reports kErrorStringValue and the string
    // already stored stays.
    CFOwner<CFTypeRef> cfValue(cfKey && value ? CreateCFStringFromWide(value) : nullptr);
    return WriteValue(std::move(cfKey), std::move(cfValue), kErrorStringValue);
}
