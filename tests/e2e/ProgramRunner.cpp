/*
 * Gives end-to-end tests a private X desktop, runs the program on it in a throwaway home, and
 * drives and inspects the screen from outside. TestDesktop comes first: it starts the server and
 * the window manager and exports DISPLAY, which ProgramRunner passes on to the program and XProbe
 * connects to. XProbe is a separate X client, so it sees the program's grabs, windows and focus as
 * any other client would. DisplayTurn holds a file lock named after the display, so that tests in
 * several processes take turns on it. Waiting is done by polling against a steady-clock deadline.
 */
#include "tests/e2e/ProgramRunner.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The gap between two looks in the waiting loops: short enough not to slow a test, long enough not
// to keep a processor busy.
void PollPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Builds the null-terminated array that exec and spawn expect. The pointers lead into the strings'
// own buffers, so the vector passed in must outlive the result and stay unchanged meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Starts a helper (the X server, the window manager, its message bus) in a process group of its
// own, so that stopping it stops what it started; it dies with the test process, also when
// that is killed. Its output goes to `log`. `keepFd` stays open in it as descriptor 3.
} // namespace

// The desktop now in use, or null. Each TestDesktop saves the value it finds here and puts it back
// when destroyed, so desktops can nest.
TestDesktop*& CurrentDesktopSlot() {
    static TestDesktop* current = nullptr;
    return current;
}

namespace {

// Returns the child's pid, or -1 when the fork failed. A program that cannot be executed is not
// reported here: the child then ends with status 127, and callers notice because no line arrives
// on the pipe or no window manager shows up.
pid_t StartHelper(std::vector<std::string> argv, const std::vector<std::string>& extraEnv,
                  const std::string& log, int keepFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.emplace_back(*e);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // Both arrays are built before the fork. In a process with several threads the child must not
    // allocate, as another thread may have held the allocator's lock at the moment of the fork.
    auto args = Pointers(argv);
    auto envp = Pointers(env);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal only covers a parent that dies after the prctl call. If the parent went
        // before it, the child already has another parent and would live on unnoticed, so it ends
        // itself.
        if (getppid() != parent) {
            _exit(127);
        }
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int in = open("/dev/null", O_RDONLY);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (in >= 0) {
            dup2(in, 0);
        }
        if (keepFd >= 0) {
            // The copy made by dup2 has no close-on-exec flag, so descriptor 3 survives the exec
            // while the original, opened with O_CLOEXEC, is closed by it.
            dup2(keepFd, 3);
        }
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid); // also here: the group exists before either side goes on
    }
    return pid;
}

// Stops a helper's whole group: politely, then for good.
void StopHelper(pid_t* pid) {
    // Also needed for correctness: with a pid of 0 the kill below would signal the test's own
    // process group.
    if (*pid <= 0) {
        return;
    }
    // A negative pid addresses the whole group that StartHelper set up.
    kill(-*pid, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid gives 0 while the helper still runs; once it has ended, the same call reaps it and
    // the loop stops before the 5 seconds are over.
    while (waitpid(*pid, &status, WNOHANG) == 0 && Clock::now() < deadline) {
        PollPause();
    }
    // Sent even when the helper ended in time, because processes it started may have ignored the
    // first signal and still be in the group.
    kill(-*pid, SIGKILL);
    waitpid(*pid, &status, WNOHANG);
    *pid = -1;
}

// Reads one line from a descriptor until `seconds` pass; empty when nothing came.
std::string ReadLine(int fd, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::string line;
    // Without O_NONBLOCK a helper that stays silent would hold the read past the deadline.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (Clock::now() < deadline) {
        char c;
        // One byte at a time, so nothing after the line end is consumed.
        ssize_t n = read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n') {
                return line;
            }
            line += c;
        } else if (n == 0) {
            break; // the writer has gone
        } else {
            PollPause();
        }
    }
    // An unfinished line is given up as well: "9" without its line end, followed by the end of the
    // pipe or the deadline, gives an empty string and not half a number.
    return std::string();
}

} // namespace

// ---- TestDesktop ------------------------------------------------------------------------------

bool TestDesktop::OptionsFromEnvironment(DesktopOptions* options, std::string* error) {
    *options = DesktopOptions();
    const char* desktop = std::getenv("CORVANEL_E2E_DESKTOP");
    // Unset and empty both mean the default desktop, which is no error.
    if (!desktop || !*desktop) {
        return true;
    }
    const std::string text = desktop;
    // For "openbox-1280x800" the dash is at 7, the manager is "openbox" and the size is read from
    // index 8. Without a dash, substr returns the whole text and the test below refuses it.
    const size_t dash = text.find('-');
    const std::string wm = text.substr(0, dash);
    int w = 0, h = 0;
    char extra = 0;
    // The dash is checked first because the offset after it makes sense only if there is one. The
    // %c catches trailing text: "1280x800" converts 2 values and passes, "1280x800a" converts 3
    // and "1280x" only 1, so both are refused. The size limits are inclusive.
    if (dash == std::string::npos ||
        std::sscanf(text.c_str() + dash + 1, "%dx%d%c", &w, &h, &extra) != 2 || w < 320 ||
        h < 240 || w > 8192 || h > 8192) {
        *error = "CORVANEL_E2E_DESKTOP is not <wm>-<WIDTH>x<HEIGHT>: " + text;
        return false;
    }
    // Written before the manager's name is checked, so after a false return the options may be
    // partly filled in and are not to be used.
    options->width = w;
    options->height = h;
    if (wm == "none") {
        options->windowManager = WindowManager::kNone;
    } else if (wm == "openbox") {
        options->windowManager = WindowManager::kOpenbox;
    } else if (wm == "xfwm4") {
        options->windowManager = WindowManager::kXfwm4;
    } else {
        *error = "the window manager of CORVANEL_E2E_DESKTOP is none, openbox or xfwm4, not " + wm;
        return false;
    }
    return true;
}

TestDesktop* TestDesktop::Current() {
    return CurrentDesktopSlot();
}

// Start-up failures of the server or the manager are not thrown but left in error_ for the caller,
// who asks Ready(). What was started by then is stopped by the destructor.
TestDesktop::TestDesktop(const DesktopOptions& options) : options_(options) {
    signal(SIGPIPE, SIG_IGN);
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corvanel-desktop-XXXXXX";
    if (!mkdtemp(pattern)) {
        error_ = std::string("no folder for the desktop: ") + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/home/.config");
    // Remembered before StartServer overwrites it, so that the destructor can put it back.
    if (const char* display = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        previousDisplay_ = display;
    }
    previous_ = CurrentDesktopSlot();
    CurrentDesktopSlot() = this;
    // In this order, as the manager needs the display number that StartServer finds out. If the
    // server fails, no manager is started and the server's error is kept.
    ready_ = StartServer() && StartWindowManager();
}

// The helpers are stopped before the folder is removed, since their logs and the home they use are
// in it.
TestDesktop::~TestDesktop() {
    Stop();
    if (hadDisplay_) {
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    // If a newer desktop has taken the slot meanwhile, it stays.
    if (CurrentDesktopSlot() == this) {
        CurrentDesktopSlot() = previous_;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// The same form that OptionsFromEnvironment reads, such as "xfwm4-1024x768", so a name seen in a
// failure or a picture's file name can be set in the environment to get that desktop again.
std::string TestDesktop::Name() const {
    const char* wm = options_.windowManager == WindowManager::kOpenbox ? "openbox"
                     : options_.windowManager == WindowManager::kXfwm4 ? "xfwm4"
                                                                       : "none";
    return std::string(wm) + "-" + std::to_string(options_.width) + "x" +
           std::to_string(options_.height);
}

// Xvfb picks a free display number itself and writes it to descriptor 3, the write end of a pipe.
// No number has to be agreed on beforehand, so several desktops can start at once.
bool TestDesktop::StartServer() {
    int fds[2];
    // Close-on-exec keeps the pipe out of other programs started meanwhile; a write end left open
    // in one of them would hide that the server has ended.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string screen = std::to_string(options_.width) + "x" +
                               std::to_string(options_.height) + "x24";
    // -noreset: the server must not reset whenever its last client leaves, or a client connecting
    // at that moment can wait forever for its connection.
    server_ = StartHelper({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "+extension",
                           "MIT-SHM", "-noreset", "-nolisten", "tcp"},
                          {}, folder_ + "/xvfb.log", fds[1]);
    // Our copy of the write end has to go: only then does the read end see the end of the pipe
    // when Xvfb dies, and ReadLine gives up at once instead of after 30 seconds.
    close(fds[1]);
    std::string number = server_ > 0 ? ReadLine(fds[0], 30) : std::string();
    close(fds[0]);
    // The log is read into the error now, as the destructor removes the folder it is in.
    if (number.empty()) {
        std::ifstream in(folder_ + "/xvfb.log");
        std::ostringstream log;
        log << in.rdbuf();
        error_ = "Xvfb did not start: " + log.str();
        return false;
    }
    // A line "99" becomes ":99".
    display_ = ":" + number;
    // Set for the whole test process: XProbe, the tools run by RunTool and the program under test
    // all take the display from here.
    setenv("DISPLAY", display_.c_str(), 1);
    // No cookie of another server applies to this one (it has no access control of its own).
    unsetenv("XAUTHORITY");
    return true;
}

bool TestDesktop::StartWindowManager() {
    const std::string home = folder_ + "/home";
    const std::vector<std::string> env = {
        "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
        "NO_AT_BRIDGE=1"};
    const std::string log = folder_ + "/wm.log";
    // With no manager there is nothing to wait for; the other cases fall to the common check after
    // the switch.
    switch (options_.windowManager) {
    case WindowManager::kNone:
        return true;
    case WindowManager::kOpenbox:
        windowManager_ = StartHelper({"openbox", "--sm-disable"}, env, log);
        break;
    case WindowManager::kXfwm4: {
        // xfwm4 reads its settings through xfconf, which needs a session bus: a private one.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error_ = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        // The same handshake as with Xvfb: the bus writes its address to descriptor 3, and a line
        // there shows that it can be reached.
        bus_ = StartHelper({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, env,
                           folder_ + "/bus.log", fds[1]);
        close(fds[1]);
        std::string address = bus_ > 0 ? ReadLine(fds[0], 30) : std::string();
        close(fds[0]);
        if (address.empty()) {
            error_ = "no session bus for xfwm4";
            return false;
        }
        std::vector<std::string> withBus = env;
        // Only xfwm4 gets the address; the test process and the program under test do not learn of
        // this bus from here.
        withBus.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        windowManager_ =
            StartHelper({"xfwm4", "--compositor=off", "--sm-client-disable"}, withBus, log);
        break;
    }
    }
    // A pid that is not positive means that the fork failed; a manager that ended right after its
    // start is noticed inside the wait.
    if (windowManager_ <= 0 || !WaitForWindowManager(30)) {
        std::ifstream in(log);
        std::ostringstream text;
        text << in.rdbuf();
        error_ = "the window manager did not come up: " + text.str();
        return false;
    }
    return true;
}

// Two stages under one deadline: first the manager announces itself through a property of the root
// window, then it has to manage a real window. The second stage gets only what the first has left
// of the time.
bool TestDesktop::WaitForWindowManager(double seconds) {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // 24 is the length of the name. The 0 before it has the atom created if need be: this may run
    // before the manager has used the name, and an existing-only lookup would then give none.
    auto* atomReply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
    xcb_atom_t check = atomReply ? atomReply->atom : XCB_NONE;
    std::free(atomReply);
    // The window id stored in that property of w, or 0 when the property is missing, has another
    // size, or w no longer exists.
    auto checkOf = [&](xcb_window_t w) -> xcb_window_t {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t value = 0;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            value = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return value;
    };
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    bool up = false;
    while (!up && Clock::now() < deadline) {
        int status = 0;
        if (waitpid(windowManager_, &status, WNOHANG) == windowManager_) {
            // The waitpid above has reaped it, so its pid may be given to another process:
            // StopHelper must not signal it any more.
            windowManager_ = -1;
            break; // it ended
        }
        // The root names the manager's own window, and that window names itself: the manager
        // runs (a stale name of a manager that has gone names no window with the property).
        xcb_window_t w = checkOf(root);
        up = w != 0 && checkOf(w) == w;
        if (!up) {
            PollPause();
        }
    }
    // The manager announces itself before it has taken over the screen: a window mapped in
    // between is missed (openbox drops what it was asked while it starts). A window of our own
    // that it maps, in a frame of its own, shows that it manages new windows; until it does,
    // the window is asked for again.
    bool manages = false;
    if (up) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 16, 16, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // Set one second back, so that the first pass, finding more than 500 ms gone, maps the
        // window at once.
        auto asked = Clock::now() - std::chrono::seconds(1);
        while (!manages && Clock::now() < deadline) {
            if (Clock::now() - asked > std::chrono::milliseconds(500)) {
                // Mapping a window that is already mapped does nothing, so it is unmapped first to
                // make the next line a new request.
                xcb_unmap_window(c, probe);
                xcb_map_window(c, probe);
                xcb_flush(c);
                asked = Clock::now();
            }
            auto* attr =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
            // Being viewable is not enough, as the server itself maps a window when no manager
            // intercepts the request. A parent other than the root shows that the manager has put
            // it in a frame.
            manages = attr && tree && attr->map_state == XCB_MAP_STATE_VIEWABLE &&
                      tree->parent != root;
            std::free(attr);
            std::free(tree);
            if (!manages) {
                PollPause();
            }
        }
        xcb_destroy_window(c, probe);
        // Waiting for any reply makes sure that the server has carried out the destroy request
        // before the function returns.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    // The connection stays open while the desktop lives: the server hands a closed
    // connection's window ids to the next client, and a loaded manager that has not yet seen
    // the probe go took a test's first window, of the same id, for the probe (openbox gave it
    // the probe's size and place).
    probeConnection_ = c;
    return manages;
}

// Clients go before what they depend on: the probe's connection, the manager, the bus it talks to,
// and the server last. StopHelper resets each pid and the connection is nulled, so a second call
// does nothing.
void TestDesktop::Stop() {
    if (probeConnection_) {
        xcb_disconnect(probeConnection_);
        probeConnection_ = nullptr;
    }
    StopHelper(&windowManager_);
    StopHelper(&bus_);
    StopHelper(&server_);
}

// ---- ProgramRunner ----------------------------------------------------------------------------

ProgramRunner::ProgramRunner() {
    // A write to a pipe or connection whose other end has gone must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/corvanel-e2e-XXXXXX";
    home_ = mkdtemp(pattern);
    std::filesystem::create_directories(ConfigHome());
    std::filesystem::create_directories(home_ + "/Desktop");
    // Stand-ins for desktop tools (xdg-open) go here; it comes first on the program's PATH.
    std::filesystem::create_directories(home_ + "/bin");
    std::filesystem::create_directories(home_ + "/runtime");
    // A runtime directory has to be accessible to its owner alone; programs may reject or complain
    // about one that is open to others.
    std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);
}

ProgramRunner::~ProgramRunner() {
    // Running() also reaps a program that has already ended, so the signal goes only to a child
    // that is still ours and not to a reused pid.
    if (pid_ > 0 && Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Not thrown from a destructor: a file that appears while the folder is removed (written
    // by something the program left behind) makes a second pass, then it is left.
    std::error_code ignored;
    if (std::filesystem::remove_all(home_, ignored) == static_cast<std::uintmax_t>(-1)) {
        std::filesystem::remove_all(home_, ignored);
    }
}

std::string ProgramRunner::PreferencesFile() const {
    return ConfigHome() + "/cfprefs/com.brannock.corvanelLite.plist";
}

// The entries go into the dict as they are, without escaping: the caller passes finished XML,
// pairs of key and value elements.
void ProgramRunner::WritePreferences(const std::string& entries) const {
    std::filesystem::create_directories(ConfigHome() + "/cfprefs");
    std::ofstream(PreferencesFile(), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << entries << "</dict>\n</plist>\n";
}

// True means only that the process was created. When the program is ready has to be seen from
// outside, for instance by waiting until its hot keys are held or its window is up.
bool ProgramRunner::Start() {
    std::vector<std::string> argv = {std::string(CORVANEL_TEST_BUNDLE_DIR) +
                                     "/Contents/bin/corvanellite"};
    // A fresh home: nothing of the developer's desktop or preferences is read or touched.
    std::vector<std::string> env = {
        "HOME=" + home_,
        "XDG_CONFIG_HOME=" + ConfigHome(),
        "XDG_RUNTIME_DIR=" + home_ + "/runtime",
        "XDG_DATA_HOME=" + home_ + "/.local/share",
        "XDG_CACHE_HOME=" + home_ + "/.cache",
        "PATH=" + home_ + "/bin:/usr/bin:/bin",
    };
    // What the fresh environment takes over from the test: how to reach the display, and the
    // sanitizers' settings. A variable that is not set is left out, not passed on empty.
    for (const char* keep :
         {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) {
            env.push_back(std::string(keep) + "=" + value);
        }
    }
    env.insert(env.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    auto args = Pointers(argv);
    auto envp = Pointers(env);
    // What the program writes goes to a log in its home, shown when a test fails.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order added: descriptor 1 has to be open on the log before 2 is made
    // a copy of it. Each start empties the log.
    posix_spawn_file_actions_addopen(&actions, 1, LogFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A program started again after an earlier one ended is watched afresh.
    status_ = -1;
    bool ok = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// To be called before Start, which is when the environment is put together. ALSA's file plugin
// writes the raw samples to the sound file and the null device swallows the playback, so no sound
// card is needed.
void ProgramRunner::CaptureSound() {
    std::string config = home_ + "/asound.conf";
    std::ofstream(config) << "pcm.!default {\n"
                             "    type file\n"
                             "    slave { pcm { type null } }\n"
                             "    file \""
                          << SoundFile()
                          << "\"\n"
                             "    format \"raw\"\n"
                             "}\n";
    SetEnvironment("ALSA_CONFIG_PATH", config);
}

std::string ProgramRunner::Log() const {
    std::ifstream in(LogFile());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// For a program that hangs: gdb attaches and prints up to 30 frames of each thread. Empty when no
// program was started or gdb is not installed, so it can be added to a failure message in either
// case.
std::string ProgramRunner::Stacks() const {
    if (pid_ <= 0 || access("/usr/bin/gdb", X_OK) != 0) {
        return std::string();
    }
    return ToolOutput(
        {"/usr/bin/gdb", "-p", std::to_string(pid_), "-batch", "-ex", "thread apply all bt 30"});
}

// A child can be reaped only once, so the wait status is kept in status_ the first time it is
// seen, and -1 there means not ended yet. Later calls answer from it without another waitpid.
bool ProgramRunner::Running() {
    if (pid_ <= 0 || status_ != -1) {
        return false;
    }
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

// On a timeout the program is left running; the destructor kills it if nothing else does. The
// status is asked before the clock, so a program that has already ended counts even with a wait of
// 0.
bool ProgramRunner::WaitForExit(double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Running()) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

// Waits for the tool to end and returns its exit code. -1 stands both for a tool that could not be
// started and for one ended by a signal. It inherits the test's own environment, DISPLAY included,
// unlike the program under test.
int ProgramRunner::RunTool(const std::vector<std::string>& command) {
    std::vector<std::string> argv = command;
    auto args = Pointers(argv);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output only; the tool's error output goes wherever the test's goes. A tool that cannot
// be started gives an empty string, as does one that prints nothing.
std::string ProgramRunner::ToolOutput(const std::vector<std::string>& command) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::string();
    }
    std::vector<std::string> argv = command;
    auto args = Pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds the write end, the read loop below would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a tool that writes more than the pipe holds blocks until
    // someone reads, and waiting for it first would never finish.
    while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (spawned == 0) {
        waitpid(pid, nullptr, 0);
    }
    return out;
}

XProbe::XProbe() {
    signal(SIGPIPE, SIG_IGN);
    // The X server resets when its last client leaves and refuses connections meanwhile: keep
    // trying for a few seconds.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    xcb_connection_t* c = nullptr;
    for (;;) {
        c = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even on failure, so the error has to be asked for, and the
        // failed object still needs the disconnect below.
        if ((error_ = xcb_connection_has_error(c)) == 0) {
            break;
        }
        xcb_disconnect(c);
        // Without DISPLAY no amount of trying helps, so the constructor gives up at once and the
        // fixtures can skip quickly. The last error code stays in error_.
        if (Clock::now() > deadline || !std::getenv("DISPLAY")) {
            return;
        }
        PollPause();
    }
    connection_ = c;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
}

XProbe::~XProbe() {
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

// Looks the keysym up in the server's current mapping on each call, so a changed keyboard layout
// is taken into account. The result is 0 when no key carries it; real keycodes start at 8.
unsigned char XProbe::KeycodeOf(unsigned keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_keycode_t first = setup->min_keycode;
    int count = setup->max_keycode - first + 1;
    auto cookie = xcb_get_keyboard_mapping(connection_, first, count);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr);
    unsigned char found = 0;
    if (reply) {
        xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        int per = reply->keysyms_per_keycode;
        // The table has one row of `per` keysyms for each keycode. With a first keycode of 8 and 7
        // keysyms a row, a match at index 25 is row 3, column 4, and so keycode 11. All columns
        // are searched, which finds shifted symbols too.
        for (int k = 0; k < count && !found; ++k) {
            for (int i = 0; i < per; ++i) {
                if (syms[k * per + i] == keysym) {
                    found = (unsigned char)(first + k);
                    break;
                }
            }
        }
        std::free(reply);
    }
    return found;
}

// Tries the grab itself, since X has no request that asks who holds a key. The modifiers must
// match exactly, so a grab with NumLock added is a different one. A client may repeat its own
// grab: for a key this probe took with Grab the answer is false, and the ungrab below gives that
// key up.
bool XProbe::IsKeyHeldByOthers(unsigned keysym, unsigned modifiers) {
    xcb_keycode_t code = KeycodeOf(keysym);
    // The test grabs the key for a moment to see whether it is free. The server is held around
    // that moment, so the program's own grab is never the one refused because of the probe.
    xcb_grab_server(connection_);
    auto cookie = xcb_grab_key_checked(connection_, 1, root_, uint16_t(modifiers), code,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool held = false;
    // The check waits for the server's verdict, so it is known before the server is released.
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        held = true;
    } else {
        xcb_ungrab_key(connection_, code, root_, uint16_t(modifiers));
    }
    xcb_ungrab_server(connection_);
    // The release must not stay in the output buffer: until it arrives, the server serves no other
    // client and the program stands still.
    xcb_flush(connection_);
    return held;
}

bool XProbe::IsKeyboardHeldByOthers() {
    xcb_grab_server(connection_); // as above: the probe's grab never stands in the program's way
    auto cookie = xcb_grab_keyboard(connection_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_, cookie, nullptr);
    // Only this status counts as held by another client; other refusals, such as a frozen
    // keyboard, and a missing reply give false.
    bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    bool ours = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    // Given back only if it was obtained, and before the server is released, so no key press is
    // diverted to the probe.
    if (ours) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    }
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    return held;
}

// Takes the combination and keeps it until the probe disconnects, which lets a test play the other
// client that already owns a hot key. False when someone else has it.
bool XProbe::Grab(unsigned keysym, unsigned modifiers) {
    auto cookie = xcb_grab_key_checked(connection_, 1, root_, uint16_t(modifiers),
                                       KeycodeOf(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

// Waits for either direction: `held` true for the key to be taken, false for it to be let go. The
// state is looked at before the clock, so there is at least one try. A broken connection ends the
// wait early, as no later answer could be relied on.
bool XProbe::WaitForKeyHeld(unsigned keysym, unsigned modifiers, bool held, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (IsKeyHeldByOthers(keysym, modifiers) != held) {
        if (Clock::now() > deadline || xcb_connection_has_error(connection_)) {
            return false;
        }
        PollPause();
    }
    return true;
}

uint32_t XProbe::PixelAt(int x, int y) {
    auto* image = xcb_get_image_reply(connection_,
                                      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                                    int16_t(x), int16_t(y), 1, 1, ~0u),
                                      nullptr);
    // Returned when the pixel cannot be read, as outside the screen. It cannot be mistaken for a
    // colour, because a real result has a zero top byte.
    uint32_t pixel = 0xFFFFFFFFu;
    if (image && xcb_get_image_data_length(image) >= 4) {
        const uint8_t* p = xcb_get_image_data(image);
        // The server stores blue first: bytes 10, 20, 30 (hex) give 0x302010, in the usual RRGGBB
        // order.
        pixel = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::free(image);
    return pixel;
}

// The raw image bytes, meant for comparing one moment with another; at 4 bytes a pixel, a 10 by 2
// area gives 80. Empty when the server refuses the area, as it does when part of it is off the
// screen.
std::string XProbe::ScreenArea(int x, int y, int width, int height) {
    auto* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x), int16_t(y),
                      uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    std::string pixels;
    if (image) {
        pixels.assign(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                      std::size_t(xcb_get_image_data_length(image)));
    }
    std::free(image);
    return pixels;
}

bool XProbe::WaitForPixel(int x, int y, uint32_t rgb, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (PixelAt(x, y) != rgb) {
        if (Clock::now() > deadline || xcb_connection_has_error(connection_)) {
            return false;
        }
        // A shorter pause than elsewhere, so that a colour shown only briefly is less easily
        // missed.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Presses the keys together, as a chord, through the XTEST extension: for Control and F9 the order
// is Control down, F9 down, F9 up, Control up. The codes are looked up beforehand, so no round
// trip falls between the presses. It returns once the requests are sent, not when the program has
// had the keys.
void XProbe::TypeKeys(const std::vector<unsigned>& keysyms) {
    std::vector<xcb_keycode_t> codes;
    for (unsigned keysym : keysyms) {
        codes.push_back(KeycodeOf(keysym));
    }
    for (xcb_keycode_t code : codes) {
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(connection_);
}

// Which modifier bit NumLock has depends on the server's keyboard setup, so it is looked up. The
// mapping has 8 rows (Shift, Lock, Control, Mod1 to Mod5); a find in row 4 gives 1 << 4 = 0x10,
// which is Mod2. 0 means that NumLock is no modifier.
unsigned XProbe::NumLockMask() {
    xcb_keycode_t numLock = KeycodeOf(0xff7f); // XK_Num_Lock
    auto cookie = xcb_get_modifier_mapping(connection_);
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection_, cookie, nullptr);
    unsigned mask = 0;
    if (reply) {
        xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int i = 0; i < 8; ++i) {
            for (int k = 0; k < reply->keycodes_per_modifier; ++k) {
                // Unused slots of the mapping hold 0, so a keyboard without the key, for which
                // numLock is 0, would match them without the first test.
                if (numLock && codes[i * reply->keycodes_per_modifier + k] == numLock) {
                    mask = 1u << i;
                }
            }
        }
        std::free(reply);
    }
    return mask;
}

int XProbe::ViewableWindowsOf(pid_t pid) {
    return int(WindowsOf(pid).size());
}

bool XProbe::WaitForWindowsOf(pid_t pid, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // Counts only viewable windows: one that exists but is not mapped does not end the wait.
    while (ViewableWindowsOf(pid) <= 0) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

bool XProbe::WaitForNoWindowsOf(pid_t pid, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (ViewableWindowsOf(pid) != 0) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

// Creates the atom when it does not exist yet, so 0 comes only from a failed request. Each call is
// a round trip to the server.
unsigned XProbe::Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    unsigned atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

namespace {

// The 32-bit values of a window's property (empty when it has none).
std::vector<uint32_t> Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                 xcb_atom_t type, uint32_t count) {
    std::vector<uint32_t> values;
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr);
    // A missing property has format 0, and one of another type comes back without a value, so both
    // end up empty.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 16 bytes are 4 values.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

} // namespace

// Goes by the pid the client itself has put on the window. Window manager frames do not carry the
// client's pid, which lets CollectWindowsOf tell the two apart.
bool XProbe::IsClientTopLevel(unsigned window, pid_t pid) {
    std::vector<uint32_t> owner =
        Property32(connection_, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    return owner.size() == 1 && owner[0] == uint32_t(pid);
}

// Walks down from `parent` and adds the viewable top-level windows of the process to `out`. Below
// a hidden window nothing is looked at, and the search does not enter a window it has found, so
// the program's child windows are not listed.
void XProbe::CollectWindowsOf(unsigned parent, pid_t pid, int depth,
                              std::vector<ClientWindow>* out) {
    auto* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
    // Windows can vanish between two requests, since other clients keep running; a window that has
    // gone is simply passed over.
    if (!tree) {
        return;
    }
    // Copied out, as the list lies inside the reply that is freed next.
    std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                       xcb_query_tree_children(tree) +
                                           xcb_query_tree_children_length(tree));
    std::free(tree);
    // Front to back, as the stacking order has them.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* attr = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, *it), nullptr);
        bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attr);
        if (!viewable) {
            continue;
        }
        if (!IsClientTopLevel(*it, pid)) {
            // A window manager's frame holds the client one or two levels down.
            if (depth < 3) {
                CollectWindowsOf(*it, pid, depth + 1, out);
            }
            continue;
        }
        auto* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, *it), nullptr);
        // The geometry's own position is relative to the parent, which may be a frame. Translating
        // the window's corner to the root gives screen coordinates: a client at (1, 20) in a frame
        // at (100, 100) is at (101, 120).
        auto* where = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, *it, root_, 0, 0), nullptr);
        if (geometry && where) {
            ClientWindow w;
            w.id = *it;
            w.x = where->dst_x;
            w.y = where->dst_y;
            w.width = geometry->width;
            w.height = geometry->height;
            std::vector<uint32_t> extents =
                Property32(connection_, *it, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
            // The property's order is left, right, top, bottom. Without it the frame fields keep
            // the values a new ClientWindow has.
            if (extents.size() == 4) {
                w.frameLeft = int(extents[0]);
                w.frameRight = int(extents[1]);
                w.frameTop = int(extents[2]);
                w.frameBottom = int(extents[3]);
            }
            out->push_back(w);
        }
        std::free(geometry);
        std::free(where);
    }
}

std::vector<XProbe::ClientWindow> XProbe::WindowsOf(pid_t pid) {
    std::vector<ClientWindow> out;
    CollectWindowsOf(root_, pid, 0, &out);
    return out;
}

// Takes the frontmost match, as WindowsOf lists front to back. A width or height of 0 matches any,
// so (pid, 0, 0) finds the front window of the process. `found` may be null and is left alone when
// nothing matches.
bool XProbe::FindWindowOf(pid_t pid, int width, int height, ClientWindow* found) {
    for (const ClientWindow& w : WindowsOf(pid)) {
        if ((width == 0 || w.width == width) && (height == 0 || w.height == height)) {
            if (found) {
                *found = w;
            }
            return true;
        }
    }
    return false;
}

bool XProbe::WaitForWindowOf(pid_t pid, int width, int height, ClientWindow* found,
                             double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!FindWindowOf(pid, width, height, found)) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

bool XProbe::WaitForNoWindowOf(pid_t pid, int width, int height, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (FindWindowOf(pid, width, height, nullptr)) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

// The top-level window the keyboard focus is in, or 0 when the focus is nowhere, on the root or
// follows the pointer. The walk stops at a window with WM_STATE, which a manager sets, or with a
// pid, which also works with no manager running.
unsigned XProbe::FocusedClient() {
    auto* focus =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    xcb_window_t w = focus ? focus->focus : 0;
    std::free(focus);
    const xcb_atom_t wmState = Atom("WM_STATE");
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    // Qt gives the focus to a child of its top-level window; walk up to the top-level one.
    while (w != 0 && w != root_ && w != 1 /* PointerRoot */) {
        if (!Property32(connection_, w, wmState, wmState, 2).empty() ||
            !Property32(connection_, w, pidAtom, XCB_ATOM_CARDINAL, 1).empty()) {
            return w;
        }
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr);
        // 0 when the window has gone meanwhile, which ends the walk.
        xcb_window_t parent = tree ? tree->parent : 0;
        std::free(tree);
        w = parent;
    }
    return 0;
}

bool XProbe::WaitForFocusIn(unsigned window, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (FocusedClient() != window) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

// The manager's idea of the active window and the server's real focus change at different moments,
// so both must name the window in the same pass. With no manager nobody keeps the first, and the
// focus alone decides.
bool XProbe::WaitForFocusSettledIn(unsigned window, double seconds) {
    const bool managed = TestDesktop::Current() && TestDesktop::Current()->HasWindowManager();
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!((!managed || ActiveWindow() == window) && FocusedClient() == window)) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

// Has the manager answer a harmless question. The request reaches it behind the events already
// sent to it, so the answer shows that it has got that far. With no manager there is nobody to
// wait for and the result is true.
bool XProbe::SyncWithWindowManager(double seconds) {
    if (!TestDesktop::Current() || !TestDesktop::Current()->HasWindowManager()) {
        return true;
    }
    const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
    if (!syncWindow_) {
        // Made once per probe and never mapped: the request is defined for windows not yet shown,
        // so nothing appears on the screen.
        syncWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, syncWindow_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    // Removes the answer to an earlier call, which the loop below would otherwise take for the new
    // one.
    xcb_delete_property(connection_, syncWindow_, extents);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = syncWindow_;
    message.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root with these masks, the message is delivered to the client that redirects its
    // children, which is the window manager.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Property32(connection_, syncWindow_, extents, XCB_ATOM_CARDINAL, 4).size() != 4) {
        if (Clock::now() > deadline) {
            return false;
        }
        PollPause();
    }
    return true;
}

// Gives the window what the other methods and the manager go by: this process's pid, so that
// WindowsOf(getpid()) finds it, its type and a fixed position. To be called before the window is
// mapped, since managers read these properties when they take a window on.
void XProbe::MarkAsTestWindow(unsigned window, int left, int top, const char* type) {
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    const uint32_t typeAtom = Atom(type);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &typeAtom);
    // WM_NORMAL_HINTS: USPosition | PPosition | PWinGravity, the position, StaticGravity.
    uint32_t hints[18] = {1 | 4 | 512, uint32_t(left), uint32_t(top)};
    // The last of the 18 fields is the gravity. With StaticGravity the position is that of the
    // window's own area, so a frame goes around it and does not push it aside.
    hints[17] = 10;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // A round trip: the properties are there before another connection maps the window.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Returns the new window's id once it is on the screen, or 0 when it did not come up in three
// tries, 30 seconds in all. The colour is used as the raw pixel value, which at depth 24 reads
// like the RRGGBB of PixelAt.
unsigned XProbe::ShowSolidWindow(int left, int top, int width, int height, uint32_t colour) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    xcb_window_t window = xcb_generate_id(connection_);
    uint32_t values[] = {colour};
    xcb_create_window(connection_, 24, window, root_, int16_t(left), int16_t(top),
                      uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    MarkAsTestWindow(window, left, top, "_NET_WM_WINDOW_TYPE_NORMAL");
    // Asked for again while it does not come up: a window manager just started can drop the
    // request (openbox did, now and then, under load). The waits are long enough for a loaded
    // manager to finish managing it: unmapping a window it is still taking on would start it over.
    for (double wait : {8.0, 10.0, 12.0}) {
        // Does nothing on the first try; on later ones it makes the map a new request.
        xcb_unmap_window(connection_, window);
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        if (WaitForWindowOf(getpid(), width, height, nullptr, wait)) {
            return window;
        }
    }
    return 0;
}

// Asks as a user would, so the program can still put up a question or refuse; the window need not
// be gone on return. A manager is told through the root, and with none the message goes straight
// to the window.
void XProbe::RequestClose(unsigned window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    const bool managed = !Property32(connection_, root_, Atom("_NET_SUPPORTING_WM_CHECK"),
                                     XCB_ATOM_WINDOW, 1)
                              .empty();
    if (managed) {
        message.type = Atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // from a pager or a user's tool
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        message.type = Atom("WM_PROTOCOLS");
        message.data.data32[0] = Atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the message goes to the client that created the window,
        // whatever events it has selected.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection_);
}

// What the manager has recorded on the root, not the server's focus; 0 when it names none or no
// manager keeps the property.
unsigned XProbe::ActiveWindow() {
    std::vector<uint32_t> active =
        Property32(connection_, root_, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    return active.empty() ? 0 : active[0];
}

// Blocks until no other holder is left on this display, in this process or another. The name is
// made fit for a path: ":99" becomes "_99", while processes on different displays use different
// files and do not wait for each other.
DisplayTurn::DisplayTurn() {
    const char* display = std::getenv("DISPLAY");
    std::string name = display ? display : "none";
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    std::string path = "/tmp/corvanel-e2e-" + name + ".lock";
    // The lock belongs to the open file and would be shared by a child that inherits it; with
    // O_CLOEXEC a program left running cannot keep the display locked.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        flock(fd_, LOCK_EX);
    }
}

DisplayTurn::~DisplayTurn() {
    if (fd_ >= 0) {
        // Closing drops the lock. The file itself stays, so that those waiting and those still to
        // come lock the same one.
        close(fd_);
    }
}
