// Global hot keys against the in-memory source: registration, refusal and delivery.
#include "platform/events/EventCore.h"
#include "platform/events/MemoryEventSource.h"

#include <gtest/gtest.h>

namespace {

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override { events::EnsureQtApplication(); }
    void TearDown() override { FlushEventQueue(GetMainEventQueue()); }
    // The test framework builds a new fixture for each test, so grabs and refusals recorded here
    // do not carry over to the next.
    events::MemoryEventSource source;
};

// Follows one hot key from its registration through the grab in the source and the press to the
// queued event, then back to no grab.
TEST_F(HotKeyTest, PressDeliversTheIdToTheTarget) {
    EventHotKeyRef ref = nullptr;
    EventHotKeyID id = {'hkBN', 1};
    ASSERT_EQ(RegisterEventHotKey(23, cmdKey | shiftKey, id, GetApplicationEventTarget(), 0, &ref),
              noErr);
    EXPECT_TRUE(source.IsGrabbed(23, cmdKey | shiftKey));
    // The modifiers have to match in full: the right key with only cmdKey held does not count.
    EXPECT_FALSE(source.PressHotKey(23, cmdKey)) << "another combination is not the hot key";
    ASSERT_TRUE(source.PressHotKey(23, cmdKey | shiftKey));
    EventRef event = nullptr;
    // The press has already queued the event, so no waiting is needed.
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event), noErr);
    EXPECT_EQ(GetEventClass(event), UInt32(kEventClassKeyboard));
    EXPECT_EQ(GetEventKind(event), UInt32(kEventHotKeyPressed));
    EventHotKeyID got{};
    // The id given at registration comes back as the direct object. It is what tells a receiver
    // which of several hot keys was pressed.
    ASSERT_EQ(GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr,
                                sizeof got, nullptr, &got),
              noErr);
    EXPECT_EQ(got.signature, OSType('hkBN'));
    EXPECT_EQ(got.id, 1u);
    ReleaseEvent(event);
    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
    EXPECT_FALSE(source.IsGrabbed(23, cmdKey | shiftKey));
    EXPECT_EQ(UnregisterEventHotKey(ref), paramErr);
}

// One registration succeeds first and stays. Each later attempt must fail with its own error,
// clear the caller's reference and add no grab.
TEST_F(HotKeyTest, RefusalsAreErrorsAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        UInt32 key;
        UInt32 modifiers;
        OSStatus expected;
    };
    // Makes the source turn down this combination, as if it were taken elsewhere.
    source.Refuse(96, controlKey);
    EventHotKeyRef held = nullptr;
    ASSERT_EQ(RegisterEventHotKey(76, 0x1B00, {'hkBN', 2}, GetApplicationEventTarget(), 0, &held),
              noErr);
    const Case cases[] = {
        {"held by another program", 96, controlKey, eventHotKeyExistsErr},
        {"already registered here", 76, 0x1B00, eventHotKeyExistsErr},
        {"no such key", 0x7F, cmdKey, eventHotKeyInvalidErr},
    };
    for (const Case& c : cases) {
        // Starts non-null, so the null check below shows that a refused call clears the reference.
        EventHotKeyRef ref = reinterpret_cast<EventHotKeyRef>(8);
        EXPECT_EQ(RegisterEventHotKey(c.key, c.modifiers, {'hkBN', 9}, GetApplicationEventTarget(),
                                      0, &ref),
                  c.expected)
            << c.what;
        EXPECT_EQ(ref, nullptr) << c.what;
    }
    // Only the first registration holds a grab; the three refused ones added none.
    EXPECT_EQ(source.GrabCount(), 1u);
    EXPECT_EQ(RegisterEventHotKey(96, controlKey, {'hkBN', 9}, nullptr, 0, &held), paramErr);
    UnregisterEventHotKey(held);
}

// Packs key code and event kind into one number, code times ten plus kind, so a single comparison
// checks both and their order. Key 53 gives 531 for down (kind 1) and 533 for up (kind 3).
OSStatus CountKeys(EventHandlerCallRef, EventRef event, void* data) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    static_cast<std::vector<UInt32>*>(data)->push_back(code * 10 + GetEventKind(event));
    // The key-up is the last event of a press, so it ends the loop the test is waiting in.
    if (GetEventKind(event) == kEventRawKeyUp) {
        QuitApplicationEventLoop();
    }
    return noErr;
}

// A single PressKey call must produce two events, down and then up. Both types are registered,
// because without the key-up the loop would never be told to quit.
TEST_F(HotKeyTest, InjectedKeysArriveAsRawKeyEvents) {
    std::vector<UInt32> seen;
    EventTypeSpec types[] = {{kEventClassKeyboard, kEventRawKeyDown},
                             {kEventClassKeyboard, kEventRawKeyUp}};
    EventHandlerRef handler = nullptr;
    InstallEventHandler(GetApplicationEventTarget(), CountKeys, 2, types, &seen, &handler);
    source.PressKey(53, 27, 0);
    RunApplicationEventLoop();
    EXPECT_EQ(seen, (std::vector<UInt32>{531, 533}));
    RemoveEventHandler(handler);
}

} // namespace
