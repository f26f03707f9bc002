// The owners of what the platform's interfaces hand out and a caller must release, one alias
// for each kind (platform/base/Owned.h): the system holds such objects through these, so that no
// path releases them by hand.
#pragma once

#include "platform/base/Owned.h"
#include "platform/cf/CFOwner.h"
#include "platform/events/CarbonEvents.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/nav/Navigation.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quicktime/ExportComponents.h"
#include "platform/quicktime/Movies.h"
#include "platform/resources/MacMemory.h"
#include "platform/resources/Resources.h"
#include "platform/sound/SequenceGrabber.h"

namespace owners_detail {

inline void CloseComponentInstance(ComponentInstance component) {
    CloseComponent(component);
}
inline void CloseSequenceGrabber(SeqGrabComponent grabber) {
    CloseComponent(grabber);
}

} // namespace owners_detail

// CFOwner<Ref>: platform/cf/CFOwner.h.
using GWorldOwner = Owned<GWorldPtr, &DisposeGWorld>;
using PortOwner = Owned<CGrafPtr, &DisposePort>;
using RegionOwner = Owned<RgnHandle, &DisposeRgn>;
using PictureOwner = Owned<PicHandle, &KillPicture>;
// A block of the Memory Manager (NewHandle and the like).
using HandleOwner = Owned<Handle, &DisposeHandle>;
// A resource loaded from a resource file (GetResource and the like).
using ResourceHandleOwner = Owned<Handle, &ReleaseResource>;
using MovieOwner = Owned<Movie, &DisposeMovie>;
using ComponentOwner = Owned<ComponentInstance, &owners_detail::CloseComponentInstance>;
using SequenceGrabberOwner = Owned<SeqGrabComponent, &owners_detail::CloseSequenceGrabber>;
using EventOwner = Owned<EventRef, &ReleaseEvent>;
using DialogOwner = Owned<DialogRef, &DisposeDialog>;
using EventHandlerUPPOwner = Owned<EventHandlerUPP, &DisposeEventHandlerUPP>;
using NavEventUPPOwner = Owned<NavEventUPP, &DisposeNavEventUPP>;
using NavObjectFilterUPPOwner = Owned<NavObjectFilterUPP, &DisposeNavObjectFilterUPP>;
