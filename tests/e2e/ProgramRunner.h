// Runs the real program from the bundle in a fresh home on the X display of the test, and looks
// at it from outside: through the X server and its exit status. Every wait is a bounded poll.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

class ProgramRunner {
public:
    ProgramRunner();
    ~ProgramRunner();

    const std::string& home() const { return home_; }
    std::string ConfigHome() const { return home_ + "/.config"; }
    std::string PreferencesFile() const;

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
    // What the screen shows at a point, as 0xRRGGBB.
    uint32_t PixelAt(int x, int y);
    // Polls until the screen shows the colour at the point (true) or `seconds` pass (false).
    bool WaitForPixel(int x, int y, uint32_t rgb, double seconds);
    // Presses the keys (keysyms) one after the other through XTEST, then releases them in the
    // opposite order, as a user types a combination.
    void TypeKeys(const std::vector<unsigned>& keysyms);

private:
    unsigned char KeycodeOf(unsigned keysym);
    struct xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    int error_ = 0;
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
