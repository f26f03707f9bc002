// Events, parameters, targets, handler chains, and the window and control handles.
#include "platform/events/EventInternal.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

// Handles are serial numbers (never reused) tagged with their kind, so a stale or foreign
// reference is recognised by a failed look-up and never dereferenced.
enum HandleKind : std::uintptr_t {
    // Kinds run from 1 to 6 so that each fits in the three low bits that NewHandle leaves free; a
    // kind above 7 would spill into the serial number.
    kHandleEvent = 1,
    kHandleTarget = 2,
    kHandleHandler = 3,
    kHandleWindow = 4,
    kHandleControl = 5,
    kHandleCall = 6,
};

// One counter serves all kinds, and it starts at 1, so a handle is never zero and cannot be
// mistaken for a null reference.
std::uintptr_t g_nextSerial = 1;
// Puts the serial above the three kind bits: serial 5 with kHandleWindow (4) gives 5 * 8 + 4 = 44.
// Because the serial is the high part, a later handle always compares greater than an earlier one,
// which the ordered window map relies on.
std::uintptr_t NewHandle(HandleKind kind) {
    return (g_nextSerial++ << 3) | kind;
}

// The reference types are opaque and their pointers carry only a number, so Raw and Ref convert
// between the two without touching memory.
template <typename T> std::uintptr_t Raw(T* ref) {
    return reinterpret_cast<std::uintptr_t>(ref);
}
template <typename T> T* Ref(std::uintptr_t handle) {
    return reinterpret_cast<T*>(handle);
}

struct Parameter {
    EventParamType type = 0;
    std::vector<unsigned char> bytes;
};

// An event belongs to the State table and is reached by its handle. The creator holds the first
// retain count, and the entry is erased when the count reaches zero.
struct Event {
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    EventTime time = 0;
    EventAttributes attributes = 0;
    ItemCount retainCount = 1;
    std::map<EventParamName, Parameter> parameters;
    // Input that is handed back through Redeliver when no handler takes the event. Dispatch moves
    // it out first, so it is null from then on.
    std::unique_ptr<events::NativeInput> native;
};

struct Handler;

struct Target {
    // The parent is kept as a handle and looked up at the moment it is needed, so a target does
    // not keep its parent alive and a vanished parent shows up as a failed look-up.
    std::uintptr_t handle = 0;
    // The target the chain goes on to (0: the chain ends here).
    std::uintptr_t parent = 0;
    // Newest first.
    std::vector<std::shared_ptr<Handler>> handlers;
    events::StandardHandler standard;
    // Set by KillTarget. A dispatch that is still running holds the target by shared pointer and
    // reads this flag to stop calling its handlers.
    bool dead = false;
};

struct Handler {
    std::uintptr_t handle = 0;
    // Weak because the target already owns its handlers; a shared pointer here would form a cycle
    // and neither would be freed.
    std::weak_ptr<Target> target;
    EventHandlerUPP proc = nullptr;
    std::vector<EventTypeSpec> types;
    void* userData = nullptr;
    bool removed = false;

    // Class and kind must both match one entry. A handler with an empty list stays installed but
    // is not called until AddEventTypesToHandler gives it a type.
    bool Wants(UInt32 eventClass, UInt32 kind) const {
        return std::any_of(types.begin(), types.end(), [&](const EventTypeSpec& t) {
            return t.eventClass == eventClass && t.eventKind == kind;
        });
    }
};

struct WindowRecord {
    std::unique_ptr<events::WindowObject> object;
    std::shared_ptr<Target> target;
    // Counts windows only, unlike the handle, whose serial is shared with every other kind of
    // object.
    std::uint64_t serial = 0;
    std::vector<std::uintptr_t> controls;
};

struct ControlRecord {
    std::unique_ptr<events::ControlObject> object;
    std::shared_ptr<Target> target;
    std::uintptr_t owner = 0;
};

// One handler call in progress: where the rest of its chain begins.
struct Call {
    EventRef event = nullptr;
    // Shared, so that the target outlives its disposal by the very handler this call is running.
    std::shared_ptr<Target> target;
    std::vector<std::shared_ptr<Handler>> snapshot;
    size_t next = 0;
    // Tells RunFrom that the rest of the chain has already run, and makes CallNextEventHandler
    // refuse a second pass through it.
    bool nextCalled = false;
};

struct State {
    std::unordered_map<std::uintptr_t, std::unique_ptr<Event>> events;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Target>> targets;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Handler>> handlers;
    std::map<std::uintptr_t, WindowRecord> windows; // ordered by handle = creation order
    std::unordered_map<std::uintptr_t, ControlRecord> controls;
    // These point at Call objects on the stack of RunFrom. An entry is erased as soon as its
    // handler returns, so a call reference kept for later is simply not found.
    std::unordered_map<std::uintptr_t, Call*> calls;
    std::shared_ptr<Target> application;
    std::shared_ptr<Target> dispatcher;
    int dispatchDepth = 0;
    // Released after the outermost dispatch returns.
    std::vector<std::unique_ptr<events::WindowObject>> deadWindows;
    std::vector<std::unique_ptr<events::ControlObject>> deadControls;
    std::vector<std::shared_ptr<Target>> deadTargets;
    std::vector<std::shared_ptr<Handler>> deadHandlers;
    std::uint64_t nextWindowSerial = 1;
};

// Created on first use and never destroyed, so handles can still be looked up while static objects
// are being torn down at exit.
State& S() {
    static State* state = new State;
    return *state;
}

// The pointer stays good while other events are added, since the table holds each event through a
// unique_ptr, but it ends with the last ReleaseEvent. Look the event up again after running any
// handler.
Event* FindEvent(EventRef ref) {
    auto it = S().events.find(Raw(ref));
    return it == S().events.end() ? nullptr : it->second.get();
}

std::shared_ptr<Target> FindTarget(EventTargetRef ref) {
    auto it = S().targets.find(Raw(ref));
    if (it == S().targets.end() || it->second->dead) {
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<Target> NewTarget(std::uintptr_t parent) {
    auto target = std::make_shared<Target>();
    target->handle = NewHandle(kHandleTarget);
    target->parent = parent;
    S().targets[target->handle] = target;
    return target;
}

// Must run before the application or dispatcher target is read. Both are made together, so testing
// one is enough, and neither is ever passed to KillTarget.
void EnsureFixedTargets() {
    State& s = S();
    if (!s.application) {
        s.application = NewTarget(0);
        s.dispatcher = NewTarget(0);
        // The dispatcher's standard handler sends the event on to where it belongs.
        s.dispatcher->standard = [](EventRef event) {
            EventTargetRef route = events::internal::RouteOf(event);
            if (!route) {
                route = GetApplicationEventTarget();
            }
            // This is a full nested Dispatch to the real destination. If nobody handles the event
            // there, that inner call redelivers the native input, and the outer one then finds it
            // gone.
            return events::internal::Dispatch(event, route);
        };
    }
}

// Takes the target and its handlers out of the tables at once, so their references fail from here
// on, but parks the target itself until ReleaseDeferred. Killing a null or dead target does
// nothing.
void KillTarget(const std::shared_ptr<Target>& target) {
    if (!target || target->dead) {
        return;
    }
    target->dead = true;
    for (auto& handler : target->handlers) {
        // A running dispatch may hold this handler in its snapshot, where only the flag can stop
        // it from being called.
        handler->removed = true;
        S().handlers.erase(handler->handle);
    }
    S().targets.erase(target->handle);
    S().deadTargets.push_back(target);
}

void ReleaseDeferred() {
    State& s = S();
    // Destroying an object may dispose further handles; loop until nothing is left.
    while (!s.deadWindows.empty() || !s.deadControls.empty() || !s.deadTargets.empty() ||
           !s.deadHandlers.empty()) {
        // The lists are emptied into locals first, because a destructor may dispose more handles
        // and so append to the lists while these objects are being destroyed. The loop condition
        // then picks up the additions.
        auto windows = std::move(s.deadWindows);
        auto controls = std::move(s.deadControls);
        auto targets = std::move(s.deadTargets);
        auto handlers = std::move(s.deadHandlers);
        s.deadWindows.clear();
        s.deadControls.clear();
        s.deadTargets.clear();
        s.deadHandlers.clear();
        // Controls are destroyed before windows, so a window object outlives the controls released
        // in the same round. The targets and handlers go at the end of the round.
        controls.clear();
        windows.clear();
    }
}

// Counts nested dispatches. Objects disposed by a handler may still be in use further up the
// stack, so they are released only when the count returns to zero.
struct DispatchScope {
    DispatchScope() { ++S().dispatchDepth; }
    ~DispatchScope() {
        if (--S().dispatchDepth == 0) {
            ReleaseDeferred();
        }
    }
};

// The modifiers of the innermost event being dispatched that carries them.
UInt32 g_lastModifiers = 0;
// Needed next to the value because zero is a valid set of modifiers, meaning that no key is held.
bool g_haveModifiers = false;

// Runs the handlers of `target` from `index` (in the snapshot taken when the target was
// entered), its standard handler, and then the parent targets.
OSStatus RunFrom(EventRef event, std::shared_ptr<Target> target, size_t index,
                 std::vector<std::shared_ptr<Handler>>* given) {
    while (target) {
        // A copy, since handlers may install or remove others while it is walked.
        // CallNextEventHandler passes its own snapshot to continue the same list; it applies to
        // the first target only, and parents get a fresh one.
        std::vector<std::shared_ptr<Handler>> snapshot = given ? *given : target->handlers;
        given = nullptr;
        // Looked up again for each target, because handlers of the previous one have run in
        // between.
        Event* e = FindEvent(event);
        if (!e) {
            return eventNotHandledErr;
        }
        UInt32 eventClass = e->eventClass;
        UInt32 kind = e->kind;
        for (size_t i = index; i < snapshot.size(); ++i) {
            const std::shared_ptr<Handler>& handler = snapshot[i];
            // Checked just before each call and not when the snapshot was taken, so a removal, a
            // disposed target or a changed type list takes effect within the same dispatch.
            if (handler->removed || target->dead || !handler->Wants(eventClass, kind)) {
                continue;
            }
            Call call;
            call.event = event;
            call.target = target;
            call.snapshot = snapshot;
            // With handlers A, B and C in the snapshot and B running at index 1, next is 2:
            // CallNextEventHandler from B runs C, then the standard handler, then the parents.
            call.next = i + 1;
            std::uintptr_t callHandle = NewHandle(kHandleCall);
            S().calls[callHandle] = &call;
            OSStatus status =
                handler->proc(Ref<OpaqueEventHandlerCallRef>(callHandle), event, handler->userData);
            S().calls.erase(callHandle);
            // eventNotHandledErr normally moves on to the next handler. If this one called
            // CallNextEventHandler, the remainder has already run, so its status is final even
            // when it is eventNotHandledErr; going on would run those handlers twice.
            if (status != eventNotHandledErr || call.nextCalled) {
                return status;
            }
        }
        // The starting index only made sense for the first target's snapshot; a parent is run from
        // its newest handler.
        index = 0;
        if (target->standard && !target->dead) {
            // Called through a copy, as the handler may replace or clear the target's standard
            // handler while it is running.
            events::StandardHandler standard = target->standard;
            OSStatus status = standard(event);
            if (status != eventNotHandledErr) {
                return status;
            }
        }
        std::uintptr_t parent = target->parent;
        target = nullptr;
        if (parent) {
            auto it = S().targets.find(parent);
            // A parent that went away during the dispatch passes the event to the application.
            target = it != S().targets.end() && !it->second->dead ? it->second : S().application;
        }
    }
    return eventNotHandledErr;
}

// A size of zero with null data is allowed and gives an empty vector.
std::vector<unsigned char> Bytes(const void* data, ByteCount size) {
    const auto* p = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(p, p + size);
}

} // namespace

// ---- Events ------------------------------------------------------------------------------------

EventTime GetCurrentEventTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds plus the fraction: 5 s and 250000000 ns give 5.25.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 kind, EventTime when,
                     EventAttributes flags, EventRef* outEvent) {
    if (!outEvent) {
        return paramErr;
    }
    auto event = std::make_unique<Event>();
    event->eventClass = eventClass;
    event->kind = kind;
    event->time = when == 0 ? GetCurrentEventTime() : when;
    event->attributes = flags;
    std::uintptr_t handle = NewHandle(kHandleEvent);
    S().events[handle] = std::move(event);
    *outEvent = Ref<OpaqueEventRef>(handle);
    return noErr;
}

EventRef CopyEvent(EventRef ref) {
    Event* e = FindEvent(ref);
    if (!e) {
        return nullptr;
    }
    EventRef copy = nullptr;
    // The copy is a separate event with its own retain count of one. Parameters are copied, a post
    // target included, but the native input is not, so an unhandled copy sends nothing back to Qt.
    CreateEvent(nullptr, e->eventClass, e->kind, e->time, e->attributes, &copy);
    FindEvent(copy)->parameters = e->parameters;
    return copy;
}

EventRef RetainEvent(EventRef ref) {
    Event* e = FindEvent(ref);
    if (!e) {
        return nullptr;
    }
    ++e->retainCount;
    return ref;
}

void ReleaseEvent(EventRef ref) {
    Event* e = FindEvent(ref);
    // A stale reference is ignored. Dropping the last count also destroys any native input still
    // attached, without redelivering it.
    if (e && --e->retainCount == 0) {
        S().events.erase(Raw(ref));
    }
}

ItemCount GetEventRetainCount(EventRef ref) {
    Event* e = FindEvent(ref);
    return e ? e->retainCount : 0;
}

UInt32 GetEventClass(EventRef ref) {
    Event* e = FindEvent(ref);
    return e ? e->eventClass : 0;
}

UInt32 GetEventKind(EventRef ref) {
    Event* e = FindEvent(ref);
    return e ? e->kind : 0;
}

EventTime GetEventTime(EventRef ref) {
    Event* e = FindEvent(ref);
    return e ? e->time : 0;
}

OSStatus SetEventParameter(EventRef ref, EventParamName name, EventParamType type, ByteCount size,
                           const void* data) {
    Event* e = FindEvent(ref);
    // typeWildCard is refused as a stored type because GetEventParameter uses it to mean any type.
    if (!e || (size > 0 && !data) || type == typeWildCard) {
        return paramErr;
    }
    // An existing parameter of this name is overwritten, type included. The data is copied, so the
    // caller's buffer may go away afterwards.
    Parameter& p = e->parameters[name];
    p.type = type;
    p.bytes = Bytes(data, size);
    return noErr;
}

OSStatus GetEventParameter(EventRef ref, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize,
                           ByteCount* outActualSize, void* outData) {
    Event* e = FindEvent(ref);
    if (!e) {
        return paramErr;
    }
    auto it = e->parameters.find(name);
    if (it == e->parameters.end()) {
        return eventParameterNotFoundErr;
    }
    const Parameter& p = it->second;
    if (desiredType != typeWildCard && desiredType != p.type) {
        return errAECoercionFail;
    }
    // Type and size are written before the buffer is checked, so a call that fails on the size
    // still tells the caller which size to use.
    if (outActualType) {
        *outActualType = p.type;
    }
    if (outActualSize) {
        *outActualSize = p.bytes.size();
    }
    if (!outData) {
        return noErr;
    }
    // The size must match exactly; a larger buffer is refused too. Reading a 4-byte typeUInt32
    // into 8 bytes gives paramErr.
    if (bufferSize != p.bytes.size()) {
        return paramErr;
    }
    // An empty vector may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!p.bytes.empty()) {
        std::memcpy(outData, p.bytes.data(), p.bytes.size());
    }
    return noErr;
}

// ---- Targets and handlers ----------------------------------------------------------------------

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) {
    // The UPP is the plain function pointer, so there is nothing to allocate here or free in
    // DisposeEventHandlerUPP.
    return proc;
}
void DisposeEventHandlerUPP(EventHandlerUPP) {}

EventTargetRef GetApplicationEventTarget() {
    EnsureFixedTargets();
    return Ref<OpaqueEventTargetRef>(S().application->handle);
}

EventTargetRef GetEventDispatcherTarget() {
    EnsureFixedTargets();
    return Ref<OpaqueEventTargetRef>(S().dispatcher->handle);
}

EventTargetRef GetWindowEventTarget(WindowRef window) {
    auto it = S().windows.find(Raw(window));
    return it == S().windows.end() ? nullptr : Ref<OpaqueEventTargetRef>(it->second.target->handle);
}

EventTargetRef GetControlEventTarget(ControlRef control) {
    auto it = S().controls.find(Raw(control));
    return it == S().controls.end() ? nullptr
                                    : Ref<OpaqueEventTargetRef>(it->second.target->handle);
}

OSStatus InstallEventHandler(EventTargetRef targetRef, EventHandlerUPP proc, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData,
                             EventHandlerRef* outHandler) {
    std::shared_ptr<Target> target = FindTarget(targetRef);
    if (!target || !proc || (numTypes > 0 && !list)) {
        return paramErr;
    }
    auto handler = std::make_shared<Handler>();
    handler->handle = NewHandle(kHandleHandler);
    handler->target = target;
    handler->proc = proc;
    handler->types.assign(list, list + numTypes);
    handler->userData = userData;
    // Put at the front to keep the newest-first order. A dispatch already inside this target works
    // from its snapshot and does not see the new handler.
    target->handlers.insert(target->handlers.begin(), handler);
    S().handlers[handler->handle] = handler;
    if (outHandler) {
        *outHandler = Ref<OpaqueEventHandlerRef>(handler->handle);
    }
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef ref) {
    auto it = S().handlers.find(Raw(ref));
    if (it == S().handlers.end()) {
        return paramErr;
    }
    // Keeps the handler alive after its table entry is erased and while it is taken out of the
    // target's list.
    std::shared_ptr<Handler> handler = it->second;
    S().handlers.erase(it);
    handler->removed = true;
    if (auto target = handler->target.lock()) {
        auto& list = target->handlers;
        list.erase(std::remove(list.begin(), list.end(), handler), list.end());
    }
    // A dispatch in progress may still hold it in its snapshot; the flag makes it skip it.
    if (S().dispatchDepth > 0) {
        S().deadHandlers.push_back(handler);
    }
    return noErr;
}

static Handler* FindHandler(EventHandlerRef ref) {
    auto it = S().handlers.find(Raw(ref));
    return it == S().handlers.end() ? nullptr : it->second.get();
}

OSStatus AddEventTypesToHandler(EventHandlerRef ref, ItemCount numTypes,
                                const EventTypeSpec* list) {
    Handler* handler = FindHandler(ref);
    if (!handler || (numTypes > 0 && !list)) {
        return paramErr;
    }
    for (ItemCount i = 0; i < numTypes; ++i) {
        // Types already in the list are skipped, so adding one twice has no effect.
        if (!handler->Wants(list[i].eventClass, list[i].eventKind)) {
            handler->types.push_back(list[i]);
        }
    }
    return noErr;
}

OSStatus RemoveEventTypesFromHandler(EventHandlerRef ref, ItemCount numTypes,
                                     const EventTypeSpec* list) {
    Handler* handler = FindHandler(ref);
    if (!handler || (numTypes > 0 && !list)) {
        return paramErr;
    }
    for (ItemCount i = 0; i < numTypes; ++i) {
        auto& types = handler->types;
        // Removes every matching entry, since the list given to InstallEventHandler is stored as
        // it is and may contain duplicates.
        types.erase(std::remove_if(types.begin(), types.end(),
                                   [&](const EventTypeSpec& t) {
                                       return t.eventClass == list[i].eventClass &&
                                              t.eventKind == list[i].eventKind;
                                   }),
                    types.end());
    }
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event) {
    auto it = S().calls.find(Raw(callRef));
    // Works only while the handler that received callRef is running, and only once per call.
    if (it == S().calls.end() || it->second->nextCalled) {
        return paramErr;
    }
    Call* call = it->second;
    if (call->event != event) {
        return paramErr;
    }
    // Set before the chain runs, so that a handler further down cannot restart it with the same
    // reference.
    call->nextCalled = true;
    DispatchScope scope;
    return RunFrom(event, call->target, call->next, &call->snapshot);
}

OSStatus events::internal::Dispatch(EventRef event, EventTargetRef targetRef) {
    std::shared_ptr<Target> target = FindTarget(targetRef);
    Event* e = FindEvent(event);
    if (!target || !e) {
        return paramErr;
    }
    // Holds the event for the whole dispatch, so a handler may release the caller's reference
    // without ending it under the remaining handlers.
    RetainEvent(event);
    UInt32 modifiers = 0;
    UInt32 previous = g_lastModifiers;
    bool hadModifiers = g_haveModifiers;
    bool hasModifiers = GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr,
                                          sizeof modifiers, nullptr, &modifiers) == noErr;
    // An event without modifiers leaves the outer event's values in place, so a command sent from
    // inside a key handler still sees the keys of that key event. The previous values are put back
    // below.
    if (hasModifiers) {
        g_lastModifiers = modifiers;
        g_haveModifiers = true;
    }
    OSStatus status;
    {
        // The scope also covers Redeliver, so objects disposed during the redelivery are not
        // destroyed until it has returned.
        DispatchScope scope;
        status = RunFrom(event, target, 0, nullptr);
        e = FindEvent(event);
        // Qt input that nobody handled goes back to Qt, once.
        if (status == eventNotHandledErr && e && e->native) {
            // Taken out of the event before the call, so that dispatching the same event again,
            // even from within Redeliver, cannot deliver the input twice.
            std::unique_ptr<events::NativeInput> native = std::move(e->native);
            native->Redeliver();
        }
    }
    if (hasModifiers) {
        g_lastModifiers = previous;
        g_haveModifiers = hadModifiers;
    }
    ReleaseEvent(event);
    return status;
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) {
    return events::internal::Dispatch(event, target);
}

bool events::internal::IsValidTarget(EventTargetRef target) {
    return FindTarget(target) != nullptr;
}

UInt32 GetCurrentEventKeyModifiers() {
    return g_haveModifiers ? g_lastModifiers : events::internal::KeyboardModifiersNow();
}

EventTargetRef events::internal::RouteOf(EventRef event) {
    EventTargetRef route = nullptr;
    if (GetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, nullptr, sizeof route,
                          nullptr, &route) != noErr) {
        return nullptr;
    }
    // The target may have been disposed between posting and dispatching. Null then lets the
    // dispatcher fall back to the application target.
    return FindTarget(route) ? route : nullptr;
}

// ---- Window and control handles ----------------------------------------------------------------

namespace events {

// Takes ownership and replaces any input attached before. If the event is unknown, the input is
// destroyed on return.
void AttachNativeInput(EventRef event, std::unique_ptr<NativeInput> input) {
    if (Event* e = FindEvent(event)) {
        e->native = std::move(input);
    }
}

OSStatus SetStandardHandler(EventTargetRef targetRef, StandardHandler handler) {
    std::shared_ptr<Target> target = FindTarget(targetRef);
    // The dispatcher is refused because its standard handler does the routing; replacing it would
    // stop events from reaching their targets.
    if (!target || target == S().dispatcher) {
        return paramErr;
    }
    target->standard = std::move(handler);
    return noErr;
}

WindowRef NewWindowHandle(std::unique_ptr<WindowObject> object) {
    if (!object) {
        return nullptr;
    }
    // The new target below takes the application target as its parent, so that one has to exist
    // first.
    EnsureFixedTargets();
    std::uintptr_t handle = NewHandle(kHandleWindow);
    WindowRecord& record = S().windows[handle];
    record.object = std::move(object);
    record.target = NewTarget(S().application->handle);
    record.serial = S().nextWindowSerial++;
    return Ref<OpaqueWindowPtr>(handle);
}

// The pointer is borrowed. Once the window is disposed the look-up gives null, and the object
// itself is destroyed when the outermost dispatch ends.
WindowObject* LookupWindow(WindowRef window) {
    auto it = S().windows.find(Raw(window));
    return it == S().windows.end() ? nullptr : it->second.object.get();
}

// Returns the windows in creation order. The list is a copy, so the caller may dispose windows
// while walking it.
std::vector<WindowRef> AllWindows() {
    std::vector<WindowRef> all;
    for (auto& [handle, record] : S().windows) {
        all.push_back(Ref<OpaqueWindowPtr>(handle));
    }
    return all;
}

ControlRef NewControlHandle(WindowRef owner, std::unique_ptr<ControlObject> object) {
    auto it = S().windows.find(Raw(owner));
    if (it == S().windows.end() || !object) {
        return nullptr;
    }
    std::uintptr_t handle = NewHandle(kHandleControl);
    ControlRecord& record = S().controls[handle];
    record.object = std::move(object);
    // The window's target is the parent, so an event no control handler takes goes on to the
    // window and then to the application.
    record.target = NewTarget(it->second.target->handle);
    record.owner = Raw(owner);
    it->second.controls.push_back(handle);
    return Ref<OpaqueControlRef>(handle);
}

ControlObject* LookupControl(ControlRef control) {
    auto it = S().controls.find(Raw(control));
    return it == S().controls.end() ? nullptr : it->second.object.get();
}

WindowRef GetControlOwner(ControlRef control) {
    auto it = S().controls.find(Raw(control));
    return it == S().controls.end() ? nullptr : Ref<OpaqueWindowPtr>(it->second.owner);
}

std::vector<ControlRef> GetWindowControls(WindowRef window) {
    std::vector<ControlRef> all;
    auto it = S().windows.find(Raw(window));
    if (it != S().windows.end()) {
        for (std::uintptr_t handle : it->second.controls) {
            all.push_back(Ref<OpaqueControlRef>(handle));
        }
    }
    return all;
}

OSStatus DisposeControlHandle(ControlRef control) {
    auto it = S().controls.find(Raw(control));
    if (it == S().controls.end()) {
        return errInvalidControlRef;
    }
    ControlRecord record = std::move(it->second);
    // The entry goes before OnDisposed runs, so code called from there can no longer find or
    // dispose this control again.
    S().controls.erase(it);
    auto owner = S().windows.find(record.owner);
    if (owner != S().windows.end()) {
        auto& list = owner->second.controls;
        list.erase(std::remove(list.begin(), list.end(), Raw(control)), list.end());
    }
    KillTarget(record.target);
    record.object->OnDisposed();
    // Only parked here, because the control may be disposing itself from one of its own handlers.
    // Outside any dispatch it is released right below.
    S().deadControls.push_back(std::move(record.object));
    if (S().dispatchDepth == 0) {
        ReleaseDeferred();
    }
    return noErr;
}

OSStatus DisposeWindowHandle(WindowRef window) {
    auto it = S().windows.find(Raw(window));
    if (it == S().windows.end()) {
        return errInvalidWindowRef;
    }
    // A copy, because each DisposeControlHandle call erases its control from the window's own
    // list.
    std::vector<std::uintptr_t> controls = it->second.controls;
    {
        DispatchScope scope; // the controls and the window go together
        for (std::uintptr_t control : controls) {
            DisposeControlHandle(Ref<OpaqueControlRef>(control));
        }
        it = S().windows.find(Raw(window));
        WindowRecord record = std::move(it->second);
        S().windows.erase(it);
        KillTarget(record.target);
        // Done once the handle no longer resolves and before the object hears of its disposal, so
        // OnDisposed runs with the loops already rid of this window.
        internal::ForgetWindowInLoops(window);
        record.object->OnDisposed();
        S().deadWindows.push_back(std::move(record.object));
    }
    return noErr;
}

} // namespace events

// Serials start at 1, so 0 clearly means an unknown window.
std::uint64_t events::internal::WindowSerial(WindowRef window) {
    auto it = S().windows.find(Raw(window));
    return it == S().windows.end() ? 0 : it->second.serial;
}

// Reads the counter without using up a number. A window made after this call has a serial at or
// above the result: with two windows made so far it returns 3, and the next one gets 3.
std::uint64_t events::internal::NextWindowSerial() {
    return S().nextWindowSerial;
}
