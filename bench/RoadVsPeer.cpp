// The road benchmarks' measuring hand, outside the program measured, as a user sees it:
//
//   road_vs_peer run <sessions> <x> <y> <program> [arguments...]
//     starts the program and prints, one per line:
//       startup <ms>       from the start of the process until it holds Super+Shift+5
//       idle <kB>          its resident memory two seconds later
//       session <n> <ms>   for each session: from the XTEST hot key until the screen pixel at
//                          (x, y) shows the frozen screen dimmed to half brightness; then
//                          Escape until the pixel is back
//       soon-after <kB>    its resident memory two seconds after the last session
//       idle-after <kB>    and twenty seconds after it
//       peak <kB>          its peak resident memory (VmHWM)
//     and then ends the program (SIGTERM).
//
//   road_vs_peer save <file>
//     presses Return through XTEST and prints "save <ms>": until <file> is a whole PNG on disk
//     (watched with inotify; a file written in place or renamed into place both count).
#include "bench/ProbeSession.h"

#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using probe::Clock;
using probe::Ms;

constexpr unsigned kFive = 0x35, kReturn = 0xff0d;
constexpr unsigned kShiftMask = 0x1, kMod4Mask = 0x40;

// A field of /proc/<pid>/status in kB, or -1.
long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, name.size(), name) == 0)
            return std::atol(line.c_str() + name.size());
    return -1;
}

// Whether `now` is `before` at half brightness (each channel halved, give or take one step of
// rounding).
bool Dimmed(uint32_t before, uint32_t now) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int want = int((before >> shift) & 0xFF) / 2;
        const int got = int((now >> shift) & 0xFF);
        if (got < want - 1 || got > want + 1)
            return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: road_vs_peer run <sessions> <x> <y> <program> [args...]\n");
        return 2;
    }
    const int sessions = std::atoi(argv[2]);
    const int px = std::atoi(argv[3]), py = std::atoi(argv[4]);
    XProbe x;
    if (!x.Connected()) {
        std::fprintf(stderr, "road_vs_peer: no X display\n");
        return 1;
    }
    if (x.IsKeyHeldByOthers(kFive, kShiftMask | kMod4Mask)) {
        std::fprintf(stderr, "road_vs_peer: the hot key is held before the program starts\n");
        return 1;
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[5], argv + 5);
        _exit(127);
    }
    int status = 0;
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "road_vs_peer: %s\n", what);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    };
    // Each look grabs the key for a moment inside a server grab; a millisecond between looks.
    while (!x.IsKeyHeldByOthers(kFive, kShiftMask | kMod4Mask)) {
        if (Ms(Clock::now() - start) > 60000 || waitpid(pid, &status, WNOHANG) == pid)
            return fail("the program never held the hot key");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("startup %.2f\n", Ms(Clock::now() - start));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle %ld\n", StatusKb(pid, "VmRSS"));
    std::fflush(stdout);
    for (int n = 1; n <= sessions; ++n) {
        const double shown = probe::Session(x, px, py, Dimmed);
        if (shown < 0)
            return fail("the session failed");
        std::printf("session %d %.2f\n", n, shown);
        std::fflush(stdout);
        // The pixel is back when the overlay is hidden, a little before the session has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("soon-after %ld\n", StatusKb(pid, "VmRSS"));
    std::fflush(stdout);
    // The program keeps the last session's memory for a while (15 s) for a next session.
    std::this_thread::sleep_for(std::chrono::seconds(18));
    std::printf("idle-after %ld\n", StatusKb(pid, "VmRSS"));
    std::printf("peak %ld\n", StatusKb(pid, "VmHWM"));
    std::fflush(stdout);
    kill(pid, SIGTERM);
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return 0;
}

// Whether the file is a whole PNG: its last chunk, IEND, is there.
bool WholePng(const std::string& path) {
    static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() < 20)
        return false;
    in.seekg(-12, std::ios::end);
    unsigned char tail[12];
    return in.read(reinterpret_cast<char*>(tail), 12) && std::memcmp(tail, kEnd, 12) == 0;
}

int Save(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: road_vs_peer save <file>\n");
        return 2;
    }
    const std::string file = argv[2];
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    XProbe x;
    const int fd = inotify_init1(IN_NONBLOCK);
    if (!x.Connected() || fd < 0 ||
        inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        std::fprintf(stderr, "road_vs_peer: cannot watch %s\n", folder.c_str());
        return 1;
    }
    const auto start = Clock::now();
    x.TypeKeys({kReturn});
    while (Ms(Clock::now() - start) < 60000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[4096];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        }
        if (WholePng(file)) {
            std::printf("save %.2f\n", Ms(Clock::now() - start));
            return 0;
        }
    }
    std::fprintf(stderr, "road_vs_peer: %s was not written\n", file.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "run")
        return Run(argc, argv);
    if (command == "save")
        return Save(argc, argv);
    std::fprintf(stderr, "usage: road_vs_peer run|save ...\n");
    return 2;
}
