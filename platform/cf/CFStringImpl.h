// The object behind CFStringRef, for other CF types of this layer (URLs, bundles, property
// lists) that read or build strings without converting through bytes.
#pragma once

#include "platform/cf/CFObject.h"
#include "platform/cf/CFString.h"

#include <string>

namespace cf {

class String : public Object {
public:
    explicit String(std::u16string units, bool immortal = false)
        : Object(kTypeIDString), units_(std::move(units)), immortal_(immortal) {}

    const std::u16string& Units() const { return units_; }
    std::u16string& MutableUnits() { return units_; }

    bool Equals(const Object& other) const override {
        return units_ == static_cast<const String&>(other).units_;
    }
    CFHashCode Hash() const override;
    bool IsImmortal() const override { return immortal_; }

private:
    std::u16string units_;
    bool immortal_;
};

inline const String* AsString(CFStringRef ref) {
    return As<String>(ref, kTypeIDString);
}

// A new string (retain count 1) of the units.
CFStringRef MakeString(std::u16string units);
// A new string from UTF-8 text; null when it is malformed.
CFStringRef MakeStringFromUtf8(const std::string& utf8);
// The text as UTF-8; false when it holds a lone surrogate or the reference is not a string.
bool StringToUtf8(CFStringRef ref, std::string& out);

} // namespace cf
