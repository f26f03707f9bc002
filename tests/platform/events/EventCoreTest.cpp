// Events, parameters and the dispatch rules of handler chains.
#include "platform/events/EventCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Recorders on different targets share one Log by pointer, so the order of the strings is the
// order in which handlers ran across the whole chain.
struct Log {
    std::vector<std::string> calls;
};

class TestWindow : public events::WindowObject {
public:
    // The flag is written from the destructor, so it has to outlive the window. Without a flag the
    // destruction goes unreported.
    explicit TestWindow(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~TestWindow() override {
        if (destroyed_) {
            *destroyed_ = true;
        }
    }
    OSType Kind() const override { return 'test'; }
    // Disposal is counted apart from destruction because the two can come at different times: a
    // window disposed inside its own handler is destroyed only after the dispatch.
    void OnDisposed() override { disposedCalls++; }
    int disposedCalls = 0;

private:
    bool* destroyed_;
};

class TestControl : public events::ControlObject {
public:
    OSType Kind() const override { return 'tctl'; }
};

// The event comes back with one reference, which the caller gives up with ReleaseEvent. EXPECT is
// used because the ASSERT macros return without a value and do not compile in a function that
// returns one.
EventRef NewEvent(UInt32 eventClass, UInt32 kind) {
    EventRef event = nullptr;
    EXPECT_EQ(CreateEvent(nullptr, eventClass, kind, 0, 0, &event), noErr);
    return event;
}

// A handler that records its name and answers with a fixed status, optionally calling the rest
// of the chain first.
struct Recorder {
    // Not owned and dereferenced on every call, so it must point to a live Log.
    Log* log;
    std::string name;
    OSStatus answer;
    // The defaults let most tests write only the first three values, as in {&log, "older", noErr}.
    bool callNext = false;
    // Written only when callNext is set. The initial 0 equals noErr, so it says nothing about a
    // recorder that never called on.
    OSStatus nextStatus = 0;
};

// The name is logged before the rest of the chain runs and the "after next" entry once it has
// returned, so the two bracket whatever ran in between. userData must be a live Recorder; null
// would be dereferenced.
OSStatus RecordingHandler(EventHandlerCallRef next, EventRef event, void* userData) {
    auto* r = static_cast<Recorder*>(userData);
    r->log->calls.push_back(r->name);
    if (r->callNext) {
        // The status of the rest is kept aside instead of returned, so a test can have the handler
        // answer something different from what the chain answered.
        r->nextStatus = CallNextEventHandler(next, event);
        r->log->calls.push_back(r->name + " after next");
    }
    return r->answer;
}

const EventTypeSpec kKeyDown = {kEventClassKeyboard, kEventRawKeyDown};

// The recorder's address becomes the handler's user data, so the recorder must stay in place until
// the returned reference is removed.
EventHandlerRef Install(EventTargetRef target, Recorder* recorder,
                        const EventTypeSpec& type = kKeyDown) {
    EventHandlerRef ref = nullptr;
    EXPECT_EQ(InstallEventHandler(target, RecordingHandler, 1, &type, recorder, &ref), noErr);
    return ref;
}

// One four-byte value is written and read back, then read again in ways that each differ from the
// good read in a single point.
TEST(EventParameters, ReadBackWithTypeAndSizeChecks) {
    EventRef event = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    UInt32 code = 76;
    ASSERT_EQ(SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof code, &code), noErr);

    UInt32 out = 0;
    EventParamType actualType = 0;
    ByteCount actualSize = 0;
    EXPECT_EQ(GetEventParameter(event, kEventParamKeyCode, typeUInt32, &actualType, sizeof out,
                                &actualSize, &out),
              noErr);
    EXPECT_EQ(out, 76u);
    EXPECT_EQ(actualType, typeUInt32);
    EXPECT_EQ(actualSize, sizeof(UInt32));

    struct Case {
        const char* what;
        EventParamName name;
        EventParamType type;
        ByteCount size;
        OSStatus expected;
    };
    // The size has to match exactly: for the four-byte value both 2 and 8 give paramErr.
    // typeWildCard lifts the check on the type, and its row still passes the right size of 4.
    const Case cases[] = {
        {"absent parameter", kEventParamKeyModifiers, typeUInt32, 4, eventParameterNotFoundErr},
        {"wrong type", kEventParamKeyCode, typeSInt16, 4, errAECoercionFail},
        {"buffer too small", kEventParamKeyCode, typeUInt32, 2, paramErr},
        {"buffer too large", kEventParamKeyCode, typeUInt32, 8, paramErr},
        {"any type, right size", kEventParamKeyCode, typeWildCard, 4, noErr},
    };
    for (const Case& c : cases) {
        // Eight bytes hold the largest size in the table, and the 0xEE filling makes a write
        // visible: the stored 76 has the bytes 0x4C and 0, never 0xEE.
        unsigned char buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(GetEventParameter(event, c.name, c.type, nullptr, c.size, nullptr, buffer),
                  c.expected)
            << c.what;
        // The successful row is left out because it is meant to overwrite the filling.
        if (c.expected != noErr) {
            EXPECT_EQ(buffer[0], 0xEE) << c.what << ": a failed read leaves the buffer alone";
        }
    }
    ReleaseEvent(event);
}

// The count goes from 1 to 2 with the retain, back to 1 with the first release and to nothing with
// the second. From then on the reference is stale, and calls on it must answer with an error or 0.
TEST(EventParameters, ReleasedEventIsRefusedNotTouched) {
    EventRef event = NewEvent('test', 1);
    EXPECT_EQ(RetainEvent(event), event);
    EXPECT_EQ(GetEventRetainCount(event), 2u);
    ReleaseEvent(event);
    // One reference is left here, so the event still has to be readable.
    EXPECT_EQ(GetEventClass(event), UInt32('test'));
    ReleaseEvent(event);
    UInt32 value = 1;
    // Any error will do; the test does not fix which one.
    EXPECT_NE(SetEventParameter(event, 'xxxx', typeUInt32, sizeof value, &value), noErr);
    // These getters have no status to return, so a stale event shows as 0.
    EXPECT_EQ(GetEventClass(event), 0u);
    EXPECT_EQ(GetEventRetainCount(event), 0u);
}

// The handler installed last runs first. It answers eventNotHandledErr, so the older one gets its
// turn, and that one's noErr becomes the result of the send.
TEST(EventDispatch, NewestHandlerFirstAndNotHandledGoesOn) {
    Log log;
    EventTargetRef app = GetApplicationEventTarget();
    Recorder older{&log, "older", noErr};
    Recorder newer{&log, "newer", eventNotHandledErr};
    EventHandlerRef a = Install(app, &older);
    EventHandlerRef b = Install(app, &newer);
    EventRef event = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    EXPECT_EQ(SendEventToEventTarget(event, app), noErr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"newer", "older"}));
    // The application target is shared by all tests, and these handlers point to locals of this
    // one. A handler left behind would run in a later test with a dangling recorder.
    RemoveEventHandler(a);
    RemoveEventHandler(b);
    ReleaseEvent(event);
}

// The same key-up event is sent three times: before its type is added to the handler, while it is
// there, and after it has been taken away again. Only the middle send is handled.
TEST(EventDispatch, HandlersOnlySeeTheirTypes) {
    Log log;
    EventTargetRef app = GetApplicationEventTarget();
    Recorder keys{&log, "keys", noErr};
    EventHandlerRef ref = Install(app, &keys);
    EventRef other = NewEvent(kEventClassKeyboard, kEventRawKeyUp);
    // A send that finds no matching handler gives the same status as one whose handlers all
    // declined, so the empty log is needed to show that nothing ran.
    EXPECT_EQ(SendEventToEventTarget(other, app), eventNotHandledErr);
    EXPECT_TRUE(log.calls.empty());
    EventTypeSpec up = {kEventClassKeyboard, kEventRawKeyUp};
    AddEventTypesToHandler(ref, 1, &up);
    EXPECT_EQ(SendEventToEventTarget(other, app), noErr);
    RemoveEventTypesFromHandler(ref, 1, &up);
    EXPECT_EQ(SendEventToEventTarget(other, app), eventNotHandledErr);
    // This one entry covers all three sends.
    EXPECT_EQ(log.calls.size(), 1u);
    RemoveEventHandler(ref);
    ReleaseEvent(other);
}

// Every handler declines, so a single send to the control walks the whole chain and the log shows
// its full order.
TEST(EventDispatch, ControlThenWindowThenApplication) {
    Log log;
    WindowRef window = events::NewWindowHandle(std::make_unique<TestWindow>());
    ControlRef control = events::NewControlHandle(window, std::make_unique<TestControl>());
    // The test stops here on failure, because everything below needs the control's target.
    ASSERT_NE(control, nullptr);
    Recorder c{&log, "control", eventNotHandledErr};
    Recorder w{&log, "window", eventNotHandledErr};
    Recorder a{&log, "app", eventNotHandledErr};
    EventHandlerRef hc = Install(GetControlEventTarget(control), &c);
    EventHandlerRef hw = Install(GetWindowEventTarget(window), &w);
    EventHandlerRef ha = Install(GetApplicationEventTarget(), &a);
    int standardCalls = 0;
    // The standard handler comes after the window's installed handlers and before the
    // application's, and by declining it lets the event go on. It captures locals by reference, so
    // no event may reach this window after the test returns.
    events::SetStandardHandler(GetWindowEventTarget(window), [&](EventRef) {
        log.calls.push_back("window standard");
        ++standardCalls;
        return eventNotHandledErr;
    });
    EventRef event = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    EXPECT_EQ(SendEventToEventTarget(event, GetControlEventTarget(control)), eventNotHandledErr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"control", "window", "window standard", "app"}));
    RemoveEventHandler(ha);
    RemoveEventHandler(hw);
    RemoveEventHandler(hc);
    // The control needs no disposal of its own, since controls go with their window.
    events::DisposeWindowHandle(window);
    ReleaseEvent(event);
}

// The first handler runs the rest of the chain itself and then declines. The dispatcher must not
// run the second handler again because of that, so "app second" may appear only once.
TEST(EventDispatch, CallNextRunsTheRestOnceAndReturnsItsStatus) {
    Log log;
    WindowRef window = events::NewWindowHandle(std::make_unique<TestWindow>());
    Recorder w{&log, "window", noErr};
    Recorder first{&log, "app first", eventNotHandledErr, true};
    Recorder second{&log, "app second", eventNotHandledErr};
    // This handler would answer noErr, so if it were wrongly part of the chain both the log and
    // the status would show it.
    EventHandlerRef hw = Install(GetWindowEventTarget(window), &w);
    // Installed before the other one so that it runs after it: the newest handler goes first.
    EventHandlerRef h2 = Install(GetApplicationEventTarget(), &second);
    EventHandlerRef h1 = Install(GetApplicationEventTarget(), &first);
    EventRef event = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    // Sent to the application: the window's handler is not part of that chain.
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), eventNotHandledErr);
    EXPECT_EQ(first.nextStatus, eventNotHandledErr);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"app first", "app second", "app first after next"}));
    RemoveEventHandler(h1);
    RemoveEventHandler(h2);
    RemoveEventHandler(hw);
    events::DisposeWindowHandle(window);
    ReleaseEvent(event);
}

// A call reference is good only while its dispatch is running. This test keeps one beyond that and
// expects it to be refused.
TEST(EventDispatch, StaleCallReferenceIsRefused) {
    // Static, because a lambda that is passed as a plain function pointer cannot capture; it can
    // still use a static local.
    static EventHandlerCallRef kept = nullptr;
    EventTargetRef app = GetApplicationEventTarget();
    EventHandlerRef ref = nullptr;
    InstallEventHandler(
        app,
        [](EventHandlerCallRef next, EventRef, void*) -> OSStatus {
            kept = next;
            return noErr;
        },
        1, &kKeyDown, nullptr, &ref);
    EventRef event = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    SendEventToEventTarget(event, app);
    // The dispatch has ended, so there is no rest of the chain to run.
    EXPECT_EQ(CallNextEventHandler(kept, event), paramErr);
    RemoveEventHandler(ref);
    ReleaseEvent(event);
}

// Carries both registrations to the handler, which removes them while it runs.
struct SelfRemover {
    EventHandlerRef self = nullptr;
    EventHandlerRef other = nullptr;
    int calls = 0;
};

// The victim is installed first and so stands behind the remover. The remover takes both out and
// declines, so the chain goes on to where the victim was. Had the victim run, its noErr would also
// show in the status.
TEST(EventDispatch, HandlerRemovedDuringDispatchIsSkipped) {
    Log log;
    EventTargetRef app = GetApplicationEventTarget();
    Recorder victim{&log, "victim", noErr};
    EventHandlerRef victimRef = Install(app, &victim);
    SelfRemover remover;
    remover.other = victimRef;
    // The new reference is written into the same object that is passed as user data. That is how
    // the handler finds its own registration.
    InstallEventHandler(
        app,
        [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
            auto* r = static_cast<SelfRemover*>(data);
            ++r->calls;
            EXPECT_EQ(RemoveEventHandler(r->other), noErr);
            // The handler is still running at this point; removing itself must neither cut it
            // short nor lose the status it returns.
            EXPECT_EQ(RemoveEventHandler(r->self), noErr);
            return eventNotHandledErr;
        },
        1, &kKeyDown, &remover, &remover.self);
    EventRef event = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    EXPECT_EQ(SendEventToEventTarget(event, app), eventNotHandledErr);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_TRUE(log.calls.empty()) << "the removed handler must not run";
    EXPECT_EQ(RemoveEventHandler(victimRef), paramErr) << "a removed handler is stale";
    // Both registrations are gone, so a second send finds nothing to run and the count stays at 1.
    EXPECT_EQ(SendEventToEventTarget(event, app), eventNotHandledErr);
    EXPECT_EQ(remover.calls, 1);
    ReleaseEvent(event);
}

struct DisposeInHandler {
    WindowRef window = nullptr;
    // Sampled inside the handler, because the flag read after the dispatch could not tell when the
    // window was destroyed.
    bool destroyedDuringHandler = false;
    // Points to the flag that the destructor of TestWindow sets.
    bool* destroyed = nullptr;
};

// Disposal takes effect in two steps. The handle stops resolving at once, while the object lives
// until the dispatch is over, and the event still travels on to the application.
TEST(EventDispatch, WindowDisposedInsideItsOwnHandler) {
    bool destroyed = false;
    DisposeInHandler state;
    state.destroyed = &destroyed;
    auto object = std::make_unique<TestWindow>(&destroyed);
    // Kept because the ownership moves away on the next line.
    TestWindow* raw = object.get();
    state.window = events::NewWindowHandle(std::move(object));
    ControlRef control = events::NewControlHandle(state.window, std::make_unique<TestControl>());
    EventTypeSpec close = {kEventClassWindow, kEventWindowClose};
    InstallEventHandler(
        GetWindowEventTarget(state.window),
        [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
            auto* s = static_cast<DisposeInHandler*>(data);
            // Disposal leaves the value in s->window as it was, and the later checks use that
            // value as a stale handle.
            EXPECT_EQ(events::DisposeWindowHandle(s->window), noErr);
            // The handle is stale at once, but the object outlives this handler.
            EXPECT_EQ(events::LookupWindow(s->window), nullptr);
            s->destroyedDuringHandler = *s->destroyed;
            return eventNotHandledErr;
        },
        1, &close, &state, nullptr);
    Log log;
    Recorder app{&log, "app", eventNotHandledErr};
    EventHandlerRef appRef = Install(GetApplicationEventTarget(), &app, close);
    EventRef event = NewEvent(kEventClassWindow, kEventWindowClose);
    // The last point where raw may be used: the dispatch below destroys the window.
    EXPECT_EQ(raw->disposedCalls, 0);
    SendEventToEventTarget(event, GetWindowEventTarget(state.window));
    EXPECT_FALSE(state.destroyedDuringHandler);
    EXPECT_TRUE(destroyed) << "released after the dispatch";
    EXPECT_EQ(log.calls, (std::vector<std::string>{"app"})) << "the chain goes on to the app";
    EXPECT_EQ(GetWindowEventTarget(state.window), nullptr);
    EXPECT_EQ(events::LookupControl(control), nullptr) << "controls go with their window";
    // A second disposal is an error and does not destroy anything twice.
    EXPECT_EQ(events::DisposeWindowHandle(state.window), errInvalidWindowRef);
    RemoveEventHandler(appRef);
    ReleaseEvent(event);
}

// The dispatcher target reads kEventParamPostTarget from the event and sends it there. An event
// without that parameter goes to the application. Since the window handler answers noErr, the
// routed event does not reach the application as well.
TEST(EventDispatch, DispatcherRoutesToThePostTarget) {
    Log log;
    WindowRef window = events::NewWindowHandle(std::make_unique<TestWindow>());
    Recorder w{&log, "window", noErr};
    Recorder a{&log, "app", noErr};
    EventHandlerRef hw = Install(GetWindowEventTarget(window), &w);
    EventHandlerRef ha = Install(GetApplicationEventTarget(), &a);
    EventRef routed = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    EventTargetRef target = GetWindowEventTarget(window);
    SetEventParameter(routed, kEventParamPostTarget, typeEventTargetRef, sizeof target, &target);
    EventRef plain = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    EXPECT_EQ(SendEventToEventTarget(routed, GetEventDispatcherTarget()), noErr);
    EXPECT_EQ(SendEventToEventTarget(plain, GetEventDispatcherTarget()), noErr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"window", "app"}));
    // A post target that went away falls back to the application.
    events::DisposeWindowHandle(window);
    // The event still carries the target of the disposed window, so the application handler
    // receives it and its noErr is the result.
    EXPECT_EQ(SendEventToEventTarget(routed, GetEventDispatcherTarget()), noErr);
    EXPECT_EQ(log.calls.back(), "app");
    RemoveEventHandler(ha);
    RemoveEventHandler(hw);
    ReleaseEvent(routed);
    ReleaseEvent(plain);
}

// Follows a window and its control from creation to disposal and checks that each stale or
// mismatched handle yields null or an error.
TEST(Handles, StaleAndForeignHandlesFailCleanly) {
    WindowRef window = events::NewWindowHandle(std::make_unique<TestWindow>());
    ASSERT_NE(events::LookupWindowAs<TestWindow>(window, 'test'), nullptr);
    // The object really is a TestWindow, yet the lookup fails: the kind code is compared, not the
    // C++ type.
    EXPECT_EQ(events::LookupWindowAs<TestWindow>(window, 'othr'), nullptr);
    ControlRef control = events::NewControlHandle(window, std::make_unique<TestControl>());
    EXPECT_EQ(events::GetControlOwner(control), window);
    EXPECT_EQ(events::GetWindowControls(window), std::vector<ControlRef>{control});
    EXPECT_EQ(events::DisposeControlHandle(control), noErr);
    EXPECT_EQ(events::DisposeControlHandle(control), errInvalidControlRef);
    // Disposing a control also takes it off its window's list.
    EXPECT_TRUE(events::GetWindowControls(window).empty());
    EXPECT_EQ(events::DisposeWindowHandle(window), noErr);
    EXPECT_EQ(events::NewControlHandle(window, std::make_unique<TestControl>()), nullptr);
    // A window reference used where a control is expected is not mistaken for one.
    EXPECT_EQ(events::LookupControl(reinterpret_cast<ControlRef>(window)), nullptr);
    // The window is gone, so its target is null and the installation is refused. The null user
    // data does no harm, because the handler never runs.
    EXPECT_EQ(InstallEventHandler(GetWindowEventTarget(window), RecordingHandler, 1, &kKeyDown,
                                  nullptr, nullptr),
              paramErr);
}

} // namespace

namespace {

struct ModifierProbe {
    std::vector<UInt32> seen;
    // True for the first call only; without it each nested send would start another one without
    // end.
    bool nest = true;
};

// Takes three readings from one send: before the nested event, inside it, and after it has
// returned.
OSStatus ProbeModifiers(EventHandlerCallRef, EventRef, void* data) {
    auto* probe = static_cast<ModifierProbe*>(data);
    probe->seen.push_back(GetCurrentEventKeyModifiers());
    if (probe->nest) {
        // An event without modifiers sent from inside keeps the outer event's.
        probe->nest = false;
        // Same type and same target as the outer event, so this handler is entered again. nest is
        // already false, and the recursion stops after one level.
        EventRef inner = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
        SendEventToEventTarget(inner, GetApplicationEventTarget());
        ReleaseEvent(inner);
        // Read again to show that the nested dispatch has not disturbed the outer event's
        // modifiers.
        probe->seen.push_back(GetCurrentEventKeyModifiers());
    }
    return noErr;
}

// Only the outer event carries modifiers, and all three readings must show them.
TEST(EventDispatch, CurrentModifiersAreThoseOfTheEventBeingHandled) {
    ModifierProbe probe;
    EventHandlerRef ref = nullptr;
    InstallEventHandler(GetApplicationEventTarget(), ProbeModifiers, 1, &kKeyDown, &probe, &ref);
    EventRef event = NewEvent(kEventClassKeyboard, kEventRawKeyDown);
    UInt32 modifiers = cmdKey | shiftKey;
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SendEventToEventTarget(event, GetApplicationEventTarget());
    EXPECT_EQ(probe.seen,
              (std::vector<UInt32>{cmdKey | shiftKey, cmdKey | shiftKey, cmdKey | shiftKey}));
    // Outside any handler: the keyboard itself (nothing held in this test).
    EXPECT_EQ(GetCurrentEventKeyModifiers(), 0u);
    RemoveEventHandler(ref);
    ReleaseEvent(event);
}

} // namespace
