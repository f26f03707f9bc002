// The loops over Qt: posting and receiving, timeouts, quitting from nested loops, modal loops
// and timers. Qt runs on its offscreen platform.
#include "platform/events/EventCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The main queue is shared by the tests, and some leave events in it on purpose. Flushing after
// each test keeps them from being received by the next one.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override { events::EnsureQtApplication(); }
    void TearDown() override { FlushEventQueue(GetMainEventQueue()); }
};

// The queue keeps the event alive once the reference made here is released. The returned pointer
// is therefore borrowed and good only while the event stays queued.
EventRef Post(UInt32 eventClass, UInt32 kind, EventPriority priority = kEventPriorityStandard) {
    EventRef event = nullptr;
    CreateEvent(nullptr, eventClass, kind, 0, 0, &event);
    EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), event, priority), noErr);
    ReleaseEvent(event);
    return event;
}

// Runs `action` from a timer after `delay` seconds, inside whatever loop is then running.
struct Later {
    std::function<void()> action;
    EventLoopTimerRef timer = nullptr;
};

// The interval of 0 makes the timer fire once. The Later is passed by address and must stay in
// place until its timer is removed. A failed ASSERT leaves only this function, not the calling
// test.
void RunLater(Later* later, double delay) {
    ASSERT_EQ(InstallEventLoopTimer(
                  GetMainEventLoop(), delay, 0,
                  [](EventLoopTimerRef, void* data) { static_cast<Later*>(data)->action(); }, later,
                  &later->timer),
              noErr);
}

TEST_F(LoopTest, ReceiveTimesOutWhenNothingComes) {
    // Starts as a non-null value that is never dereferenced, so the null below proves that a
    // timed-out receive clears it.
    EventRef event = reinterpret_cast<EventRef>(1);
    EXPECT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event),
              eventLoopTimedOutErr);
    EXPECT_EQ(event, nullptr);
    EventTime start = GetCurrentEventTime();
    EXPECT_EQ(ReceiveNextEvent(0, nullptr, 0.05, true, &event), eventLoopTimedOutErr);
    // A little less than the 0.05 asked for, to allow for a timer that fires slightly early.
    EXPECT_GE(GetCurrentEventTime() - start, 0.045);
}

// High priority puts kind 3 ahead of the others, so the queue holds 3, 1, 2. The filtered receive
// takes 2 from the end, and draining the rest gives 3, then 1.
TEST_F(LoopTest, ReceivesInOrderAndOnlyWhatWasAskedFor) {
    Post('test', 1);
    Post('test', 2);
    Post('test', 3, kEventPriorityHigh);
    EventTypeSpec second = {'test', 2};
    EventRef event = nullptr;
    ASSERT_EQ(ReceiveNextEvent(1, &second, kEventDurationNoWait, true, &event), noErr);
    EXPECT_EQ(GetEventKind(event), 2u);
    ReleaseEvent(event);
    std::vector<UInt32> kinds;
    // Without waiting, an empty queue ends the loop with the timeout status. Each event received
    // this way belongs to the caller and has to be released.
    while (ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event) == noErr) {
        kinds.push_back(GetEventKind(event));
        ReleaseEvent(event);
    }
    EXPECT_EQ(kinds, (std::vector<UInt32>{3, 1}));
}

// With the pull flag false the event stays in the queue, which keeps its reference. So peeked is
// not released here, and only the later pull hands over a reference to give up.
TEST_F(LoopTest, PeekLeavesTheEventQueued) {
    Post('test', 7);
    EventRef peeked = nullptr;
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, false, &peeked), noErr);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);
    // Still queued after the peek, so posting it a second time is refused.
    EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), peeked, kEventPriorityStandard),
              eventAlreadyPostedErr);
    EventRef pulled = nullptr;
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &pulled), noErr);
    EXPECT_EQ(pulled, peeked);
    ReleaseEvent(pulled);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u);
}

// The timer fires while the receive is waiting, so waiting must keep timers running. The 5 seconds
// are only an upper limit; the event comes after about 0.02.
TEST_F(LoopTest, WaitingReceiveWakesForAnEventPostedByATimer) {
    Later later;
    later.action = [] { Post('test', 9); };
    RunLater(&later, 0.02);
    EventRef event = nullptr;
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, 5.0, true, &event), noErr);
    EXPECT_EQ(GetEventKind(event), 9u);
    ReleaseEvent(event);
    RemoveEventLoopTimer(later.timer);
}

// The unwanted event arrives after about 0.01, well within the wait of 0.1. The receive must wait
// on to its timeout and leave that event in the queue.
TEST_F(LoopTest, WaitingReceiveIgnoresEventsItDidNotAskFor) {
    Later later;
    later.action = [] { Post('othr', 1); };
    RunLater(&later, 0.01);
    EventTypeSpec wanted = {'test', 1};
    EventRef event = nullptr;
    EXPECT_EQ(ReceiveNextEvent(1, &wanted, 0.1, true, &event), eventLoopTimedOutErr);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);
    RemoveEventLoopTimer(later.timer);
}

struct Seen {
    std::vector<UInt32> kinds;
};

// Kind 3 doubles as the signal to quit, so a test has to post it last, and without it the
// application loop would not end.
OSStatus RecordKind(EventHandlerCallRef, EventRef event, void* data) {
    static_cast<Seen*>(data)->kinds.push_back(GetEventKind(event));
    if (GetEventKind(event) == 3) {
        QuitApplicationEventLoop();
    }
    return noErr;
}

// The events are queued before the loop starts, and the loop sends them to the application target
// in posting order. The quit is asked from within the dispatch of the last one.
TEST_F(LoopTest, ApplicationLoopDispatchesPostedEventsUntilQuit) {
    Seen seen;
    EventTypeSpec types[] = {{'test', 1}, {'test', 2}, {'test', 3}};
    EventHandlerRef handler = nullptr;
    InstallEventHandler(GetApplicationEventTarget(), RecordKind, 3, types, &seen, &handler);
    Post('test', 1);
    Post('test', 2);
    Post('test', 3);
    RunApplicationEventLoop();
    EXPECT_EQ(seen.kinds, (std::vector<UInt32>{1, 2, 3}));
    RemoveEventHandler(handler);
}

// Two waits are stacked: the application loop runs a timer action, which itself waits in
// ReceiveNextEvent. One quit must end the inner wait with eventLoopQuitErr and then the outer
// loop, in that order.
TEST_F(LoopTest, QuitFromANestedReceiveUnwindsEveryLoop) {
    std::vector<std::string> trace;
    Later later;
    later.action = [&] {
        // Inside the application loop: a nested session loop waits for events until quit.
        EventRef event = nullptr;
        // Lives on the stack of this action, so its timer is removed before the action returns.
        Later inner;
        inner.action = [&] { QuitApplicationEventLoop(); };
        RunLater(&inner, 0.01);
        OSStatus status = ReceiveNextEvent(0, nullptr, kEventDurationForever, true, &event);
        trace.push_back(status == eventLoopQuitErr ? "nested saw quit" : "nested other");
        RemoveEventLoopTimer(inner.timer);
    };
    // Even with no delay the action runs only once the loop below is running.
    RunLater(&later, 0.0);
    RunApplicationEventLoop();
    trace.push_back("application loop returned");
    EXPECT_EQ(trace, (std::vector<std::string>{"nested saw quit", "application loop returned"}));
    RemoveEventLoopTimer(later.timer);
    // The quit was used up: the next run waits again for its own quit.
    Later again;
    again.action = [] { QuitApplicationEventLoop(); };
    RunLater(&again, 0.01);
    RunApplicationEventLoop();
    RemoveEventLoopTimer(again.timer);
}

class PlainWindow : public events::WindowObject {
public:
    OSType Kind() const override { return 'test'; }
};

// The outer loop starts the inner one at once, the outer quit is asked after 0.01 and the inner
// one after 0.03. The outer loop can return only when the inner call has left the stack, hence
// "outer quit asked", "inner ended", "outer ended".
TEST_F(LoopTest, ModalLoopsFormAStack) {
    WindowRef outer = events::NewWindowHandle(std::make_unique<PlainWindow>());
    WindowRef inner = nullptr;
    std::vector<std::string> trace;
    Later openInner;
    Later quitOuterFirst;
    Later quitInner;
    openInner.action = [&] {
        inner = events::NewWindowHandle(std::make_unique<PlainWindow>());
        RunLater(&quitOuterFirst, 0.01);
        RunLater(&quitInner, 0.03);
        // Does not return until the inner loop is quit. The two timers set just before it fire
        // inside it, so they must be installed first.
        RunAppModalLoopForWindow(inner);
        trace.push_back("inner ended");
    };
    // Quitting the outer loop while the inner one runs ends it only after the inner one.
    quitOuterFirst.action = [&] {
        EXPECT_TRUE(events::IsInputBlocked(outer)) << "the outer window waits for the inner one";
        EXPECT_FALSE(events::IsInputBlocked(inner));
        // The request is accepted and remembered, although the outer loop cannot end yet.
        EXPECT_EQ(QuitAppModalLoopForWindow(outer), noErr);
        trace.push_back("outer quit asked");
    };
    quitInner.action = [&] {
        // The inner window went away before its loop was quit: quitting is still defined.
        events::DisposeWindowHandle(inner);
        // The handle is already stale, so the loop has to be found by the handle's value and not
        // through the window object.
        EXPECT_EQ(QuitAppModalLoopForWindow(inner), noErr);
    };
    RunLater(&openInner, 0.0);
    EXPECT_EQ(RunAppModalLoopForWindow(outer), noErr);
    trace.push_back("outer ended");
    EXPECT_EQ(trace, (std::vector<std::string>{"outer quit asked", "inner ended", "outer ended"}));
    EXPECT_EQ(QuitAppModalLoopForWindow(outer), paramErr) << "no loop runs any more";
    EXPECT_FALSE(events::IsInputBlocked(outer));
    events::DisposeWindowHandle(outer);
    // The timers hold the addresses of these locals, so they are removed while the locals still
    // exist.
    for (Later* l : {&openInner, &quitOuterFirst, &quitInner}) {
        RemoveEventLoopTimer(l->timer);
    }
}

// A modal loop blocks the windows that were there before the modal one. The alert is opened later
// and runs no loop of its own, yet it must still get input, or nobody could answer it.
TEST_F(LoopTest, WindowsOpenedAboveAModalWindowGetInput) {
    WindowRef before = events::NewWindowHandle(std::make_unique<PlainWindow>());
    WindowRef modal = events::NewWindowHandle(std::make_unique<PlainWindow>());
    Later check;
    check.action = [&] {
        WindowRef alert = events::NewWindowHandle(std::make_unique<PlainWindow>());
        EXPECT_TRUE(events::IsInputBlocked(before));
        EXPECT_FALSE(events::IsInputBlocked(modal));
        EXPECT_FALSE(events::IsInputBlocked(alert));
        events::DisposeWindowHandle(alert);
        QuitAppModalLoopForWindow(modal);
    };
    RunLater(&check, 0.0);
    RunAppModalLoopForWindow(modal);
    RemoveEventLoopTimer(check.timer);
    events::DisposeWindowHandle(modal);
    events::DisposeWindowHandle(before);
}

// The first shot comes at once and the next ones every 0.005 seconds. The third removes the timer
// from inside its own callback and quits the loop.
TEST_F(LoopTest, RepeatingTimerFiresUntilRemoved) {
    struct Count {
        int fired = 0;
        EventLoopTimerRef self = nullptr;
    } count;
    // The callback is a plain function pointer and cannot capture, so the counter travels as user
    // data.
    ASSERT_EQ(InstallEventLoopTimer(
                  GetMainEventLoop(), 0.0, 0.005,
                  [](EventLoopTimerRef timer, void* data) {
                      auto* c = static_cast<Count*>(data);
                      if (++c->fired == 3) {
                          EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
                          QuitApplicationEventLoop();
                      }
                  },
                  &count, &count.self),
              noErr);
    RunApplicationEventLoop();
    EXPECT_EQ(count.fired, 3);
    EventRef event = nullptr;
    // Runs the loop for about six more intervals, time enough for a timer that was still alive to
    // fire.
    ReceiveNextEvent(0, nullptr, 0.03, true, &event);
    EXPECT_EQ(count.fired, 3) << "a removed timer does not fire";
    // A stale timer reference is an error, while null is accepted as nothing to do.
    EXPECT_EQ(RemoveEventLoopTimer(count.self), paramErr);
    EXPECT_EQ(RemoveEventLoopTimer(nullptr), noErr);
}

} // namespace
