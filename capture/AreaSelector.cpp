#include "capture/AreaSelector.h"

#include "capture/WindowServerCalls.h"
#include "platform/Owners.h"
#include "platform/screen/CGDisplay.h"
#include "platform/screen/Mouse.h"
#include "platform/quickdraw/PixelBytes.h"
#include "platform/screen/OverlayWindow.h"
#include "platform/screen/ScreenGrab.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr short kGreyTableId = 40;
// How long the last session's full-screen memory is kept for the next session.
constexpr EventTimerInterval kKeepSeconds = 15;

const BitMap* Bits(GWorldPtr world) {
    return GetPortBitMapForCopyBits(world);
}

void CopyRect(GWorldPtr from, GWorldPtr to, const Rect& r) {
    if (from && to)
        CopyBits(Bits(from), Bits(to), &r, &r, srcCopy, nullptr);
}

Rect Grown(const Rect& r, int by) {
    Rect g = r;
    InsetRect(&g, short(-by), short(-by));
    return g;
}

Rect Normalised(const Rect& r) {
    return Rect{std::min(r.top, r.bottom), std::min(r.left, r.right), std::max(r.top, r.bottom),
                std::max(r.left, r.right)};
}

void EmptyTimer(EventLoopTimerRef, void*) {}

// Makes a 32-bit offscreen of width x height at the origin; null when it cannot be made.
GWorldPtr NewWorld(int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    Rect bounds{0, 0, short(height), short(width)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr)
        return nullptr;
    return world;
}

void Dispose(GWorldPtr* world) {
    GWorldOwner(std::exchange(*world, nullptr)).reset();
}

// The main display's size, when there is a display whose coordinates QuickDraw can hold.
bool MainScreenSize(int* width, int* height) {
    const CGDirectDisplayID display = CGMainDisplayID();
    const size_t w = CGDisplayPixelsWide(display);
    const size_t h = CGDisplayPixelsHigh(display);
    if (display == kCGNullDirectDisplay || w == 0 || h == 0 || w > 32767 || h > 32767)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

// Reads the whole main screen into a 32-bit offscreen of its size.
OSStatus GrabInto(GWorldPtr world, int width, int height) {
    PixMapHandle pm = GetGWorldPixMap(world);
    LockPixels(pm);
    const OSStatus grabbed = GrabMainScreen(reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)),
                                            GetPixRowBytes(pm), width, height);
    UnlockPixels(pm);
    return grabbed;
}

// Fills a 32-bit offscreen with one opaque colour.
void FillWorld(GWorldPtr world, UInt8 red, UInt8 green, UInt8 blue) {
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || GetPixDepth(pm) != 32)
        return;
    Rect bounds;
    GetPixBounds(pm, &bounds);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    const UInt8 argb[4] = {0xFF, red, green, blue};
    for (int y = 0; y < bounds.bottom - bounds.top; ++y) {
        UInt8* row = base + y * rowBytes;
        for (int x = 0; x < bounds.right - bounds.left; ++x)
            std::memcpy(row + 4 * x, argb, 4);
    }
}

} // namespace

AreaSelector::AreaSelector(const AreaSelectorOwner& owner) : m_owner(owner) {
    m_greyTable = GetCTable(kGreyTableId);
}

AreaSelector::~AreaSelector() {
    Close();
    ReleaseKeptMemory();
    if (m_keepTimerUPP)
        DisposeEventLoopTimerUPP(m_keepTimerUPP);
    if (m_greyTable)
        DisposeCTable(m_greyTable);
}

bool AreaSelector::Open() {
    Close();
    // The kept memory is this session's now.
    RemoveEventLoopTimer(m_keepTimer);
    m_keepTimer = nullptr;
    m_mode = kSelectionModeNone;
    m_accelerated = CGDisplayUsesOpenGLAcceleration(CGMainDisplayID()) != 0;
    if (!Freeze()) {
        Close();
        return false;
    }
    m_selection = Rect{0, 0, 300, 300};
    const Rect screen{0, 0, m_screenHeight, m_screenWidth};
    if (CreateOverlayWindow(&screen, &m_window) != noErr) {
        Close();
        return false;
    }
    // What the window shows is its port: the frame and the handles are drawn straight into it,
    // and each change is put on the screen from there.
    m_backBuffer = GetOverlayPort(m_window);
    BringOverlayToFront(m_window);
    m_handlerUPP = NewEventHandlerUPP(&AreaSelector::HandleEvent);
    const EventTypeSpec types[] = {{kEventClassWindow, kEventWindowDrawContent},
                                   {kEventClassMouse, kEventMouseDown},
                                   {kEventClassMouse, kEventMouseMoved},
                                   {kEventClassMouse, kEventMouseUp}};
    InstallEventHandler(GetWindowEventTarget(m_window), m_handlerUPP, 4, types, this, &m_handler);
    m_timerUPP = NewEventLoopTimerUPP(&EmptyTimer);
    // Until the application chooses a mode, the window shows the base image.
    DrawContent();
    return true;
}

bool AreaSelector::Close() {
    RemoveEventLoopTimer(m_timer);
    m_timer = nullptr;
    if (m_timerUPP) {
        DisposeEventLoopTimerUPP(m_timerUPP);
        m_timerUPP = nullptr;
    }
    if (m_handler) {
        RemoveEventHandler(m_handler);
        m_handler = nullptr;
    }
    if (m_handlerUPP) {
        DisposeEventHandlerUPP(m_handlerUPP);
        m_handlerUPP = nullptr;
    }
    m_backBuffer = nullptr; // the window's port goes with it
    if (m_window) {
        ShowOverlayWindow(m_window, false);
        DisposeOverlayWindow(m_window);
        m_window = nullptr;
    }
    // The full-screen memory (the freeze here, the port in the overlay layer) is kept for a next
    // session that comes soon, and given back after a while: the program may wait all day.
    if (m_freeze) {
        Dispose(&m_spareFreeze);
        m_spareFreeze = m_freeze;
        m_freeze = nullptr;
        if (!m_keepTimerUPP)
            m_keepTimerUPP = NewEventLoopTimerUPP(&AreaSelector::KeepTimeOver);
        RemoveEventLoopTimer(m_keepTimer);
        m_keepTimer = nullptr;
        InstallEventLoopTimer(GetMainEventLoop(), kKeepSeconds, 0, m_keepTimerUPP, this,
                              &m_keepTimer);
    }
    Dispose(&m_cursorArea);
    Clear();
    return true;
}

void AreaSelector::KeepTimeOver(EventLoopTimerRef, void* userData) {
    auto* self = static_cast<AreaSelector*>(userData);
    self->m_keepTimer = nullptr; // a timer that fires once is gone after it fired
    self->ReleaseKeptMemory();
}

void AreaSelector::ReleaseKeptMemory() {
    RemoveEventLoopTimer(m_keepTimer);
    m_keepTimer = nullptr;
    Dispose(&m_spareFreeze);
    ReleaseOverlaySpares();
}

void AreaSelector::ReleaseFreeze() {
    Dispose(&m_freeze);
}

void AreaSelector::Show(bool visible) {
    if (m_window)
        ShowOverlayWindow(m_window, visible);
}

void AreaSelector::BringToFront() {
    if (m_window)
        BringOverlayToFront(m_window);
}

void AreaSelector::SetChangeCallback(SelectionChangedProc proc, void* context) {
    m_callback = proc;
    m_callbackContext = context;
}

bool AreaSelector::Prepare() {
    if (m_freeze)
        return true;
    int w = 0, h = 0;
    if (!MainScreenSize(&w, &h))
        return false;
    // One pixel read sets up the way to the screen's pixels; no full-screen memory is taken
    // ahead of a session.
    UInt8 pixel[4];
    return GrabMainScreen(pixel, sizeof pixel, 1, 1) == noErr;
}

bool AreaSelector::Freeze() {
    Refresh();
    int width = 0, height = 0;
    if (!MainScreenSize(&width, &height))
        return false;
    m_screenWidth = short(width);
    m_screenHeight = short(height);
    PublishMainScreen();

    // The freeze is 32 bits deep whatever the screen's depth: the screen layer converts 16-bit
    // and indexed pixels through their masks or colour table. The last session's is taken again
    // when it is still kept and the screen has its size: the grab overwrites every pixel of it.
    if (m_spareFreeze) {
        Rect kept;
        GetPortBounds(m_spareFreeze, &kept);
        if (kept.right - kept.left == m_screenWidth && kept.bottom - kept.top == m_screenHeight)
            std::swap(m_freeze, m_spareFreeze);
        Dispose(&m_spareFreeze);
    }
    if (!m_freeze)
        m_freeze = NewWorld(m_screenWidth, m_screenHeight);
    if (!m_freeze)
        return false;

    CGSConnection connection = 0;
    if (CGSNewConnection(0, &connection) != 0)
        return false;
    m_cursorRecorder.SetConnection(connection);
    m_cursorRecorder.Start();
    m_cursorRecorder.Sample();

    const OSStatus grabbed = GrabInto(m_freeze, m_screenWidth, m_screenHeight);
    CGSReleaseConnection(connection);
    if (grabbed != noErr)
        return false;

    PaintCursor();
    return true;
}

void AreaSelector::PaintCursor() {
    const CursorSample* sample = m_cursorRecorder.FindAt(0);
    if (!sample || !sample->HasImage())
        return;
    const int w = int(sample->cursorRect.size.width);
    const int h = int(sample->cursorRect.size.height);
    const Rect imageRect{short(sample->cursorRect.origin.y), short(sample->cursorRect.origin.x),
                         short(int(sample->cursorRect.origin.y) + h),
                         short(int(sample->cursorRect.origin.x) + w)};
    const int left = int(sample->location.x - sample->hotSpot.x + sample->cursorRect.origin.x);
    const int top = int(sample->location.y - sample->hotSpot.y + sample->cursorRect.origin.y);
    const Rect screenRect{short(top), short(left), short(top + h), short(left + w)};

    Dispose(&m_cursorArea);
    m_cursorArea = NewWorld(w, h);
    if (!m_cursorArea)
        return; // without the saved area the cursor could not be taken out again
    const Rect areaRect{0, 0, short(h), short(w)};
    CopyBits(Bits(m_freeze), Bits(m_cursorArea), &screenRect, &areaRect, srcCopy, nullptr);
    m_cursorRect = screenRect;

    GWorldPtr image = nullptr;
    GWorldPtr mask = nullptr;
    if (CursorRecorder::MakeCursorGWorlds(*sample, &image, &mask, m_greyTable)) {
        // Composited by its alpha: transparent pixels leave the screen as it was.
        CopyDeepMask(Bits(image), Bits(mask), Bits(m_freeze), &imageRect, &imageRect, &screenRect,
                     srcCopy, nullptr);
    }
    Dispose(&image);
    Dispose(&mask);
}

bool AreaSelector::Dimmed() const {
    return m_owner.dimSelection && m_owner.dimSelection(m_owner.app);
}

// The base image is not kept as a picture of its own: the dimmed screen is made from the freeze
// where it is drawn, in one pass that costs what a copy does.
void AreaSelector::CopyBase(GWorldPtr to, const Rect& rect) {
    if (!m_freeze || !to)
        return;
    if (!Dimmed()) {
        CopyRect(m_freeze, to, rect);
        return;
    }
    PixMapHandle from = GetGWorldPixMap(m_freeze);
    PixMapHandle into = GetGWorldPixMap(to);
    Rect a, b, r;
    GetPixBounds(from, &a);
    GetPixBounds(into, &b);
    if (!SectRect(&rect, &a, &r) || !SectRect(&r, &b, &r))
        return;
    const long fromRow = GetPixRowBytes(from), intoRow = GetPixRowBytes(into);
    const UInt8* source = reinterpret_cast<const UInt8*>(GetPixBaseAddr(from)) +
                          long(r.top - a.top) * fromRow + long(r.left - a.left) * 4;
    UInt8* target = reinterpret_cast<UInt8*>(GetPixBaseAddr(into)) +
                    long(r.top - b.top) * intoRow + long(r.left - b.left) * 4;
    for (int y = 0; y < r.bottom - r.top; ++y)
        HalvePixels(source + y * fromRow, target + y * intoRow, r.right - r.left);
}

void AreaSelector::RebuildBackBuffer() {
    const Rect screen{0, 0, m_screenHeight, m_screenWidth};
    CopyBase(m_backBuffer, screen);
}

void AreaSelector::ShowRect(GWorldPtr source, const Rect& rect) {
    CGrafPtr port = GetOverlayPort(m_window);
    if (!source || !port)
        return;
    if (source != port) {
        const RegionOwner visible(NewRgn());
        GetPortVisibleRegion(port, visible.get());
        CopyBits(Bits(source), Bits(port), &rect, &rect, srcCopy, visible.get());
    }
    const RegionOwner changed(NewRgn());
    RectRgn(changed.get(), &rect);
    QDFlushPortBuffer(port, changed.get());
}

void AreaSelector::SetMode(SInt32 mode) {
    m_mode = mode;
    m_eraseRect = m_selection;
    if (!m_backBuffer)
        return;
    RebuildBackBuffer();
    if (mode != kSelectionModeWindow) {
        DrawSelectionFrame();
        ShowRect(m_backBuffer, m_dirtyRect);
    } else {
        // No frame is drawn in this mode: take the last one off the window before picking.
        ShowRect(m_backBuffer, Grown(m_eraseRect, 10));
        OnMouseDown(0, 0);
    }
}

bool AreaSelector::SetSelection(Rect* rect) {
    if (!rect)
        return false;
    Rect r = Normalised(*rect);
    r.left = std::max<short>(r.left, 0);
    r.top = std::max<short>(r.top, 0);
    r.right = std::min<short>(r.right, m_screenWidth);
    r.bottom = std::min<short>(r.bottom, m_screenHeight);
    // A rectangle wholly off the screen clamps to an empty one at the nearest edge.
    r.left = std::min(r.left, r.right);
    r.top = std::min(r.top, r.bottom);
    const bool unchanged = EqualRect(&r, rect);
    *rect = r;
    m_eraseRect = m_selection;
    m_selection = r;
    if (m_backBuffer) {
        RebuildBackBuffer();
        DrawSelectionFrame();
        ShowRect(m_backBuffer, Grown(m_dirtyRect, 10));
    }
    return unchanged;
}

void AreaSelector::ClearSelection() {
    m_mode = kSelectionModeNone;
    if (!m_backBuffer)
        return;
    const Rect area = Grown(m_selection, 8);
    CopyBase(m_backBuffer, area);
    ShowRect(m_backBuffer, area);
}

void AreaSelector::DrawContent() {
    const Rect screen{0, 0, m_screenHeight, m_screenWidth};
    // In mode 0 the window shows the base image; the port is then made from it again.
    if (m_mode == kSelectionModeNone)
        CopyBase(m_backBuffer, screen);
    ShowRect(m_backBuffer, screen);
}

bool AreaSelector::CursorPatch(const Rect& selection, Rect* from, Rect* to) const {
    // Only the part of the saved area that was on the screen holds screen pixels.
    const Rect screen{0, 0, m_screenHeight, m_screenWidth};
    Rect onScreen;
    if (!m_cursorArea || !SectRect(&m_cursorRect, &screen, &onScreen))
        return false;
    *from = onScreen;
    OffsetRect(from, short(-m_cursorRect.left), short(-m_cursorRect.top));
    *to = onScreen;
    OffsetRect(to, short(-selection.left), short(-selection.top));
    return true;
}

bool AreaSelector::CopySelection(GWorldPtr* out, bool withCursor) {
    if (!out)
        return false;
    *out = nullptr;
    const Rect sel = Normalised(m_selection);
    const int w = sel.right - sel.left;
    const int h = sel.bottom - sel.top;
    GWorldPtr world = NewWorld(w, h);
    if (!world)
        return false;
    // What lies beyond the frozen screen (a picked window reaching off it) is opaque black;
    // CopyBits leaves those parts alone and reads nothing outside the freeze.
    FillWorld(world, 0, 0, 0);
    const Rect whole{0, 0, short(h), short(w)};
    if (m_freeze)
        CopyBits(Bits(m_freeze), Bits(world), &sel, &whole, srcCopy, nullptr);
    Rect from, to;
    if (!withCursor && CursorPatch(sel, &from, &to))
        CopyBits(Bits(m_cursorArea), Bits(world), &from, &to, srcCopy, nullptr);
    *out = world;
    return true;
}

bool AreaSelector::CopySelection(Image* out, bool withCursor) {
    if (!out)
        return false;
    const Rect sel = Normalised(m_selection);
    const int w = sel.right - sel.left;
    const int h = sel.bottom - sel.top;
    if (w <= 0 || h <= 0 || !out->Create(UInt32(w), UInt32(h), 24, nullptr, false))
        return false;
    const Rect screen{0, 0, m_screenHeight, m_screenWidth};
    Rect onScreen;
    // What lies beyond the frozen screen is black, as in the offscreen copy.
    if (!m_freeze || !SectRect(&sel, &screen, &onScreen) || !EqualRect(&onScreen, &sel))
        out->Fill(0);
    if (m_freeze)
        out->CopyFromGWorld(m_freeze, sel, 0, 0);
    Rect from, to;
    if (!withCursor && CursorPatch(sel, &from, &to))
        out->CopyFromGWorld(m_cursorArea, from, to.left, to.top);
    return true;
}

void AreaSelector::DrawSelectionFrame() {
    if (!m_backBuffer)
        return;
    const Rect n = Normalised(m_selection);
    const int L = n.left, R = n.right, T = n.top, B = n.bottom;
    const int W = R - L, H = B - T;
    const int hw = W >> 1, hh = H >> 1;

    CopyRect(m_freeze, m_backBuffer, n);

    // The frame is drawn in inverting 1-pixel lines, each line on its own, so pixels where two
    // lines meet (the handles' corners) are inverted twice.
    CGrafPtr oldPort;
    GDHandle oldDevice;
    GetGWorld(&oldPort, &oldDevice);
    SetGWorld(m_backBuffer, nullptr);
    PenNormal();
    PenMode(patXor);
    auto line = [](int x0, int y0, int x1, int y1) {
        MoveTo(short(x0), short(y0));
        LineTo(short(x1), short(y1));
    };
    // Edges, with gaps where the handles sit.
    line(L + 4, T, L + 4 + (hw - 8), T);
    line(L + 4 + hw, T, L + 4 + hw + (L & 1) + (hw - 8), T);
    line(L + 4, B, L + 4 + (hw - 8), B);
    line(L + 4 + hw, B, L + 4 + hw + (L & 1) + (hw - 8), B);
    line(L, T + 4, L, T + 4 + (hh - 8));
    line(L, T + 4 + hh, L, T + 4 + hh + (T & 1) + (hh - 8));
    line(R, T + 4, R, T + 4 + (hh - 8));
    line(R, T + 4 + hh, R, T + 4 + hh + (T & 1) + (hh - 8));
    // Handles: closed 8 x 8 outlines from (x, y).
    auto handle = [&line](int x, int y) {
        line(x, y, x + 8, y);
        line(x + 8, y, x + 8, y + 8);
        line(x + 8, y + 8, x, y + 8);
        line(x, y + 8, x, y);
    };
    handle(L - 4, T - 4);
    handle(L - 4 + hw, T - 4);
    handle(R - 4, T - 4);
    handle(R - 4, T - 4 + hh);
    handle(R - 4, B - 4);
    handle(R - 4 - hw, B - 4);
    handle(L - 4, B - 4);
    handle(L - 4, B - 4 - hh);
    PenMode(patCopy);
    SetGWorld(oldPort, oldDevice);

    const Rect grown = Grown(n, 10);
    UnionRect(&grown, &m_eraseRect, &m_dirtyRect);
    m_eraseRect = grown;
}

AreaSelector::Zone AreaSelector::HitTest(int x, int y) const {
    const int L4 = m_selection.left - 4;
    const int T4 = m_selection.top - 4;
    const int W = m_selection.right - m_selection.left;
    const int H = m_selection.bottom - m_selection.top;
    if (x < L4 || x > L4 + W + 8 || y < T4 || y > T4 + H + 8)
        return kOutside;
    const int cols[3] = {L4, L4 + (W >> 1), L4 + 2 * (W >> 1)};
    const int rows[3] = {T4, T4 + (H >> 1), T4 + 2 * (H >> 1)};
    auto in = [x, y](int col, int row) {
        return x >= col && x <= col + 8 && y >= row && y <= row + 8;
    };
    if (in(cols[0], rows[0]) && x < m_selection.left + 4)
        return kTopLeft;
    if (in(cols[1], rows[0]))
        return kTop;
    if (in(cols[2], rows[0]))
        return kTopRight;
    if (in(cols[2], rows[1]))
        return kRight;
    if (in(cols[2], rows[2]))
        return kBottomRight;
    if (in(cols[1], rows[2]))
        return kBottom;
    if (in(cols[0], rows[2]))
        return kBottomLeft;
    if (in(cols[0], rows[1]))
        return kLeft;
    return kMoveArea;
}

void AreaSelector::OnMouseMoved(int x, int y) {
    UInt32 kind = kSelectionCursorArrow;
    if (m_mode == kSelectionModeRectangle) {
        switch (HitTest(x, y)) {
        case kTopLeft:
        case kBottomRight:
            kind = kSelectionCursorDiagonalDown;
            break;
        case kTop:
        case kBottom:
            kind = kSelectionCursorVertical;
            break;
        case kTopRight:
        case kBottomLeft:
            kind = kSelectionCursorDiagonalUp;
            break;
        case kRight:
        case kLeft:
            kind = kSelectionCursorHorizontal;
            break;
        case kMoveArea:
            kind = kSelectionCursorMove;
            break;
        case kOutside:
            break;
        }
    }
    if (m_owner.setCursorKind)
        m_owner.setCursorKind(m_owner.app, kind,
                              UInt32(reinterpret_cast<std::uintptr_t>(m_window)));
}

void AreaSelector::NotifyChange() {
    if (m_callback)
        m_callback(m_selection, m_callbackContext);
}

void AreaSelector::OnMouseDown(int x, int y) {
    switch (m_mode) {
    case kSelectionModeNone:
        SysBeep(5);
        return;
    case kSelectionModeRectangle: {
        const Zone zone = HitTest(x, y);
        if (zone == kOutside) {
            SysBeep(0);
            return;
        }
        DragLoop(zone);
        NotifyChange();
        return;
    }
    case kSelectionModeWindow: {
        Point where;
        GetMouse(&where);
        const WindowRecord* window = WindowAtPoint(where);
        if (!window)
            return;
        const Rect old = m_selection;
        CopyBase(m_backBuffer, old);
        m_eraseRect = old;
        const int left = int(window->rect.origin.x);
        const int top = int(window->rect.origin.y);
        m_selection = Rect{short(top), short(left), short(top + int(window->rect.size.height)),
                           short(left + int(window->rect.size.width))};
        CopyRect(m_freeze, m_backBuffer, m_selection);
        UnionRect(&old, &m_selection, &m_dirtyRect);
        ShowRect(m_backBuffer, m_dirtyRect);
        NotifyChange();
        return;
    }
    default:
        return;
    }
}

void AreaSelector::DragLoop(Zone zone) {
    if (m_owner.hideCurrentPane)
        m_owner.hideCurrentPane(m_owner.app);
    Point previous;
    GetMouse(&previous);
    // The drag starts by erasing what was last drawn: the frame's whole area with its handles,
    // which reach beyond the selection, so that nothing of it stays on the overlay.
    CGrafPtr port = GetOverlayPort(m_window);
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point tracked;
        if (TrackMouseLocation(port, &tracked, &result) != noErr)
            result = kMouseTrackingMouseUp;
        Point now;
        GetMouse(&now);
        CopyBase(m_backBuffer, m_eraseRect);
        const int dx = now.h - previous.h;
        const int dy = now.v - previous.v;
        if (zone == kMoveArea)
            MoveSelectionBy(dx, dy);
        else
            ResizeSelectionBy(zone, dx, dy);
        previous = now;
        DrawSelectionFrame();
        ShowRect(m_backBuffer, m_dirtyRect);
    }
    if (zone != kMoveArea)
        NormaliseSelection();
    if (m_owner.showCurrentPane)
        m_owner.showCurrentPane(m_owner.app);
}

void AreaSelector::ResizeSelectionBy(Zone zone, int dx, int dy) {
    auto clampX = [this](int v) { return short(std::clamp(v, 0, int(m_screenWidth))); };
    auto clampY = [this](int v) { return short(std::clamp(v, 0, int(m_screenHeight))); };
    Rect& s = m_selection;
    const bool left = zone == kTopLeft || zone == kBottomLeft || zone == kLeft;
    const bool right = zone == kTopRight || zone == kBottomRight || zone == kRight;
    const bool top = zone == kTopLeft || zone == kTop || zone == kTopRight;
    const bool bottom = zone == kBottomRight || zone == kBottom || zone == kBottomLeft;
    if (left)
        s.left = clampX(s.left + dx);
    if (right)
        s.right = clampX(s.right + dx);
    if (top)
        s.top = clampY(s.top + dy);
    if (bottom)
        s.bottom = clampY(s.bottom + dy);
}

void AreaSelector::MoveSelectionBy(int dx, int dy) {
    int l = m_selection.left + dx, r = m_selection.right + dx;
    int t = m_selection.top + dy, b = m_selection.bottom + dy;
    if (l < 0) {
        r -= l;
        l = 0;
    }
    if (r > m_screenWidth) {
        l -= r - m_screenWidth;
        r = m_screenWidth;
    }
    if (t < 0) {
        b -= t;
        t = 0;
    }
    if (b > m_screenHeight) {
        t -= b - m_screenHeight;
        b = m_screenHeight;
    }
    m_selection = Rect{short(t), short(l), short(b), short(r)};
}

void AreaSelector::NormaliseSelection() {
    m_selection = Normalised(m_selection);
}

OSStatus AreaSelector::HandleEvent(EventHandlerCallRef, EventRef event, void* userData) {
    AreaSelector* self = static_cast<AreaSelector*>(userData);
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 kind = GetEventKind(event);
    if (eventClass == kEventClassMouse) {
        Point where{0, 0};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where,
                          nullptr, &where);
        UInt32 modifiers = 0;
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers,
                          nullptr, &modifiers);
        if (kind == kEventMouseMoved)
            self->OnMouseMoved(where.h, where.v);
        else if (kind == kEventMouseDown)
            self->OnMouseDown(where.h, where.v);
        return noErr;
    }
    if (eventClass == kEventClassWindow && kind == kEventWindowDrawContent) {
        self->DrawContent();
        return noErr;
    }
    return eventNotHandledErr;
}
