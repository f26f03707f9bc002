// The capture state machine as a table: from the capture hot key through modes, commits and
// cancels to the saved file, with the ordered effects on the overlay, the capture-type window,
// the sounds and the application loop, and whether AppEventHandler consumed each key.
//
// Each case runs the real CaptureApp and AppEventHandler in the real event loop; keys and hot
// keys are sent as the desktop would send them, and the overlay, window, saver, display and
// sounds are recording doubles.
#include "app/CaptureApp.h"
#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "platform/events/MemoryEventSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Prints left, top, right, bottom, while Rect is initialised as top, left, bottom, right. So
// Rect{10, 20, 110, 220} appears in the log as "20,10,220,110"; keep this in mind when comparing a
// dragged rectangle with the expected effects.
std::string RectText(const Rect& r) {
    std::ostringstream out;
    out << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    return out.str();
}

// Logs what the application asks of the overlay and keeps the current selection. BringToFront and
// DrawContent leave no entry, so the tables say nothing about when they are called.
class FakeOverlay : public CaptureOverlay {
public:
    explicit FakeOverlay(Log& log) : log_(log) {}
    bool Open() override {
        log_.push_back("open");
        // The count falls on each call, even after it has reached zero, so further opens keep
        // failing. With opens_left = 1 the first Open succeeds and the second fails; with 0 the
        // first one already fails.
        return opens_left-- > 0;
    }
    void Close() override {
        // With open_reported off a Close leaves no entry, so a case can leave open whether an
        // overlay that failed to open is closed.
        if (open_reported) {
            log_.push_back("close");
        }
    }
    void Show(bool visible) override { log_.push_back(visible ? "show" : "hide"); }
    void BringToFront() override {}
    void SetMode(int mode) override { log_.push_back("mode " + std::to_string(mode)); }
    bool SetSelection(Rect* rect) override {
        log_.push_back("select " + RectText(*rect));
        // Kept so that GetSelection gives back what the application last set. A script may also
        // overwrite the field directly, which acts like a drag by the user and leaves no log
        // entry.
        selection = *rect;
        return true;
    }
    void ClearSelection() override { log_.push_back("clear"); }
    void DrawContent() override {}
    Rect GetSelection() const override { return selection; }

    int opens_left = 100;
    bool open_reported = true;
    Rect selection{0, 0, 300, 300};

private:
    Log& log_;
};

// Stands in for the capture-type window. HidePane, ShowPane and UpdateSelectionSize are silent, so
// calls to them cannot make a table case fail.
class FakeUi : public CaptureTypeUi {
public:
    explicit FakeUi(Log& log) : log_(log) {}
    bool Create() override {
        log_.push_back("create");
        return can_create;
    }
    void Show() override { log_.push_back("window"); }
    bool Apply() override {
        log_.push_back("apply");
        // Each queued result answers one call; once the queue is empty the input check passes. A
        // case that queues a single false therefore fails the first commit and no later one.
        return apply_results.empty() ? true : Pop();
    }
    void ClosePanes() override { log_.push_back("close panes"); }
    void DestroyWindows() override { log_.push_back("destroy"); }
    void HidePane() override {}
    void ShowPane() override {}
    void UpdateSelectionSize(const Rect&) override {}
    void OpenMode(CaptureState mode) override {
        log_.push_back("open mode " + std::to_string(int(mode)));
        // Enters the mode from inside the call, so the entries of EnterMode follow at once: "open
        // mode 2", then the selection, then "mode 1". The pointer is null when the double is used
        // without a Harness.
        if (app) {
            app->EnterMode(mode);
        }
    }
    void Raise() override { log_.push_back("raise"); }

    CaptureApp* app = nullptr;
    bool can_create = true;
    std::deque<bool> apply_results;

private:
    // Must be called with a non-empty queue, since front() of an empty deque is undefined; Apply
    // checks this first.
    bool Pop() {
        bool r = apply_results.front();
        apply_results.pop_front();
        return r;
    }
    Log& log_;
};

// Has two kinds of unsuccessful save, both returning false: a still that cannot be written, after
// which LastSaveFailed is true, and a save that merely did not happen, after which it is false.
// The first brings the session back, the second ends it without quitting.
class FakeSaver : public CaptureSaver {
public:
    explicit FakeSaver(Log& log) : log_(log) {}
    bool CaptureAndSave(CaptureState state) override {
        log_.push_back("save " + std::to_string(int(state)));
        // Set anew on each call, so LastSaveFailed speaks of the latest save only. With
        // writeFailures = 2 the first two calls fail and the third returns succeeds.
        failed_ = writeFailures > 0;
        if (failed_) {
            --writeFailures;
            return false;
        }
        return succeeds;
    }
    bool LastSaveFailed() const override { return failed_; }
    // False: nothing saved and nothing to report (a save dialog cancelled).
    bool succeeds = true;
    // How many saves to come find that their still cannot be written.
    int writeFailures = 0;

private:
    Log& log_;
    bool failed_ = false;
};

// Logs entering and leaving full screen; ShowFullScreenWindow leaves no entry.
class FakeDisplay : public SessionDisplay {
public:
    explicit FakeDisplay(Log& log) : log_(log) {}
    void Begin() override { log_.push_back("fullscreen"); }
    void End() override { log_.push_back("end fullscreen"); }
    void ShowFullScreenWindow(bool) override {}

private:
    Log& log_;
};

class FakeFeedback : public InterfaceFeedback {
public:
    explicit FakeFeedback(Log& log) : log_(log) {}
    void Load() override {}
    void Release() override {}
    void PlaySound(int id) override { log_.push_back("sound " + std::to_string(id)); }
    void SetCursor(int id) override {
        // Only the arrow is logged, so other cursor changes during a session do not have to appear
        // in the expected effects. The cursor numbers have a test of their own at the end.
        if (id == 0) {
            log_.push_back("arrow");
        }
    }

private:
    Log& log_;
};

class FakeMessages : public MessageReporter {
public:
    explicit FakeMessages(Log& log) : log_(log) {}
    void ShowError(int title, int text) override {
        log_.push_back("message " + std::to_string(title) + "/" + std::to_string(text));
        // Called after the message is logged and before ShowError returns, so whatever it triggers
        // meets the application with the message still up.
        if (whileShown) {
            whileShown();
        }
    }
    // Runs while the message is up (as the user could press keys during a modal message).
    std::function<void()> whileShown;

private:
    Log& log_;
};

// One scripted step, run inside whatever loop is running when its turn comes.
using Step = std::function<void()>;

// Joins the real application to the doubles and feeds it a script. Each step is a private event in
// the main queue, and handling one posts the next, so steps also run in an event loop that a
// session runs inside the application loop.
class Harness {
public:
    Harness()
        : overlay(log), ui(log), saver(log), display(log), feedback(log), messages(log),
          app(MakeParts()) {
        // Set here because the window double is constructed before the application it calls back.
        ui.app = &app;
        // The handler gets the application as its user data and is registered for six entries of
        // kAppEventTypes, so the table must hold at least that many.
        InstallEventHandler(GetApplicationEventTarget(), AppEventHandler, 6, kAppEventTypes, &app,
                            &appHandler_);
        // The same class and kind that PostStep creates; if the two differ, no step runs and the
        // application loop has nothing to end it.
        EventTypeSpec step = {'test', 1};
        InstallEventHandler(GetApplicationEventTarget(), RunStep, 1, &step, this, &stepHandler_);
        // The presses sent later use this same key code and these modifiers, so change them
        // together.
        RegisterCaptureHotKey(23, cmdKey | shiftKey);
        RegisterEmergencyExitHotKey();
    }
    // Runs before the members are destroyed, so the handlers that hold pointers to the application
    // and to this object are removed while both still exist.
    ~Harness() {
        UnregisterHotKeys();
        RemoveEventHandler(stepHandler_);
        RemoveEventHandler(appHandler_);
        // When the program quits by itself, the step event posted after the last step is still
        // queued. Left there, it would reach the next Harness and run one of its steps out of
        // turn.
        FlushEventQueue(GetMainEventQueue());
    }

    // Sends a raw key down to the application target now, as the focused window passes it on,
    // and notes whether AppEventHandler consumed it.
    Step Key(UInt32 keyCode) {
        // The event goes straight to the target instead of through the queue, so the handler's
        // answer is known when the send returns.
        return [this, keyCode] {
            EventRef event = nullptr;
            CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &event);
            SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
            OSStatus status = SendEventToEventTarget(event, GetApplicationEventTarget());
            ReleaseEvent(event);
            // noErr means the handler took the key; another status means it passed it on. Keys 0,
            // 48, Escape, Escape in area selection give false, false, true, true.
            consumed.push_back(status == noErr);
        };
    }
    // The capture-type window's Screen (2) or Objects (3) button.
    Step Mode(int mode) {
        // The number is a CaptureState, not the overlay's own mode: state 2 shows up in the log as
        // "mode 1" and state 3 as "mode 2".
        return [this, mode] { app.EnterMode(static_cast<CaptureState>(mode)); };
    }
    // The user presses the capture hot key: it arrives through the queue like the desktop's.
    Step HotKey() {
        // Only the press happens in this step. The next step is posted behind it, so the session
        // has been started by the time that step runs.
        return [this] { source.PressHotKey(23, cmdKey | shiftKey); };
    }

    // Presses the capture hot key from a timer, that is the first time an event loop waits
    // (a delayed capture's wait, when the step has just committed one).
    void HotKeyDuringTheNextWait() {
        EventLoopTimerRef timer = nullptr;
        // With no delay and no interval the timer fires once, when a loop next runs and not inside
        // the current step. The callback is a plain function pointer and cannot capture, so the
        // Harness travels as user data.
        InstallEventLoopTimer(
            GetMainEventLoop(), 0, 0,
            [](EventLoopTimerRef self, void* data) {
                static_cast<Harness*>(data)->source.PressHotKey(23, cmdKey | shiftKey);
                // A timer that has fired once still has to be removed to be released; the local
                // handle is gone by now, so the callback uses the one passed to it.
                RemoveEventLoopTimer(self);
            },
            this, &timer);
    }

    // Runs the script in the application loop; the loop ends when the script is done and no
    // session runs (or earlier, when the program quits by itself).
    void Run(std::vector<Step> steps) {
        // Only the first step is posted here; RunStep posts the others one at a time.
        script_.assign(steps.begin(), steps.end());
        PostStep();
        RunApplicationEventLoop();
    }

    // One log shared by the doubles, which gives the order of effects across them. Declaration
    // order matters: the log comes before the doubles that refer to it, and the doubles before the
    // application that receives their addresses.
    Log log;
    FakeOverlay overlay;
    FakeUi ui;
    FakeSaver saver;
    FakeDisplay display;
    FakeFeedback feedback;
    FakeMessages messages;
    CaptureApp app;
    events::MemoryEventSource source;
    // One entry for each key sent through Key, in order; hot keys and mode changes add none.
    std::vector<bool> consumed;
    // Starts true and is cleared only where RunStep itself ends the loop after the script. If the
    // loop ends in another way, it stays true.
    bool quitBySelf = true;

private:
    // Runs while app is being initialised, so it may use only members declared before app.
    CaptureParts MakeParts() {
        CaptureParts parts;
        parts.overlay = &overlay;
        parts.typeWindow = &ui;
        parts.saver = &saver;
        parts.display = &display;
        parts.feedback = &feedback;
        parts.messages = &messages;
        return parts;
    }
    void PostStep() {
        EventRef event = nullptr;
        CreateEvent(nullptr, 'test', 1, 0, 0, &event);
        // Low priority keeps the step behind ordinary events waiting in the queue. The queue holds
        // its own reference, so the one from CreateEvent is released below.
        PostEventToQueue(GetMainEventQueue(), event, kEventPriorityLow);
        ReleaseEvent(event);
    }
    static OSStatus RunStep(EventHandlerCallRef, EventRef, void* data) {
        auto* h = static_cast<Harness*>(data);
        if (h->script_.empty()) {
            // The script is done: a session still running is a fault of the case.
            if (h->app.session_running()) {
                // No case expects this entry, so the comparison of logs fails and names the
                // trouble; the quit request then ends the session and the loop so the run does not
                // hang.
                h->log.push_back("still in session");
                h->app.RequestQuit();
            } else {
                h->quitBySelf = false;
                QuitApplicationEventLoop();
            }
            return noErr;
        }
        // Copied before it is removed, because pop_front destroys the stored function that is
        // about to run.
        Step step = h->script_.front();
        h->script_.pop_front();
        step();
        // Until the step returns, no further step is queued. A step that itself started a session
        // and waited for it would therefore never see the keys meant to end it; that is why HotKey
        // goes through the queue.
        h->PostStep(); // behind whatever the step posted

        return noErr;
    }

    std::deque<Step> script_;
    EventHandlerRef appHandler_ = nullptr;
    EventHandlerRef stepHandler_ = nullptr;
};

// Key codes as the raw key event carries them, not characters. Return and keypad Enter are
// separate keys, and both commit.
constexpr UInt32 kReturn = 36;
constexpr UInt32 kEnter = 76;
constexpr UInt32 kEscape = 53;

// The start of every session, and the end of one that was cancelled.
const Log kStart = {"sound 129", "open", "fullscreen", "show", "create", "window"};
const Log kCancelledEnd = {"end fullscreen", "destroy", "close"};

// Concatenates in order without adding or dropping anything, so a case can be put together from
// shared pieces and literal lists.
Log Join(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// One row of the table. The setup runs before the script is built, and both get the Harness
// because the steps are made by its methods. The effects are the complete log, so an extra entry
// fails the case just as a missing one does.
struct Case {
    const char* name;
    std::function<void(Harness&)> setup;
    std::function<std::vector<Step>(Harness&)> script;
    Log effects;
    std::vector<bool> consumed;
    CaptureState finalState;
    // The program quit by itself (quit after saving, quit request), not at the end of the script.
    bool quits;
};

// Leaves the default settings, under which a successful save quits the program and area selection
// starts at 80,80,400,320.
void Nothing(Harness&) {}

using Script = std::function<std::vector<Step>(Harness&)>;
// Leaves the session in the type choice, where no area or object selection has been opened.
constexpr int kNoMode = -1;

// A session started with the hot key, put into the mode (unless kNoMode), then given the keys.
Script Session(int mode, std::vector<UInt32> keys) {
    // The mode and keys are captured by value because the returned function runs later, after the
    // arguments of Session are gone.
    return [mode, keys](Harness& h) {
        std::vector<Step> steps{h.HotKey()};
        if (mode != kNoMode) {
            steps.push_back(h.Mode(mode));
        }
        for (UInt32 key : keys) {
            steps.push_back(h.Key(key));
        }
        return steps;
    };
}

// Timed screenshots with the delay, without quitting after saving.
std::function<void(Harness&)> Timed(SInt32 delay) {
    // With quitting off the loop ends with the script, so these cases expect quits to be false
    // even though the save succeeds.
    return [delay](Harness& h) {
        h.app.settings().SetTimedScreenshot(true);
        h.app.settings().SetTimedScreenshotDelay(delay);
        h.app.settings().SetQuitAfterSaving(false);
    };
}

// The capture hot key pressed and its event dispatched at once, inside the running step.
void DispatchHotKeyNow(Harness& h) {
    h.source.PressHotKey(23, cmdKey | shiftKey);
    EventRef event = nullptr;
    // Takes the first waiting event of whatever type, so the hot key has to be ahead of any queued
    // step; the low priority of steps serves this. The event is pulled from the queue, hence the
    // release below.
    ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event);
    SendEventToEventTarget(event, GetEventDispatcherTarget());
    ReleaseEvent(event);
}

// The parameter is an index into Cases(), not the case itself.
class StateMachineTable : public ::testing::TestWithParam<int> {};

// Builds the whole table afresh on each call. The shared pieces below describe one transition
// each; a case lists them in the order in which its script causes them.
std::vector<Case> Cases() {
    // The stored rectangle is selected before the overlay switches mode.
    const Log areaMode = {"select 80,80,400,320", "mode 1"};
    // One Escape in a selection mode: the panes close and the selection is cleared, but the
    // session goes on, so a second Escape is needed to end it.
    const Log cancelMode = {"sound 133", "arrow", "close panes", "clear"};
    const Log cancelSession = {"sound 133", "arrow"};
    // An immediate area capture saves state 7, a delayed one state 8 and an object capture state
    // 9. The overlay is hidden before the save and closed after it, so a failed write can show it
    // again without a new "open".
    const Log savedNow = {"apply", "end fullscreen", "hide", "save 7", "destroy", "close"};
    return {
        {"Escape in type choice ends the session",
         Nothing,
         Session(kNoMode, {kEscape}),
         Join({kStart, cancelSession, kCancelledEnd}),
         {true},
         kCaptureIdle,
         false},
        {"Escape in area selection goes back, a second one ends the session",
         Nothing,
         Session(2, {kEscape, kEscape}),
         Join({kStart, areaMode, cancelMode, cancelSession, kCancelledEnd}),
         {true, true},
         kCaptureIdle,
         false},
        {"Escape in object selection goes back",
         Nothing,
         Session(3, {kEscape, kEscape}),
         Join({kStart, {"mode 2"}, cancelMode, cancelSession, kCancelledEnd}),
         {true, true},
         kCaptureIdle,
         false},
        {"Return in area selection captures now and quits after saving",
         Nothing,
         Session(2, {kReturn}),
         Join({kStart, areaMode, savedNow}),
         {true},
         kCaptureIdle,
         true},
        {"keypad Enter commits too; a failed save does not quit",
         [](Harness& h) { h.saver.succeeds = false; },
         Session(2, {kEnter}),
         Join({kStart, areaMode, savedNow}),
         {true},
         kCaptureIdle,
         false},
        {"timed screenshot with delay 0 captures at once",
         Timed(0),
         Session(2, {kReturn}),
         Join({kStart, areaMode, savedNow}),
         {true},
         kCaptureIdle,
         false},
        {"a delayed capture freezes again at the dragged rectangle",
         Timed(5),
         [](Harness& h) {
             return std::vector<Step>{h.HotKey(), h.Mode(2),
                                      // the user drags a new rectangle on the overlay
                                      [&h] {
                                          // Top 10, left 20, bottom 110, right 220, so the overlay
                                          // opened after the wait must be given "20,10,220,110"
                                          // and not the stored rectangle.
                                          h.overlay.selection = Rect{10, 20, 110, 220};
                                      },
                                      h.Key(kReturn)};
         },
         Join({kStart,
               areaMode,
               {"apply", "end fullscreen", "hide", "destroy", "close", "open",
                "select 20,10,220,110", "save 8", "close"}}),
         {true},
         kCaptureIdle,
         false},
        {"a capture hot key pressed during a delayed capture's wait is handled after it",
         Timed(20),
         [](Harness& h) {
             // The second start appears only after "save 8" and "close", so the press made during
             // the wait is kept until the first capture is done. The last Escape belongs to that
             // second session.
             return std::vector<Step>{h.HotKey(), h.Mode(2),
                                      [&h] {
                                          // Commits and sets the timer within one step, so that
                                          // the loop's next wait is the one in which the press
                                          // arrives.
                                          h.Key(kReturn)();
                                          h.HotKeyDuringTheNextWait();
                                      },
                                      [] {}, h.Key(kEscape)};
         },
         Join({kStart,
               areaMode,
               {"apply", "end fullscreen", "hide", "destroy", "close", "open",
                "select 80,80,400,320", "save 8", "close"},
               kStart,
               cancelSession,
               kCancelledEnd}),
         {true, true},
         kCaptureIdle,
         false},
        {"a delayed capture whose new freeze fails saves nothing",
         [](Harness& h) {
             // Quitting after saving stays on here; the case still expects no quit, because
             // nothing was saved.
             h.app.settings().SetTimedScreenshot(true);
             h.app.settings().SetTimedScreenshotDelay(1);
             // Enough for the session's own freeze; the one after the wait fails and is reported
             // with the same message as a session that cannot open at all.
             h.overlay.opens_left = 1;
         },
         Session(2, {kReturn}),
         Join({kStart,
               areaMode,
               {"apply", "end fullscreen", "hide", "destroy", "close", "open",
                "message 10000/10042", "close"}}),
         {true},
         kCaptureIdle,
         false},
        {"a still that cannot be written brings the session back; Return then saves and quits",
         [](Harness& h) { h.saver.writeFailures = 1; },
         Session(2, {kReturn, kReturn}),
         Join({kStart, areaMode, {"apply", "end fullscreen", "hide", "save 7"},
               {"fullscreen", "show", "raise"}, savedNow}),
         {true, true},
         kCaptureIdle,
         true},
        {"after a still that cannot be written Escape cancels as usual, with no quit",
         [](Harness& h) { h.saver.writeFailures = 1; },
         Session(2, {kReturn, kEscape, kEscape}),
         Join({kStart, areaMode, {"apply", "end fullscreen", "hide", "save 7"},
               {"fullscreen", "show", "raise"}, cancelMode, cancelSession, kCancelledEnd}),
         {true, true, true},
         kCaptureIdle,
         false},
        {"an object capture that cannot be written goes back to the object selection",
         [](Harness& h) { h.saver.writeFailures = 2; },
         Session(3, {kReturn, kReturn, kReturn}),
         Join({kStart, {"mode 2"}, {"apply", "end fullscreen", "hide", "save 9"},
               {"fullscreen", "show", "raise"}, {"apply", "end fullscreen", "hide", "save 9"},
               {"fullscreen", "show", "raise"},
               {"apply", "end fullscreen", "hide", "save 9", "destroy", "close"}}),
         {true, true, true},
         kCaptureIdle,
         true},
        {"a delayed capture that cannot be written comes back on the picture after the wait, "
         "which Return saves with no second wait",
         [](Harness& h) {
             Timed(5)(h);
             // The window was destroyed before the wait, so coming back creates it and reopens
             // mode 2, where an immediate capture only raises it. The second Return logs "save 7"
             // with no new "open": the picture already taken is used.
             h.saver.writeFailures = 1;
         },
         Session(2, {kReturn, kReturn}),
         Join({kStart,
               areaMode,
               {"apply", "end fullscreen", "hide", "destroy", "close", "open",
                "select 80,80,400,320", "save 8"},
               {"fullscreen", "show", "create", "open mode 2"},
               areaMode,
               savedNow}),
         {true, true},
         kCaptureIdle,
         false},
        {"the next session after a delayed capture brought back waits again",
         [](Harness& h) {
             Timed(5)(h);
             h.saver.writeFailures = 1;
         },
         [](Harness& h) {
             // The first session waits, fails to write and is cancelled with two Escapes. The
             // second must again close, reopen and log "save 8", which shows that skipping the
             // wait does not outlast the session brought back.
             return std::vector<Step>{h.HotKey(), h.Mode(2), h.Key(kReturn), h.Key(kEscape),
                                      h.Key(kEscape), h.HotKey(), h.Mode(2), h.Key(kReturn)};
         },
         Join({kStart,
               areaMode,
               {"apply", "end fullscreen", "hide", "destroy", "close", "open",
                "select 80,80,400,320", "save 8"},
               {"fullscreen", "show", "create", "open mode 2"},
               areaMode,
               cancelMode,
               cancelSession,
               kCancelledEnd,
               kStart,
               areaMode,
               {"apply", "end fullscreen", "hide", "destroy", "close", "open",
                "select 80,80,400,320", "save 8", "close"}}),
         {true, true, true, true},
         kCaptureIdle,
         false},
        {"an object capture is never delayed",
         [](Harness& h) {
             h.app.settings().SetTimedScreenshot(true);
             // A delay that was wrongly applied would put a "destroy", "close" and "open" before
             // the save, which the expected effects do not have.
             h.app.settings().SetTimedScreenshotDelay(100000);
         },
         Session(3, {kReturn}),
         Join(
             {kStart, {"mode 2", "apply", "end fullscreen", "hide", "save 9", "destroy", "close"}}),
         {true},
         kCaptureIdle,
         true},
        {"a failed input check keeps the session in its mode",
         [](Harness& h) { h.ui.apply_results = {false}; },
         Session(2, {kReturn, kEscape, kEscape}),
         Join({kStart, areaMode, {"apply"}, cancelMode, cancelSession, kCancelledEnd}),
         {true, true, true},
         kCaptureIdle,
         false},
        {"Return in type choice is consumed and does nothing",
         Nothing,
         Session(kNoMode, {kReturn, kEscape}),
         Join({kStart, cancelSession, kCancelledEnd}),
         {true, true},
         kCaptureIdle,
         false},
        {"the capture hot key during a session does nothing",
         Nothing,
         [](Harness& h) {
             // The second press adds no entry at all, not even the start sound.
             return std::vector<Step>{h.HotKey(), h.Mode(2), h.HotKey(), h.Key(kEscape),
                                      h.Key(kEscape)};
         },
         Join({kStart, areaMode, cancelMode, cancelSession, kCancelledEnd}),
         {true, true},
         kCaptureIdle,
         false},
        {"keys other than Return, Enter and Escape pass on",
         Nothing,
         Session(2, {0, 48, kEscape, kEscape}),
         Join({kStart, areaMode, cancelMode, cancelSession, kCancelledEnd}),
         {false, false, true, true},
         kCaptureIdle,
         false},
        {"while a pane's dialog runs Return and Escape reach the dialog",
         Nothing,
         [](Harness& h) {
             // std::function needs copyable closures, so the unique_ptr cannot be captured
             // directly. The shared_ptr lets one step open the scope and a later one close it; the
             // three keys between them are not consumed and have no effect.
             auto scope = std::make_shared<std::unique_ptr<CaptureApp::DialogScope>>();
             return std::vector<Step>{
                 h.HotKey(),
                 h.Mode(2),
                 [&h, scope] { *scope = std::make_unique<CaptureApp::DialogScope>(h.app); },
                 h.Key(kReturn),
                 h.Key(kEnter),
                 h.Key(kEscape),
                 [scope] { scope->reset(); },
                 h.Key(kEscape),
                 h.Key(kEscape)};
         },
         Join({kStart, areaMode, cancelMode, cancelSession, kCancelledEnd}),
         {false, false, false, true, true},
         kCaptureIdle,
         false},
        {"a quit request during a session ends it and then quits",
         Nothing,
         [](Harness& h) {
             // The session ends without the cancel sound or the arrow, unlike with Escape. No key
             // is sent, so the consumed list is empty.
             return std::vector<Step>{h.HotKey(), h.Mode(2), [&h] { h.app.RequestQuit(); }};
         },
         Join({kStart, areaMode, kCancelledEnd}),
         {},
         kCaptureIdle,
         true},
        {"the quit command (a signal) during a session ends it and then quits",
         Nothing,
         [](Harness& h) {
             // Quits the loop directly instead of asking the application; the session must still
             // be taken down with the same effects as after RequestQuit.
             return std::vector<Step>{h.HotKey(), h.Mode(3), [] { QuitApplicationEventLoop(); }};
         },
         Join({kStart, {"mode 2"}, kCancelledEnd}),
         {},
         kCaptureIdle,
         true},
        {"no overlay: no session",
         [](Harness& h) {
             // The first Open fails, so Escape arrives with no session running and is still
             // consumed.
             h.overlay.opens_left = 0;
             h.overlay.open_reported = false;
         },
         Session(kNoMode, {kEscape}),
         {"sound 129", "open", "message 10000/10042", "arrow"},
         {true},
         kCaptureIdle,
         false},
        {"the hot key pressed while a failed start is reported does not start again",
         [](Harness& h) {
             // The window fails after the overlay is up, so full screen ends and the overlay
             // closes before the message appears. The expected effects equal those of the next
             // case, which has no second press.
             h.ui.can_create = false;
             h.messages.whileShown = [&h] {
                 h.messages.whileShown = nullptr;
                 DispatchHotKeyNow(h);
             };
         },
         [](Harness& h) { return std::vector<Step>{h.HotKey()}; },
         {"sound 129", "open", "fullscreen", "show", "create", "end fullscreen", "close",
          "message 10000/10043"},
         {},
         kCaptureIdle,
         false},
        {"no capture-type window: the overlay is closed again",
         [](Harness& h) { h.ui.can_create = false; },
         [](Harness& h) { return std::vector<Step>{h.HotKey()}; },
         {"sound 129", "open", "fullscreen", "show", "create", "end fullscreen", "close",
          "message 10000/10043"},
         {},
         kCaptureIdle,
         false},
        {"a hot key over a message shown outside a session starts nothing",
         Nothing,
         [](Harness& h) {
             return std::vector<Step>{[&h] {
                 // Lives only for this step, so the hot key is dispatched while the scope is open;
                 // the empty log shows that not even the start sound was played.
                 CaptureApp::DialogScope scope(h.app); // the start-up's hot-key message
                 DispatchHotKeyNow(h);
             }};
         },
         {},
         {},
         kCaptureIdle,
         false},
        {"interface sounds off",
         [](Harness& h) { h.app.settings().SetInterfaceSounds(false); },
         Session(kNoMode, {kEscape}),
         Join({{"open", "fullscreen", "show", "create", "window"}, {"arrow"}, kCancelledEnd}),
         {true},
         kCaptureIdle,
         false},
    };
}

TEST_P(StateMachineTable, Runs) {
    // Copied because Cases() returns a temporary; a reference to its element would dangle after
    // this line.
    const Case c = Cases()[GetParam()];
    Harness h;
    c.setup(h);
    h.Run(c.script(h));
    // The tests are numbered, not named, so each check adds the case's name to its failure
    // message.
    EXPECT_EQ(h.log, c.effects) << c.name;
    EXPECT_EQ(h.consumed, c.consumed) << c.name;
    EXPECT_EQ(h.app.state(), c.finalState) << c.name;
    EXPECT_EQ(h.quitBySelf, c.quits) << c.name;
    EXPECT_FALSE(h.app.session_running()) << c.name;
}

// The upper bound is excluded, so the indexes run from 0 to size - 1 and a new case is picked up
// without a change here. Inserting one in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, StateMachineTable, ::testing::Range(0, int(Cases().size())));

TEST(StateMachine, CommitInAreaModeStoresTheDraggedRectangle) {
    Harness h;
    h.app.settings().SetQuitAfterSaving(false);
    h.Run({h.HotKey(), h.Mode(2),
           [&h] {
               h.overlay.selection = Rect{5, 6, 50, 60};
           },
           h.Key(kReturn)});
    // Read after the run, so it holds what the commit stored. Top 5, left 6, bottom 50, right 60
    // become "6,5,60,50".
    Rect r = h.app.settings().capture_rect;
    EXPECT_EQ(RectText(r), "6,5,60,50");
}

TEST(StateMachine, SelectionChangesReachTheCaptureTypeWindow) {
    Log log;
    // Overrides the one call that FakeUi ignores, to see which rectangle arrives. No Harness or
    // application is needed, since OnSelectionChanged gets the window through its second argument.
    struct Ui : FakeUi {
        using FakeUi::FakeUi;
        void UpdateSelectionSize(const Rect& r) override { seen = RectText(r); }
        std::string seen;
    } ui(log);
    CaptureApp::OnSelectionChanged(Rect{1, 2, 3, 4}, &ui);
    EXPECT_EQ(ui.seen, "2,1,4,3");
    CaptureApp::OnSelectionChanged(Rect{1, 2, 3, 4}, nullptr); // no window: nothing
}

// Without a movie part of its own the program's movie calls reach its capture session: leaving
// the movie mode discards the sound movie the mode had prepared.
TEST(StateMachine, LeavingTheMovieModeDiscardsTheSessionsSoundMovie) {
    Harness h;
    // Asked for before the run, so that the file is written to the very path the session will
    // clean up.
    const WideString soundPath = h.app.capture_session().SoundPath();
    ASSERT_FALSE(soundPath.empty());
    // Declared outside the step so that the check after the loop can tell whether the file was
    // really opened.
    std::FILE* sound = nullptr;
    // The first Escape leaves the movie mode and the second ends the session.
    h.Run({h.HotKey(), h.Mode(kCaptureMovieSelection),
           [&] {
               // As a recording would have left it.
               sound = OpenFileAtPath(soundPath, L"wb");
               if (sound) {
                   std::fputs("sound", sound);
                   std::fclose(sound);
               }
           },
           h.Key(kEscape), h.Key(kEscape)});
    // Without this check the next one would also pass if the file had never been created.
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(PathExists(soundPath));
    EXPECT_FALSE(h.app.session_running());
}

TEST(StateMachine, CursorKindsMapToTheirCursors) {
    // Records each cursor number, where FakeFeedback notes only the arrow.
    struct Cursors : InterfaceFeedback {
        void Load() override {}
        void Release() override {}
        void PlaySound(int) override {}
        void SetCursor(int id) override { set.push_back(id); }
        std::vector<int> set;
    } cursors;
    CaptureParts parts;
    // Only the feedback part is supplied, so this test relies on SetCursorKind using no other
    // part.
    parts.feedback = &cursors;
    CaptureApp app(parts);
    // Eight calls give seven entries: the second 1 is dropped, 2 to 5 give 1006, 1005, 1003 and
    // 1004, and both 6 and 0 give the arrow. The last two show that repeats are judged by kind,
    // not by the resulting cursor.
    for (UInt32 kind : {1u, 1u, 2u, 3u, 4u, 5u, 6u, 0u}) {
        app.SetCursorKind(kind, 0);
    }
    // A repeated kind sets nothing; kinds above 5 and 0 are the arrow.
    EXPECT_EQ(cursors.set, (std::vector<int>{1002, 1006, 1005, 1003, 1004, 0, 0}));
}

} // namespace
