// Input without a desktop, for tests: hot-key grabs that are recorded (and can be refused) and
// key, mouse and hot-key events injected as the desktop would deliver them.
#pragma once

#include "platform/events/CarbonEvents.h"

#include <set>
#include <utility>

namespace events {

// Where global hot keys are grabbed. The program uses the desktop's (X11); tests put an
// in-memory one in its place.
class HotKeyGrabber {
public:
    virtual ~HotKeyGrabber() = default;
    // noErr, or the status RegisterEventHotKey reports (the combination is refused).
    virtual OSStatus Grab(UInt32 keyCode, UInt32 modifiers) = 0;
    virtual void Ungrab(UInt32 keyCode, UInt32 modifiers) = 0;
};
// Null puts the desktop's grabber back.
void SetHotKeyGrabber(HotKeyGrabber* grabber);
// Called by a grabber when a grabbed combination was pressed: posts ('keyb', 5) with the
// registered ID to the registered target. False when no hot key has that combination.
bool DeliverHotKeyPress(UInt32 keyCode, UInt32 modifiers);

// Installs itself as the hot-key grabber for its lifetime.
class MemoryEventSource : public HotKeyGrabber {
public:
    MemoryEventSource();
    ~MemoryEventSource() override;
    MemoryEventSource(const MemoryEventSource&) = delete;
    MemoryEventSource& operator=(const MemoryEventSource&) = delete;

    OSStatus Grab(UInt32 keyCode, UInt32 modifiers) override;
    void Ungrab(UInt32 keyCode, UInt32 modifiers) override;

    // Later grabs of the combination are refused, as when another program holds it.
    void Refuse(UInt32 keyCode, UInt32 modifiers);
    bool IsGrabbed(UInt32 keyCode, UInt32 modifiers) const;
    size_t GrabCount() const { return grabs_.size(); }

    // The user presses the combination: delivered when it is grabbed (true), else nothing.
    bool PressHotKey(UInt32 keyCode, UInt32 modifiers);
    // Posts a raw key down and key up with the key code, character and modifiers to the target
    // (the application when null).
    void PressKey(UInt32 keyCode, UInt8 charCode, UInt32 modifiers,
                  EventTargetRef target = nullptr);
    // Posts a mouse event at a global position to the target (the application when null).
    void PostMouse(UInt32 kind, Point where, UInt32 modifiers, EventMouseButton button,
                   EventTargetRef target = nullptr);

private:
    std::set<std::pair<UInt32, UInt32>> grabs_;
    std::set<std::pair<UInt32, UInt32>> refused_;
};

} // namespace events
