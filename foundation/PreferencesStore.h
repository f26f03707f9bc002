// Typed reads and writes of one preferences domain by wide key. Writes stay in memory until the
// store is closed (or destroyed), which synchronises the domain once.
#pragma once

#include "foundation/WideString.h"
#include "platform/cf/CFOwner.h"
#include "platform/cf/CFString.h"

#include <cstddef>

class PreferencesStore {
public:
    // Last error codes, set only by writes and by closing.
    enum : int {
        kErrorSynchronize = 603,
        kErrorStringKey = 604,
        kErrorStringValue = 605,
        kErrorFloatKey = 606,
        kErrorFloatValue = 607,
        kErrorIntKey = 608,
        kErrorIntValue = 609,
        kErrorBoolKey = 610,
        kErrorDataKey = 611,
    };
    // Scope 0: any user on the current host; scope 1: the current user on any host.
    enum : int { kScopeAnyUserCurrentHost = 0, kScopeCurrentUserAnyHost = 1 };

    PreferencesStore() = default;
    ~PreferencesStore() { Close(); }
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // Opens the domain (null: the current application) and synchronises it so that values other
    // programs wrote are seen. False for an unknown scope or a domain that cannot be read; the
    // store then stays closed. An open store is closed first.
    bool Open(const wchar_t* applicationID, int scope);
    // Synchronises the domain when something was written; true only when that ran and worked.
    // A failed synchronisation sets error 603. The store is closed afterwards in every case.
    bool Close();
    bool IsOpen() const { return applicationID_ != nullptr; }
    int GetLastError() const { return lastError_; }

    // Length of the stored data copied into buffer; 0 when the key is missing, the value is not
    // data, or it is longer than capacity (nothing is copied then).
    size_t ReadData(const wchar_t* key, void* buffer, size_t capacity) const;
    // True and *value set when the key holds a value of that kind that converts without loss;
    // otherwise false with *value untouched. ReadUInt takes the signed 32-bit pattern that
    // WriteUInt stores, and also a non-negative value below 2^32 written by another program.
    bool ReadBool(const wchar_t* key, bool* value) const;
    bool ReadInt(const wchar_t* key, SInt32* value) const;
    bool ReadUInt(const wchar_t* key, UInt32* value) const;
    bool ReadFloat(const wchar_t* key, float* value) const;
    // At most size - 1 characters and a terminator; false for a null buffer, size 0 or a key
    // that holds no string.
    bool ReadString(const wchar_t* key, wchar_t* buffer, size_t size) const;
    // The whole string, however long.
    bool ReadString(const wchar_t* key, WideString* value) const;

    bool WriteData(const wchar_t* key, const void* bytes, size_t length);
    bool WriteBool(const wchar_t* key, bool value);
    bool WriteInt(const wchar_t* key, SInt32 value);
    // Stored as the signed 32-bit pattern of the value, so every value survives a round trip.
    bool WriteUInt(const wchar_t* key, UInt32 value);
    bool WriteFloat(const wchar_t* key, float value);
    bool WriteString(const wchar_t* key, const wchar_t* value);

private:
    // A new reference to the value under key; null when closed or absent.
    CFOwner<CFTypeRef> CopyValue(const wchar_t* key) const;
    // Stores value under key; true (and dirty set) when the domain took it.
    bool SetValue(CFOwner<CFStringRef> key, CFOwner<CFTypeRef> value);
    // The key as a new CFString; null with errorCode set when closed or not convertible.
    CFOwner<CFStringRef> MakeKey(const wchar_t* key, int errorCode);
    // Sets value under cfKey; a null value or a refused one sets errorCode.
    bool WriteValue(CFOwner<CFStringRef> cfKey, CFOwner<CFTypeRef> value, int errorCode);

    int lastError_ = 0;
    CFStringRef applicationID_ = nullptr;
    CFOwner<CFStringRef> ownedID_;
    CFStringRef user_ = nullptr;
    CFStringRef host_ = nullptr;
    bool dirty_ = false;
};
