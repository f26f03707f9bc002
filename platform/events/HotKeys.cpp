// Global hot keys: the registrations, the desktop's grabber (XGrabKey on the root window through
// Qt's X connection) and the in-memory source of the tests.
#include "platform/events/EventInternal.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/MemoryEventSource.h"
#include "platform/events/CaptureStartTimes.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

// One registration. The modifiers are stored after masking to command, shift, option and control,
// and a press has to match them exactly. The target was valid when registered but may have gone
// since, so it is checked again at each press.
struct HotKey {
    UInt32 keyCode = 0;
    UInt32 modifiers = 0;
    EventHotKeyID id{};
    EventTargetRef target = nullptr;
};

// Keyed by the number handed out as the EventHotKeyRef. No two entries share a key code and
// modifiers, because registration refuses the second, so a search may stop at its first match.
std::map<std::uintptr_t, HotKey> g_hotKeys;
// Only ever counts up, so a handle kept after its hot key was unregistered does not come to name a
// newer one.
std::uintptr_t g_nextHotKey = 1;
// Borrowed, not owned. While set it replaces the desktop's grabber for registration and for
// holding the keyboard.
events::HotKeyGrabber* g_testGrabber = nullptr;
// X server time, in milliseconds, of the last key or button event seen by the native filter; 0
// until there has been one.
std::uint32_t g_lastInputTime = 0;

// The desktop's grabber. Each combination is grabbed four times, with and without NumLock and
// CapsLock, so that the hot key works whatever state those locks are in.
class X11Grabber : public events::HotKeyGrabber, public QAbstractNativeEventFilter {
public:
    // The filter is installed last because it reads root_ and numLockMask_. It needs a running
    // qApp, which DesktopGrabber ensures first. The grabs go to the root window of the first
    // screen.
    X11Grabber(Display* display, xcb_connection_t* connection)
        : display_(display), connection_(connection) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        numLockMask_ = FindNumLockMask();
        qApp->installNativeEventFilter(this);
    }

    // All or nothing: either the four variants are grabbed or, after a failure, none of them stays
    // grabbed. A key the keyboard mapping lacks is refused before the server is asked.
    OSStatus Grab(UInt32 keyCode, UInt32 modifiers) override {
        xcb_keycode_t code = KeycodeOf(keyCode);
        if (code == 0) {
            return eventHotKeyInvalidErr;
        }
        unsigned base = events::XModifiersForMac(modifiers);
        int grabbed = 0;
        // With shift as the base (0x01) and NumLock on Mod2 (0x10), the states grabbed are 0x01,
        // 0x03, 0x11 and 0x13.
        for (unsigned lock : LockVariants()) {
            // The checked form lets xcb_request_check wait for the server's answer, so a conflict
            // is known here and can be returned to the caller, not left to arrive later as an
            // error in the event stream.
            xcb_void_cookie_t cookie =
                xcb_grab_key_checked(connection_, 1, root_, uint16_t(base | lock), code,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                std::free(error);
                // Another program holds the combination: take back what was grabbed.
                for (int i = 0; i < grabbed; ++i) {
                    // LockVariants gives the same order on each call, so the first `grabbed`
                    // entries are the ones that succeeded. If the third grab fails, grabbed is 2
                    // and variants 0 and 1 are released.
                    xcb_ungrab_key(connection_, code, root_, uint16_t(base | LockVariants()[i]));
                }
                // Ungrab requests have no reply to wait for and would otherwise sit in the output
                // buffer.
                xcb_flush(connection_);
                return eventHotKeyExistsErr;
            }
            ++grabbed;
        }
        xcb_flush(connection_);
        return noErr;
    }

    void Ungrab(UInt32 keyCode, UInt32 modifiers) override {
        xcb_keycode_t code = KeycodeOf(keyCode);
        if (code == 0) {
            return;
        }
        unsigned base = events::XModifiersForMac(modifiers);
        for (unsigned lock : LockVariants()) {
            xcb_ungrab_key(connection_, code, root_, uint16_t(base | lock));
        }
        xcb_flush(connection_);
    }

    // Takes or releases the whole keyboard. While it is held, nativeEventFilter turns keys
    // reported for the root window into raw key events; held_ is set only if the server granted
    // the grab.
    OSStatus HoldKeyboard(bool hold) {
        if (!hold) {
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            xcb_flush(connection_);
            held_ = false;
            return noErr;
        }
        xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(
            connection_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_, cookie, nullptr);
        // The reply is null if the request itself failed, and carries another status if, for
        // example, another client already has the keyboard. Both count as failure.
        bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        held_ = ok;
        return ok ? noErr : eventInternalErr;
    }

    // Returning true keeps the event from Qt, false lets Qt handle it. Hot keys are tried first,
    // then keys of the program's own windows are passed on, and what is left belongs to the root
    // window.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events sent by a client with SendEvent; without the mask those would
        // match none of the types below.
        uint8_t response = event->response_type & 0x7F;
        if (response == XCB_BUTTON_PRESS || response == XCB_BUTTON_RELEASE) {
            // Press and release events have the same layout in xcb, so one cast serves both, here
            // and for keys below.
            g_lastInputTime = reinterpret_cast<xcb_button_press_event_t*>(event)->time;
        }
        if (response != XCB_KEY_PRESS && response != XCB_KEY_RELEASE) {
            return false;
        }
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        g_lastInputTime = key->time;
        // Read at the first level, without Shift, so the key is named by its position: on a US
        // layout Shift+7 gives XK_7 and key code 26, as registered, and not the ampersand.
        unsigned long keysym = XkbKeycodeToKeysym(display_, key->detail, 0, 0);
        int mac = events::MacKeyCodeForKeysym(keysym);
        // Registrations contain no lock bits, so both locks must go before the exact comparison.
        // Shift with CapsLock and NumLock on Mod2 arrives as 0x13, becomes 0x03, and ends as
        // shiftKey alone.
        UInt32 modifiers = events::MacModifiersForX(key->state & ~numLockMask_) & ~alphaLock;
        // A hot key is a hot key whatever window it is reported for: while the keyboard is held
        // the server reports every key to the program's focused window instead of activating
        // the grabs on the root window, and the emergency exit must end the program then too.
        if (mac >= 0 && response == XCB_KEY_PRESS &&
            events::DeliverHotKeyPress(UInt32(mac), modifiers)) {
            CaptureStartTimesStart(key->time);
            return true;
        }
        // Other keys of the program's own windows go through Qt; only keys reported for the
        // root window (every key while the keyboard is held) are taken here.
        if (key->event != root_) {
            return false;
        }
        if (mac < 0) {
            // A key without a Mac key code cannot be posted, but while the keyboard is held it is
            // still kept from Qt.
            return held_;
        }
        if (held_) {
            UInt32 kind = response == XCB_KEY_PRESS ? kEventRawKeyDown : kEventRawKeyUp;
            // Keysyms below 0x100 equal their Latin-1 character codes. Others, such as XK_Return,
            // become 0, and MacCharCodeFor then goes by the key code.
            UInt32 unicode = keysym < 0x100 ? UInt32(keysym) : 0;
            if (modifiers & shiftKey) {
                // The key code stays that of the unshifted key; only the character is read again
                // at the second level.
                unicode = XkbKeycodeToKeysym(display_, key->detail, 0, 1);
                unicode = unicode < 0x100 ? unicode : 0;
            }
            events::internal::PostRawKey(kind, UInt32(mac),
                                         events::MacCharCodeFor(UInt32(mac), unicode), modifiers,
                                         events::internal::KeyFocusTarget());
            return true;
        }
        return false;
    }

private:
    // Gives 0 both for an unknown Mac key code and for a keysym the keyboard mapping lacks. X
    // keycodes start at 8, so 0 cannot be a real key.
    xcb_keycode_t KeycodeOf(UInt32 keyCode) {
        unsigned long keysym = events::KeysymForMacKeyCode(keyCode);
        return keysym ? xcb_keycode_t(XKeysymToKeycode(display_, keysym)) : 0;
    }

    std::array<unsigned, 4> LockVariants() const {
        return {0u, unsigned(LockMask), numLockMask_, unsigned(LockMask) | numLockMask_};
    }

    // NumLock has no fixed modifier bit in X, so it is looked up in the server's modifier map.
    // Mod2 is the usual place and serves when nothing is found.
    unsigned FindNumLockMask() {
        unsigned mask = 0;
        KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(display_);
        // Empty slots in the map hold 0, so searching for keycode 0 would match them and give a
        // wrong mask.
        if (map && numLock != 0) {
            for (int i = 0; i < 8; ++i) {
                for (int k = 0; k < map->max_keypermod; ++k) {
                    // The map is eight rows of max_keypermod keycodes, and row i stands for bit i.
                    // NumLock in row 4 gives 1 << 4, or 0x10, which is Mod2Mask.
                    if (map->modifiermap[i * map->max_keypermod + k] == numLock) {
                        mask = 1u << i;
                    }
                }
            }
        }
        if (map) {
            XFreeModifiermap(map);
        }
        return mask ? mask : unsigned(Mod2Mask);
    }

    // Both handles belong to Qt's X connection and are not closed here.
    Display* display_;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    unsigned numLockMask_ = 0;
    bool held_ = false;
};

// Tries once and keeps the outcome, also when it is null because Qt does not run on X11. The
// grabber is never deleted, as it stays installed as a filter.
X11Grabber* DesktopGrabber() {
    static X11Grabber* grabber = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        events::EnsureQtApplication();
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (x11->display() && x11->connection()) {
                grabber = new X11Grabber(x11->display(), x11->connection());
            }
        }
    }
    return grabber;
}

events::HotKeyGrabber* CurrentGrabber() {
    if (g_testGrabber) {
        return g_testGrabber;
    }
    return DesktopGrabber();
}

// The pointer leads into the map and is valid only until that entry is erased. A null or stale
// handle finds nothing.
HotKey* FindHotKey(EventHotKeyRef ref) {
    auto it = g_hotKeys.find(reinterpret_cast<std::uintptr_t>(ref));
    return it == g_hotKeys.end() ? nullptr : &it->second;
}

// Takes over the caller's reference and releases it after posting, so the event must not be used
// afterwards. A null target leaves the target parameter unset.
void PostTo(EventRef event, EventTargetRef target) {
    if (target) {
        SetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, sizeof target, &target);
    }
    PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
    ReleaseEvent(event);
}

} // namespace

OSStatus RegisterEventHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID id,
                             EventTargetRef target, OptionBits, EventHotKeyRef* outRef) {
    if (!outRef || !events::internal::IsValidTarget(target)) {
        return paramErr;
    }
    *outRef = nullptr;
    // Other bits would keep the entry from ever matching a press: command with alphaLock is
    // registered as command alone.
    modifiers &= cmdKey | shiftKey | optionKey | controlKey;
    if (events::KeysymForMacKeyCode(keyCode) == 0) {
        return eventHotKeyInvalidErr;
    }
    // The server refuses a grab only when another client has the combination, so a repeat within
    // this program has to be caught here.
    for (auto& [handle, hotKey] : g_hotKeys) {
        if (hotKey.keyCode == keyCode && hotKey.modifiers == modifiers) {
            return eventHotKeyExistsErr;
        }
    }
    events::HotKeyGrabber* grabber = CurrentGrabber();
    if (!grabber) {
        return eventInternalErr; // no desktop to grab the key on
    }
    // The entry is recorded only after the grab succeeds, so a refused key leaves no registration
    // behind.
    OSStatus status = grabber->Grab(keyCode, modifiers);
    if (status != noErr) {
        return status;
    }
    // An opaque number, not an address to follow. The first handle is (1 << 3) | 6 = 14, the next
    // 22; none is null.
    std::uintptr_t handle = (g_nextHotKey++ << 3) | 6;
    g_hotKeys[handle] = HotKey{keyCode, modifiers, id, target};
    *outRef = reinterpret_cast<EventHotKeyRef>(handle);
    return noErr;
}

OSStatus UnregisterEventHotKey(EventHotKeyRef ref) {
    HotKey* hotKey = FindHotKey(ref);
    if (!hotKey) {
        return paramErr;
    }
    if (events::HotKeyGrabber* grabber = CurrentGrabber()) {
        // Must come before the erase, since hotKey points into the entry. Without a grabber the
        // entry is still removed.
        grabber->Ungrab(hotKey->keyCode, hotKey->modifiers);
    }
    g_hotKeys.erase(reinterpret_cast<std::uintptr_t>(ref));
    return noErr;
}

void events::SetHotKeyGrabber(HotKeyGrabber* grabber) {
    g_testGrabber = grabber;
}

// Returns whether the press belongs to a registration. It posts the event to the main queue and
// does not call a handler itself.
bool events::DeliverHotKeyPress(UInt32 keyCode, UInt32 modifiers) {
    for (auto& [handle, hotKey] : g_hotKeys) {
        if (hotKey.keyCode != keyCode || hotKey.modifiers != modifiers) {
            continue;
        }
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassKeyboard, kEventHotKeyPressed, 0, 0, &event);
        SetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, sizeof hotKey.id,
                          &hotKey.id);
        SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
        // If the registered target is gone, the application target gets the press.
        PostTo(event, events::internal::IsValidTarget(hotKey.target) ? hotKey.target
                                                                     : GetApplicationEventTarget());
        return true;
    }
    return false;
}

void events::internal::PostRawKey(UInt32 kind, UInt32 keyCode, UInt8 charCode, UInt32 modifiers,
                                  EventTargetRef target) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kind, 0, 0, &event);
    SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
    SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, sizeof charCode, &charCode);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    PostTo(event, target);
}

OSStatus events::HoldKeyboard(bool hold) {
    if (g_testGrabber) {
        return noErr; // the in-memory source delivers keys to the program anyway
    }
    X11Grabber* grabber = DesktopGrabber();
    return grabber ? grabber->HoldKeyboard(hold) : noErr;
}

// ---- The in-memory source ----------------------------------------------------------------------

namespace events {

std::uint32_t LastInputServerTime() {
    return g_lastInputTime;
}

MemoryEventSource::MemoryEventSource() {
    SetHotKeyGrabber(this);
}

MemoryEventSource::~MemoryEventSource() {
    // A newer source may have taken over: if A and then B are created, destroying A must leave B
    // in place.
    if (g_testGrabber == this) {
        SetHotKeyGrabber(nullptr);
    }
}

OSStatus MemoryEventSource::Grab(UInt32 keyCode, UInt32 modifiers) {
    if (refused_.count({keyCode, modifiers})) {
        return eventHotKeyExistsErr;
    }
    grabs_.insert({keyCode, modifiers});
    return noErr;
}

void MemoryEventSource::Ungrab(UInt32 keyCode, UInt32 modifiers) {
    grabs_.erase({keyCode, modifiers});
}

// Makes later Grab calls fail as if another program held the combination; a grab already made
// stays.
void MemoryEventSource::Refuse(UInt32 keyCode, UInt32 modifiers) {
    refused_.insert({keyCode, modifiers});
}

bool MemoryEventSource::IsGrabbed(UInt32 keyCode, UInt32 modifiers) const {
    return grabs_.count({keyCode, modifiers}) > 0;
}

// Needs both a grab and a matching registration to return true.
bool MemoryEventSource::PressHotKey(UInt32 keyCode, UInt32 modifiers) {
    if (!IsGrabbed(keyCode, modifiers)) {
        return false;
    }
    return DeliverHotKeyPress(keyCode, modifiers);
}

// Posts a press and its release straight to the target, without looking for a hot key.
void MemoryEventSource::PressKey(UInt32 keyCode, UInt8 charCode, UInt32 modifiers,
                                 EventTargetRef target) {
    internal::PostRawKey(kEventRawKeyDown, keyCode, charCode, modifiers, target);
    internal::PostRawKey(kEventRawKeyUp, keyCode, charCode, modifiers, target);
}

void MemoryEventSource::PostMouse(UInt32 kind, Point where, UInt32 modifiers,
                                  EventMouseButton button, EventTargetRef target) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kind, 0, 0, &event);
    SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
    PostTo(event, target);
}

} // namespace events
