// The Carbon Event Manager: events with typed parameters, event targets with handler chains,
// the application and modal event loops, timers and global hot keys.
//
// Every reference here (events, targets, handlers, timers, hot keys, windows, controls) is a
// checked handle: a call with a reference that was released, removed or disposed fails cleanly
// with an error status (or a null result) instead of touching freed memory.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/cf/CFBase.h"

using OptionBits = UInt32;

// ---- References -------------------------------------------------------------------------------

struct OpaqueEventRef;
struct OpaqueEventTargetRef;
struct OpaqueEventHandlerRef;
struct OpaqueEventHandlerCallRef;
struct OpaqueEventLoopRef;
struct OpaqueEventQueueRef;
struct OpaqueEventLoopTimerRef;
struct OpaqueEventHotKeyRef;
struct OpaqueWindowPtr;
struct OpaqueControlRef;
struct OpaqueMenuRef;

using EventRef = OpaqueEventRef*;
using EventTargetRef = OpaqueEventTargetRef*;
using EventHandlerRef = OpaqueEventHandlerRef*;
using EventHandlerCallRef = OpaqueEventHandlerCallRef*;
using EventLoopRef = OpaqueEventLoopRef*;
using EventQueueRef = OpaqueEventQueueRef*;
using EventLoopTimerRef = OpaqueEventLoopTimerRef*;
using EventHotKeyRef = OpaqueEventHotKeyRef*;
// Windows and controls: made by the window toolkit, known to the event core as event targets.
using WindowRef = OpaqueWindowPtr*;
using WindowPtr = WindowRef;
using ControlRef = OpaqueControlRef*;
using MenuRef = OpaqueMenuRef*;

// ---- Times ------------------------------------------------------------------------------------

// Seconds since the system started.
using EventTime = double;
using EventTimeout = EventTime;
using EventTimerInterval = EventTime;

constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = kEventDurationSecond / 1000;
constexpr EventTime kEventDurationMicrosecond = kEventDurationSecond / 1000000;
constexpr EventTime kEventDurationNoWait = 0.0;
constexpr EventTime kEventDurationForever = -1.0;

// ---- Event classes, kinds and parameters --------------------------------------------------------

using EventParamName = OSType;
using EventParamType = OSType;
using EventAttributes = UInt32;
using EventPriority = SInt16;

struct EventTypeSpec {
    UInt32 eventClass;
    UInt32 eventKind;
};

// Virtual key codes of the keys the program's windows act on.
enum : UInt32 {
    kVK_Return = 0x24,
    kVK_Escape = 0x35,
    kVK_ANSI_KeypadEnter = 0x4C,
};

enum : UInt32 {
    kEventClassMouse = 'mous',
    kEventClassKeyboard = 'keyb',
    kEventClassTextInput = 'text',
    kEventClassApplication = 'appl',
    kEventClassMenu = 'menu',
    kEventClassWindow = 'wind',
    kEventClassControl = 'cntl',
    kEventClassCommand = 'cmds',
    kEventClassFont = 'font',
};

enum : UInt32 {
    // 'keyb'
    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventRawKeyUp = 3,
    kEventRawKeyModifiersChanged = 4,
    kEventHotKeyPressed = 5,
    kEventHotKeyReleased = 6,
    // 'appl'
    kEventAppActivated = 1,
    kEventAppDeactivated = 2,
    kEventAppQuit = 3,
    // 'cmds'
    kEventCommandProcess = 1,
    // 'mous'
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseDragged = 6,
    // 'wind'
    kEventWindowUpdate = 1,
    kEventWindowDrawContent = 2,
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowBoundsChanging = 26,
    kEventWindowBoundsChanged = 27,
    kEventWindowClose = 72,
    kEventWindowClosed = 73,
    kEventWindowFocusAcquired = 200,
    kEventWindowFocusRelinquish = 201,
    kEventWindowInit = 1004,
    // 'cntl'
    kEventControlHit = 1,
};

enum : EventParamName {
    kEventParamDirectObject = '----',
    kEventParamPostTarget = 'ptrg',
    kEventParamKeyCode = 'kcod',
    kEventParamKeyMacCharCodes = 'kchr',
    kEventParamKeyUnicodes = 'kuni',
    kEventParamKeyModifiers = 'kmod',
    kEventParamMouseLocation = 'mloc',
    kEventParamWindowMouseLocation = 'wmou',
    kEventParamMouseButton = 'mbtn',
    kEventParamClickCount = 'ccnt',
    kEventParamWindowRef = 'wind',
    kEventParamControlRef = 'ctrl',
    kEventParamCurrentBounds = 'crct',
    kEventParamPreviousBounds = 'prct',
    kEventParamOriginalBounds = 'orct',
    kEventParamAttributes = 'attr',
};

enum : EventParamType {
    typeWildCard = '****',
    typeUInt32 = 'magn',
    typeSInt32 = 'long',
    typeUInt16 = 'ushr',
    typeSInt16 = 'shor',
    typeBoolean = 'bool',
    typeChar = 'TEXT',
    typeUnicodeText = 'utxt',
    typeQDPoint = 'QDpt',
    typeQDRectangle = 'qdrt',
    typeEventHotKeyID = 'hkid',
    typeHICommand = 'hcmd',
    typeWindowRef = 'wind',
    typeControlRef = 'ctrl',
    typeMouseButton = 'mbtn',
    typeEventTargetRef = 'etrg',
};

using EventMouseButton = UInt16;
enum : EventMouseButton {
    kEventMouseButtonPrimary = 1,
    kEventMouseButtonSecondary = 2,
    kEventMouseButtonTertiary = 3,
};

// Modifier bits of kEventParamKeyModifiers (Command is the Super key, Option the Alt key).
enum : UInt32 {
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

enum : UInt32 {
    kHICommandOK = 'ok  ',
    kHICommandCancel = 'not!',
    kHICommandQuit = 'quit',
};

struct HICommand {
    UInt32 attributes;
    UInt32 commandID;
    struct {
        MenuRef menuRef;
        UInt16 menuItemIndex;
    } menu;
};

struct EventHotKeyID {
    OSType signature;
    UInt32 id;
};

enum : EventPriority {
    kEventPriorityLow = 0,
    kEventPriorityStandard = 1,
    kEventPriorityHigh = 2,
};

// Result codes of this area beyond the shared ones.
enum : OSStatus {
    errAECoercionFail = -1700,
    errInvalidWindowRef = -5600,
    errInvalidControlRef = -30584,
};

// ---- Events -----------------------------------------------------------------------------------

EventTime GetCurrentEventTime();

// A new event with a retain count of one; `when` 0 takes the current time.
OSStatus CreateEvent(CFAllocatorRef allocator, UInt32 eventClass, UInt32 kind, EventTime when,
                     EventAttributes flags, EventRef* outEvent);
EventRef CopyEvent(EventRef event);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
ItemCount GetEventRetainCount(EventRef event);
UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
EventTime GetEventTime(EventRef event);

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size,
                           const void* data);
// Fails with eventParameterNotFoundErr for an absent parameter, errAECoercionFail when the
// parameter has another type (typeWildCard accepts any), and paramErr when `bufferSize` is not
// the parameter's size. With a null `outData` only the type and size are reported.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize,
                           ByteCount* outActualSize, void* outData);

// ---- Targets and handlers ---------------------------------------------------------------------

using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef nextHandler, EventRef event,
                                         void* userData);
using EventHandlerUPP = EventHandlerProcPtr;
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
void DisposeEventHandlerUPP(EventHandlerUPP upp);

EventTargetRef GetApplicationEventTarget();
// The target that sends each event on to where it belongs: the window or control that Qt input
// came from, the target an event was posted to, or the application.
EventTargetRef GetEventDispatcherTarget();
// Null for a window or control that is not (or no longer) known.
EventTargetRef GetWindowEventTarget(WindowRef window);
EventTargetRef GetControlEventTarget(ControlRef control);

// Handlers run newest first. A handler removed while an event is being dispatched is skipped
// from then on and released after the dispatch.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData,
                             EventHandlerRef* outHandler);
OSStatus RemoveEventHandler(EventHandlerRef handler);
OSStatus AddEventTypesToHandler(EventHandlerRef handler, ItemCount numTypes,
                                const EventTypeSpec* list);
OSStatus RemoveEventTypesFromHandler(EventHandlerRef handler, ItemCount numTypes,
                                     const EventTypeSpec* list);

// Runs the rest of the chain after the calling handler (the remaining handlers of its target,
// that target's standard handler, then the parent targets) and returns its status.
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);
// Sends the event through the target's chain; eventNotHandledErr when nobody handled it.
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);

// ---- Queue and loops --------------------------------------------------------------------------

EventQueueRef GetMainEventQueue();
EventQueueRef GetCurrentEventQueue();
EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();

// Queues a retained reference to the event; it is dispatched by the running loop or returned by
// ReceiveNextEvent. An event may be queued only once at a time (eventAlreadyPostedErr).
OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority priority);
ItemCount GetNumEventsInQueue(EventQueueRef queue);
OSStatus FlushEventQueue(EventQueueRef queue);

// Waits in the Qt event loop for the next event matching the list (all events when numTypes is
// 0) until the timeout passes (eventLoopTimedOutErr) or the application loop was told to quit
// (eventLoopQuitErr). With pullEvent the event leaves the queue and the caller releases it;
// otherwise it stays queued and the reference is only borrowed.
OSStatus ReceiveNextEvent(ItemCount numTypes, const EventTypeSpec* list, EventTimeout timeout,
                          Boolean pullEvent, EventRef* outEvent);

// Runs the application loop until QuitApplicationEventLoop, which may be called from any depth
// of nested loops: every nested loop then unwinds (ReceiveNextEvent answers eventLoopQuitErr,
// modal loops end) and the application loop returns once they have.
void RunApplicationEventLoop();
void QuitApplicationEventLoop();

// Runs a nested loop for the window with input to the program's other windows blocked (windows
// opened on top of it still get theirs). Modal loops form a stack; quitting one that is not the
// innermost ends it as soon as the loops above it have ended.
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);

// ---- Classic events ---------------------------------------------------------------------------

using EventKind = UInt16;
using EventMask = UInt16;
enum : EventKind { nullEvent = 0 };
enum : EventMask { mDownMask = 1 << 1, keyDownMask = 1 << 3 };
struct EventRecord {
    EventKind what;
    UInt32 message;
    UInt32 when;
    Point where;
    UInt16 modifiers;
};
struct OpaqueRgnHandle;

// Lets the event loop run once without waiting, as a long operation on the main thread does so
// that the program's windows keep drawing and taking input: the Qt input and paint events that
// are waiting, and the queued Carbon events, are dispatched to their handlers as the running
// loop would. No classic event record is kept here, so the answer is false with a null event;
// sleep and mouseRgn are not used.
Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep,
                      OpaqueRgnHandle* mouseRgn);

// ---- Timers -----------------------------------------------------------------------------------

using EventLoopTimerProcPtr = void (*)(EventLoopTimerRef timer, void* userData);
using EventLoopTimerUPP = EventLoopTimerProcPtr;
EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc);
void DisposeEventLoopTimerUPP(EventLoopTimerUPP upp);

// Fires after `fireDelay` seconds, then every `interval` seconds (0: once).
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer);
// Removing a null timer does nothing and succeeds.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire);

// ---- Global hot keys --------------------------------------------------------------------------

// Grabs the key (a Mac virtual key code) with the modifiers (cmdKey, shiftKey, optionKey,
// controlKey) for the whole desktop. A press sends ('keyb', kEventHotKeyPressed) with the ID as
// its direct object to the target. A combination the desktop refuses (another program holds
// it) gives eventHotKeyExistsErr; one registered twice in this program eventHotKeyExistsErr
// as well; a key code without a key on this keyboard eventHotKeyInvalidErr.
OSStatus RegisterEventHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID id,
                             EventTargetRef target, OptionBits options, EventHotKeyRef* outRef);
OSStatus UnregisterEventHotKey(EventHotKeyRef hotKey);

// The modifiers held at the time of the event being handled (or now, outside a handler).
UInt32 GetCurrentEventKeyModifiers();
