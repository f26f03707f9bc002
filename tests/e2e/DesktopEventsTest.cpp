// The event core against a real X server: a global hot key grabbed on the root window and
// delivered as ('keyb', 5), with NumLock on as well as off; a combination held by another client
// refused; and every key reaching the program while it holds the keyboard.
#include "platform/events/CarbonEvents.h"
#include "platform/events/EventCore.h"
#include "tests/e2e/ProgramRunner.h"

#include <gtest/gtest.h>

namespace {

// The same key in two numberings: 101 is the Mac virtual key code handed to the event core, the
// keysym below is what the probe asks the X server about.
constexpr UInt32 kF9 = 101;
constexpr unsigned kF9Keysym = 0xffc6;
constexpr unsigned kControlMask = 0x4;

class DesktopEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!probe.Connected()) {
            GTEST_SKIP() << "no X display (these tests run under xvfb-run)";
        }
        // The queue belongs to the process, so events an earlier test left in it would otherwise
        // be taken for this test's.
        FlushEventQueue(GetMainEventQueue());
    }
    void TearDown() override { FlushEventQueue(GetMainEventQueue()); }

    // The next event of the kind, waiting at most a few seconds.
    EventRef Next(UInt32 eventClass, UInt32 kind) {
        EventTypeSpec type = {eventClass, kind};
        EventRef event = nullptr;
        // The true argument takes the event out of the queue, so the caller has to release it.
        // Null means that none came within 10 seconds.
        if (ReceiveNextEvent(1, &type, 10.0, true, &event) != noErr) {
            return nullptr;
        }
        return event;
    }

    // Declared before the probe: the turn on the display is taken before the probe connects and
    // given back after it has disconnected.
    DisplayTurn turn;
    XProbe probe;
};

TEST_F(DesktopEventsTest, HotKeyPressedOnTheDesktop) {
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(
        RegisterEventHotKey(kF9, controlKey, {'test', 7}, GetApplicationEventTarget(), 0, &ref),
        noErr);
    // The probe has an X connection of its own, so to it the event core's grab is another
    // client's.
    EXPECT_TRUE(probe.IsKeyHeldByOthers(kF9Keysym, kControlMask));
    // X matches a grab's modifiers exactly and NumLock counts as one, so the second pass fails if
    // only plain Control+F9 was grabbed.
    for (const char* numLock : {"off", "on"}) {
        if (std::string(numLock) == "on") {
            ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Num_Lock"}), 0);
        }
        ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "ctrl+F9"}), 0);
        EventRef event = Next(kEventClassKeyboard, kEventHotKeyPressed);
        ASSERT_NE(event, nullptr) << "NumLock " << numLock;
        EventHotKeyID id{};
        ASSERT_EQ(GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr,
                                    sizeof id, nullptr, &id),
                  noErr);
        EXPECT_EQ(id.signature, OSType('test'));
        EXPECT_EQ(id.id, 7u);
        ReleaseEvent(event);
    }
    // NumLock is a toggle kept by the server: pressed once more so that later tests find it off
    // again.
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Num_Lock"}), 0);
    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
    EXPECT_FALSE(probe.IsKeyHeldByOthers(kF9Keysym, kControlMask));
}

TEST_F(DesktopEventsTest, CombinationHeldByAnotherClientIsRefused) {
    // The grab lasts until the probe disconnects at the end of the test.
    ASSERT_TRUE(probe.Grab(kF9Keysym, kControlMask));
    EventHotKeyRef ref = nullptr;
    EXPECT_EQ(
        RegisterEventHotKey(kF9, controlKey, {'test', 8}, GetApplicationEventTarget(), 0, &ref),
        eventHotKeyExistsErr);
    EXPECT_EQ(ref, nullptr);
}

TEST_F(DesktopEventsTest, HeldKeyboardBringsEveryKey) {
    ASSERT_EQ(events::HoldKeyboard(true), noErr);
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Escape"}), 0);
    EventRef event = Next(kEventClassKeyboard, kEventRawKeyDown);
    ASSERT_NE(event, nullptr);
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    // 53 is the Mac virtual key code of Escape; 27, below, is its character code.
    EXPECT_EQ(code, 53u);
    UInt8 ch = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
    EXPECT_EQ(ch, 27);
    ReleaseEvent(event);
    EXPECT_EQ(events::HoldKeyboard(false), noErr);
    // Released: the keys go elsewhere again.
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Escape"}), 0);
    EventTypeSpec down = {kEventClassKeyboard, kEventRawKeyDown};
    EventRef none = nullptr;
    // Absence can only be shown by waiting, so this wait is short: the test spends it in full each
    // time it passes.
    EXPECT_EQ(ReceiveNextEvent(1, &down, 0.3, true, &none), eventLoopTimedOutErr);
}

} // namespace
