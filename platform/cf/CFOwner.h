// The owner of a CF object (platform/base/Owned.h), released with CFRelease; kept apart from
// platform/Owners.h, which names the owners of every kind, so that a header holding only CF
// objects takes in CoreFoundation alone.
#pragma once

#include "platform/base/Owned.h"
#include "platform/cf/CFBase.h"

namespace owners_detail {

template <typename Ref>
void ReleaseCFObject(Ref object) {
    CFRelease(object);
}

} // namespace owners_detail

// A CF object of the given reference type (CFStringRef, CFURLRef, ...).
template <typename Ref>
using CFOwner = Owned<Ref, &owners_detail::ReleaseCFObject<Ref>>;
