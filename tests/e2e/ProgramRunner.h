// Runs the real program from the bundle in a fresh home on the X display of the test, and looks
// at it from outside: through the X server and its exit status. Every wait is a bounded poll.
//
// The desktop of a test. Every test binary that links this harness runs its tests on a private
// X server (Xvfb with MIT-SHM, started through -displayfd so that parallel tests never share a
// display), of the size and with the window manager that the environment asks for:
//
//   CORVANEL_E2E_DESKTOP = <wm>-<WIDTH>x<HEIGHT>, <wm> one of none, openbox, xfwm4
//                          (default none-1920x1080; for example openbox-1280x1024)
//
// The server is made before the first test and DISPLAY points at it for the test process and
// every program it starts (the program under test, xdotool, ImageMagick). A window manager is
// started on it and waited for (_NET_SUPPORTING_WM_CHECK naming a live window of its own).
// tests/e2e/CMakeLists.txt registers each test binary under several configurations (test names
// end in "@none-1920x1080", "@openbox-1280x1024", ...), so a test picks nothing itself: it finds
// the screen's size through XProbe::ScreenWidth/ScreenHeight and the program's windows through
// XProbe::FindWindowOf, never through fixed coordinates. A test that needs one configuration
// whatever the registration says makes its own TestDesktop (it replaces DISPLAY while it lives);
// TestDesktop::Current() is the desktop of the running test. Screenshots go to
// build/<preset>/test-artifacts/e2e/ with the configuration in their names.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

enum class WindowManager { kNone, kOpenbox, kXfwm4 };

struct DesktopOptions {
    int width = 1920;
    int height = 1080;
    WindowManager windowManager = WindowManager::kNone;
};

class TestDesktop {
public:
    explicit TestDesktop(const DesktopOptions& options);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // The options of CORVANEL_E2E_DESKTOP; false with a message when it cannot be read.
    static bool OptionsFromEnvironment(DesktopOptions* options, std::string* error);
    // The desktop made last that still lives (the one DISPLAY names); null when there is none.
    static TestDesktop* Current();

    // True once the server accepts connections and the window manager (if any) runs.
    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    const DesktopOptions& Options() const { return options_; }
    bool HasWindowManager() const { return options_.windowManager != WindowManager::kNone; }
    // "openbox-1280x1024": the configuration, as it appears in test and file names.
    std::string Name() const;
    const std::string& DisplayName() const { return display_; }
    // Saves what the screen shows as test-artifacts/e2e/<test>-<name>-<configuration>.png.
    void Screenshot(const std::string& name) const;

private:
    bool StartServer();
    bool StartWindowManager();
    bool WaitForWindowManager(double seconds);
    void Stop();

    DesktopOptions options_;
    std::string folder_;
    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    TestDesktop* previous_ = nullptr;
    pid_t server_ = -1;
    pid_t bus_ = -1;
    pid_t windowManager_ = -1;
    // The connection that checked the window manager, open until the desktop stops.
    struct xcb_connection_t* probeConnection_ = nullptr;
    bool ready_ = false;
    std::string error_;
};

class ProgramRunner {
public:
    ProgramRunner();
    ~ProgramRunner();

    const std::string& home() const { return home_; }
    std::string ConfigHome() const { return home_ + "/.config"; }
    std::string PreferencesFile() const;
    // Writes the program's preferences file: a property list holding `entries` (its <key> and
    // value lines) as they stand.
    void WritePreferences(const std::string& entries) const;

    // An environment variable for the program, set before Start.
    void SetEnvironment(const std::string& name, const std::string& value) {
        extraEnvironment_.push_back(name + "=" + value);
    }
    // Sends the program's sound output to a raw file (ALSA's file plugin over its null device);
    // each sound played opens the output anew, so the file holds the last one played.
    void CaptureSound();
    std::string SoundFile() const { return home_ + "/sound.raw"; }
    bool Start();
    std::string LogFile() const { return home_ + "/program.log"; }
    // What the program wrote to its standard output and error.
    std::string Log() const;
    // The stacks of the running program's threads, when a debugger is installed (for the
    // message of a failed wait).
    std::string Stacks() const;
    pid_t pid() const { return pid_; }
    // Polls until the process ends (true) or `seconds` pass (false); the exit status is kept.
    bool WaitForExit(double seconds);
    int ExitStatus() const { return status_; }
    bool Running();

    // Runs a helper program (xdotool) with an argument vector and waits for it.
    static int RunTool(const std::vector<std::string>& argv);
    // The same, returning what the tool wrote to its standard output.
    static std::string ToolOutput(const std::vector<std::string>& argv);

private:
    std::string home_;
    std::vector<std::string> extraEnvironment_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// The X side: the test's own connection to the display.
class XProbe {
public:
    XProbe();
    ~XProbe();
    bool Connected() const { return connection_ != nullptr; }
    int Error() const { return error_; }
    // True when another client holds the key combination (our grab is refused). The keysym is
    // grabbed with the X modifier mask `modifiers`.
    bool IsKeyHeldByOthers(unsigned keysym, unsigned modifiers);
    // True when another client holds the whole keyboard (our keyboard grab is refused).
    bool IsKeyboardHeldByOthers();
    // Grabs the combination for this connection (as another program would); false when refused.
    bool Grab(unsigned keysym, unsigned modifiers);
    // Polls IsKeyHeldByOthers until it becomes `held` or `seconds` pass.
    bool WaitForKeyHeld(unsigned keysym, unsigned modifiers, bool held, double seconds);
    // Viewable top-level windows of the process (by _NET_WM_PID).
    int ViewableWindowsOf(pid_t pid);
    // Polls until the process has no viewable window or `seconds` pass.
    bool WaitForNoWindowsOf(pid_t pid, double seconds);
    // Polls until the process has a viewable window or `seconds` pass.
    bool WaitForWindowsOf(pid_t pid, double seconds);
    // The X mask of the NumLock modifier.
    unsigned NumLockMask();
    int ScreenWidth() const { return width_; }
    int ScreenHeight() const { return height_; }

    // A viewable top-level window of a client (found by _NET_WM_PID, also when a window manager
    // has put it into a frame of its own), in root coordinates.
    struct ClientWindow {
        unsigned id = 0;
        int x = 0, y = 0, width = 0, height = 0;
        // The window manager's frame around it (_NET_FRAME_EXTENTS); 0 without one.
        int frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    };
    std::vector<ClientWindow> WindowsOf(pid_t pid);
    // The window of the process with that size (0 for any); false when there is none.
    bool FindWindowOf(pid_t pid, int width, int height, ClientWindow* found);
    // Polls FindWindowOf until the window is there (true) or `seconds` pass.
    bool WaitForWindowOf(pid_t pid, int width, int height, ClientWindow* found, double seconds);
    // Polls until the process has no window of that size or `seconds` pass.
    bool WaitForNoWindowOf(pid_t pid, int width, int height, double seconds);
    // The window that has the X input focus, or its nearest ancestor that is a client's
    // top-level window (carrying WM_STATE or _NET_WM_PID); 0 for none or the root.
    unsigned FocusedClient();
    // Polls until the focus is in `window` (true) or `seconds` pass.
    bool WaitForFocusIn(unsigned window, double seconds);
    // The same, and under a window manager its active window (_NET_ACTIVE_WINDOW) is `window`
    // too: the manager has taken the focus change in. The active window is read before the
    // focus: a manager marks a window active once it has seen it get the focus, after every
    // focus change it asked for before, so a focus it is about to pass elsewhere fails here.
    bool WaitForFocusSettledIn(unsigned window, double seconds);
    // Returns once the window manager (if one runs) has handled every event that reached it
    // before this call: a request it answers (_NET_REQUEST_FRAME_EXTENTS for a window of ours)
    // is sent and its answer waited for. A click that the manager's passive button grab caught
    // (xfwm4 catches clicks to focus and raise a window) reaches the program only when the
    // manager lets it go, while keys typed meanwhile reach the program at once: after this the
    // click is on its way to the program, ahead of any key typed next. False when no answer
    // came within `seconds`.
    bool SyncWithWindowManager(double seconds);
    // Asks a client's window to close as a window manager's close button does: through the
    // manager (_NET_CLOSE_WINDOW) when one runs, else with WM_DELETE_WINDOW sent to the window.
    void RequestClose(unsigned window);
    // The window manager's active window (_NET_ACTIVE_WINDOW), 0 without one.
    unsigned ActiveWindow();
    // The atom of the name (interned when new); 0 on failure.
    unsigned Atom(const char* name);
    // Marks a window (of any connection) as this test process's own (_NET_WM_PID, so that the
    // program's window list finds it), of the window type named (_NET_WM_WINDOW_TYPE_...), and
    // placed by its program at (left, top) with static gravity, so that a window manager
    // leaves the client there and puts its frame around it. Before the window is mapped.
    void MarkAsTestWindow(unsigned window, int left, int top, const char* type);
    // Shows a window of this connection filled with a colour (0xRRGGBB), marked as above as an
    // ordinary window; waits until it is on the screen. It lives as long as this probe. Its id,
    // or 0 when it did not come up.
    unsigned ShowSolidWindow(int left, int top, int width, int height, uint32_t colour);
    // What the screen shows at a point, as 0xRRGGBB.
    uint32_t PixelAt(int x, int y);
    // What the screen shows in a rectangle: its pixels as the server holds them, row by row.
    std::string ScreenArea(int x, int y, int width, int height);
    // Polls until the screen shows the colour at the point (true) or `seconds` pass (false).
    bool WaitForPixel(int x, int y, uint32_t rgb, double seconds);
    // Presses the keys (keysyms) one after the other through XTEST, then releases them in the
    // opposite order, as a user types a combination.
    void TypeKeys(const std::vector<unsigned>& keysyms);

private:
    unsigned char KeycodeOf(unsigned keysym);
    bool IsClientTopLevel(unsigned window, pid_t pid);
    void CollectWindowsOf(unsigned parent, pid_t pid, int depth, std::vector<ClientWindow>* out);
    struct xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    int width_ = 0;
    int height_ = 0;
    int error_ = 0;
    unsigned syncWindow_ = 0;
};

// Hot keys and keyboard grabs are desktop-wide: tests that take them take turns on the display,
// also when CTest runs them in parallel.
class DisplayTurn {
public:
    DisplayTurn();
    ~DisplayTurn();
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;

private:
    int fd_ = -1;
};
