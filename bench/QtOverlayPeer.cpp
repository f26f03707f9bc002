// The peer of the road benchmarks: the least a hot-key capture overlay can do in plain Qt 6.
// It grabs Super+Shift+5 on the root window (with and without NumLock and CapsLock); on the key
// it takes one MIT-SHM grab of the whole screen, dims it to half brightness into a picture and
// shows that picture in a frameless full-screen window above everything, holding the keyboard;
// Escape hides it again. Nothing is prepared ahead and nothing is kept between sessions but
// what Qt keeps itself (the window and its backing store).
//
//   qt_overlay_peer          (on $DISPLAY; runs until it is killed)
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kKeysymFive = 0x35;
constexpr uint16_t kShift = XCB_MOD_MASK_SHIFT, kSuper = XCB_MOD_MASK_4;
constexpr uint16_t kLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                               XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

class Overlay final : public QWidget {
public:
    Overlay()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            releaseKeyboard();
            hide();
            picture = QImage();
        }
    }
};

class Peer final : public QAbstractNativeEventFilter {
public:
    Peer() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        c_ = x11->connection();
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        key_ = KeycodeOf(kKeysymFive);
        for (uint16_t lock : kLocks)
            xcb_grab_key(c_, 1, screen_->root, kShift | kSuper | lock, key_, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
        xcb_flush(c_);
        qApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (key->detail != key_ || key->event != screen_->root)
            return false;
        if (!overlay_.isVisible())
            Show();
        return true;
    }

private:
    xcb_keycode_t KeycodeOf(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        auto* map = xcb_get_keyboard_mapping_reply(
            c_,
            xcb_get_keyboard_mapping(c_, setup->min_keycode,
                                     uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            const int per = map->keysyms_per_keycode;
            for (int k = 0; k <= setup->max_keycode - setup->min_keycode && !found; ++k)
                for (int i = 0; i < per; ++i)
                    if (syms[k * per + i] == keysym)
                        found = xcb_keycode_t(setup->min_keycode + k);
            std::free(map);
        }
        return found;
    }

    // One shared-memory grab of the whole screen (the segment is made once and kept).
    const uint32_t* Grab(int w, int h) {
        const size_t size = size_t(w) * size_t(h) * 4;
        if (!address_) {
            const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            address_ = static_cast<uint32_t*>(shmat(id, nullptr, 0));
            segment_ = xcb_generate_id(c_);
            xcb_shm_attach(c_, segment_, uint32_t(id), 0);
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            shmctl(id, IPC_RMID, nullptr);
        }
        auto* reply = xcb_shm_get_image_reply(
            c_,
            xcb_shm_get_image(c_, screen_->root, 0, 0, uint16_t(w), uint16_t(h), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            nullptr);
        const bool ok = reply != nullptr;
        std::free(reply);
        return ok ? address_ : nullptr;
    }

    void Show() {
        const int w = screen_->width_in_pixels, h = screen_->height_in_pixels;
        const uint32_t* screen = Grab(w, h);
        if (!screen)
            return;
        QImage dimmed(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(dimmed.scanLine(y));
            const uint32_t* in = screen + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] = 0xFF000000u | ((in[x] >> 1) & 0x7F7F7Fu);
        }
        overlay_.picture = std::move(dimmed);
        overlay_.setGeometry(0, 0, w, h);
        overlay_.show();
        overlay_.raise();
        overlay_.grabKeyboard();
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_keycode_t key_ = 0;
    xcb_shm_seg_t segment_ = 0;
    uint32_t* address_ = nullptr;
    Overlay overlay_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Peer peer;
    return app.exec();
}
