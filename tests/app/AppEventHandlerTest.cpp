// The application event handler and the hot-key registration: what is consumed, what passes
// on, the emergency exit, and a refused capture hot key.
#include "app/CaptureApp.h"
#include "platform/events/MemoryEventSource.h"
#include "platform/process/Processes.h"
#include "ui/Control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the title and text numbers of each message in order, so that a test can check both which
// message came and how many.
struct Recorder : MessageReporter {
    void ShowError(int title, int text) override { shown.push_back({title, text}); }
    std::vector<std::pair<int, int>> shown;
};

// The handler after AppEventHandler in the chain: records what reached it.
OSStatus NextInChain(EventHandlerCallRef, EventRef event, void* data) {
    // The data pointer is the fixture's `passed` vector, given when the handler was installed.
    // Returning noErr marks the event as handled.
    static_cast<std::vector<UInt32>*>(data)->push_back(GetEventKind(event));
    return noErr;
}

class AppEventHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the handler installed last is called first, so AppEventHandler sees
        // each event before NextInChain, which gets only what was passed on. Both are installed
        // for the same six event types.
        InstallEventHandler(GetApplicationEventTarget(), NextInChain, 6, kAppEventTypes, &passed,
                            &next_);
        InstallEventHandler(GetApplicationEventTarget(), AppEventHandler, 6, kAppEventTypes, &app,
                            &handler_);
    }
    void TearDown() override {
        RemoveEventHandler(handler_);
        RemoveEventHandler(next_);
        // Hot keys and the reporter outlive a single test. The reporter may point to a Recorder
        // local to the test body, which is gone by now, and events still queued would reach the
        // next test.
        UnregisterHotKeys();
        SetHotKeyMessageReporter(nullptr);
        FlushEventQueue(GetMainEventQueue());
    }
    // Sends one key-down straight to the application target, past the queue. With withCode false
    // the event lacks its key code parameter, which lets a test show how the handler treats a key
    // it cannot identify.
    OSStatus SendKey(UInt32 keyCode, bool withCode = true) {
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &event);
        if (withCode) {
            SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
        }
        OSStatus status = SendEventToEventTarget(event, GetApplicationEventTarget());
        ReleaseEvent(event);
        return status;
    }

    CaptureApp app;
    std::vector<UInt32> passed;
    events::MemoryEventSource source;
    EventHandlerRef handler_ = nullptr;
    EventHandlerRef next_ = nullptr;
};

TEST_F(AppEventHandlerTest, KeysConsumedOrPassedOn) {
    // Idle: Return and Enter commit nothing but are consumed; Escape cancels (consumed).
    struct Case {
        UInt32 key;
        bool withCode;
        bool reachesNext;
    };
    // The last row repeats a consumed key without its code and expects it to pass on: the handler
    // consumes a key only when it can read which one it is.
    const Case cases[] = {
        {36, true, false}, {76, true, false}, {53, true, false}, {0, true, true},
        {49, true, true},  {48, true, true},  {123, true, true}, {36, false, true},
    };
    for (const Case& c : cases) {
        // Cleared for each key, or an event recorded earlier would count for this one.
        passed.clear();
        SendKey(c.key, c.withCode);
        EXPECT_EQ(!passed.empty(), c.reachesNext) << c.key << (c.withCode ? "" : " without code");
    }
    // While a dialog runs, Return, Enter and Escape go on to it.
    CaptureApp::DialogScope scope(app);
    // These are the three keys consumed above. The scope lasts to the end of the test, so the
    // dialog counts as running for all of them.
    for (UInt32 key : {36u, 76u, 53u}) {
        passed.clear();
        SendKey(key);
        EXPECT_EQ(passed, std::vector<UInt32>{kEventRawKeyDown}) << key;
    }
}

TEST_F(AppEventHandlerTest, OtherApplicationEventsPassOn) {
    // Walks the list the handlers were installed with, so a type added there is tested too.
    // Keyboard events, the hot key among them, have tests of their own.
    for (EventTypeSpec type : kAppEventTypes) {
        if (type.eventClass == kEventClassKeyboard) {
            continue;
        }
        passed.clear();
        EventRef event = nullptr;
        CreateEvent(nullptr, type.eventClass, type.eventKind, 0, 0, &event);
        EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), noErr);
        ReleaseEvent(event);
        EXPECT_EQ(passed, std::vector<UInt32>{type.eventKind});
    }
}

// Global because the hook is a lambda without captures and has no other way to reach a counter.
int g_frontCalls = 0;

TEST_F(AppEventHandlerTest, DeactivationWithTheColourPickerOpenComesBackToTheFront) {
    FrontProcessHook previous = nullptr;
    SetFrontProcessHook([] { ++g_frontCalls; });
    for (bool pickerOpen : {false, true}) {
        g_frontCalls = 0;
        // A static flag shared by the whole process, which is why it is set back to false after
        // the loop.
        ColorButton::s_pickerOpen = pickerOpen;
        passed.clear();
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassApplication, kEventAppDeactivated, 0, 0, &event);
        SendEventToEventTarget(event, GetApplicationEventTarget());
        ReleaseEvent(event);
        // Exactly one call with the picker open and none without it; the event goes down the chain
        // in both cases.
        EXPECT_EQ(g_frontCalls, pickerOpen ? 1 : 0);
        EXPECT_EQ(passed, std::vector<UInt32>{kEventAppDeactivated}) << "passed on either way";
    }
    ColorButton::s_pickerOpen = false;
    SetFrontProcessHook(previous);
}

TEST_F(AppEventHandlerTest, CaptureHotKeyPassesOnAfterHandling) {
    // Without an overlay no session starts; the hot key still goes on down the chain.
    ASSERT_TRUE(RegisterCaptureHotKey(23, cmdKey | shiftKey));
    // Pressing the key only queues an event. The test then plays the event loop: it takes the
    // event off the queue without waiting, sends it to the dispatcher and releases it.
    ASSERT_TRUE(source.PressHotKey(23, cmdKey | shiftKey));
    EventRef event = nullptr;
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event), noErr);
    SendEventToEventTarget(event, GetEventDispatcherTarget());
    ReleaseEvent(event);
    EXPECT_EQ(passed, std::vector<UInt32>{kEventHotKeyPressed});
    EXPECT_EQ(app.state(), kCaptureIdle);
}

TEST_F(AppEventHandlerTest, EmergencyExitHotKeyEndsTheProcessAtOnce) {
    // In this style the child process runs the test from the start instead of continuing from a
    // fork, so it does its own SetUp and registration.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(RegisterEmergencyExitHotKey());
    EXPECT_TRUE(source.IsGrabbed(76, cmdKey | shiftKey | optionKey | controlKey));
    // The statement runs in the child. Sending the event must end it with exit code 0; if the send
    // returned, abort would end it by a signal and the check would fail.
    EXPECT_EXIT(
        {
            source.PressHotKey(76, cmdKey | shiftKey | optionKey | controlKey);
            EventRef event = nullptr;
            ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event);
            SendEventToEventTarget(event, GetEventDispatcherTarget());
            // Not reached: the process has ended.
            std::fprintf(stderr, "still running\n");
            std::abort();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AppEventHandlerTest, RefusedCaptureHotKeyKeepsTheOldOneAndIsReported) {
    Recorder messages;
    SetHotKeyMessageReporter(&messages);
    source.Refuse(23, cmdKey | shiftKey);
    // No capture hot key is held yet, so the message is the plain refusal. The later refusal finds
    // one in place and reports that it was kept.
    EXPECT_FALSE(RegisterCaptureHotKey(23, cmdKey | shiftKey));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], std::make_pair(10000, int(kMessageHotKeyRefused)));

    ASSERT_TRUE(RegisterCaptureHotKey(96, cmdKey));
    EXPECT_TRUE(RegisterCaptureHotKey(96, cmdKey)) << "the same combination again is no change";
    // Still one grab, so the repeated call has not registered the combination a second time.
    EXPECT_EQ(source.GrabCount(), 1u);

    source.Refuse(97, cmdKey);
    EXPECT_FALSE(RegisterCaptureHotKey(97, cmdKey));
    EXPECT_EQ(messages.shown.back(), std::make_pair(10000, int(kMessageHotKeyKept)));
    EXPECT_TRUE(source.IsGrabbed(96, cmdKey)) << "the previous hot key still works";

    // Changing only the modifier re-registers: the old combination no longer fires.
    ASSERT_TRUE(RegisterCaptureHotKey(96, cmdKey | optionKey));
    EXPECT_FALSE(source.IsGrabbed(96, cmdKey));
    EXPECT_FALSE(source.PressHotKey(96, cmdKey));
    EXPECT_TRUE(source.PressHotKey(96, cmdKey | optionKey));
    // Still the two messages from the refusals: successful registrations report nothing.
    EXPECT_EQ(messages.shown.size(), 2u);
}

// At start-up the stored combination, else the default one; the settings keep what is held.
TEST_F(AppEventHandlerTest, StartupFallsBackToTheDefaultHotKeyWhenTheStoredOneIsHeld) {
    constexpr UInt32 kF5 = 96;
    struct Case {
        const char* name;
        UInt32 storedKey, storedModifiers;
        bool refuseStored, refuseDefault;
        StartupHotKey taken;
        UInt32 keptKey, keptModifiers;
    } cases[] = {
        {"the stored one is free", kF5, controlKey, false, false, StartupHotKey::kStored, kF5,
         controlKey},
        {"the stored one is held", kF5, controlKey, true, false, StartupHotKey::kDefault, 23,
         cmdKey | shiftKey},
        {"both are held", kF5, controlKey, true, true, StartupHotKey::kNone, kF5, controlKey},
        {"the stored one is the default, held", 23, cmdKey | shiftKey, true, true,
         StartupHotKey::kNone, 23, cmdKey | shiftKey},
    };
    // The table's order matters because refusals last: the first row needs the stored combination
    // free, the second adds its refusal, the third that of the default.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the hot key of the previous case, so that none is held when this one starts.
        UnregisterHotKeys();
        // Refusals add up from case to case, in the order of the table.
        if (c.refuseStored) {
            source.Refuse(c.storedKey, c.storedModifiers);
        }
        if (c.refuseDefault) {
            source.Refuse(23, cmdKey | shiftKey);
        }
        Settings& settings = app.settings();
        // Written anew for each case, because a fall-back puts the default combination into the
        // settings: after the second row they hold 23 in place of 96.
        settings.SetHotKey(int(c.storedKey));
        settings.hot_key_modifier = int(c.storedModifiers);
        EXPECT_EQ(RegisterStartupCaptureHotKey(settings), c.taken);
        // When neither combination can be had, the settings keep the stored one although no hot
        // key is held.
        EXPECT_EQ(settings.hot_key, int(c.keptKey));
        EXPECT_EQ(settings.hot_key_modifier, int(c.keptModifiers));
        EXPECT_EQ(HasCaptureHotKey(), c.taken != StartupHotKey::kNone);
        if (c.taken != StartupHotKey::kNone) {
            EXPECT_TRUE(source.IsGrabbed(c.keptKey, c.keptModifiers));
        }
    }
}

} // namespace
