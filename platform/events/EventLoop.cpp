// The event queue and the loops over Qt: the application loop, ReceiveNextEvent, app-modal
// loops, timers, and the quit command that SIGTERM and SIGINT become.
#include "platform/events/EventInternal.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

// Joins one queue of Carbon events to nested Qt event loops, so posted events, timers and Qt input
// all run on the same thread of control. Posting puts an event in g_queue and sends one Qt event
// to the pump object, whose handler either dispatches the queue or wakes a waiting
// ReceiveNextEvent. Which of the two happens depends on the last entry of g_frames, the stack of
// running loops. Quitting the application sets a shared flag that ends the loops on that stack and
// stays set until RunApplicationEventLoop clears it. EnsureQtApplication must have made the pump
// before a drain can be scheduled.
void InstallQtInputFilter(); // QtInput.cpp

namespace {

// One running loop. The loop and the type list belong to the call that pushed the frame, so a
// frame must be popped before that call returns.
struct Frame {
    QEventLoop* loop = nullptr;
    bool waiter = false; // a ReceiveNextEvent call (takes events) or a dispatching loop
    ItemCount numTypes = 0;
    const EventTypeSpec* types = nullptr;
};

// Lives on the stack of RunAppModalLoopForWindow while g_modals holds its address. quit marks a
// loop that was told to end but may still have inner loops to unwind.
struct ModalEntry {
    WindowRef window = nullptr; // the handle value, kept even after the window is disposed
    std::uint64_t startSerial = 0;
    QEventLoop* loop = nullptr;
    bool quit = false;
};

// Holds one reference to each event in it, taken by PostEventToQueue. Whoever removes an entry
// must release that reference or pass it on.
std::deque<EventRef> g_queue;
std::vector<Frame> g_frames;
std::vector<ModalEntry*> g_modals;
// Stays set while nested loops unwind, so that none of them can be entered again on the way out.
bool g_quitPending = false;
bool g_appLoopRunning = false;
bool g_drainScheduled = false;

// 0x4356 is 17238 and QEvent::User is 1000, so the type is 18238, inside Qt's range for custom
// events, which ends at 65535.
const QEvent::Type kDrainEvent = QEvent::Type(QEvent::User + 0x4356);

class Pump : public QObject {
public:
    bool event(QEvent* e) override;
};
Pump* g_pump = nullptr;

bool InnermostTakesEvents() {
    return !g_frames.empty() && g_frames.back().waiter;
}

// Many posts share one pending Qt event: the flag drops further requests until the pump has
// received it. Without a pump nothing is scheduled.
void ScheduleDrain() {
    if (g_drainScheduled || !g_pump) {
        return;
    }
    g_drainScheduled = true;
    QCoreApplication::postEvent(g_pump, new QEvent(kDrainEvent));
}

// Dispatches queued events while the innermost loop is one that dispatches.
void Drain() {
    // The conditions are tested again after each dispatch, because a handler may quit the
    // application or change the queue.
    while (!g_queue.empty() && !InnermostTakesEvents() && !g_quitPending) {
        EventRef event = g_queue.front();
        // Taken off before the dispatch, so a nested loop started by the handler does not dispatch
        // the same event again.
        g_queue.pop_front();
        SendEventToEventTarget(event, GetEventDispatcherTarget());
        ReleaseEvent(event);
    }
}

bool Matches(EventRef event, ItemCount numTypes, const EventTypeSpec* list);

bool Pump::event(QEvent* e) {
    if (e->type() != kDrainEvent) {
        return QObject::event(e);
    }
    // Cleared before draining: a handler may start a nested loop, which needs a drain event of its
    // own. With the flag still set, its request would be dropped and its queue would stand still.
    g_drainScheduled = false;
    if (!InnermostTakesEvents()) {
        Drain();
        return true;
    }
    // A waiting ReceiveNextEvent wakes only for an event it asked for; the others stay queued
    // for the loops outside it.
    Frame& waiter = g_frames.back();
    for (EventRef queued : g_queue) {
        if (Matches(queued, waiter.numTypes, waiter.types)) {
            // Only wakes the waiter; ReceiveNextEvent then searches the queue itself and takes the
            // event.
            waiter.loop->quit();
            break;
        }
    }
    return true;
}

// A count of zero matches every event, and the list is then not read. Otherwise class and kind
// must both equal those of one entry.
bool Matches(EventRef event, ItemCount numTypes, const EventTypeSpec* list) {
    if (numTypes == 0) {
        return true;
    }
    UInt32 eventClass = GetEventClass(event);
    UInt32 kind = GetEventKind(event);
    for (ItemCount i = 0; i < numTypes; ++i) {
        if (list[i].eventClass == eventClass && list[i].eventKind == kind) {
            return true;
        }
    }
    return false;
}

// Keeps g_frames in step with the C++ stack. Declare it after its QEventLoop, so that the frame is
// gone before the loop is destroyed.
struct FrameScope {
    FrameScope(QEventLoop* loop, bool waiter, ItemCount numTypes = 0,
               const EventTypeSpec* types = nullptr) {
        g_frames.push_back({loop, waiter, numTypes, types});
    }
    ~FrameScope() {
        g_frames.pop_back();
        // Events the finished loop left behind have already used up their drain event, so the loop
        // outside needs a new one to notice them.
        if (!g_queue.empty()) {
            ScheduleDrain();
        }
    }
};

// SIGTERM and SIGINT: the handler only writes a byte into a pipe; the loop reads it and posts the
// quit command, so the run ends through the program's normal shutdown.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    // The signal can arrive between a failed call and the test of its errno, so write must not
    // leave a changed value behind.
    int saved = errno;
    const char byte = 'q';
    ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void PostQuitCommand() {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event);
    HICommand command{};
    command.commandID = kHICommandQuit;
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
    // The queue holds its own reference by now; this drops the one from CreateEvent.
    ReleaseEvent(event);
}

void InstallQuitSignals() {
    // The pipe must exist before the handlers are installed, since they write to it. Non-blocking
    // mode keeps a full pipe from stalling the signal handler and lets the read loop below end
    // once the pipe is empty. If no pipe can be made, the signals keep their previous action.
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, g_pump);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[64];
        bool any = false;
        while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            any = true;
        }
        // Several signals that arrive before the loop gets here become a single quit command.
        if (any) {
            PostQuitCommand();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The application's standard handler: the quit command quits the application loop.
OSStatus ApplicationStandardHandler(EventRef event) {
    if (GetEventClass(event) == kEventClassCommand && GetEventKind(event) == kEventCommandProcess) {
        HICommand command{};
        if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr,
                              sizeof command, nullptr, &command) == noErr &&
            command.commandID == kHICommandQuit) {
            QuitApplicationEventLoop();
            return noErr;
        }
    }
    return eventNotHandledErr;
}

// The record stays after a one-time timer has fired, so it can be armed again until
// RemoveEventLoopTimer erases it.
struct TimerRecord {
    QTimer* timer = nullptr;
    EventLoopTimerUPP proc = nullptr;
    void* userData = nullptr;
    EventTimerInterval interval = 0;
};
std::unordered_map<std::uintptr_t, TimerRecord> g_timers;
std::uintptr_t g_nextTimer = 1;

// Rounds up, so a short remainder does not become a zero wait that spins: 0.0002 s gives 1 ms and
// 0.25 s gives 250. Negative values give 0, and anything above 2e9 ms is held at 2000000000 to fit
// an int.
int Milliseconds(EventTimerInterval seconds) {
    double ms = std::ceil(seconds * 1000.0);
    return ms < 0 ? 0 : ms > 2e9 ? 2000000000 : int(ms);
}

} // namespace

namespace events {

void EnsureQtApplication() {
    // The pump doubles as the mark that setup is done, so repeated calls cost nothing.
    if (g_pump) {
        return;
    }
    // An application object that already exists is used as it is, with its scaling and locale left
    // alone.
    if (!QCoreApplication::instance()) {
        // Window and mouse coordinates are the desktop's pixels, as QuickDraw's are: no scaling.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qunsetenv("QT_SCALE_FACTOR");
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "corvanellite";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        // Closing the last window must not end the loops; they end through the quit functions
        // here.
        app->setQuitOnLastWindowClosed(false);
        // QApplication takes the whole locale from the environment. Numbers the program writes
        // and reads (preference values, XML attributes, field texts) use '.' as the decimal
        // point in every language, so the C library's number formatting stays "C".
        std::setlocale(LC_NUMERIC, "C");
    }
    // Made before the signal setup, which uses it as the parent of its notifier.
    g_pump = new Pump;
    InstallQtInputFilter();
    InstallQuitSignals();
    SetStandardHandler(GetApplicationEventTarget(), ApplicationStandardHandler);
}

} // namespace events

// Looks at the innermost loop only: a ReceiveNextEvent with a modal loop running inside it gives
// 0, because the modal loop dispatches events.
int events::internal::WaitingReceivers() {
    return InnermostTakesEvents() ? 1 : 0;
}

void events::internal::WakeLoopsForQueue() {
    ScheduleDrain();
}

void events::internal::ForgetWindowInLoops(WindowRef) {
    // Modal entries keep the handle value, so quitting the loop of a disposed window still
    // finds it; nothing else refers to the window.
}

// Searches from the newest entry and skips loops already told to quit, so their windows stop
// blocking input before the loops have unwound. The outputs are untouched when it returns false.
bool events::internal::InnermostModal(WindowRef* window, std::uint64_t* startSerial) {
    for (auto it = g_modals.rbegin(); it != g_modals.rend(); ++it) {
        if (!(*it)->quit) {
            *window = (*it)->window;
            *startSerial = (*it)->startSerial;
            return true;
        }
    }
    return false;
}

bool events::IsInputBlocked(WindowRef window) {
    WindowRef modal = nullptr;
    std::uint64_t start = 0;
    if (!internal::InnermostModal(&modal, &start) || window == modal) {
        return false;
    }
    // If the loop started when the next serial was 7, windows 1 to 6 are blocked except the modal
    // one, while window 7, made during the loop, is not.
    return internal::WindowSerial(window) < start;
}

// The address serves only as an identity to compare with; the same holds for the loop reference
// below.
EventQueueRef GetMainEventQueue() {
    return reinterpret_cast<EventQueueRef>(&g_queue);
}
EventQueueRef GetCurrentEventQueue() {
    return GetMainEventQueue();
}
EventLoopRef GetMainEventLoop() {
    return reinterpret_cast<EventLoopRef>(&g_frames);
}
EventLoopRef GetCurrentEventLoop() {
    return GetMainEventLoop();
}

OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority priority) {
    if (queue != GetMainEventQueue() || GetEventRetainCount(event) == 0) {
        return paramErr;
    }
    // An event can be in the queue only once; a second post fails and takes no reference.
    for (EventRef queued : g_queue) {
        if (queued == event) {
            return eventAlreadyPostedErr;
        }
    }
    events::EnsureQtApplication();
    RetainEvent(event);
    if (priority == kEventPriorityHigh) {
        g_queue.push_front(event);
    } else {
        g_queue.push_back(event);
    }
    ScheduleDrain();
    return noErr;
}

ItemCount GetNumEventsInQueue(EventQueueRef queue) {
    return queue == GetMainEventQueue() ? g_queue.size() : 0;
}

OSStatus FlushEventQueue(EventQueueRef queue) {
    if (queue != GetMainEventQueue()) {
        return paramErr;
    }
    std::deque<EventRef> all;
    // Emptied before the releases, so code that runs during a release finds an empty queue.
    all.swap(g_queue);
    for (EventRef event : all) {
        ReleaseEvent(event);
    }
    return noErr;
}

// Searches the queue, then runs Qt until a matching event or the timeout, and searches again. A
// negative timeout waits without limit; zero searches once and returns without running Qt. A
// pending quit wins over events already queued. When pullEvent is false the event stays queued and
// the caller gets no reference of its own.
OSStatus ReceiveNextEvent(ItemCount numTypes, const EventTypeSpec* list, EventTimeout timeout,
                          Boolean pullEvent, EventRef* outEvent) {
    if (!outEvent || (numTypes > 0 && !list)) {
        return paramErr;
    }
    *outEvent = nullptr;
    events::EnsureQtApplication();
    const bool waitForever = timeout < 0;
    const EventTime deadline = GetCurrentEventTime() + (waitForever ? 0 : timeout);
    for (;;) {
        if (g_quitPending) {
            return eventLoopQuitErr;
        }
        for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
            if (Matches(*it, numTypes, list)) {
                *outEvent = *it;
                if (pullEvent) {
                    g_queue.erase(it); // the queue's reference passes to the caller
                }
                return noErr;
            }
        }
        // Worked out anew after each wake: with a timeout of 0.5 s and a wake after 0.2 s, the
        // next wait lasts about 300 ms.
        EventTime left = deadline - GetCurrentEventTime();
        if (!waitForever && left <= 0) {
            return eventLoopTimedOutErr;
        }
        QEventLoop wait;
        QTimer timer;
        if (!waitForever) {
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
            timer.start(Milliseconds(left));
        }
        // Leaving this scope may schedule a drain, but that is only posted to Qt. The search at
        // the top of the loop comes first, so the event waited for is not dispatched instead.
        FrameScope scope(&wait, true, numTypes, list);
        wait.exec();
    }
}

void RunApplicationEventLoop() {
    events::EnsureQtApplication();
    // A nested call returns at once and leaves a pending quit for the outer call to clear.
    if (g_appLoopRunning) {
        return;
    }
    // A quit requested before the loop started is honoured by not running it; the flag is then
    // cleared, so a later call runs normally.
    if (!g_quitPending) {
        g_appLoopRunning = true;
        QEventLoop loop;
        {
            FrameScope scope(&loop, false);
            ScheduleDrain();
            loop.exec();
        }
        g_appLoopRunning = false;
    }
    g_quitPending = false;
}

void QuitApplicationEventLoop() {
    g_quitPending = true;
    // Nested loops are on the C++ stack, so the outermost can return only after the inner ones
    // have ended; each is told to quit.
    for (Frame& frame : g_frames) {
        frame.loop->quit();
    }
}

OSStatus RunAppModalLoopForWindow(WindowRef window) {
    if (!events::LookupWindow(window)) {
        return errInvalidWindowRef;
    }
    events::EnsureQtApplication();
    if (g_quitPending) {
        return eventLoopQuitErr;
    }
    ModalEntry entry;
    entry.window = window;
    // Taken before the loop runs, so windows made by handlers inside it get this serial or a
    // larger one and stay usable.
    entry.startSerial = events::internal::NextWindowSerial();
    QEventLoop loop;
    entry.loop = &loop;
    g_modals.push_back(&entry);
    {
        FrameScope scope(&loop, false);
        ScheduleDrain();
        loop.exec();
    }
    g_modals.erase(std::find(g_modals.begin(), g_modals.end(), &entry));
    // Quitting this window's own loop gives noErr even if the application is quitting too; the
    // error tells the caller that the loop was cut short.
    return g_quitPending && !entry.quit ? eventLoopQuitErr : noErr;
}

// Ends the newest loop of this window that has not been told to quit. If inner loops are running,
// it returns only once they have. A window with no such loop gives paramErr.
OSStatus QuitAppModalLoopForWindow(WindowRef window) {
    for (auto it = g_modals.rbegin(); it != g_modals.rend(); ++it) {
        if ((*it)->window == window && !(*it)->quit) {
            (*it)->quit = true;
            (*it)->loop->quit();
            return noErr;
        }
    }
    return paramErr;
}

// ---- Timers -----------------------------------------------------------------------------------

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) {
    return proc;
}
// Nothing to free: the UPP is the procedure pointer itself.
void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer) {
    if (loop != GetMainEventLoop() || !proc || !outTimer) {
        return paramErr;
    }
    events::EnsureQtApplication();
    // The counter is not reused, so a removed timer's handle finds no record. The first handle is
    // (1 << 3) | 7 = 15, the next 23, and none of these is null.
    std::uintptr_t handle = (g_nextTimer++ << 3) | 7;
    TimerRecord& record = g_timers[handle];
    record.timer = new QTimer(g_pump);
    // Single-shot even for repeating timers: the callback below starts the next round itself,
    // which lets the first delay differ from the interval.
    record.timer->setSingleShot(true);
    record.timer->setTimerType(Qt::PreciseTimer);
    record.proc = proc;
    record.userData = userData;
    record.interval = interval;
    auto* ref = reinterpret_cast<EventLoopTimerRef>(handle);
    QObject::connect(record.timer, &QTimer::timeout, [handle, ref] {
        auto it = g_timers.find(handle);
        if (it == g_timers.end()) {
            return;
        }
        // Restarted before the procedure is called, so the procedure can remove the timer or set
        // another fire time and have the last word. The record must not be touched after the call,
        // as it may be gone.
        if (it->second.interval > 0) {
            it->second.timer->start(Milliseconds(it->second.interval));
        }
        it->second.proc(ref, it->second.userData);
    });
    // A negative delay installs the timer unarmed; SetEventLoopTimerNextFireTime can start it
    // later.
    if (fireDelay >= 0) {
        record.timer->start(Milliseconds(fireDelay));
    }
    *outTimer = ref;
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer) {
    if (!timer) {
        return noErr;
    }
    auto it = g_timers.find(reinterpret_cast<std::uintptr_t>(timer));
    if (it == g_timers.end()) {
        return paramErr;
    }
    it->second.timer->stop();
    it->second.timer->deleteLater(); // it may be the timer whose callback is running
    g_timers.erase(it);
    return noErr;
}

// Replaces the pending fire time but keeps the interval, which applies again after the next
// firing. A negative time stops the timer without removing it.
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire) {
    auto it = g_timers.find(reinterpret_cast<std::uintptr_t>(timer));
    if (it == g_timers.end()) {
        return paramErr;
    }
    if (nextFire < 0) {
        it->second.timer->stop();
    } else {
        it->second.timer->start(Milliseconds(nextFire));
    }
    return noErr;
}

// Never hands out an event: it lets Qt process what is pending, dispatches the queue and returns
// false with a null event. The mask, sleep time and region are ignored, so it does not wait.
// Inside a waiting ReceiveNextEvent the queue is left for that call.
Boolean WaitNextEvent(EventMask, EventRecord* theEvent, UInt32, OpaqueRgnHandle*) {
    if (theEvent) {
        *theEvent = EventRecord{};
        theEvent->what = nullEvent;
    }
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    Drain();
    return false;
}
