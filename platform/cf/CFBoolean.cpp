/*
 * Provides the two boolean constants as static objects behind CF references, so they work with
 * CFRetain, CFRelease and CFEqual like other objects.
 */
#include "platform/cf/CFBoolean.h"

#include "platform/cf/CFObject.h"

namespace {

class BooleanObject final : public cf::Object {
public:
    explicit BooleanObject(bool value) : cf::Object(cf::kTypeIDBoolean), value_(value) {}
    bool Value() const { return value_; }
    bool Equals(const cf::Object& other) const override {
        return value_ == static_cast<const BooleanObject&>(other).value_;
    }
    CFHashCode Hash() const override { return value_ ? 1 : 0; }
    // These objects have static storage, so CFRelease must never delete them, however unbalanced
    // the calls.
    bool IsImmortal() const override { return true; }

private:
    bool value_;
};

// Defined ahead of the public constants, which take their addresses during the same file's
// initialization.
const BooleanObject trueObject(true);
const BooleanObject falseObject(false);

CFBooleanRef Ref(const BooleanObject& object) {
    return reinterpret_cast<CFBooleanRef>(static_cast<const cf::Object*>(&object));
}

} // namespace

const CFBooleanRef kCFBooleanTrue = Ref(trueObject);
const CFBooleanRef kCFBooleanFalse = Ref(falseObject);

CFTypeID CFBooleanGetTypeID() {
    return cf::kTypeIDBoolean;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    auto* b = cf::As<BooleanObject>(boolean, cf::kTypeIDBoolean);
    return b && b->Value();
}
