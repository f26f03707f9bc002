// The road from the capture hot key to the overlay, seen from outside the program as a user
// would: this probe presses the hot key through XTEST and reads one screen pixel back from the X
// server until the overlay (the frozen screen, dimmed) has changed it; then Escape, until the
// pixel is back. Each session prints one line, "probe <n> <ms>". The first session comes a
// second after the program has grabbed its hot key (another client's grab of it is refused).
//
//   road_probe <sessions> [x y]   (the pixel read; by default the middle of the screen's top
//                                  tenth, clear of the capture-type window)
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kSuperL = 0xffeb, kShiftL = 0xffe1, kFive = 0x35, kEscape = 0xff1b;
constexpr uint16_t kShiftMask = 0x1, kMod4Mask = 0x40;

struct Display {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;

    xcb_keycode_t Keycode(unsigned keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && !found; ++k)
                for (int i = 0; i < map->keysyms_per_keycode && !found; ++i)
                    if (syms[k * map->keysyms_per_keycode + i] == keysym)
                        found = xcb_keycode_t(setup->min_keycode + k);
            std::free(map);
        }
        return found;
    }

    void Key(xcb_keycode_t code, bool press) {
        xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    }

    uint32_t Pixel(int x, int y) {
        auto* image = xcb_get_image_reply(c,
                                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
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

    // True when another client holds the key with the modifiers (our grab is refused).
    bool HeldByOthers(xcb_keycode_t code, uint16_t modifiers) {
        auto cookie = xcb_grab_key_checked(c, 1, screen->root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::free(error);
            return true;
        }
        xcb_ungrab_key(c, code, screen->root, modifiers);
        xcb_flush(c);
        return false;
    }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Polls the pixel until `done` says so or `seconds` pass; the time it took, or a negative one.
template <typename Done> double PollPixel(Display& d, int x, int y, double seconds, Done done) {
    const auto start = Clock::now();
    while (Ms(Clock::now() - start) < seconds * 1000) {
        if (done(d.Pixel(x, y)))
            return Ms(Clock::now() - start);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 5;
    Display d;
    d.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d.c)) {
        std::fprintf(stderr, "road_probe: no X display\n");
        return 1;
    }
    d.screen = xcb_setup_roots_iterator(xcb_get_setup(d.c)).data;
    const int x = argc > 3 ? std::atoi(argv[2]) : d.screen->width_in_pixels / 2;
    const int y = argc > 3 ? std::atoi(argv[3]) : d.screen->height_in_pixels / 20;
    const xcb_keycode_t super = d.Keycode(kSuperL), shift = d.Keycode(kShiftL),
                        five = d.Keycode(kFive), escape = d.Keycode(kEscape);
    if (!super || !shift || !five || !escape) {
        std::fprintf(stderr, "road_probe: the keyboard lacks Super, Shift, 5 or Escape\n");
        return 1;
    }
    // The program is ready when it holds its hot key.
    const auto waitStart = Clock::now();
    while (!d.HeldByOthers(five, kShiftMask | kMod4Mask)) {
        if (Ms(Clock::now() - waitStart) > 60000) {
            std::fprintf(stderr, "road_probe: nobody grabs the hot key\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The grab comes just before the program's event loop starts; a user's first hot key comes
    // later than that.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int n = 1; n <= sessions; ++n) {
        const uint32_t before = d.Pixel(x, y);
        d.Key(super, true);
        d.Key(shift, true);
        d.Key(five, true);
        d.Key(five, false);
        d.Key(shift, false);
        d.Key(super, false);
        xcb_flush(d.c);
        const double shown = PollPixel(d, x, y, 10, [&](uint32_t p) { return p != before; });
        if (shown < 0) {
            std::fprintf(stderr, "road_probe: the pixel did not change in session %d\n", n);
            return 1;
        }
        std::printf("probe %d %.2f\n", n, shown);
        std::fflush(stdout);
        // The capture-type window has the keyboard once it is shown; Escape until the frozen
        // screen is gone.
        double gone = -1;
        for (int tries = 0; tries < 50 && gone < 0; ++tries) {
            d.Key(escape, true);
            d.Key(escape, false);
            xcb_flush(d.c);
            gone = PollPixel(d, x, y, 0.2, [&](uint32_t p) { return p == before; });
        }
        if (gone < 0) {
            std::fprintf(stderr, "road_probe: the overlay stays after session %d\n", n);
            return 1;
        }
        // The session is over once the program ignores nothing: its next hot key starts one.
        // The pixel is back when the overlay is hidden, a little before the session has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    xcb_disconnect(d.c);
    return 0;
}
