// Process Manager: the program's own process, bringing it to the front, ending it.
//
// There is one process that this layer knows: the running program. Its serial number is
// {0, pid}; the constant kCurrentProcess ({0, 2}) names it too. Any other serial number is
// answered with procNotFound.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

struct FSSpec; // defined by the file layer

struct ProcessSerialNumber {
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
};

enum : UInt32 {
    kNoProcess = 0,
    kSystemProcess = 1,
    kCurrentProcess = 2,
};

enum : OSStatus {
    procNotFound = -600,
};

struct ProcessInfoRec {
    UInt32 processInfoLength;            // set by the caller; 0 is refused
    StringPtr processName;               // optional Str31 buffer: the program's name
    ProcessSerialNumber processNumber;   // the process's own serial number
    UInt32 processType;                  // 'APPL'
    OSType processSignature;             // unknown: four question marks
    UInt32 processMode;                  // 0
    Ptr processLocation;                 // null
    UInt32 processSize;                  // 0
    UInt32 processFreeMem;               // 0
    ProcessSerialNumber processLauncher; // {0, parent pid}
    UInt32 processLaunchDate;            // TickCount when the program started
    UInt32 processActiveTime;            // ticks since the program started
    FSSpec* processAppSpec;              // optional: the program file (see SetProcessAppSpecFiller)
};

// {0, getpid()}. Never fails for a non-null argument (paramErr for null).
OSErr GetCurrentProcess(ProcessSerialNumber* psn);

// Fills *info for the current process. paramErr for a null record or a length of 0,
// procNotFound for another process. processName receives at most 31 bytes of the program's
// name (from /proc/self/comm). processAppSpec, when not null, is filled by the filler the file
// layer installs; without one the call fails with paramErr and leaves the FSSpec untouched.
OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);

// Walks the system's processes: from {0, kNoProcess} the process with the smallest pid, then
// each next larger pid; procNotFound (and {0, kNoProcess}) after the last. /proc is read when a
// walk starts, so a walk sees the processes of that moment. paramErr for null.
OSErr GetNextProcess(ProcessSerialNumber* psn);

// Compares two serial numbers, kCurrentProcess matching the program's own number.
OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result);

// Brings the program's windows to the front through the hook the window layer installs
// (nothing to raise without one). procNotFound for any process other than the program.
OSErr SetFrontProcess(const ProcessSerialNumber* psn);

// Ends the program at once with exit status 0: standard streams are flushed, nothing else
// runs (no destructors, no exit handlers), as a hot-key quit requires.
[[noreturn]] void ExitToShell();

// Hooks for the layers above. Passing null removes the hook.
using FrontProcessHook = void (*)();
void SetFrontProcessHook(FrontProcessHook hook);
// Fills an FSSpec from the UTF-8 path of the program file; returns noErr or an error status.
using ProcessAppSpecFiller = OSErr (*)(const char* programPath, FSSpec* spec);
void SetProcessAppSpecFiller(ProcessAppSpecFiller filler);

// Thread Manager: the program runs its work on one thread, so yielding finds no other thread to
// run and returns at once.
OSErr YieldToAnyThread();
