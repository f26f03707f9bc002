/*
 * Starts an Xvfb child process, connects to it through xcb, and gives tests helpers for putting
 * windows and properties on that server. The constructor learns the display number over a pipe,
 * points DISPLAY at it and connects; connection_ stays null if any step fails, so Running() must
 * be checked before the helpers are used. MapPatternWindow and SetProperty32 end with Sync, so
 * their effect is in place on the server when they return.
 */
#include "XServerFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

XServer::XServer(int width, int height, int depth) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        dup2(null, 1);
        // With -displayfd the server picks a free display number itself and writes it to the pipe,
        // so servers running side by side do not collide. -noreset keeps its state when the last
        // client disconnects.
        const char* argv[] = {"Xvfb",      "-displayfd",   fd.c_str(),   "-screen",
                              "0",         screen.c_str(), "+extension", "MIT-SHM",
                              "-nolisten", "tcp",          "-noreset",   nullptr};
        execvp("Xvfb", const_cast<char* const*>(argv));
        // _exit skips the exit handlers and stdio buffers copied from the parent. Ending here also
        // closes the child's write end, which the parent sees as end of file.
        _exit(127);
    }
    // The parent must drop its own write end, or a child that dies early would never produce end
    // of file and the loop below would sit out its timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Ends at the newline, at end of file, or after 20 seconds without a byte. "7\n" gives the
    // display ":7".
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return;
    display_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        oldDisplay_ = old;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect reports failure through the error state of a connection object, which still has
    // to be released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    connection_ = c;
    // Points into the connection's own setup data, so it is valid only until xcb_disconnect.
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

XServer::~XServer() {
    if (connection_)
        xcb_disconnect(connection_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Collects the exit status, so that no zombie process is left behind.
        waitpid(pid_, &status, 0);
    }
    if (hadDisplay_)
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

xcb_atom_t XServer::Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    // 0 is the "none" atom, returned when no reply came.
    xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

void XServer::Sync() {
    // The server handles one connection's requests in order, so a reply to this cheap query means
    // the earlier ones are done.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

xcb_window_t XServer::MapPatternWindow(int x, int y, int width, int height,
                                       const std::vector<uint32_t>& pixels, bool overrideRedirect,
                                       xcb_window_t parent) {
    xcb_connection_t* c = connection_;
    const uint8_t depth = screen_->root_depth;
    // The bytes of one row in the server's Z-pixmap layout for this depth.
    int bpp = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem;
         xcb_format_next(&f)) {
        if (f.data->depth == depth)
            bpp = f.data->bits_per_pixel;
    }
    // Rows are padded to 32 bits: 30 pixels at 8 bits are 240 bits, which rounds up to 8 words, or
    // 32 bytes.
    const int rowBytes = ((width * bpp + 31) / 32) * 4;
    std::vector<uint8_t> data(size_t(rowBytes) * height, 0);
    const bool msb = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            uint32_t v = pixels[size_t(row) * width + col];
            const int n = bpp / 8;
            for (int i = 0; i < n; ++i) {
                // A 16-bit pixel 0xF81F is stored as 1F F8 for an LSB-first server and F8 1F for
                // an MSB-first one.
                const int shift = msb ? 8 * (n - 1 - i) : 8 * i;
                data[size_t(row) * rowBytes + size_t(col) * n + i] = uint8_t(v >> shift);
            }
        }
    }
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, screen_->root, uint16_t(width), uint16_t(height));
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands, so that no request exceeds what the server takes in one.
    const int band = std::max(1, int((1 << 20) / rowBytes));
    // A band is as many whole rows as fit in 1 MiB: at 1280 bytes a row that is 819 rows.
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width), uint16_t(rows), 0,
                      int16_t(top), 0, depth, uint32_t(size_t(rowBytes) * rows),
                      data.data() + size_t(rowBytes) * top);
    }
    xcb_window_t w = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, lowest first: background pixmap, then
    // override-redirect.
    const uint32_t values[] = {pixmap, overrideRedirect ? 1u : 0u};
    xcb_create_window(c, depth, w, parent ? parent : screen_->root, int16_t(x), int16_t(y),
                      uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    xcb_free_gc(c, gc);
    // The server keeps the pixmap's contents while the window uses it as background, so the id can
    // be freed now.
    xcb_free_pixmap(c, pixmap);
    Sync();
    return w;
}

void XServer::SetProperty32(xcb_window_t window, const char* name, xcb_atom_t type,
                            const std::vector<uint32_t>& values) {
    // The length counts 32-bit items, not bytes.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(name), type, 32,
                        uint32_t(values.size()), values.data());
    Sync();
}
