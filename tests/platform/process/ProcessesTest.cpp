/*
 * Checks the process calls against what the system itself says of the test process (its pid, its
 * parent's pid and its program name), and the Gestalt selector table against fixed expectations. A
 * process serial number carries the pid in its low half and 0 in its high half. The app spec
 * filler, the front process hook and the Gestalt values outlive a single call, so tests that
 * install a hook clear it again, and the replaced QuickTime value is restored. The exit test runs
 * in a child process, because ExitToShell does not return.
 */
#include "platform/process/Processes.h"
#include "platform/process/Gestalt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(Process, CurrentProcessHasThePidAsSerialNumber) {
    // Both halves start at 7, so the call has to write the high half as well as the low one.
    ProcessSerialNumber psn{7, 7};
    ASSERT_EQ(GetCurrentProcess(&psn), noErr);
    EXPECT_EQ(psn.highLongOfPSN, 0u);
    EXPECT_EQ(psn.lowLongOfPSN, UInt32(getpid()));
    EXPECT_EQ(GetCurrentProcess(nullptr), paramErr);
}

TEST(Process, InformationOfTheCurrentProcess) {
    // Room for a length byte and 31 characters, more than the 15 that the expected name can have.
    unsigned char name[32] = {};
    ProcessInfoRec info{};
    // The caller states the size of its record here. Both 60 and the full sizeof, used further
    // down, are accepted, while 0 is refused in the next test.
    info.processInfoLength = 60;
    info.processName = name;
    ProcessSerialNumber current{0, kCurrentProcess};
    ASSERT_EQ(GetProcessInformation(&current, &info), noErr);
    ProcessSerialNumber own{};
    GetCurrentProcess(&own);
    EXPECT_EQ(info.processNumber.lowLongOfPSN, own.lowLongOfPSN);
    EXPECT_EQ(info.processType, UInt32('APPL'));
    EXPECT_EQ(info.processLauncher.lowLongOfPSN, UInt32(getppid()));
    // The kernel keeps the first 15 bytes of the program file's name.
    std::string expected = std::string(program_invocation_short_name).substr(0, 15);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), expected);

    // The program's own number works as well as kCurrentProcess.
    ProcessInfoRec again{};
    again.processInfoLength = sizeof again;
    EXPECT_EQ(GetProcessInformation(&own, &again), noErr);
}

TEST(Process, InformationRefusals) {
    ProcessInfoRec info{};
    info.processInfoLength = 60;
    ProcessSerialNumber current{0, kCurrentProcess};
    // A number other than the process's own is refused whether or not a process with that pid is
    // running.
    ProcessSerialNumber other{0, UInt32(getpid()) + 1};
    ProcessSerialNumber system{0, kSystemProcess};
    // The low half alone would name the current process; the 1 in the high half makes it a
    // different number.
    ProcessSerialNumber high{1, kCurrentProcess};
    EXPECT_EQ(GetProcessInformation(&other, &info), procNotFound);
    EXPECT_EQ(GetProcessInformation(&system, &info), procNotFound);
    EXPECT_EQ(GetProcessInformation(&high, &info), procNotFound);
    EXPECT_EQ(GetProcessInformation(nullptr, &info), paramErr);
    EXPECT_EQ(GetProcessInformation(&current, nullptr), paramErr);
    ProcessInfoRec zero{};
    EXPECT_EQ(GetProcessInformation(&current, &zero), paramErr);
}

// The filler is a plain function without a context argument, so the path it receives has to be
// kept in a global.
std::string gFilledPath;
OSErr RecordingFiller(const char* path, FSSpec*) {
    gFilledPath = path;
    return noErr;
}
OSErr FailingFiller(const char*, FSSpec*) {
    return fnfErr;
}

TEST(Process, AppSpecNeedsTheFileLayersFiller) {
    // Neither filler touches the FSSpec it is given, so aligned raw bytes are enough to provide a
    // pointer that is not null.
    alignas(8) unsigned char specStorage[512] = {};
    FSSpec* spec = reinterpret_cast<FSSpec*>(specStorage);
    ProcessInfoRec info{};
    info.processInfoLength = 60;
    info.processAppSpec = spec;
    ProcessSerialNumber current{0, kCurrentProcess};

    // With no filler installed, a request for the app spec fails. The earlier information test
    // leaves processAppSpec null and so succeeds without one.
    SetProcessAppSpecFiller(nullptr);
    EXPECT_EQ(GetProcessInformation(&current, &info), paramErr);

    SetProcessAppSpecFiller(&RecordingFiller);
    ASSERT_EQ(GetProcessInformation(&current, &info), noErr);
    ASSERT_FALSE(gFilledPath.empty());
    EXPECT_EQ(gFilledPath[0], '/');
    // The filler gets the absolute path of the program file: what follows the last slash must be
    // the program's short name.
    EXPECT_EQ(gFilledPath.substr(gFilledPath.rfind('/') + 1),
              std::string(program_invocation_short_name));

    SetProcessAppSpecFiller(&FailingFiller);
    // The filler's own error comes back as the result of the call.
    EXPECT_EQ(GetProcessInformation(&current, &info), fnfErr);
    SetProcessAppSpecFiller(nullptr);
}

int gFrontCalls = 0;
void CountFront() {
    ++gFrontCalls;
}

TEST(Process, SetFrontProcessRunsTheWindowLayersHook) {
    ProcessSerialNumber current{0, kCurrentProcess};
    ProcessSerialNumber other{0, UInt32(getpid()) + 1};
    // Counting starts afresh here, so the exact count of 1 below also holds if the test runs more
    // than once in a process.
    gFrontCalls = 0;
    EXPECT_EQ(SetFrontProcess(&current), noErr); // no hook: nothing to raise, not an error
    SetFrontProcessHook(&CountFront);
    EXPECT_EQ(SetFrontProcess(&current), noErr);
    EXPECT_EQ(gFrontCalls, 1);
    EXPECT_EQ(SetFrontProcess(&other), procNotFound);
    EXPECT_EQ(SetFrontProcess(nullptr), paramErr);
    // The two refused calls above must not have reached the hook.
    EXPECT_EQ(gFrontCalls, 1);
    SetFrontProcessHook(nullptr);
}

TEST(Process, SameProcessTreatsTheCurrentConstantAsTheOwnNumber) {
    ProcessSerialNumber own{}, current{0, kCurrentProcess}, other{0, 1};
    GetCurrentProcess(&own);
    Boolean same = false8;
    ASSERT_EQ(SameProcess(&own, &current, &same), noErr);
    EXPECT_TRUE(same);
    ASSERT_EQ(SameProcess(&own, &other, &same), noErr);
    EXPECT_FALSE(same);
    EXPECT_EQ(SameProcess(&own, &other, nullptr), paramErr);
}

TEST(Process, NextProcessWalksThePidsInOrder) {
    // The walk meets this process and its parent, in ascending order, and ends with procNotFound.
    ProcessSerialNumber psn{0, kNoProcess};
    std::vector<UInt32> seen;
    // psn is both input and output: each call moves it from the current number to the next higher
    // one, starting from kNoProcess. The strict comparison also rules out a number turning up
    // twice, and the size limit stops a walk that does not end.
    while (GetNextProcess(&psn) == noErr) {
        ASSERT_EQ(psn.highLongOfPSN, 0u);
        if (!seen.empty()) {
            ASSERT_GT(psn.lowLongOfPSN, seen.back());
        }
        seen.push_back(psn.lowLongOfPSN);
        ASSERT_LT(seen.size(), 1000000u);
    }
    // The end of the walk puts kNoProcess back, the value a walk starts from.
    EXPECT_EQ(psn.lowLongOfPSN, UInt32(kNoProcess));
    auto has = [&](UInt32 pid) { return std::find(seen.begin(), seen.end(), pid) != seen.end(); };
    EXPECT_TRUE(has(UInt32(getpid())));
    EXPECT_TRUE(has(UInt32(getppid())));
    EXPECT_EQ(GetNextProcess(nullptr), paramErr);
    // The starting number need not belong to a process. Nothing is expected above this one, so the
    // walk ends at once.
    ProcessSerialNumber last{0, 0xFFFFFFF0u};
    EXPECT_EQ(GetNextProcess(&last), procNotFound);
}

// Writes to stderr because that is the output EXPECT_EXIT matches against.
void MarkAtExit() {
    std::fputs("exit handler ran\n", stderr);
}

TEST(ProcessDeathTest, ExitToShellEndsAtOnceAfterFlushingStreams) {
    char dir[] = "/tmp/process_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/out.txt";
    // The block runs in a child process and the parent reads the file afterwards. The 13
    // characters fit in the 4096-byte buffer, so they reach the file only if ExitToShell flushes
    // it. The matcher on stderr shows that the atexit handler was skipped.
    EXPECT_EXIT(
        {
            std::atexit(&MarkAtExit);
            FILE* f = std::fopen(file.c_str(), "w");
            std::setvbuf(f, nullptr, _IOFBF, 4096);
            std::fputs("buffered text", f);
            ExitToShell();
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("exit handler ran")));
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "buffered text");
    std::remove(file.c_str());
    rmdir(dir);
}

TEST(Gestalt, AnswersTheVersionsStartUpChecks) {
    SInt32 sysv = 0;
    ASSERT_EQ(Gestalt(gestaltSystemVersion, &sysv), noErr);
    EXPECT_GT(sysv, 0x100F); // start-up refuses anything at or below
    EXPECT_GE(sysv, 0x1020); // the accelerated-display test needs at least this
    SInt32 qtim = 0;
    ASSERT_EQ(Gestalt(gestaltQuickTime, &qtim), noErr);
    // The major version is in the upper 16 bits. The cast keeps the shift unsigned.
    EXPECT_GE(UInt32(qtim) >> 16, 0x0400u);
}

TEST(Gestalt, UnknownSelectorsAndNullResponses) {
    // A recognisable value, to show that an unknown selector leaves the response as it was.
    SInt32 response = 12345;
    EXPECT_EQ(Gestalt('zzzz', &response), gestaltUndefSelectorErr);
    EXPECT_EQ(response, 12345);
    EXPECT_EQ(Gestalt(gestaltSystemVersion, nullptr), paramErr);
    // Replacing works only for a selector that is present. The lookup after it confirms that the
    // refused call did not add one.
    EXPECT_EQ(ReplaceGestaltValue('zzzy', 1), gestaltUndefSelectorErr);
    EXPECT_EQ(Gestalt('zzzy', &response), gestaltUndefSelectorErr);
}

TEST(Gestalt, ValuesCanBeAddedAndReplaced) {
    // Kept so that the value can be put back below, because other tests read the same selector.
    SInt32 original = 0;
    ASSERT_EQ(Gestalt(gestaltQuickTime, &original), noErr);
    EXPECT_EQ(ReplaceGestaltValue(gestaltQuickTime, 0x06508000), noErr);
    SInt32 now = 0;
    EXPECT_EQ(Gestalt(gestaltQuickTime, &now), noErr);
    EXPECT_EQ(now, 0x06508000);
    EXPECT_EQ(ReplaceGestaltValue(gestaltQuickTime, original), noErr);

    EXPECT_EQ(NewGestaltValue('tst1', 42), noErr);
    // The refused second value must not take the place of the first: the lookup below still gives
    // 42.
    EXPECT_EQ(NewGestaltValue('tst1', 43), gestaltDupSelectorErr);
    EXPECT_EQ(Gestalt('tst1', &now), noErr);
    EXPECT_EQ(now, 42);
    EXPECT_EQ(NewGestaltValue(gestaltSystemVersion, 1), gestaltDupSelectorErr);
}

} // namespace
