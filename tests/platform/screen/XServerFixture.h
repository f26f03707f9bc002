// A private Xvfb for one test: started at a chosen depth with MIT-SHM, reached through xcb, and
// stopped when the fixture goes away. DISPLAY points at it while it runs.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <sys/types.h>
#include <vector>

class XServer {
public:
    XServer(int width, int height, int depth);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return connection_ != nullptr; }
    xcb_connection_t* Connection() const { return connection_; }
    xcb_screen_t* Screen() const { return screen_; }
    const std::string& Display() const { return display_; }

    xcb_atom_t Atom(const char* name);
    // A mapped window with the given background pixels (width x height pixel values of the
    // screen's depth, row by row) at (x, y); returns its id after the server has drawn it.
    xcb_window_t MapPatternWindow(int x, int y, int width, int height,
                                  const std::vector<uint32_t>& pixels, bool overrideRedirect,
                                  xcb_window_t parent = 0);
    void SetProperty32(xcb_window_t window, const char* name, xcb_atom_t type,
                       const std::vector<uint32_t>& values);
    // Waits until the server has handled everything sent so far.
    void Sync();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};
