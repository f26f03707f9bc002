// Inside the Memory Manager: the block behind a Handle, and the link to the resource file that
// loaded it. For the Resource Manager only.
#pragma once

#include "platform/base/MacTypes.h"

namespace mem {

// A resource file's record of a handle it loaded; told when the handle is disposed elsewhere.
class ResourceOwner {
public:
    virtual void Detach(Handle h) = 0;

protected:
    ~ResourceOwner() = default;
};

struct HandleBlock {
    static constexpr UInt32 kMagic = 0x48646c42; // "HdlB"
    char* master = nullptr;                      // first member: a Handle points here
    Size size = 0;
    UInt32 magic = kMagic;
    UInt8 state = 0;
    ResourceOwner* owner = nullptr;
};

// The block of a live handle, or null for null, a disposed handle or a pointer that is not one
// of ours (nothing is read through such a pointer).
HandleBlock* BlockOf(Handle h);
void SetResourceOwner(Handle h, ResourceOwner* owner);
ResourceOwner* GetResourceOwner(Handle h);
// Frees the block without telling its owner.
void FreeHandle(Handle h);

} // namespace mem
