#include "tests/e2e/ProgramRunner.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void PollPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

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
    std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);
}

ProgramRunner::~ProgramRunner() {
    if (pid_ > 0 && Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(home_);
}

std::string ProgramRunner::PreferencesFile() const {
    return ConfigHome() + "/cfprefs/com.brannock.corvanelLite.plist";
}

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
    posix_spawn_file_actions_addopen(&actions, 1, LogFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    bool ok = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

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

std::string ProgramRunner::Stacks() const {
    if (pid_ <= 0 || access("/usr/bin/gdb", X_OK) != 0) {
        return std::string();
    }
    return ToolOutput(
        {"/usr/bin/gdb", "-p", std::to_string(pid_), "-batch", "-ex", "thread apply all bt 30"});
}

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
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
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
        if ((error_ = xcb_connection_has_error(c)) == 0) {
            break;
        }
        xcb_disconnect(c);
        if (Clock::now() > deadline || !std::getenv("DISPLAY")) {
            return;
        }
        PollPause();
    }
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

XProbe::~XProbe() {
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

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

bool XProbe::IsKeyHeldByOthers(unsigned keysym, unsigned modifiers) {
    xcb_keycode_t code = KeycodeOf(keysym);
    // The test grabs the key for a moment to see whether it is free. The server is held around
    // that moment, so the program's own grab is never the one refused because of the probe.
    xcb_grab_server(connection_);
    auto cookie = xcb_grab_key_checked(connection_, 1, root_, uint16_t(modifiers), code,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool held = false;
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        held = true;
    } else {
        xcb_ungrab_key(connection_, code, root_, uint16_t(modifiers));
    }
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    return held;
}

bool XProbe::IsKeyboardHeldByOthers() {
    xcb_grab_server(connection_); // as above: the probe's grab never stands in the program's way
    auto cookie = xcb_grab_keyboard(connection_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_, cookie, nullptr);
    bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    bool ours = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (ours) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    }
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    return held;
}

bool XProbe::Grab(unsigned keysym, unsigned modifiers) {
    auto cookie = xcb_grab_key_checked(connection_, 1, root_, uint16_t(modifiers),
                                       KeycodeOf(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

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
    uint32_t pixel = 0xFFFFFFFFu;
    if (image && xcb_get_image_data_length(image) >= 4) {
        const uint8_t* p = xcb_get_image_data(image);
        pixel = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::free(image);
    return pixel;
}

bool XProbe::WaitForPixel(int x, int y, uint32_t rgb, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (PixelAt(x, y) != rgb) {
        if (Clock::now() > deadline || xcb_connection_has_error(connection_)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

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
    auto atomCookie = xcb_intern_atom(connection_, 0, 11, "_NET_WM_PID");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection_, atomCookie, nullptr);
    if (!atom) {
        return -1;
    }
    int count = 0;
    auto treeCookie = xcb_query_tree(connection_, root_);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, treeCookie, nullptr);
    if (tree) {
        xcb_window_t* children = xcb_query_tree_children(tree);
        int n = xcb_query_tree_children_length(tree);
        for (int i = 0; i < n; ++i) {
            auto attrCookie = xcb_get_window_attributes(connection_, children[i]);
            auto* attr = xcb_get_window_attributes_reply(connection_, attrCookie, nullptr);
            bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attr);
            if (!viewable) {
                continue;
            }
            auto propCookie =
                xcb_get_property(connection_, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1);
            auto* prop = xcb_get_property_reply(connection_, propCookie, nullptr);
            if (prop && xcb_get_property_value_length(prop) == 4 &&
                *static_cast<uint32_t*>(xcb_get_property_value(prop)) == uint32_t(pid)) {
                ++count;
            }
            std::free(prop);
        }
        std::free(tree);
    }
    std::free(atom);
    return count;
}

bool XProbe::WaitForWindowsOf(pid_t pid, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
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

DisplayTurn::DisplayTurn() {
    const char* display = std::getenv("DISPLAY");
    std::string name = display ? display : "none";
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    std::string path = "/tmp/corvanel-e2e-" + name + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        flock(fd_, LOCK_EX);
    }
}

DisplayTurn::~DisplayTurn() {
    if (fd_ >= 0) {
        close(fd_);
    }
}
