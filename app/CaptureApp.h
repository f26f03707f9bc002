// The application controller: one instance lives in main for the whole run. It owns the
// settings and runs the capture state machine from the capture hot key to the saved file.
#pragma once

#include "app/CaptureParts.h"
#include "app/Settings.h"
#include "capture/CaptureSession.h"
#include "foundation/WideString.h"
#include "platform/events/CarbonEvents.h"

// The movie calls of the state machine answered by the application's own capture session.
class SessionRecording : public MovieRecording {
public:
    explicit SessionRecording(CaptureSession& session) : session_(session) {}
    void PrepareSound() override { session_.PrepareSound(); }
    void DiscardSound() override { session_.DiscardSound(); }
    void StopSound() override { session_.StopSound(); }
    void Stop() override { session_.Stop(); }

private:
    CaptureSession& session_;
};

class CaptureApp {
public:
    // Parts left null are not there; without a movie part the movie calls go to the
    // application's own capture session.
    explicit CaptureApp(const CaptureParts& parts = CaptureParts());
    ~CaptureApp();
    CaptureApp(const CaptureApp&) = delete;
    CaptureApp& operator=(const CaptureApp&) = delete;

    // Loads sounds and cursors, sets the capture file path of the session and applies the
    // microphone settings to its recorder, and registers the media sources; always true.
    bool Init();
    // Releases sounds, cursors and the overlay; always true.
    bool Release();
    // Quits the application loop, or, while a session runs, ends the session first.
    bool RequestQuit();

    // The state machine.
    void OnCaptureHotKey();
    void RunCaptureSession();
    void EnterMode(CaptureState mode);
    // Return, keypad Enter or a pane's OK; false (the key goes on) while a dialog of a pane runs.
    bool CommitCapture();
    // Escape or a pane's close; false (the key goes on) while a dialog runs.
    bool CancelCapture();

    void PlaySound(int soundId);
    void SetCursorKind(UInt32 kind, UInt32 extra);
    static void OnSelectionChanged(const Rect& rect, void* context);
    bool SetCaptureRect(Rect rect);
    void RedrawOverlay();
    void ShowOverlay(bool show);
    void ShowFullScreenWindow(bool show);
    void HideCurrentPane();
    void ShowCurrentPane();
    // Ends the session's loop without anything else (the capture-type window's close).
    void EndSessionLoop() { session_running_ = false; }

    // Sets both dialog flags for the lifetime of a dialog, an input-check message or the preview
    // opened inside a capture session, so that Return, keypad Enter and Escape reach the dialog
    // and not the session underneath; the flags are put back as they were.
    class DialogScope {
    public:
        explicit DialogScope(CaptureApp& app);
        ~DialogScope();
        DialogScope(const DialogScope&) = delete;
        DialogScope& operator=(const DialogScope&) = delete;

    private:
        CaptureApp& app_;
        bool pane_;
        bool window_;
    };

    CaptureState state() const { return state_; }
    Settings& settings() { return settings_; }
    CaptureSession& capture_session() { return capture_session_; }
    const WideString& capture_file_path() const { return capture_file_path_; }
    bool session_running() const { return session_running_; }
    bool quit_requested() const { return quit_requested_; }
    UInt32 cursor_kind() const { return cursor_kind_; }

    // The flags by which dialogs opened inside a session keep Return and Escape for themselves.
    bool pane_dialog_open = false;
    bool window_dialog_open = false;

private:
    // The session's nested event loop, until an operation ends it.
    void RunSessionLoop();
    // What follows the end of the session's loop: the capture and save, or the clean-up of a
    // cancelled session. True when the session goes on instead (its still could not be written).
    bool EndSession();
    // After a still that could not be written: the session as it was at the commit, in the mode
    // given, on the same frozen screen (or, after a delayed capture, on the one frozen after
    // the wait, with the capture windows made again). False when it cannot go on.
    bool ResumeSession(CaptureState mode, bool afterDelay);
    bool SaveFailed() const;
    void ShowError(int textNumber);
    void DelayedCapture();

    CaptureParts parts_;
    CaptureState state_ = kCaptureIdle;
    Settings settings_;
    CaptureSession capture_session_;
    SessionRecording session_recording_{capture_session_};
    UInt32 cursor_kind_ = 0;
    WideString capture_file_path_;
    bool session_running_ = false;
    bool quit_requested_ = false;
    bool session_starting_ = false;
    // The session's screen was frozen after a delayed capture's wait: a commit saves that
    // picture at once instead of waiting again.
    bool frozenAfterDelay_ = false;
};

// The capture hot key (ID 'hkBN'/1): registers the new combination and only then gives up the
// old one, so a refused combination leaves the previous hot key working. A refusal is reported
// through the message reporter unless `report` is false. True when the combination is registered.
bool RegisterCaptureHotKey(UInt32 keyCode, UInt32 modifiers, bool report = true);
// How the capture hot key of the start-up was taken.
enum class StartupHotKey {
    kStored,  // the stored combination
    kDefault, // another program holds the stored one: the default combination instead
    kNone,    // both are held by other programs
};
// The capture hot key at start-up: the stored combination, else the default one. The settings
// keep the combination that is held, so that it is the one shown and saved; nothing is reported.
StartupHotKey RegisterStartupCaptureHotKey(Settings& settings);
// Whether a capture hot key is registered.
bool HasCaptureHotKey();
// The emergency-exit hot key: keypad Enter with Command, Shift, Option and Control (ID 'hkBN'/2).
bool RegisterEmergencyExitHotKey();
// Whether a hot-key event is the emergency exit's.
bool IsEmergencyExitHotKey(EventRef event);
void UnregisterHotKeys();
// Where hot-key refusals are reported (the program's message reporter).
void SetHotKeyMessageReporter(MessageReporter* reporter);

// The one handler on the application target (user data: the CaptureApp).
OSStatus AppEventHandler(EventHandlerCallRef nextHandler, EventRef event, void* userData);
// The event types AppEventHandler is installed for, in order.
extern const EventTypeSpec kAppEventTypes[6];

// True while the colour picker of a colour button runs.
bool IsColorPickerOpen();
