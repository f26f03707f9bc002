#include "platform/process/LaunchServices.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long the call waits for xdg-open to report. Most desktops hand the file to an already
// running service and exit at once; an opener that runs the application itself stays.
constexpr int kWaitSteps = 40;
constexpr long kWaitStepNs = 50 * 1000 * 1000;

OSStatus StatusFromExit(int status) {
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0:
            return noErr;
        case 2:
            return fnfErr;
        case 3:
            return kLSApplicationNotFoundErr;
        default:
            return kLSUnknownErr;
        }
    }
    return kLSUnknownErr;
}

} // namespace

OSStatus LSOpenPath(const char* utf8Path) {
    if (!utf8Path || !*utf8Path)
        return paramErr;
    std::string path = utf8Path;
    if (path[0] == '-')
        path.insert(0, "./");

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return kLSUnknownErr;
    // The child starts with no blocked signals and default dispositions for the ones the
    // program may handle itself (termination requests), whatever this process has set up.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char program[] = "xdg-open";
    char* argv[] = {program, path.data(), nullptr};
    pid_t pid = 0;
    int err = posix_spawnp(&pid, program, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        return err == ENOENT ? kLSApplicationNotFoundErr : kLSUnknownErr;

    for (int step = 0; step < kWaitSteps; ++step) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return StatusFromExit(status);
        if (r < 0 && errno != EINTR)
            return kLSUnknownErr;
        timespec ts{0, kWaitStepNs};
        nanosleep(&ts, nullptr);
    }
    // Still running: the opener is the application's parent now. Reap it when it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return noErr;
}
