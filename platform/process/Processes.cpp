/*
 * Identifies processes by serial numbers whose high half is 0 and whose low half is a pid or the
 * kCurrentProcess alias. Details are given for the calling process alone, while the walk over
 * /proc yields just numbers, from a sorted snapshot that callers share. Coming to the front and
 * filling a file spec are left to two hooks set at run time: without the first, SetFrontProcess
 * still succeeds; without the second, a request for a spec fails.
 */
#include "platform/process/Processes.h"

#include "platform/process/Timing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<FrontProcessHook> gFrontHook{nullptr};
std::atomic<ProcessAppSpecFiller> gSpecFiller{nullptr};

// Taken when the library is loaded, which is as close to the program's start as it gets.
const UInt32 gLaunchTicks = TickCount();

bool IsCurrent(const ProcessSerialNumber& psn) {
    if (psn.highLongOfPSN != 0)
        return false;
    return psn.lowLongOfPSN == kCurrentProcess || psn.lowLongOfPSN == UInt32(getpid());
}

// The program's short name as the kernel keeps it (at most 15 bytes), without the newline.
void ReadProgramName(unsigned char* out31) {
    char name[64] = {};
    if (FILE* f = std::fopen("/proc/self/comm", "r")) {
        if (!std::fgets(name, sizeof name, f))
            name[0] = '\0';
        std::fclose(f);
    }
    size_t n = std::strcspn(name, "\n");
    if (n > 31)
        n = 31;
    // A Pascal string: the length sits in byte 0 and no terminator follows, so the caller's buffer
    // needs 32 bytes. "bash\n" gives 4 and then the letters; an unreadable name gives length 0.
    out31[0] = static_cast<unsigned char>(n);
    std::memcpy(out31 + 1, name, n);
}

} // namespace

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    psn->highLongOfPSN = 0;
    psn->lowLongOfPSN = UInt32(getpid());
    return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
    if (!psn || !info || info->processInfoLength == 0)
        return paramErr;
    if (!IsCurrent(*psn))
        return procNotFound;
    // The spec comes first because it can fail; an error return then leaves the name and the
    // fields below as they were.
    if (info->processAppSpec) {
        ProcessAppSpecFiller filler = gSpecFiller.load();
        if (!filler)
            return paramErr;
        char path[PATH_MAX + 1];
        // readlink adds no terminator, hence the spare byte in the buffer.
        ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
        if (n <= 0)
            return fnfErr;
        path[n] = '\0';
        OSErr err = filler(path, info->processAppSpec);
        if (err != noErr)
            return err;
    }
    if (info->processName)
        ReadProgramName(info->processName);
    GetCurrentProcess(&info->processNumber);
    info->processType = 'APPL';
    info->processSignature = '\?\?\?\?'; // unknown creator
    info->processMode = 0;
    info->processLocation = nullptr;
    info->processSize = 0;
    info->processFreeMem = 0;
    info->processLauncher = ProcessSerialNumber{0, UInt32(getppid())};
    info->processLaunchDate = gLaunchTicks;
    info->processActiveTime = TickCount() - gLaunchTicks;
    return noErr;
}

namespace {

// The pids of /proc in ascending order, taken when a walk starts ({0, kNoProcess}), so one walk
// reads /proc once.
std::vector<UInt32>& ProcessSnapshot() {
    static std::vector<UInt32> pids;
    return pids;
}

void TakeProcessSnapshot() {
    std::vector<UInt32>& pids = ProcessSnapshot();
    pids.clear();
    if (DIR* dir = opendir("/proc")) {
        while (dirent* e = readdir(dir)) {
            char* end = nullptr;
            unsigned long pid = std::strtoul(e->d_name, &end, 10);
            // Keeps names that are wholly a number: "self" stops at its first character, "12ab"
            // leaves a tail. 0 is dropped because the walk searches above it.
            if (end == e->d_name || *end != '\0' || pid == 0 || pid > 0xFFFFFFFFul)
                continue;
            pids.push_back(UInt32(pid));
        }
        closedir(dir);
    }
    std::sort(pids.begin(), pids.end());
}

} // namespace

OSErr GetNextProcess(ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    bool start = psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kNoProcess;
    if (start || ProcessSnapshot().empty())
        TakeProcessSnapshot();
    const std::vector<UInt32>& pids = ProcessSnapshot();
    // The position is the caller's number, not an index. With pids 1, 40 and 97, a start gives 1,
    // then 1 gives 40, and 50, though not listed, gives 97. A non-zero high half becomes the
    // maximum, which ends the walk.
    UInt32 after = start ? 0 : psn->highLongOfPSN == 0 ? psn->lowLongOfPSN : 0xFFFFFFFFu;
    auto next = std::upper_bound(pids.begin(), pids.end(), after);
    if (next == pids.end()) {
        *psn = ProcessSerialNumber{0, kNoProcess};
        return procNotFound;
    }
    *psn = ProcessSerialNumber{0, *next};
    return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result) {
    if (!a || !b || !result)
        return paramErr;
    // The alias and the real pid differ as numbers, so equality alone would miss that both mean
    // this process.
    bool same = (a->highLongOfPSN == b->highLongOfPSN && a->lowLongOfPSN == b->lowLongOfPSN) ||
                (IsCurrent(*a) && IsCurrent(*b));
    *result = same ? true8 : false8;
    return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    if (!IsCurrent(*psn))
        return procNotFound;
    if (FrontProcessHook hook = gFrontHook.load())
        hook();
    return noErr;
}

void ExitToShell() {
    // _Exit skips exit handlers and static destructors and need not flush stdio, so buffered
    // output is written first.
    std::fflush(nullptr);
    std::_Exit(0);
}

void SetFrontProcessHook(FrontProcessHook hook) {
    gFrontHook.store(hook);
}

void SetProcessAppSpecFiller(ProcessAppSpecFiller filler) {
    gSpecFiller.store(filler);
}

OSErr YieldToAnyThread() {
    return noErr;
}
