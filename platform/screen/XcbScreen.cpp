/*
 * Reads an X display through XCB (screen pixels, the window stack with its levels, cursor and
 * mouse) and copies pixels into windows. One State object opens the connection at the first call
 * that needs it, works out the root window's pixel format at once, and looks up extensions and
 * atoms later, remembering the answers. Its requests take the connection and screen as given, so
 * Connect() must have succeeded first. A grab tries shared-memory bands and falls back to plain
 * image replies, while showing pixels works through shared memory alone. Both use the same pair of
 * segments.
 */
#include "platform/screen/XcbScreen.h"

#include "platform/base/MacErrors.h"
#include "platform/quickdraw/PixelBytes.h"
#include "platform/screen/ScreenPixels.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// XCB hands out replies and errors as malloc'ed blocks that the caller must release with free();
// the default deleter of unique_ptr would use delete on them.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
// Owns one reply or error. A null pointer stands for a request that failed, so callers test it
// before reading a field.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Window levels of the window server, by window type and state.
CGWindowLevel Level(CGWindowLevelKey key) {
    return CGWindowLevelForKey(key);
}
// These are looked up once, during static initialization, and stay fixed for the life of the
// process. LevelOf() relies on them when it compares a level with kNormalLevel.
const CGWindowLevel kNormalLevel = Level(kCGNormalWindowLevelKey);
const CGWindowLevel kFloatingLevel = Level(kCGFloatingWindowLevelKey);
const CGWindowLevel kTornOffMenuLevel = Level(kCGTornOffMenuWindowLevelKey);
const CGWindowLevel kModalPanelLevel = Level(kCGModalPanelWindowLevelKey);
const CGWindowLevel kUtilityLevel = Level(kCGUtilityWindowLevelKey);
const CGWindowLevel kDockLevel = Level(kCGDockWindowLevelKey);
const CGWindowLevel kStatusLevel = Level(kCGStatusWindowLevelKey);
const CGWindowLevel kPopUpMenuLevel = Level(kCGPopUpMenuWindowLevelKey);
const CGWindowLevel kDraggingLevel = Level(kCGDraggingWindowLevelKey);
const CGWindowLevel kBackstopLevel = Level(kCGBackstopMenuLevelKey);
const CGWindowLevel kDesktopLevel = Level(kCGDesktopWindowLevelKey);

// A shared-memory grab comes in bands of kRowsPerBand rows through two small segments kept for
// the program's life (2 MB each at 3840x2160, 1 MB at 1920x1080): the server copies band k + 1
// into one while band k is converted out of the other, and no full-screen transfer buffer is
// held or made anew. The overlay's pixels go to its window through the same two segments.
constexpr int kRowsPerBand = 128;

// One shared-memory segment attached on both sides.
struct Segment {
    // A null address means the segment is not attached; ReleaseSegment() and EnsureSegment()
    // decide by it, and the id counts only while the address is set.
    xcb_shm_seg_t id = 0;
    UInt8* address = nullptr;
    size_t size = 0;
};

} // namespace

// Holds the connection and everything learnt over it. The answers are cached for the life of the
// object, so an extension that was absent at the first check is not looked for again.
struct XcbScreen::State {
    xcb_connection_t* connection = nullptr;
    // Points into the setup data that belongs to the connection, so it must not be used after
    // xcb_disconnect().
    xcb_screen_t* screen = nullptr;
    // Set by the first attempt to connect, whether or not it succeeds; a failed attempt is not
    // repeated.
    bool tried = false;

    // For an indexed screen, format.colourTable points into the colourTable vector below. That
    // vector may be overwritten in place but must not be resized afterwards, or the pointer would
    // dangle.
    ScreenPixelFormat format;
    // Stays false when the visual or its pixel size cannot be handled. Grab() then answers
    // unimpErr, although Size() can still report the dimensions.
    bool formatKnown = false;
    std::vector<UInt32> colourTable;

    // Shared memory for the grab.
    bool shmAllowed = true;
    // Starts from the extension check and is cleared again by EnsureSegment() when the server
    // refuses to attach a segment.
    bool shmAvailable = false;
    bool shmChecked = false;
    // Tells whether the last grab that got as far as reading pixels came through shared memory; a
    // call rejected for its arguments leaves it as it was.
    bool usedShm = false;
    // Band k travels through bands[k % 2]. Grab() and ShowPixels() share the pair, and a segment
    // is replaced only when a larger one is needed.
    Segment bands[2];
    Segment whole; // for GrabRaw only

    bool xfixesChecked = false;
    bool xfixesAvailable = false;

    // Atoms, fetched once.
    bool atomsLoaded = false;
    xcb_atom_t supportingWmCheck = 0, clientListStacking = 0, frameExtents = 0, wmPid = 0;
    xcb_atom_t windowType = 0, wmState = 0;
    xcb_atom_t typeDesktop = 0, typeDock = 0, typeToolbar = 0, typeMenu = 0, typeUtility = 0,
               typeSplash = 0, typeDialog = 0, typeDropdown = 0, typePopup = 0, typeTooltip = 0,
               typeNotification = 0, typeCombo = 0, typeDnd = 0;
    xcb_atom_t stateAbove = 0, stateBelow = 0, stateHidden = 0, stateModal = 0;

    // The graphics context and the segments are released first because their requests need a live
    // connection; the disconnect has to come last.
    ~State() {
        if (connection && shownGc)
            xcb_free_gc(connection, shownGc);
        ReleaseSegment(&bands[0]);
        ReleaseSegment(&bands[1]);
        ReleaseSegment(&whole);
        if (connection)
            xcb_disconnect(connection);
    }

    // Opens the display once and keeps the result. The members are set only after the screen has
    // been found, so a non-null connection also means a valid screen.
    bool Connect() {
        if (tried)
            return connection != nullptr;
        tried = true;
        int number = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &number);
        // xcb_connect() returns an object even when it fails, so the error has to be asked for,
        // and the failed object still has to be disconnected to free it.
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            return false;
        }
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        // Steps to the screen number that the display name asked for. If the server has fewer
        // screens, rem reaches 0 and the connection is given up.
        for (int i = 0; i < number && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(c);
            return false;
        }
        connection = c;
        screen = it.data;
        LoadFormat();
        return true;
    }

    // Derives the layout of root window pixels from the server's setup data. Each early return
    // leaves formatKnown false, which keeps Grab() and CanShowPixels() from using a half-filled
    // format.
    void LoadFormat() {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        format = ScreenPixelFormat{};
        format.mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        int bpp = 0;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
             xcb_format_next(&f)) {
            // Depth and storage size differ: a screen of depth 24 commonly stores each pixel in 32
            // bits. Row lengths must be computed from the storage size.
            if (f.data->depth == screen->root_depth)
                bpp = f.data->bits_per_pixel;
        }
        format.bitsPerPixel = bpp;
        xcb_visualtype_t* visual = nullptr;
        // The colour masks belong to the root window's visual, so the depths are searched for
        // exactly that id; other visuals of the same depth may order their colours differently.
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual;
             xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
                 xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screen->root_visual) {
                    visual = v.data;
                    break;
                }
            }
        }
        if (!visual || bpp == 0)
            return;
        format.redMask = visual->red_mask;
        format.greenMask = visual->green_mask;
        format.blueMask = visual->blue_mask;
        format.colourTable = nullptr;
        const bool indexed = visual->_class == XCB_VISUAL_CLASS_PSEUDO_COLOR ||
                             visual->_class == XCB_VISUAL_CLASS_STATIC_COLOR ||
                             visual->_class == XCB_VISUAL_CLASS_GRAY_SCALE ||
                             visual->_class == XCB_VISUAL_CLASS_STATIC_GRAY;
        if (indexed) {
            // The table has 256 entries, which fits 8-bit indices; an indexed screen of another
            // pixel size is left as unknown.
            if (bpp != 8)
                return;
            // The vector gets its full size before its address is stored in the format, and
            // LoadColourTable() does nothing unless it finds 256 entries.
            colourTable.assign(256, 0);
            LoadColourTable();
            format.colourTable = colourTable.data();
        }
        formatKnown = true;
    }

    // The default colormap's 256 entries; indexed pixels are looked up in it at each grab, so
    // programs that change their colours are read with the colours they show.
    void LoadColourTable() {
        if (colourTable.size() != 256)
            return;
        uint32_t pixels[256];
        for (uint32_t i = 0; i < 256; ++i)
            pixels[i] = i;
        Reply<xcb_query_colors_reply_t> reply(xcb_query_colors_reply(
            connection, xcb_query_colors(connection, screen->default_colormap, 256, pixels),
            nullptr));
        // When the query fails the previous colours stay in place, so a grab can still go on with
        // them.
        if (!reply)
            return;
        const xcb_rgb_t* rgb = xcb_query_colors_colors(reply.get());
        int n = std::min(256, xcb_query_colors_colors_length(reply.get()));
        for (int i = 0; i < n; ++i) {
            // The server gives 16 bits per channel and the high byte is kept. Red 0xFFFF, green
            // 0x8000 and blue 0 become 0xFFFF8000, with alpha always opaque.
            colourTable[i] = 0xFF000000u | (UInt32(rgb[i].red >> 8) << 16) |
                             (UInt32(rgb[i].green >> 8) << 8) | UInt32(rgb[i].blue >> 8);
        }
    }

    // Detaches the server's side, then our own, and resets the fields so that a second call does
    // nothing. The flush sends the detach now instead of leaving it in the output buffer, where
    // the server would go on holding the memory.
    void ReleaseSegment(Segment* segment) {
        if (segment->address) {
            if (connection && segment->id)
                xcb_shm_detach(connection, segment->id);
            shmdt(segment->address);
            if (connection)
                xcb_flush(connection);
        }
        *segment = Segment{};
    }

    // Asks for the extension once. A version reply shows that the server speaks it, but not that
    // it can reach our memory; that shows only when EnsureSegment() attaches a segment.
    bool SharedMemoryWorks() {
        if (!shmChecked) {
            shmChecked = true;
            const xcb_query_extension_reply_t* ext =
                xcb_get_extension_data(connection, &xcb_shm_id);
            if (ext && ext->present) {
                Reply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(
                    connection, xcb_shm_query_version(connection), nullptr));
                shmAvailable = version != nullptr;
            }
        }
        return shmAvailable;
    }

    // Makes the segment at least `size` bytes large (a smaller one is replaced).
    bool EnsureSegment(Segment* segment, size_t size) {
        if (!SharedMemoryWorks())
            return false;
        if (segment->address && segment->size >= size)
            return true;
        // The old segment goes before the new one is made, so the two are not held together. If a
        // later step fails, the caller is left with an empty segment.
        ReleaseSegment(segment);
        int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* address = shmat(id, nullptr, 0);
        // shmat() reports failure as -1, not as null. The id must then be removed by hand, since
        // no detach will ever do it.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        // The checked attach waits for the server's verdict. This has to happen before the removal
        // below, because not every system lets a segment marked for removal be attached again.
        xcb_shm_seg_t seg = xcb_generate_id(connection);
        Reply<xcb_generic_error_t> error(
            xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, id, 0)));
        // Marked for removal at once: the segment goes away with the last detach, also when the
        // program ends abnormally.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            // A server that cannot attach (a remote display) will not learn to.
            shmAvailable = false;
            return false;
        }
        segment->id = seg;
        segment->address = static_cast<UInt8*>(address);
        segment->size = size;
        return true;
    }

    // The screen's top-left width x height through the band segments, converted into argb;
    // false (nothing left waiting) when the server did not deliver, with *converted false also
    // when the pixels could not be converted.
    bool GrabInBands(UInt8* argb, long rowBytes, int width, int height, bool* converted) {
        *converted = false;
        // Rows are padded to whole 32-bit units. Five pixels of 24 bits are 120 bits; (120 + 31) /
        // 32 gives 4 units, so 16 bytes.
        const long srcRowBytes = ((long(width) * format.bitsPerPixel + 31) / 32) * 4;
        const int rows = std::min(height, kRowsPerBand);
        const size_t bandBytes = size_t(srcRowBytes) * size_t(rows);
        if (!EnsureSegment(&bands[0], bandBytes) || !EnsureSegment(&bands[1], bandBytes))
            return false;
        // Rounds up, so the last band may be short. A height of 1080 gives (1080 + 127) / 128 = 9
        // bands, the last starting at row 1024 with 56 rows.
        const int count = (height + rows - 1) / rows;
        auto top = [&](int k) { return k * rows; };
        auto rowsOf = [&](int k) { return std::min(rows, height - top(k)); };
        // Sends the request for band k without waiting for it. Neighbouring bands land in
        // different segments because of k % 2, and ~0u asks for all bit planes.
        auto ask = [&](int k) {
            return xcb_shm_get_image(connection, screen->root, 0, int16_t(top(k)),
                                     uint16_t(width), uint16_t(rowsOf(k)), ~0u,
                                     XCB_IMAGE_FORMAT_Z_PIXMAP, bands[k % 2].id, 0);
        };
        // The server is held for the whole grab, so that every band shows the same moment of
        // the screen.
        xcb_grab_server(connection);
        std::vector<xcb_shm_get_image_cookie_t> cookies(static_cast<size_t>(count));
        // Only the first two bands can be asked for up front, one per segment; a third would
        // overwrite the first before it had been read.
        for (int k = 0; k < std::min(count, 2); ++k)
            cookies[size_t(k)] = ask(k);
        xcb_flush(connection);
        bool received = true;
        *converted = true;
        for (int k = 0; k < count && received; ++k) {
            xcb_generic_error_t* e = nullptr;
            // The reply carries no pixels, but its arrival means that the server has finished
            // writing this segment, so it must be awaited before the conversion reads from it.
            Reply<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(connection, cookies[size_t(k)], &e));
            Reply<xcb_generic_error_t> error(e);
            received = reply && !error;
            if (!received) {
                if (k + 1 < count) // the band asked for next is not waited for
                    xcb_discard_reply(connection, cookies[size_t(k + 1)].sequence);
                break;
            }
            // After a failed conversion the loop still collects the remaining replies but converts
            // no more, so the result says "delivered, but not converted" and no reply is left
            // over.
            if (*converted)
                *converted = ConvertScreenPixels(format, bands[k % 2].address, srcRowBytes,
                                                 argb + long(top(k)) * rowBytes, rowBytes, width,
                                                 rowsOf(k));
            // The segment just read takes the band after next.
            if (k + 2 < count) {
                cookies[size_t(k + 2)] = ask(k + 2);
                // Without the flush the request could sit in our output buffer while band k + 1 is
                // converted, and the two sides would no longer work at the same time.
                xcb_flush(connection);
            }
        }
        // Other programs get no service from the server while the grab lasts, so both ways out of
        // the loop come through here, and the flush sends the release at once.
        xcb_ungrab_server(connection);
        xcb_flush(connection);
        return received;
    }

    // The graphics context and depth for drawing into the last window shown.
    xcb_window_t shownWindow = 0;
    xcb_gcontext_t shownGc = 0;
    uint8_t shownDepth = 0;

    // Keeps one graphics context, for the window shown last, and makes a new one when the window
    // changes. The cached fields are cleared first, so a failure does not leave a freed context
    // behind.
    bool PrepareWindow(xcb_window_t window) {
        if (window == shownWindow && shownGc)
            return true;
        if (shownGc)
            xcb_free_gc(connection, shownGc);
        shownWindow = 0;
        shownGc = 0;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        // Only these depths are accepted, since ShowPixels() sends 32-bit words.
        if (!geometry || (geometry->depth != 24 && geometry->depth != 32))
            return false;
        const xcb_gcontext_t gc = xcb_generate_id(connection);
        // Copies made with this context then send no exposure events, which nothing here would
        // read from the connection.
        const uint32_t noExposures = 0;
        xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        shownWindow = window;
        shownGc = gc;
        shownDepth = geometry->depth;
        return true;
    }

    // Waits until the server has carried out every request sent before.
    void Sync() {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only
    // when the request itself fails.
    xcb_atom_t Atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Fetches the atoms once, each with its own round trip. Windows() must call this before it
    // looks at properties or levels.
    void LoadAtoms() {
        if (atomsLoaded)
            return;
        atomsLoaded = true;
        supportingWmCheck = Atom("_NET_SUPPORTING_WM_CHECK");
        clientListStacking = Atom("_NET_CLIENT_LIST_STACKING");
        frameExtents = Atom("_NET_FRAME_EXTENTS");
        wmPid = Atom("_NET_WM_PID");
        windowType = Atom("_NET_WM_WINDOW_TYPE");
        wmState = Atom("_NET_WM_STATE");
        typeDesktop = Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        typeDock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
        typeToolbar = Atom("_NET_WM_WINDOW_TYPE_TOOLBAR");
        typeMenu = Atom("_NET_WM_WINDOW_TYPE_MENU");
        typeUtility = Atom("_NET_WM_WINDOW_TYPE_UTILITY");
        typeSplash = Atom("_NET_WM_WINDOW_TYPE_SPLASH");
        typeDialog = Atom("_NET_WM_WINDOW_TYPE_DIALOG");
        typeDropdown = Atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
        typePopup = Atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
        typeTooltip = Atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
        typeNotification = Atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
        typeCombo = Atom("_NET_WM_WINDOW_TYPE_COMBO");
        typeDnd = Atom("_NET_WM_WINDOW_TYPE_DND");
        stateAbove = Atom("_NET_WM_STATE_ABOVE");
        stateBelow = Atom("_NET_WM_STATE_BELOW");
        stateHidden = Atom("_NET_WM_STATE_HIDDEN");
        stateModal = Atom("_NET_WM_STATE_MODAL");
    }

    xcb_get_property_cookie_t RequestProperty(xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type) {
        // The length counts 32-bit units, so at most 65536 values come back; the property is read
        // from its start and not deleted.
        return xcb_get_property(connection, 0, window, property, type, 0, 1 << 16);
    }

    // A 32-bit list property (atoms, windows, cardinals) from its request; empty when absent.
    std::vector<uint32_t> Collect32(xcb_get_property_cookie_t cookie) {
        std::vector<uint32_t> out;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
        // Format 32 is required before the bytes are read as 32-bit values. A property of another
        // type arrives without its value and so also gives an empty list.
        if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE)
            return out;
        const uint32_t* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes, so 12 bytes make 3 values.
        int n = xcb_get_property_value_length(reply.get()) / 4;
        out.assign(values, values + n);
        return out;
    }

    std::vector<uint32_t> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        return Collect32(RequestProperty(window, property, type));
    }

    // A window manager that follows the EWMH names itself on the root window and on its own
    // check window.
    bool WindowManagerRuns() {
        std::vector<uint32_t> check = Property32(screen->root, supportingWmCheck, XCB_ATOM_WINDOW);
        if (check.empty())
            return false;
        // The root property can outlive the window manager that set it. The second look, at the
        // named window itself, tells a running one from such a leftover.
        std::vector<uint32_t> self = Property32(check[0], supportingWmCheck, XCB_ATOM_WINDOW);
        return !self.empty() && self[0] == check[0];
    }

    // The level of a window by its types (the first one known wins) and states. Override-redirect
    // windows without a type (menus, tooltips) float above everything.
    bool LevelOf(const std::vector<uint32_t>& types, const std::vector<uint32_t>& states,
                 bool overrideRedirect, CGWindowLevel* level) {
        // This default holds when none of the types is known. A managed window arrives with
        // overrideRedirect false and so starts as normal.
        CGWindowLevel l = overrideRedirect ? kPopUpMenuLevel : kNormalLevel;
        for (uint32_t type : types) {
            bool known = true;
            if (type == typeDesktop)
                l = kDesktopLevel;
            else if (type == typeDock)
                l = kDockLevel;
            else if (type == typeToolbar || type == typeMenu)
                l = kTornOffMenuLevel;
            else if (type == typeUtility)
                l = kUtilityLevel;
            else if (type == typeSplash)
                l = kFloatingLevel;
            else if (type == typeDialog)
                l = kNormalLevel;
            else if (type == typeDropdown || type == typePopup || type == typeTooltip ||
                     type == typeCombo)
                l = kPopUpMenuLevel;
            else if (type == typeNotification)
                l = kStatusLevel;
            else if (type == typeDnd)
                l = kDraggingLevel;
            else
                known = false;
            if (known)
                break;
        }
        // States move a window only while it is at the normal level, so a dock marked "above"
        // stays a dock. The first state that applies wins: "above" followed by "modal" gives the
        // floating level. The hidden check still runs for the whole list.
        for (uint32_t state : states) {
            if (state == stateHidden)
                return false;
            if (l == kNormalLevel && state == stateAbove)
                l = kFloatingLevel;
            else if (l == kNormalLevel && state == stateBelow)
                l = kBackstopLevel;
            else if (l == kNormalLevel && state == stateModal)
                l = kModalPanelLevel;
        }
        *level = l;
        return true;
    }

    // The requests for one window, sent for every window of the list before any reply is read,
    // so that the list costs one round trip rather than several per window.
    struct Pending {
        // Each cookie stands for a reply that must be taken exactly once, which Describe() does.
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t types, states, pid, extents;
    };

    // Only sends. The position is asked for relative to the root, since xcb_get_geometry gives it
    // relative to the parent, which for a managed client may be its frame.
    Pending Request(xcb_window_t window) {
        return Pending{window,
                       xcb_get_window_attributes(connection, window),
                       xcb_get_geometry(connection, window),
                       xcb_translate_coordinates(connection, window, screen->root, 0, 0),
                       RequestProperty(window, windowType, XCB_ATOM_ATOM),
                       RequestProperty(window, wmState, XCB_ATOM_ATOM),
                       RequestProperty(window, wmPid, XCB_ATOM_CARDINAL),
                       RequestProperty(window, frameExtents, XCB_ATOM_CARDINAL)};
    }

    // One window of the list from its replies (all of them are taken), or false when it is not
    // on screen.
    bool Describe(const Pending& p, bool managed, ScreenWindow* out) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, p.attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, p.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(connection, p.origin, nullptr));
        const std::vector<uint32_t> types = Collect32(p.types);
        const std::vector<uint32_t> states = Collect32(p.states);
        const std::vector<uint32_t> pid = Collect32(p.pid);
        const std::vector<uint32_t> extents = Collect32(p.extents);
        if (!attributes || !geometry || !origin)
            return false;
        // Input-only windows show nothing, so they are left out.
        if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            return false;
        // A managed client sits inside its frame; the frame is mapped when the client is.
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        CGWindowLevel level = kNormalLevel;
        // Override-redirect counts only for the plain list of root children; windows from a window
        // manager's list are judged by types and states.
        if (!LevelOf(types, states, !managed && attributes->override_redirect, &level))
            return false;
        int x = origin->dst_x;
        int y = origin->dst_y;
        int w = geometry->width;
        int h = geometry->height;
        if (managed) {
            // The extents come as left, right, top, bottom. With 1, 1, 24, 1, a client of 800 x
            // 600 at (100, 124) is reported as 802 x 625 at (99, 100). Without them the client's
            // own rectangle stands.
            if (extents.size() >= 4) {
                x -= int(extents[0]);
                w += int(extents[0] + extents[1]);
                y -= int(extents[2]);
                h += int(extents[2] + extents[3]);
            }
        } else {
            // A top-level window's position is that of its border's outer corner.
            int b = geometry->border_width;
            x -= b;
            y -= b;
            w += 2 * b;
            h += 2 * b;
        }
        out->id = p.window;
        // 0 stands for a window that does not state its process; the value is what the window
        // claims in its property.
        out->processId = pid.empty() ? 0 : pid[0];
        out->level = level;
        out->x = x;
        out->y = y;
        out->width = w;
        out->height = h;
        return true;
    }

    bool EnsureXfixes() {
        if (xfixesChecked)
            return xfixesAvailable;
        xfixesChecked = true;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (!ext || !ext->present)
            return false;
        // XFixes expects a client to announce its version before other requests, so this exchange
        // must come before the cursor image is asked for. Version 1 already has that request.
        Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
        xfixesAvailable = version && version->major_version >= 1;
        return xfixesAvailable;
    }
};

XcbScreen::XcbScreen() : state_(std::make_unique<State>()) {}
XcbScreen::~XcbScreen() = default;

bool XcbScreen::Connected() {
    return state_->Connect();
}

// Each of the three pointers may be null when its value is not wanted; on failure none is written.
bool XcbScreen::Size(int* width, int* height, int* bitsPerPixel) {
    if (!state_->Connect())
        return false;
    if (width)
        *width = state_->screen->width_in_pixels;
    if (height)
        *height = state_->screen->height_in_pixels;
    if (bitsPerPixel)
        *bitsPerPixel = state_->format.bitsPerPixel;
    return true;
}

// Fills width x height pixels from the screen's top-left corner, four bytes each, with rows
// rowBytes apart. The area may not exceed the screen. After a failure part way, the rows above may
// already have been written.
OSStatus XcbScreen::Grab(UInt8* argb, long rowBytes, int width, int height) {
    State& s = *state_;
    if (!s.Connect())
        return kCGErrorNoneAvailable;
    if (!argb || width <= 0 || height <= 0 || width > s.screen->width_in_pixels ||
        height > s.screen->height_in_pixels || rowBytes < 4L * width)
        return paramErr;
    if (!s.formatKnown)
        return unimpErr;
    if (s.format.colourTable)
        s.LoadColourTable();

    const int bpp = s.format.bitsPerPixel;
    s.usedShm = false;
    if (s.shmAllowed) {
        bool converted = false;
        if (s.GrabInBands(argb, rowBytes, width, height, &converted)) {
            s.usedShm = true;
            // A conversion failure is not retried through the fallback, since the pixels there
            // have the same format and would fail the same way.
            return converted ? OSStatus(noErr) : OSStatus(unimpErr);
        }
    }

    // Without shared memory the image comes in bands, so that no reply grows beyond what the
    // server will send in one piece.
    const long srcRowBytes = ((long(width) * bpp + 31) / 32) * 4;
    // As many rows as fit in 4 MB: at 7680 bytes a row that is 546, so a height of 1080 takes two
    // replies of 546 and 534 rows. At least one row is asked for, however wide it is.
    const int band = std::max(1, int((4L << 20) / srcRowBytes));
    for (int top = 0; top < height; top += band) {
        int rows = std::min(band, height - top);
        xcb_generic_error_t* e = nullptr;
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            s.connection,
            xcb_get_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.screen->root, 0, int16_t(top),
                          uint16_t(width), uint16_t(rows), ~0u),
            &e));
        Reply<xcb_generic_error_t> error(e);
        if (!reply || error)
            return kCGErrorFailure;
        // The converter reads srcRowBytes for every row, so a shorter reply has to be refused
        // before it is used.
        if (xcb_get_image_data_length(reply.get()) < srcRowBytes * rows)
            return kCGErrorFailure;
        if (!ConvertScreenPixels(s.format, xcb_get_image_data(reply.get()), srcRowBytes,
                                 argb + top * rowBytes, rowBytes, width, rows))
            return unimpErr;
    }
    return noErr;
}

// Copies the whole screen into its own segment without converting it and returns the number of
// bytes, or 0 on failure. At 1920 x 1080 with 32 bits per pixel that is 8294400. It does not fall
// back to plain replies or change usedShm.
long XcbScreen::GrabRaw() {
    State& s = *state_;
    if (!s.Connect())
        return 0;
    const int width = s.screen->width_in_pixels;
    const int height = s.screen->height_in_pixels;
    const long srcRowBytes = ((long(width) * s.format.bitsPerPixel + 31) / 32) * 4;
    const size_t size = size_t(srcRowBytes) * size_t(height);
    if (!s.shmAllowed || !s.EnsureSegment(&s.whole, size))
        return 0;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        s.connection,
        xcb_shm_get_image(s.connection, s.screen->root, 0, 0, uint16_t(width), uint16_t(height),
                          ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, s.whole.id, 0),
        nullptr));
    return reply ? long(size) : 0;
}

bool XcbScreen::UsedSharedMemory() const {
    return state_->usedShm;
}

void XcbScreen::SetSharedMemoryAllowed(bool allowed) {
    // Also switches off ShowPixels(), through CanShowPixels(), and GrabRaw(). Segments that exist
    // already stay attached.
    state_->shmAllowed = allowed;
}

// Prefers the window manager's list of clients and otherwise takes the root's direct children. The
// result is cleared first, so it is empty when false is returned.
bool XcbScreen::Windows(std::vector<ScreenWindow>* frontToBack) {
    State& s = *state_;
    frontToBack->clear();
    if (!s.Connect())
        return false;
    s.LoadAtoms();
    std::vector<uint32_t> stacking;
    bool managed = s.WindowManagerRuns();
    if (managed)
        stacking = s.Property32(s.screen->root, s.clientListStacking, XCB_ATOM_WINDOW);
    if (stacking.empty()) {
        // An empty client list counts as no window manager: the children of the root are top-level
        // windows, so Describe() must use their borders instead of frame extents.
        managed = false;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
            s.connection, xcb_query_tree(s.connection, s.screen->root), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        stacking.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    // Both lists run bottom to top.
    std::vector<State::Pending> pending;
    pending.reserve(stacking.size());
    // Going backwards puts the frontmost window first. Replies are read in this same order below,
    // so the result keeps it.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
        pending.push_back(s.Request(*it));
    for (const State::Pending& p : pending) {
        ScreenWindow w;
        if (s.Describe(p, managed, &w))
            frontToBack->push_back(w);
    }
    return true;
}

// Position, hot spot and serial are filled in even without the image, which spares a caller that
// only watches the serial the pixel conversion. The reply itself still carries the pixels.
bool XcbScreen::Cursor(ScreenCursor* cursor, bool withImage) {
    State& s = *state_;
    if (!s.Connect() || !s.EnsureXfixes())
        return false;
    Reply<xcb_xfixes_get_cursor_image_reply_t> reply(xcb_xfixes_get_cursor_image_reply(
        s.connection, xcb_xfixes_get_cursor_image(s.connection), nullptr));
    if (!reply)
        return false;
    cursor->width = reply->width;
    cursor->height = reply->height;
    cursor->hotX = reply->xhot;
    cursor->hotY = reply->yhot;
    cursor->x = reply->x;
    cursor->y = reply->y;
    cursor->serial = reply->cursor_serial;
    cursor->pixels.clear();
    if (withImage) {
        const uint32_t* p = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
        size_t n = size_t(reply->width) * reply->height;
        // The loop below reads n values, so a short image is refused; the other fields have been
        // set by then.
        if (size_t(xcb_xfixes_get_cursor_image_cursor_image_length(reply.get())) < n)
            return false;
        cursor->pixels.resize(n);
        // The server's pixels have premultiplied alpha; ours do not.
        for (size_t i = 0; i < n; ++i) {
            UInt32 v = p[i];
            UInt32 a = v >> 24;
            // A fully transparent pixel has no colour to recover, and the division below would be
            // by zero.
            if (a == 0) {
                cursor->pixels[i] = 0;
                continue;
            }
            // Divides by alpha with rounding: at alpha 128 a channel of 64 gives (64 * 255 + 64) /
            // 128 = 128. The limit of 255 keeps a channel larger than its alpha from spilling into
            // its neighbour.
            auto un = [a](UInt32 c) { return std::min<UInt32>(255, (c * 255 + a / 2) / a); };
            cursor->pixels[i] = (a << 24) | (un((v >> 16) & 0xFF) << 16) |
                                (un((v >> 8) & 0xFF) << 8) | un(v & 0xFF);
        }
    }
    return true;
}

// Needs no extension. Coordinates are relative to the root window, and null pointers are skipped.
bool XcbScreen::Mouse(int* x, int* y, bool* buttonDown) {
    State& s = *state_;
    if (!s.Connect())
        return false;
    Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        s.connection, xcb_query_pointer(s.connection, s.screen->root), nullptr));
    if (!reply)
        return false;
    if (x)
        *x = reply->root_x;
    if (y)
        *y = reply->root_y;
    // The mask also holds modifier keys and the other buttons, so the first button's bit is picked
    // out.
    if (buttonDown)
        *buttonDown = (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
    return true;
}

bool XcbScreen::CanShowPixels() {
    State& s = *state_;
    // The port's pixels go to the server as 32-bit words 0xXXRRGGBB in the host's order.
    return s.Connect() && s.formatKnown && s.shmAllowed && s.format.bitsPerPixel == 32 &&
           !s.format.colourTable && !s.format.mostSignificantFirst &&
           s.format.redMask == 0x00FF0000 && s.format.greenMask == 0x0000FF00 &&
           s.format.blueMask == 0x000000FF && s.SharedMemoryWorks();
}

bool XcbScreen::ShowPixels(UInt32 window, const UInt8* argb, long rowBytes, int x, int y,
                           int width, int height) {
    State& s = *state_;
    // The size limit keeps the 16-bit casts below from wrapping. The checks run in this order
    // because PrepareWindow() needs the connection that CanShowPixels() opens.
    if (!argb || width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        !CanShowPixels() || !s.PrepareWindow(window))
        return false;
    // The pixels go through the two band segments in turn: one is filled while the server
    // copies the other to the window, and a segment is filled again only once the server is
    // done with it.
    const int rows = std::min(height, kRowsPerBand);
    // Rows are packed at width * 4 bytes without padding, which matches what the server expects at
    // 32 bits per pixel.
    const size_t bandBytes = size_t(width) * 4 * size_t(rows);
    if (!s.EnsureSegment(&s.bands[0], bandBytes) || !s.EnsureSegment(&s.bands[1], bandBytes))
        return false;
    // With 300 rows this gives 3 bands of 128, 128 and 44 rows.
    const int count = (height + rows - 1) / rows;
    for (int k = 0; k < count; ++k) {
        // Before band 2 both earlier copies are waited for, so band 3 can reuse the other segment
        // without a second wait; after that, one round trip serves each pair of bands.
        if (k >= 2 && k % 2 == 0)
            s.Sync();
        const int top = k * rows;
        const int n = std::min(rows, height - top);
        UInt8* band = s.bands[k % 2].address;
        for (int r = 0; r < n; ++r)
            ReversePixelBytes(argb + long(top + r) * rowBytes, band + size_t(r) * width * 4,
                              width, 0xFF000000u);
        // The segment starts with this band's first row, so the source offset is 0 and only the
        // target moves down by top. The server reads the memory after this call returns.
        xcb_shm_put_image(s.connection, window, s.shownGc, uint16_t(width), uint16_t(n), 0, 0,
                          uint16_t(width), uint16_t(n), int16_t(x), int16_t(y + top),
                          s.shownDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.bands[k % 2].id, 0);
        xcb_flush(s.connection);
    }
    // The segments must be free again before returning, because the next grab or show writes into
    // them straight away.
    s.Sync();
    // The puts are unchecked, so false here means a lost connection, not a single refused request.
    return !xcb_connection_has_error(s.connection);
}

bool XcbScreen::HasFunction(const char* name) {
    // The cursor functions need XFixes; everything else needs only the server.
    if (!state_->Connect())
        return false;
    const std::string n = name ? name : "";
    // The excluded name contains "Cursor" but asks only for a position, which Mouse() gets without
    // XFixes.
    if (n.find("Cursor") != std::string::npos && n != "CGSGetCurrentCursorLocation")
        return state_->EnsureXfixes();
    return true;
}

void XcbScreen::Beep(short) {
    if (!state_->Connect())
        return;
    // 0 rings at the user's base volume; the argument is ignored. No reply is awaited, so without
    // the flush the bell could stay in the buffer until some later request.
    xcb_bell(state_->connection, 0);
    xcb_flush(state_->connection);
}
