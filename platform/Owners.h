// The owners of what the platform's interfaces hand out and a caller must release, one alias
// for each kind (platform/base/Owned.h): the system holds such objects through these, so that no
// path releases them by hand.
#pragma once

#include "platform/base/Owned.h"
#include "platform/cf/CFOwner.h"
#include "platform/events/CarbonEvents.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/Controls.h"
#include "platform/hitoolbox/Drag.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/nav/Navigation.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quicktime/ExportComponents.h"
#include "platform/quicktime/Movies.h"
#include "platform/resources/Cursor.h"
#include "platform/resources/MacMemory.h"
#include "platform/resources/Resources.h"
#include "platform/screen/OverlayWindow.h"
#include "platform/sound/SequenceGrabber.h"
#include "platform/sound/Sound.h"

namespace owners_detail {

inline void CloseComponentInstance(ComponentInstance component) {
    CloseComponent(component);
}
inline void CloseSequenceGrabber(SeqGrabComponent grabber) {
    CloseComponent(grabber);
}
inline void ReleaseCursorResource(CursHandle cursor) {
    ReleaseResource(reinterpret_cast<Handle>(cursor));
}
inline void DisposeOverlay(WindowRef window) {
    DisposeOverlayWindow(window);
}
// A channel goes after the sound it is playing has ended, as the interface sounds expect.
inline void DisposeSoundChannel(SndChannelPtr channel) {
    SndDisposeChannel(channel, false);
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
// A cursor loaded from a resource file (GetCursor).
using CursorResourceOwner = Owned<CursHandle, &owners_detail::ReleaseCursorResource>;
using MovieOwner = Owned<Movie, &DisposeMovie>;
using ComponentOwner = Owned<ComponentInstance, &owners_detail::CloseComponentInstance>;
using SequenceGrabberOwner = Owned<SeqGrabComponent, &owners_detail::CloseSequenceGrabber>;
using EventOwner = Owned<EventRef, &ReleaseEvent>;
using DialogOwner = Owned<DialogRef, &DisposeDialog>;
using EventHandlerUPPOwner = Owned<EventHandlerUPP, &DisposeEventHandlerUPP>;
using NavEventUPPOwner = Owned<NavEventUPP, &DisposeNavEventUPP>;
using NavObjectFilterUPPOwner = Owned<NavObjectFilterUPP, &DisposeNavObjectFilterUPP>;
// A window of the toolkit (CreateNewWindow, CreateWindowFromNib).
using WindowOwner = Owned<WindowRef, &DisposeWindow>;
// The capture overlay (CreateOverlayWindow): a window of the screen layer, not of the toolkit.
using OverlayWindowOwner = Owned<WindowRef, &owners_detail::DisposeOverlay>;
// A control made in code; a control bound from the nib belongs to its window.
using ControlOwner = Owned<ControlRef, &DisposeControl>;
using CTableOwner = Owned<CTabHandle, &DisposeCTable>;
using EventLoopTimerUPPOwner = Owned<EventLoopTimerUPP, &DisposeEventLoopTimerUPP>;
using ControlKeyFilterUPPOwner = Owned<ControlKeyFilterUPP, &DisposeControlKeyFilterUPP>;
using ControlUserPaneDrawUPPOwner = Owned<ControlUserPaneDrawUPP, &DisposeControlUserPaneDrawUPP>;
using DragTrackingHandlerUPPOwner = Owned<DragTrackingHandlerUPP, &DisposeDragTrackingHandlerUPP>;
using DragReceiveHandlerUPPOwner = Owned<DragReceiveHandlerUPP, &DisposeDragReceiveHandlerUPP>;
using SndCallBackUPPOwner = Owned<SndCallBackUPP, &DisposeSndCallBackUPP>;
using SoundChannelOwner = Owned<SndChannelPtr, &owners_detail::DisposeSoundChannel>;
