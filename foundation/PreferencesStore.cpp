#include "foundation/PreferencesStore.h"

#include "foundation/CFStringUtils.h"
#include "platform/cf/CFBoolean.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPreferences.h"

#include <cstring>

namespace {

// Owns one CF reference for the length of a call.
class Temporary {
public:
    explicit Temporary(CFTypeRef ref) : ref_(ref) {}
    ~Temporary() { CFRelease(ref_); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    CFTypeRef Get() const { return ref_; }
    bool Is(CFTypeID type) const { return ref_ && CFGetTypeID(ref_) == type; }

private:
    CFTypeRef ref_;
};

} // namespace

bool PreferencesStore::Open(const wchar_t* applicationID, int scope) {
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
    CFStringRef owned = nullptr;
    CFStringRef id = kCFPreferencesCurrentApplication;
    if (applicationID) {
        owned = CreateCFStringFromWide(applicationID);
        if (!owned) {
            return false;
        }
        id = owned;
    }
    if (!CFPreferencesSynchronize(id, user, host)) {
        CFRelease(owned);
        return false;
    }
    applicationID_ = id;
    ownedID_ = owned;
    user_ = user;
    host_ = host;
    dirty_ = false;
    return true;
}

bool PreferencesStore::Close() {
    bool synchronised = false;
    if (IsOpen() && dirty_) {
        synchronised = CFPreferencesSynchronize(applicationID_, user_, host_);
        if (!synchronised) {
            lastError_ = kErrorSynchronize;
        }
    }
    CFRelease(ownedID_);
    ownedID_ = nullptr;
    applicationID_ = nullptr;
    user_ = nullptr;
    host_ = nullptr;
    dirty_ = false;
    return synchronised;
}

CFTypeRef PreferencesStore::CopyValue(const wchar_t* key) const {
    if (!IsOpen() || !key) {
        return nullptr;
    }
    Temporary cfKey(CreateCFStringFromWide(key));
    if (!cfKey.Get()) {
        return nullptr;
    }
    return CFPreferencesCopyValue(static_cast<CFStringRef>(cfKey.Get()), applicationID_, user_,
                                  host_);
}

bool PreferencesStore::SetValue(CFStringRef key, CFTypeRef value) {
    CFPreferencesSetValue(key, value, applicationID_, user_, host_);
    // The domain refuses values its file cannot hold (text with control characters XML cannot
    // carry): reading the value back tells whether it was taken.
    Temporary stored(CFPreferencesCopyValue(key, applicationID_, user_, host_));
    bool taken = stored.Get() && CFEqual(stored.Get(), value);
    CFRelease(value);
    CFRelease(key);
    dirty_ = dirty_ || taken;
    return taken;
}

size_t PreferencesStore::ReadData(const wchar_t* key, void* buffer, size_t capacity) const {
    Temporary value(CopyValue(key));
    if (!value.Is(CFDataGetTypeID())) {
        return 0;
    }
    auto data = static_cast<CFDataRef>(value.Get());
    size_t length = static_cast<size_t>(CFDataGetLength(data));
    if (length == 0 || length > capacity || !buffer) {
        return 0;
    }
    std::memcpy(buffer, CFDataGetBytePtr(data), length);
    return length;
}

bool PreferencesStore::ReadBool(const wchar_t* key, bool* out) const {
    Temporary value(CopyValue(key));
    if (!out || !value.Is(CFBooleanGetTypeID())) {
        return false;
    }
    *out = CFBooleanGetValue(static_cast<CFBooleanRef>(value.Get()));
    return true;
}

bool PreferencesStore::ReadInt(const wchar_t* key, SInt32* out) const {
    Temporary value(CopyValue(key));
    if (!out || !value.Is(CFNumberGetTypeID())) {
        return false;
    }
    return CFNumberGetValue(static_cast<CFNumberRef>(value.Get()), kCFNumberSInt32Type, out);
}

bool PreferencesStore::ReadUInt(const wchar_t* key, UInt32* out) const {
    Temporary value(CopyValue(key));
    if (!out || !value.Is(CFNumberGetTypeID())) {
        return false;
    }
    auto number = static_cast<CFNumberRef>(value.Get());
    SInt64 wide = 0;
    if (!CFNumberGetValue(number, kCFNumberSInt64Type, &wide) || wide < INT32_MIN ||
        wide > SInt64(UINT32_MAX)) {
        return false;
    }
    *out = static_cast<UInt32>(wide);
    return true;
}

bool PreferencesStore::ReadFloat(const wchar_t* key, float* out) const {
    Temporary value(CopyValue(key));
    if (!out || !value.Is(CFNumberGetTypeID())) {
        return false;
    }
    return CFNumberGetValue(static_cast<CFNumberRef>(value.Get()), kCFNumberFloat32Type, out);
}

bool PreferencesStore::ReadString(const wchar_t* key, wchar_t* buffer, size_t size) const {
    if (!buffer || size == 0) {
        return false;
    }
    Temporary value(CopyValue(key));
    if (!value.Is(CFStringGetTypeID())) {
        return false;
    }
    size_t max = size - 1 > size_t(INT32_MAX) ? size_t(INT32_MAX) : size - 1;
    return CFStringToWide(static_cast<CFStringRef>(value.Get()), buffer, static_cast<int>(max));
}

bool PreferencesStore::ReadString(const wchar_t* key, WideString* out) const {
    Temporary value(CopyValue(key));
    if (!out || !value.Is(CFStringGetTypeID())) {
        return false;
    }
    *out = CFStringToWideString(static_cast<CFStringRef>(value.Get()));
    return true;
}

CFStringRef PreferencesStore::MakeKey(const wchar_t* key, int errorCode) {
    CFStringRef cfKey = IsOpen() && key ? CreateCFStringFromWide(key) : nullptr;
    if (!cfKey) {
        lastError_ = errorCode;
    }
    return cfKey;
}

bool PreferencesStore::WriteValue(CFStringRef cfKey, CFTypeRef value, int errorCode) {
    if (!cfKey) {
        return false;
    }
    if (!value) {
        CFRelease(cfKey);
        lastError_ = errorCode;
        return false;
    }
    if (!SetValue(cfKey, value)) {
        lastError_ = errorCode;
        return false;
    }
    return true;
}

bool PreferencesStore::WriteData(const wchar_t* key, const void* bytes, size_t length) {
    CFStringRef cfKey = MakeKey(key, kErrorDataKey);
    CFDataRef data = cfKey ? CFDataCreate(kCFAllocatorDefault, static_cast<const UInt8*>(bytes),
                                          bytes ? static_cast<CFIndex>(length) : 0)
                           : nullptr;
    return WriteValue(cfKey, data, kErrorDataKey);
}

bool PreferencesStore::WriteBool(const wchar_t* key, bool value) {
    CFStringRef cfKey = MakeKey(key, kErrorBoolKey);
    return WriteValue(cfKey, value ? kCFBooleanTrue : kCFBooleanFalse, kErrorBoolKey);
}

bool PreferencesStore::WriteInt(const wchar_t* key, SInt32 value) {
    CFStringRef cfKey = MakeKey(key, kErrorIntKey);
    CFNumberRef number =
        cfKey ? CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value) : nullptr;
    return WriteValue(cfKey, number, kErrorIntValue);
}

bool PreferencesStore::WriteUInt(const wchar_t* key, UInt32 value) {
    return WriteInt(key, static_cast<SInt32>(value));
}

bool PreferencesStore::WriteFloat(const wchar_t* key, float value) {
    CFStringRef cfKey = MakeKey(key, kErrorFloatKey);
    CFNumberRef number =
        cfKey ? CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat32Type, &value) : nullptr;
    return WriteValue(cfKey, number, kErrorFloatValue);
}

bool PreferencesStore::WriteString(const wchar_t* key, const wchar_t* value) {
    CFStringRef cfKey = MakeKey(key, kErrorStringKey);
    CFStringRef cfValue = cfKey && value ? CreateCFStringFromWide(value) : nullptr;
    return WriteValue(cfKey, cfValue, kErrorStringValue);
}
