// The icon registry: icons registered under a creator and type from an icon family resource
// ('icns') of a resource file, held by reference-counted IconRefs that buttons show.
//
// An icon family here holds PNG pictures ('icp4' 16 pixels, 'icp5' 32, 'ic07' 128 and the other
// PNG element types); drawing an icon takes the smallest picture at least as large as asked,
// or else the largest, scaled smoothly to the size.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/Controls.h"

enum : OSStatus {
    invalidIconRefErr = -2580,
    noSuchIconErr = -2582,
    noIconDataAvailableErr = -2582,
};

// Registers the 'icns' resource of the id in the resource file under (creator, iconType) and
// returns a reference to it (one owner). The current resource file is left as it was. A pair
// that is registered already keeps its icon and returns it with one more owner.
// Errors: paramErr, the Resource Manager's (the file cannot be opened), resNotFound (no such
// resource), noSuchIconErr (the resource holds no picture that can be read).
OSErr RegisterIconRefFromResource(OSType creator, OSType iconType, const FSSpec* resourceFile,
                                  SInt16 resourceID, IconRef* theIconRef);
// The registered icon of a pair, with one more owner; noSuchIconErr when none.
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef);
OSErr AcquireIconRef(IconRef theIconRef);
// Drops one owner. An icon lives while it is registered or has an owner.
OSErr ReleaseIconRef(IconRef theIconRef);
OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners);
// Ends the registration; references that are still held keep the icon.
OSErr UnregisterIconRef(OSType creator, OSType iconType);

namespace hitoolbox {
// Draws the icon as a size x size square of 32-bit A,R,G,B pixels (the renderer the controls
// use); false for a stale reference or a picture that cannot be read.
bool RenderIcon(IconRef icon, int size, UInt8* argb, long rowBytes);
} // namespace hitoolbox
