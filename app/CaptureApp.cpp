#include "app/CaptureApp.h"

#include "foundation/Paths.h"
#include "media/MediaSource.h"
#include "platform/Owners.h"
#include "platform/events/CaptureStartTimes.h"
#include "platform/process/Timing.h"
#include "platform/screen/Mouse.h"

#include <cerrno>
#include <ctime>
#include <vector>

namespace {

// Cursor resources by cursor kind: 1 move, 2 top/bottom, 3 left/right, 4 and 5 the diagonals.
int CursorForKind(UInt32 kind) {
    switch (kind) {
    case 1:
        return 1002;
    case 2:
        return 1006;
    case 3:
        return 1005;
    case 4:
        return 1003;
    case 5:
        return 1004;
    default:
        return 0; // the arrow
    }
}

// Waits until `milliseconds` have passed on the system clock. The thread waits in the event loop
// for hot keys only, so that the emergency exit still ends the program during the wait; a capture
// hot key is kept and put back into the queue when the wait is over, to be handled then, as it
// would have been had the wait not read it. Every other event stays queued meanwhile.
void WaitMilliseconds(int milliseconds) {
    static const EventTypeSpec kHotKeyPressed[] = {{kEventClassKeyboard, kEventHotKeyPressed}};
    std::vector<EventOwner> kept;
    const AbsoluteTime start = UpTime();
    for (;;) {
        UInt64 elapsedNs = AbsoluteToNanoseconds(SubAbsoluteFromAbsolute(UpTime(), start));
        UInt64 elapsedMs = elapsedNs / 1000000u;
        if (elapsedMs >= UInt64(milliseconds)) {
            break;
        }
        UInt64 leftNs = UInt64(milliseconds) * 1000000u - elapsedNs;
        EventOwner event;
        OSStatus status =
            ReceiveNextEvent(1, kHotKeyPressed, EventTimeout(leftNs) / 1e9, true, event.out());
        if (status == noErr) {
            if (IsEmergencyExitHotKey(event.get())) {
                SendEventToEventTarget(event.get(), GetEventDispatcherTarget());
            } else {
                kept.push_back(std::move(event));
            }
        } else if (status != eventLoopTimedOutErr) {
            // The loop cannot wait (the application is quitting): the thread sleeps instead.
            timespec pause{time_t(leftNs / 1000000000u), long(leftNs % 1000000000u)};
            nanosleep(&pause, nullptr);
        }
    }
    for (EventOwner& event : kept) {
        PostEventToQueue(GetMainEventQueue(), event.get(), kEventPriorityStandard);
    }
}

} // namespace

CaptureApp::CaptureApp(const CaptureParts& parts) : parts_(parts) {
    if (!parts_.movie) {
        parts_.movie = &session_recording_;
    }
}

CaptureApp::~CaptureApp() {
    Release();
}

bool CaptureApp::Init() {
    if (parts_.feedback) {
        parts_.feedback->Load();
    }
    GetTempFilePath(capture_file_path_, L"_00aa199.dat", true);
    capture_session_.SetCaptureFilePath(capture_file_path_);
    capture_session_.Sound().SetInputSettings(settings_.sound_input);
    if (MediaSourceEntry* sources = MediaSourceRegistry::CreateEntry(0)) {
        sources->AddSource(std::make_unique<QuickTimeSource>());
    }
    // What the first capture session would otherwise set up while the user waits for the
    // frozen screen.
    if (parts_.overlay) {
        parts_.overlay->Prepare();
    }
    if (parts_.typeWindow) {
        parts_.typeWindow->Prepare();
    }
    return true;
}

bool CaptureApp::Release() {
    if (parts_.feedback) {
        parts_.feedback->Release();
    }
    if (parts_.overlay) {
        parts_.overlay->Close();
    }
    return true;
}

bool CaptureApp::RequestQuit() {
    quit_requested_ = true;
    if (session_running_) {
        // The session cleans up first; RunCaptureSession quits the application loop after it.
        session_running_ = false;
    } else {
        QuitApplicationEventLoop();
    }
    return true;
}

void CaptureApp::ShowError(int textNumber) {
    if (parts_.messages) {
        parts_.messages->ShowError(kCaptureErrorTitle, textNumber);
    }
}

void CaptureApp::PlaySound(int soundId) {
    if (settings_.interface_sounds && parts_.feedback) {
        parts_.feedback->PlaySound(soundId);
    }
}

void CaptureApp::SetCursorKind(UInt32 kind, UInt32) {
    if (kind == cursor_kind_) {
        return;
    }
    cursor_kind_ = kind;
    if (parts_.feedback) {
        parts_.feedback->SetCursor(CursorForKind(kind));
    }
}

void CaptureApp::OnSelectionChanged(const Rect& rect, void* context) {
    if (auto* window = static_cast<CaptureTypeUi*>(context)) {
        window->UpdateSelectionSize(rect);
    }
}

bool CaptureApp::SetCaptureRect(Rect rect) {
    bool unchanged = parts_.overlay ? parts_.overlay->SetSelection(&rect) : false;
    settings_.SetCaptureRect(rect);
    return unchanged;
}

void CaptureApp::RedrawOverlay() {
    if (parts_.overlay) {
        parts_.overlay->DrawContent();
    }
}

void CaptureApp::ShowOverlay(bool show) {
    if (parts_.overlay) {
        parts_.overlay->Show(show);
    }
}

void CaptureApp::ShowFullScreenWindow(bool show) {
    if (parts_.display) {
        parts_.display->ShowFullScreenWindow(show);
    }
}

void CaptureApp::HideCurrentPane() {
    if (parts_.typeWindow) {
        parts_.typeWindow->HidePane();
    }
}

void CaptureApp::ShowCurrentPane() {
    if (parts_.typeWindow) {
        parts_.typeWindow->ShowPane();
    }
}

CaptureApp::DialogScope::DialogScope(CaptureApp& app)
    : app_(app), pane_(app.pane_dialog_open), window_(app.window_dialog_open) {
    app_.pane_dialog_open = true;
    app_.window_dialog_open = true;
}

CaptureApp::DialogScope::~DialogScope() {
    app_.pane_dialog_open = pane_;
    app_.window_dialog_open = window_;
}

// ---- The state machine -------------------------------------------------------------------------

void CaptureApp::OnCaptureHotKey() {
    CaptureStartTimesMark("hot key reaches the application");
    switch (state_) {
    case kCaptureIdle:
        // A session that is being set up, or whose failure to start is being reported, is not
        // started a second time from inside its own message; nor is one started over a message
        // or the Preferences shown outside a session (at start-up, about the hot key itself).
        if (session_starting_ || window_dialog_open) {
            break;
        }
        session_starting_ = true;
        PlaySound(kSoundSessionStarts);
        RunCaptureSession();
        session_starting_ = false;
        break;
    case kCaptureRecording:
        state_ = kCaptureStoppingRecording;
        if (parts_.movie) {
            parts_.movie->StopSound();
        }
        PlaySound(kSoundRecordingStopped);
        if (parts_.movie) {
            parts_.movie->Stop();
        }
        if (parts_.overlay) {
            parts_.overlay->Close();
        }
        state_ = kCaptureIdle;
        if (quit_requested_) {
            QuitApplicationEventLoop();
        }
        break;
    default:
        break; // a session runs: the hot key is ignored
    }
}

void CaptureApp::EnterMode(CaptureState mode) {
    Rect rect = settings_.capture_rect;
    switch (mode) {
    case kCaptureAreaSelection:
        state_ = kCaptureAreaSelection;
        if (parts_.overlay) {
            parts_.overlay->SetSelection(&rect);
            parts_.overlay->SetMode(kOverlayModeRectangle);
        }
        break;
    case kCaptureObjectSelection:
        state_ = kCaptureObjectSelection;
        if (parts_.overlay) {
            parts_.overlay->SetMode(kOverlayModeWindowPick);
        }
        break;
    case kCaptureMovieSelection:
        if (parts_.movie) {
            parts_.movie->PrepareSound();
        }
        state_ = kCaptureMovieSelection;
        if (parts_.overlay) {
            parts_.overlay->SetSelection(&rect);
            parts_.overlay->SetMode(kOverlayModeRectangle);
        }
        break;
    default:
        break;
    }
}

bool CaptureApp::CommitCapture() {
    if (pane_dialog_open) {
        return false;
    }
    switch (state_) {
    case kCaptureTypeChoice:
        // Nothing to commit yet: the key acts on the capture-type window's focused button.
        if (parts_.typeWindow) {
            parts_.typeWindow->PressFocusedButton();
        }
        break;
    case kCaptureAreaSelection:
        // What the user dragged is what a delayed capture will grab, pane or no pane.
        if (parts_.overlay) {
            settings_.SetCaptureRect(parts_.overlay->GetSelection());
        }
        if (parts_.typeWindow && !parts_.typeWindow->Apply()) {
            break;
        }
        session_running_ = false;
        // A session brought back after its delayed capture could not be saved shows the
        // picture taken after the wait: that picture is saved, with no second wait.
        state_ = settings_.timed_screenshot && settings_.timed_screenshot_delay > 0 &&
                         !frozenAfterDelay_
                     ? kCaptureAreaDelayed
                     : kCaptureAreaNow;
        break;
    case kCaptureObjectSelection:
        // No window picked (the last click found only the desktop): there is nothing to save,
        // and the user may still pick one or cancel.
        if (parts_.overlay) {
            const Rect picked = parts_.overlay->GetSelection();
            if (EmptyRect(&picked)) {
                // The pane, when shown, says why (its Apply); without it, a beep.
                if (!parts_.typeWindow || parts_.typeWindow->Apply()) {
                    SysBeep(0);
                }
                break;
            }
        }
        if (parts_.typeWindow && !parts_.typeWindow->Apply()) {
            break;
        }
        session_running_ = false;
        state_ = kCaptureObjectNow;
        break;
    default:
        break;
    }
    return true;
}

bool CaptureApp::CancelCapture() {
    if (window_dialog_open) {
        return false;
    }
    if (state_ != kCaptureIdle && state_ != kCaptureRecording) {
        PlaySound(kSoundCaptureCancelled);
    }
    if (parts_.feedback) {
        parts_.feedback->SetCursor(0);
    }
    switch (state_) {
    case kCaptureMovieSelection:
        if (parts_.movie) {
            parts_.movie->DiscardSound();
        }
        [[fallthrough]];
    case kCaptureAreaSelection:
    case kCaptureObjectSelection:
        if (parts_.typeWindow) {
            parts_.typeWindow->ClosePanes();
        }
        state_ = kCaptureTypeChoice;
        if (parts_.overlay) {
            parts_.overlay->ClearSelection();
        }
        break;
    default:
        session_running_ = false;
        break;
    }
    return true;
}

void CaptureApp::RunCaptureSession() {
    CaptureOverlay* overlay = parts_.overlay;
    // Without a frozen screen and its overlay there is nothing to select from: no session, and
    // the user learns why the hot key did nothing.
    CaptureStartTimesMark("session starts");
    if (!overlay || !overlay->Open()) {
        ShowError(kMessageScreenNotFrozen);
        if (quit_requested_) {
            QuitApplicationEventLoop();
        }
        return;
    }
    CaptureStartTimesMark("screen frozen, overlay opened");
    // The keyboard is held before any window shows, and the frozen screen is shown before the
    // capture-type window is made: the user sees the overlay as soon as it can be painted.
    if (parts_.display) {
        parts_.display->Begin();
    }
    CaptureStartTimesMark("full-screen mode begun");
    overlay->BringToFront();
    overlay->Show(true);
    CaptureStartTimesMark("overlay shown");
    if (!parts_.typeWindow || !parts_.typeWindow->Create()) {
        if (parts_.display) {
            parts_.display->End();
        }
        overlay->Close(); // the overlay must not stay on the screen
        ShowError(kMessageCaptureWindowsMissing);
        if (quit_requested_) {
            QuitApplicationEventLoop();
        }
        return;
    }
    CaptureStartTimesMark("capture-type window made from the nib");
    state_ = kCaptureTypeChoice;
    parts_.typeWindow->Show();
    CaptureStartTimesMark("capture-type window shown");

    frozenAfterDelay_ = false;
    do {
        RunSessionLoop();
        if (parts_.display) {
            parts_.display->End();
        }
    } while (EndSession());
    frozenAfterDelay_ = false;
    if (quit_requested_) {
        QuitApplicationEventLoop();
    }
}

void CaptureApp::RunSessionLoop() {
    session_running_ = true;
    while (session_running_) {
        EventOwner event;
        OSStatus status = ReceiveNextEvent(0, nullptr, kEventDurationForever, true, event.out());
        if (status == eventLoopQuitErr) {
            // The application is quitting (the quit command, a signal): end the session first.
            quit_requested_ = true;
            session_running_ = false;
            break;
        }
        if (status == noErr) {
            SendEventToEventTarget(event.get(), GetEventDispatcherTarget());
        }
    }
}

bool CaptureApp::SaveFailed() const {
    // A program that is quitting does not bring its session back.
    return parts_.saver && parts_.saver->LastSaveFailed() && !quit_requested_;
}

bool CaptureApp::EndSession() {
    CaptureOverlay* overlay = parts_.overlay;
    bool saved = false;
    switch (state_) {
    case kCaptureAreaNow:
    case kCaptureObjectNow:
        overlay->Show(false);
        saved = parts_.saver && parts_.saver->CaptureAndSave(state_);
        // A still that could not be written is not lost: the user, told why, is back in the
        // session to mend the cause (another folder, another name) and commit again.
        if (!saved && SaveFailed()) {
            return ResumeSession(state_ == kCaptureObjectNow ? kCaptureObjectSelection
                                                             : kCaptureAreaSelection,
                                 false);
        }
        parts_.typeWindow->DestroyWindows();
        overlay->Close();
        state_ = kCaptureIdle;
        break;
    case kCaptureAreaDelayed:
        overlay->Show(false);
        parts_.typeWindow->DestroyWindows();
        overlay->Close();
        DelayedCapture();
        saved = state_ == kCaptureAreaDelayed && parts_.saver &&
                parts_.saver->CaptureAndSave(kCaptureAreaDelayed);
        if (!saved && state_ == kCaptureAreaDelayed && SaveFailed()) {
            return ResumeSession(kCaptureAreaSelection, true);
        }
        overlay->Close();
        state_ = kCaptureIdle;
        break;
    case kCaptureRecording:
        return false; // the windows and the overlay stay while the recording runs
    default:
        parts_.typeWindow->DestroyWindows();
        overlay->Close();
        state_ = kCaptureIdle;
        break;
    }
    if (saved && settings_.quit_after_saving) {
        QuitApplicationEventLoop();
    }
    return false;
}

bool CaptureApp::ResumeSession(CaptureState mode, bool afterDelay) {
    CaptureOverlay* overlay = parts_.overlay;
    if (parts_.display) {
        parts_.display->Begin();
    }
    overlay->BringToFront();
    overlay->Show(true);
    if (afterDelay) {
        // The capture windows went before the wait: they are made again from the settings the
        // commit applied, so the pane shows the options and the selection it had.
        if (!parts_.typeWindow->Create()) {
            if (parts_.display) {
                parts_.display->End();
            }
            overlay->Close();
            state_ = kCaptureIdle;
            ShowError(kMessageCaptureWindowsMissing);
            return false;
        }
        frozenAfterDelay_ = true;
        state_ = kCaptureTypeChoice;
        parts_.typeWindow->OpenMode(mode);
    } else {
        // The windows of the session are still there; the overlay came back above them.
        state_ = mode;
        parts_.typeWindow->Raise();
    }
    return true;
}

void CaptureApp::DelayedCapture() {
    int delay = settings_.timed_screenshot_delay;
    if (delay > Settings::kMaxTimedScreenshotDelay) {
        delay = Settings::kMaxTimedScreenshotDelay;
    }
    WaitMilliseconds(delay > 0 ? delay : 0);
    // The screen is frozen again, now without the capture windows; the overlay is not shown.
    if (!parts_.overlay->Open()) {
        state_ = kCaptureIdle; // no freeze: nothing is saved
        ShowError(kMessageScreenNotFrozen);
        return;
    }
    Rect rect = settings_.capture_rect;
    parts_.overlay->SetSelection(&rect);
}
