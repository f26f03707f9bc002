/*
 * Translates Qt drag events on a window's widget into calls of the handlers installed for that
 * window. The first handler installed puts an event filter on the widget, and removing the last
 * one takes it off again. For each event the filter builds a record on its stack, publishes it
 * through g_current and passes its address to the handlers as the DragRef. The reading calls
 * answer only for that published record, so a DragRef is good just while the handlers run. The
 * handler map and g_current are shared without a lock, so all of this belongs on one thread.
 */
#include "platform/hitoolbox/Drag.h"

#include "platform/events/KeyCodes.h"
#include "platform/hitoolbox/ToolboxInternal.h"
#include "platform/hitoolbox/WindowWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One drag over a window, while its handlers read it.
struct DragRecord {
    std::vector<HFSFlavor> items;
    Point mouse{0, 0};
    UInt32 modifiers = 0;
};

// The filter is a child of the window's widget and dies with it; the QPointer then turns null
// instead of dangling.
struct WindowDragHandlers {
    std::vector<std::pair<DragReceiveHandlerUPP, void*>> receivers;
    std::vector<std::pair<DragTrackingHandlerUPP, void*>> trackers;
    QPointer<QObject> filter;
};

std::map<WindowRef, WindowDragHandlers>& Handlers() {
    static std::map<WindowRef, WindowDragHandlers> handlers;
    return handlers;
}

// The drag being handled; every other DragRef is refused.
DragRecord* g_current = nullptr;

// The reference is only compared, not followed, so one kept after its drag was handled is refused
// without reading the memory it points to.
DragRecord* RecordFor(DragRef drag) {
    return drag && reinterpret_cast<DragRecord*>(drag) == g_current ? g_current : nullptr;
}

// The items of a toolkit drag: its local files, in the order given.
std::vector<HFSFlavor> FileItems(const QMimeData* mime) {
    std::vector<HFSFlavor> items;
    if (!mime) {
        return items;
    }
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const std::string path = url.toLocalFile().toStdString();
        // Only the file spec is filled in; the type, creator and flags stay zero.
        HFSFlavor flavor{};
        // A path that gives no file spec is dropped like a non-local URL, so item numbers count
        // only the files kept. For a file, a web link and another file, the items are 1 and 2.
        if (FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &flavor.fileSpec) !=
            noErr) {
            continue;
        }
        items.push_back(flavor);
    }
    return items;
}

// Runs the window's handlers over the drag described by the event.
class DropFilter : public QObject {
public:
    DropFilter(WindowRef window, QObject* parent) : QObject(parent), window_(window) {}

protected:
    // Returning true ends the event here; false lets the widget handle it itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
            type != QEvent::Drop) {
            return QObject::eventFilter(watched, event);
        }
        auto found = Handlers().find(window_);
        // g_current is set already when a handler runs an event loop of its own and another drag
        // event arrives. That event is passed by, so the record being read is not replaced.
        if (found == Handlers().end() || g_current) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        DragRecord record;
        // A leave event is not a QDropEvent and carries no data, so the cast must be skipped for
        // it. Its handlers see a record with no items, the point 0, 0 and no modifiers.
        if (type != QEvent::DragLeave) {
            auto* drop = static_cast<QDropEvent*>(event);
            record.items = FileItems(drop->mimeData());
            const QPoint global = widget ? widget->mapToGlobal(drop->position().toPoint())
                                         : drop->position().toPoint();
            // A Point takes the vertical coordinate first: a global position of x 300, y 120
            // becomes {120, 300}.
            record.mouse = Point{short(global.y()), short(global.x())};
            record.modifiers = events::MacModifiersForQt(unsigned(drop->modifiers()));
            // A drag without usable files is refused before any handler hears of it.
            if (record.items.empty()) {
                drop->ignore();
                return true;
            }
        }
        // Copies: a handler may remove itself while it runs.
        const auto trackers = found->second.trackers;
        const auto receivers = found->second.receivers;
        // From here until it is cleared, the reading calls accept this record.
        g_current = &record;
        auto track = [&](DragTrackingMessage message) {
            // The handlers' results are not looked at; trackers have no say in whether the drag is
            // accepted.
            for (const auto& [handler, refCon] : trackers) {
                handler(message, window_, refCon, reinterpret_cast<DragRef>(&record));
            }
        };
        bool accepted = false;
        switch (type) {
        case QEvent::DragEnter:
            track(kDragTrackingEnterHandler);
            track(kDragTrackingEnterWindow);
            // Only a receiver can take a drop, so a window with trackers alone refuses the drag.
            accepted = !receivers.empty();
            break;
        case QEvent::DragMove:
            track(kDragTrackingInWindow);
            accepted = !receivers.empty();
            break;
        case QEvent::DragLeave:
            track(kDragTrackingLeaveWindow);
            track(kDragTrackingLeaveHandler);
            break;
        // Qt sends a drop in place of a leave event, not after one, so the trackers get their
        // leave messages here, before the receivers run.
        default: // the drop
            track(kDragTrackingLeaveWindow);
            track(kDragTrackingLeaveHandler);
            // Every receiver is called, even after one has succeeded, and a single noErr is enough
            // to accept the drop.
            for (const auto& [handler, refCon] : receivers) {
                if (handler(window_, refCon, reinterpret_cast<DragRef>(&record)) == noErr) {
                    accepted = true;
                }
            }
            break;
        }
        // Must be cleared before the record goes out of scope, or g_current would point to a dead
        // stack object and block later drags.
        g_current = nullptr;
        if (type != QEvent::DragLeave) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (accepted) {
                drop->acceptProposedAction();
            } else {
                drop->ignore();
            }
        }
        return true;
    }

private:
    WindowRef window_;
};

// Makes the window's widget take drops while it has handlers, and stop when it has none.
void UpdateFilter(WindowRef window) {
    auto found = Handlers().find(window);
    hitoolbox::ToolboxWindow* object = hitoolbox::WindowFor(window);
    QWidget* widget = object ? object->widget : nullptr;
    if (found == Handlers().end()) {
        return;
    }
    WindowDragHandlers& handlers = found->second;
    if (handlers.receivers.empty() && handlers.trackers.empty()) {
        // Destroying a QObject also takes it off the objects it filters, so no removeEventFilter
        // is needed.
        delete handlers.filter.data();
        if (widget) {
            widget->setAcceptDrops(false);
        }
        // This ends the life of the lists that handlers refers to, so nothing may use them
        // afterwards.
        Handlers().erase(found);
        return;
    }
    // The filter is created once and serves later handlers too, since it looks up the lists at
    // each event.
    if (!handlers.filter && widget) {
        handlers.filter = new DropFilter(window, widget);
        widget->installEventFilter(handlers.filter);
        widget->setAcceptDrops(true);
    }
}

// The member pointer picks the list, so receivers and trackers share one body. The window is
// checked before the map is indexed, because indexing creates an entry. Duplicates are judged by
// the handler alone: the same function with another refCon is refused.
template <typename UPP>
OSErr Install(std::vector<std::pair<UPP, void*>> WindowDragHandlers::*list, UPP handler,
              WindowRef window, void* refCon) {
    if (!handler || !hitoolbox::WindowFor(window)) {
        return paramErr;
    }
    auto& entries = Handlers()[window].*list;
    for (const auto& entry : entries) {
        if (entry.first == handler) {
            return paramErr;
        }
    }
    entries.emplace_back(handler, refCon);
    UpdateFilter(window);
    return noErr;
}

// Does not ask whether the window still exists, only whether it has an entry. A null handler is
// reported like one that was not installed.
template <typename UPP>
OSErr Remove(std::vector<std::pair<UPP, void*>> WindowDragHandlers::*list, UPP handler,
             WindowRef window) {
    auto found = Handlers().find(window);
    if (!handler || found == Handlers().end()) {
        return dragNotAcceptedErr;
    }
    auto& entries = found->second.*list;
    auto at = std::find_if(entries.begin(), entries.end(),
                           [handler](const auto& entry) { return entry.first == handler; });
    if (at == entries.end()) {
        return dragNotAcceptedErr;
    }
    entries.erase(at);
    // May erase the whole entry, so the list reference is not to be used after this.
    UpdateFilter(window);
    return noErr;
}

} // namespace

// A UPP here is the plain function pointer, so nothing is allocated and the dispose calls have
// nothing to free.
DragTrackingHandlerUPP NewDragTrackingHandlerUPP(DragTrackingHandlerProcPtr proc) {
    return proc;
}

DragReceiveHandlerUPP NewDragReceiveHandlerUPP(DragReceiveHandlerProcPtr proc) {
    return proc;
}

void DisposeDragTrackingHandlerUPP(DragTrackingHandlerUPP) {}

void DisposeDragReceiveHandlerUPP(DragReceiveHandlerUPP) {}

OSErr InstallTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window, void* refCon) {
    return Install(&WindowDragHandlers::trackers, handler, window, refCon);
}

OSErr InstallReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window, void* refCon) {
    return Install(&WindowDragHandlers::receivers, handler, window, refCon);
}

OSErr RemoveTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window) {
    return Remove(&WindowDragHandlers::trackers, handler, window);
}

OSErr RemoveReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window) {
    return Remove(&WindowDragHandlers::receivers, handler, window);
}

OSErr CountDragItems(DragRef drag, UInt16* count) {
    DragRecord* record = RecordFor(drag);
    // The drag is judged first: a bad drag with a null output gives badDragRefErr. The count below
    // is capped at 65535, as a larger one would wrap in 16 bits.
    if (!record || !count) {
        return record ? OSErr(paramErr) : OSErr(badDragRefErr);
    }
    *count = UInt16(std::min<std::size_t>(record->items.size(), 0xFFFF));
    return noErr;
}

OSErr GetDragItemReferenceNumber(DragRef drag, UInt16 index, DragItemRef* item) {
    DragRecord* record = RecordFor(drag);
    if (!record || !item) {
        return record ? OSErr(paramErr) : OSErr(badDragRefErr);
    }
    if (index < 1 || index > record->items.size()) {
        return badDragItemErr;
    }
    *item = index; // items are their own index
    return noErr;
}

OSErr CountDragItemFlavors(DragRef drag, DragItemRef item, UInt16* count) {
    DragRecord* record = RecordFor(drag);
    if (!record || !count) {
        return record ? OSErr(paramErr) : OSErr(badDragRefErr);
    }
    if (item < 1 || item > record->items.size()) {
        return badDragItemErr;
    }
    *count = 1;
    return noErr;
}

OSErr GetFlavorData(DragRef drag, DragItemRef item, FlavorType type, void* data, Size* size,
                    UInt32 offset) {
    DragRecord* record = RecordFor(drag);
    if (!record) {
        return badDragRefErr;
    }
    // A negative size has to be refused here, since its conversion to an unsigned size below would
    // make it huge.
    if (!data || !size || *size < 0) {
        return paramErr;
    }
    if (item < 1 || item > record->items.size()) {
        return badDragItemErr;
    }
    if (type != kDragFlavorTypeHFS) {
        return badDragFlavorErr;
    }
    const HFSFlavor& flavor = record->items[item - 1];
    // The comparison comes before the subtraction, which would otherwise wrap for an offset past
    // the end. Asking for 10 bytes with 6 left copies 6 and sets the size to 6; an offset at or
    // past the end gives noErr with a size of 0.
    const std::size_t available = offset < sizeof flavor ? sizeof flavor - offset : 0;
    const std::size_t copied = std::min<std::size_t>(available, std::size_t(*size));
    std::memcpy(data, reinterpret_cast<const UInt8*>(&flavor) + offset, copied);
    *size = Size(copied);
    return noErr;
}

OSErr GetDragMouse(DragRef drag, Point* mouse, Point* globalPinnedMouse) {
    DragRecord* record = RecordFor(drag);
    if (!record) {
        return badDragRefErr;
    }
    // Either output may be null when the caller does not want it.
    if (mouse) {
        *mouse = record->mouse;
    }
    if (globalPinnedMouse) {
        *globalPinnedMouse = record->mouse;
    }
    return noErr;
}

OSErr GetDragAttributes(DragRef drag, DragAttributes* attributes) {
    DragRecord* record = RecordFor(drag);
    if (!record || !attributes) {
        return record ? OSErr(paramErr) : OSErr(badDragRefErr);
    }
    // Files come from other programs: the drag has left its sender's window.
    *attributes = kDragHasLeftSenderWindow;
    return noErr;
}

OSErr GetDragModifiers(DragRef drag, SInt16* modifiers, SInt16* mouseDownModifiers,
                       SInt16* mouseUpModifiers) {
    DragRecord* record = RecordFor(drag);
    if (!record) {
        return badDragRefErr;
    }
    // Each output is optional. The documented bits go up to 0x1000 and fit a signed 16-bit value;
    // Command with Shift gives 0x300.
    for (SInt16* out : {modifiers, mouseDownModifiers, mouseUpModifiers}) {
        if (out) {
            *out = SInt16(record->modifiers);
        }
    }
    return noErr;
}
