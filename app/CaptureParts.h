// The parts of the program that the capture controller drives: the selection overlay, the
// capture-type window with its panes, the saving of a still, the full-screen session display,
// the interface sounds and cursors, and the error messages. CaptureApp reaches each through one
// of these interfaces, so the state machine can be run against recording doubles in tests and
// against the real modules in the program. A part that is missing (null) makes the operations
// that need it fail as they would when that part fails.
#pragma once

#include <string>

#include "platform/base/MacTypes.h"

#include <cstdint>

// The 32-bit capture state of CaptureApp.
enum CaptureState : SInt32 {
    kCaptureIdle = 0,
    kCaptureTypeChoice = 1,
    kCaptureAreaSelection = 2,
    kCaptureObjectSelection = 3,
    kCaptureMovieSelection = 4,
    kCaptureRecording = 6,
    kCaptureAreaNow = 7,
    kCaptureAreaDelayed = 8,
    kCaptureObjectNow = 9,
    kCaptureStoppingRecording = 10,
};

// Overlay modes.
enum : int {
    kOverlayModeNone = 0,
    kOverlayModeRectangle = 1,
    kOverlayModeWindowPick = 2,
};

// Interface sounds ('snd ' resources of main.rsrc).
enum : int {
    kSoundCaptureTaken = 128,
    kSoundSessionStarts = 129,
    kSoundCaptureCancelled = 133,
    kSoundRecordingStopped = 135,
};

// The full-screen selection overlay over the frozen screen.
class CaptureOverlay {
public:
    virtual ~CaptureOverlay() = default;
    // Makes ready at start-up what the first Open would otherwise make while the user waits
    // (the overlay's native window); nothing by default.
    virtual void Prepare() {}
    // Freezes the screen and makes the (hidden) overlay window; false when that fails.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void Show(bool visible) = 0;
    virtual void BringToFront() = 0;
    virtual void SetMode(int mode) = 0;
    // Normalises and clamps the rectangle into the screen, writing the result back; false when
    // it had to change it.
    virtual bool SetSelection(Rect* rect) = 0;
    virtual void ClearSelection() = 0;
    virtual void DrawContent() = 0;
    virtual Rect GetSelection() const = 0;
};

// The capture-type window and its option panes.
class CaptureTypeUi {
public:
    virtual ~CaptureTypeUi() = default;
    // Makes ready at start-up what the first Create would otherwise make while the user waits
    // (the toolkit's first controls); nothing by default.
    virtual void Prepare() {}
    // Creates the window from the nib (not shown); false when it cannot be made.
    virtual bool Create() = 0;
    // Brings the window to the front and shows it.
    virtual void Show() = 0;
    // Copies the window's check boxes and the open pane's controls into the settings; false when
    // an input check of the pane failed (its message has been shown).
    virtual bool Apply() = 0;
    // Disposes the pane windows and shows the capture-type window again.
    virtual void ClosePanes() = 0;
    virtual void DestroyWindows() = 0;
    virtual void HidePane() = 0;
    virtual void ShowPane() = 0;
    virtual void UpdateSelectionSize(const Rect& selection) = 0;
    // Return or keypad Enter while the kind of capture is being chosen: presses the window's
    // push button that has the keyboard (as Space does); nothing on another control.
    virtual void PressFocusedButton() {}
    // Opens the mode (area or object selection) as its button does: the mode's pane when the
    // options box asks for one, then CaptureApp::EnterMode. For a session whose windows were
    // made again after a delayed capture's wait.
    virtual void OpenMode(CaptureState mode) { (void)mode; }
    // Brings the window the session was showing (the open pane, or this window when it is
    // shown) back above the overlay, with the keyboard; nothing when neither is shown.
    virtual void Raise() {}
};

// Naming, copying, post-processing and saving one still (true when it was saved).
class CaptureSaver {
public:
    virtual ~CaptureSaver() = default;
    virtual bool CaptureAndSave(CaptureState state) = 0;
    // True when the last CaptureAndSave wrote no still and said why (the folder cannot be
    // written, the disk is full, no free name, ...): the capture may be tried again. False
    // after a save, and after a save dialog the user cancelled.
    virtual bool LastSaveFailed() const { return false; }
};

// The display around a session: full-screen mode, the program brought to the front, the
// floating and movable-modal window groups raised above the menu bar, and back.
class SessionDisplay {
public:
    virtual ~SessionDisplay() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void ShowFullScreenWindow(bool show) = 0;
};

// Interface sounds and cursors from the resource file.
class InterfaceFeedback {
public:
    virtual ~InterfaceFeedback() = default;
    // Loads the cursors, the sound channel and the sounds; what is missing stays silent.
    virtual void Load() = 0;
    virtual void Release() = 0;
    // Plays a loaded sound asynchronously; nothing for a sound that did not load.
    virtual void PlaySound(int soundId) = 0;
    // Sets a loaded cursor by its resource id (nothing when it did not load); 0 is the arrow.
    virtual void SetCursor(int cursorId) = 0;
};

// The movie recording resources (a path nothing in the program starts).
class MovieRecording {
public:
    virtual ~MovieRecording() = default;
    virtual void PrepareSound() = 0;
    virtual void DiscardSound() = 0;
    virtual void StopSound() = 0;
    virtual void Stop() = 0;
};

// Error messages: a localized title number and text number, and optionally a detail: the cause
// of the failure (for example "No space left on device (writing /path/name.png)").
class MessageReporter {
public:
    virtual ~MessageReporter() = default;
    virtual void ShowError(int titleNumber, int textNumber) = 0;
    virtual void ShowErrorWithDetail(int titleNumber, int textNumber, const std::string& detail) {
        (void)detail;
        ShowError(titleNumber, textNumber);
    }
};

// Message numbers of the capture controller.
enum : int {
    kCaptureErrorTitle = 10000, // the program's error title
    // The capture hot key is held by another program (at start-up; after a change in the
    // Preferences, when the previous hot key stays in use).
    kMessageHotKeyRefused = 10040,
    kMessageHotKeyKept = 10041,
    // A capture session cannot start (or a delayed capture cannot grab the screen again): the
    // screen cannot be frozen, or the capture windows cannot be made.
    kMessageScreenNotFrozen = 10042,
    kMessageCaptureWindowsMissing = 10043,
};

struct CaptureParts {
    CaptureOverlay* overlay = nullptr;
    CaptureTypeUi* typeWindow = nullptr;
    CaptureSaver* saver = nullptr;
    SessionDisplay* display = nullptr;
    InterfaceFeedback* feedback = nullptr;
    MovieRecording* movie = nullptr;
    MessageReporter* messages = nullptr;
};
