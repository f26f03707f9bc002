#include "capture/AreaSelector.h"

#include "capture/WindowServerCalls.h"
#include "platform/Owners.h"
#include "platform/quickdraw/PixelBytes.h"
#include "platform/screen/CGDisplay.h"
#include "platform/screen/Mouse.h"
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

// Makes a 32-bit offscreen of width x height at the origin; none when it cannot be made.
GWorldOwner NewWorld(int width, int height) {
    GWorldOwner world;
    if (width <= 0 || height <= 0)
        return world;
    Rect bounds{0, 0, short(height), short(width)};
    if (NewGWorld(world.out(), 32, &bounds, nullptr, nullptr, 0) != noErr)
        world.reset();
    return world;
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

AreaSelector::AreaSelector(const AreaSelectorOwner& owner) : owner_(owner) {
    greyTable_.reset(GetCTable(kGreyTableId));
}

AreaSelector::~AreaSelector() {
    Close();
    ReleaseKeptMemory();
}

bool AreaSelector::Open() {
    Close();
    // The kept memory is this session's now.
    RemoveEventLoopTimer(keepTimer_);
    keepTimer_ = nullptr;
    mode_ = kSelectionModeNone;
    accelerated_ = CGDisplayUsesOpenGLAcceleration(CGMainDisplayID()) != 0;
    if (!Freeze()) {
        Close();
        return false;
    }
    selection_ = Rect{0, 0, 300, 300};
    const Rect screen{0, 0, screenHeight_, screenWidth_};
    if (CreateOverlayWindow(&screen, window_.out()) != noErr) {
        Close();
        return false;
    }
    // What the window shows is its port: the frame and the handles are drawn straight into it,
    // and each change is put on the screen from there.
    backBuffer_ = GetOverlayPort(window_.get());
    BringOverlayToFront(window_.get());
    handlerUPP_.reset(NewEventHandlerUPP(&AreaSelector::HandleEvent));
    const EventTypeSpec types[] = {{kEventClassWindow, kEventWindowDrawContent},
                                   {kEventClassMouse, kEventMouseDown},
                                   {kEventClassMouse, kEventMouseMoved},
                                   {kEventClassMouse, kEventMouseUp}};
    InstallEventHandler(GetWindowEventTarget(window_.get()), handlerUPP_.get(), 4, types, this,
                        &handler_);
    timerUPP_.reset(NewEventLoopTimerUPP(&EmptyTimer));
    // Until the application chooses a mode, the window shows the base image.
    DrawContent();
    return true;
}

bool AreaSelector::Close() {
    RemoveEventLoopTimer(timer_);
    timer_ = nullptr;
    timerUPP_.reset();
    if (handler_) {
        RemoveEventHandler(handler_);
        handler_ = nullptr;
    }
    handlerUPP_.reset();
    backBuffer_ = nullptr; // the window's port goes with it
    if (window_) {
        ShowOverlayWindow(window_.get(), false);
        window_.reset();
    }
    // The full-screen memory (the freeze here, the port in the overlay layer) is kept for a next
    // session that comes soon, and given back after a while: the program may wait all day.
    if (freeze_) {
        spareFreeze_ = std::move(freeze_);
        if (!keepTimerUPP_)
            keepTimerUPP_.reset(NewEventLoopTimerUPP(&AreaSelector::KeepTimeOver));
        RemoveEventLoopTimer(keepTimer_);
        keepTimer_ = nullptr;
        InstallEventLoopTimer(GetMainEventLoop(), kKeepSeconds, 0, keepTimerUPP_.get(), this,
                              &keepTimer_);
    }
    cursorArea_.reset();
    Clear();
    return true;
}

void AreaSelector::KeepTimeOver(EventLoopTimerRef, void* userData) {
    auto* self = static_cast<AreaSelector*>(userData);
    self->keepTimer_ = nullptr; // a timer that fires once is gone after it fired
    self->ReleaseKeptMemory();
}

void AreaSelector::ReleaseKeptMemory() {
    RemoveEventLoopTimer(keepTimer_);
    keepTimer_ = nullptr;
    spareFreeze_.reset();
    ReleaseOverlaySpares();
}

void AreaSelector::ReleaseFreeze() {
    freeze_.reset();
}

void AreaSelector::Show(bool visible) {
    if (window_)
        ShowOverlayWindow(window_.get(), visible);
}

void AreaSelector::BringToFront() {
    if (window_)
        BringOverlayToFront(window_.get());
}

void AreaSelector::SetChangeCallback(SelectionChangedProc proc, void* context) {
    callback_ = proc;
    callbackContext_ = context;
}

bool AreaSelector::Prepare() {
    if (freeze_)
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
    screenWidth_ = short(width);
    screenHeight_ = short(height);
    PublishMainScreen();

    // The freeze is 32 bits deep whatever the screen's depth: the screen layer converts 16-bit
    // and indexed pixels through their masks or colour table. The last session's is taken again
    // when it is still kept and the screen has its size: the grab overwrites every pixel of it.
    if (spareFreeze_) {
        Rect kept;
        GetPortBounds(spareFreeze_.get(), &kept);
        if (kept.right - kept.left == screenWidth_ && kept.bottom - kept.top == screenHeight_)
            std::swap(freeze_, spareFreeze_);
        spareFreeze_.reset();
    }
    if (!freeze_)
        freeze_ = NewWorld(screenWidth_, screenHeight_);
    if (!freeze_)
        return false;

    CGSConnection connection = 0;
    if (CGSNewConnection(0, &connection) != 0)
        return false;
    cursorRecorder_.SetConnection(connection);
    cursorRecorder_.Start();
    cursorRecorder_.Sample();

    const OSStatus grabbed = GrabInto(freeze_.get(), screenWidth_, screenHeight_);
    CGSReleaseConnection(connection);
    if (grabbed != noErr)
        return false;

    PaintCursor();
    return true;
}

void AreaSelector::PaintCursor() {
    const CursorSample* sample = cursorRecorder_.FindAt(0);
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

    cursorArea_.reset();
    cursorArea_ = NewWorld(w, h);
    if (!cursorArea_)
        return; // without the saved area the cursor could not be taken out again
    const Rect areaRect{0, 0, short(h), short(w)};
    CopyBits(Bits(freeze_.get()), Bits(cursorArea_.get()), &screenRect, &areaRect, srcCopy,
             nullptr);
    cursorRect_ = screenRect;

    GWorldOwner image;
    GWorldOwner mask;
    if (CursorRecorder::MakeCursorGWorlds(*sample, image.out(), mask.out(), greyTable_.get())) {
        // Composited by its alpha: transparent pixels leave the screen as it was.
        CopyDeepMask(Bits(image.get()), Bits(mask.get()), Bits(freeze_.get()), &imageRect,
                     &imageRect, &screenRect, srcCopy, nullptr);
    }
}

bool AreaSelector::Dimmed() const {
    return owner_.dimSelection && owner_.dimSelection(owner_.app);
}

// The base image is not kept as a picture of its own: the dimmed screen is made from the freeze
// where it is drawn, in one pass that costs what a copy does.
void AreaSelector::CopyBase(GWorldPtr to, const Rect& rect) {
    if (!freeze_ || !to)
        return;
    if (!Dimmed()) {
        CopyRect(freeze_.get(), to, rect);
        return;
    }
    PixMapHandle from = GetGWorldPixMap(freeze_.get());
    PixMapHandle into = GetGWorldPixMap(to);
    Rect a, b, r;
    GetPixBounds(from, &a);
    GetPixBounds(into, &b);
    if (!SectRect(&rect, &a, &r) || !SectRect(&r, &b, &r))
        return;
    const long fromRow = GetPixRowBytes(from), intoRow = GetPixRowBytes(into);
    const UInt8* source = reinterpret_cast<const UInt8*>(GetPixBaseAddr(from)) +
                          long(r.top - a.top) * fromRow + long(r.left - a.left) * 4;
    UInt8* target = reinterpret_cast<UInt8*>(GetPixBaseAddr(into)) + long(r.top - b.top) * intoRow +
                    long(r.left - b.left) * 4;
    for (int y = 0; y < r.bottom - r.top; ++y)
        HalvePixels(source + y * fromRow, target + y * intoRow, r.right - r.left);
}

void AreaSelector::RebuildBackBuffer() {
    const Rect screen{0, 0, screenHeight_, screenWidth_};
    CopyBase(backBuffer_, screen);
}

void AreaSelector::ShowRect(GWorldPtr source, const Rect& rect) {
    CGrafPtr port = GetOverlayPort(window_.get());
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
    mode_ = mode;
    eraseRect_ = selection_;
    if (!backBuffer_)
        return;
    RebuildBackBuffer();
    if (mode != kSelectionModeWindow) {
        DrawSelectionFrame();
        ShowRect(backBuffer_, dirtyRect_);
    } else {
        // No frame is drawn in this mode: take the last one off the window before picking.
        ShowRect(backBuffer_, Grown(eraseRect_, 10));
        OnMouseDown(0, 0);
    }
}

bool AreaSelector::SetSelection(Rect* rect) {
    if (!rect)
        return false;
    Rect r = Normalised(*rect);
    r.left = std::max<short>(r.left, 0);
    r.top = std::max<short>(r.top, 0);
    r.right = std::min<short>(r.right, screenWidth_);
    r.bottom = std::min<short>(r.bottom, screenHeight_);
    // A rectangle wholly off the screen clamps to an empty one at the nearest edge.
    r.left = std::min(r.left, r.right);
    r.top = std::min(r.top, r.bottom);
    const bool unchanged = EqualRect(&r, rect);
    *rect = r;
    eraseRect_ = selection_;
    selection_ = r;
    if (backBuffer_) {
        RebuildBackBuffer();
        DrawSelectionFrame();
        ShowRect(backBuffer_, Grown(dirtyRect_, 10));
    }
    return unchanged;
}

void AreaSelector::ClearSelection() {
    mode_ = kSelectionModeNone;
    if (!backBuffer_)
        return;
    const Rect area = Grown(selection_, 8);
    CopyBase(backBuffer_, area);
    ShowRect(backBuffer_, area);
}

void AreaSelector::DrawContent() {
    const Rect screen{0, 0, screenHeight_, screenWidth_};
    // In mode 0 the window shows the base image; the port is then made from it again.
    if (mode_ == kSelectionModeNone)
        CopyBase(backBuffer_, screen);
    ShowRect(backBuffer_, screen);
}

bool AreaSelector::CursorPatch(const Rect& selection, Rect* from, Rect* to) const {
    // Only the part of the saved area that was on the screen holds screen pixels.
    const Rect screen{0, 0, screenHeight_, screenWidth_};
    Rect onScreen;
    if (!cursorArea_ || !SectRect(&cursorRect_, &screen, &onScreen))
        return false;
    *from = onScreen;
    OffsetRect(from, short(-cursorRect_.left), short(-cursorRect_.top));
    *to = onScreen;
    OffsetRect(to, short(-selection.left), short(-selection.top));
    return true;
}

bool AreaSelector::CopySelection(GWorldPtr* out, bool withCursor) {
    if (!out)
        return false;
    *out = nullptr;
    // Without a frozen screen there is nothing to copy: a black picture is no capture.
    if (!freeze_)
        return false;
    const Rect sel = Normalised(selection_);
    const int w = sel.right - sel.left;
    const int h = sel.bottom - sel.top;
    GWorldOwner world = NewWorld(w, h);
    if (!world)
        return false;
    // What lies beyond the frozen screen (a picked window reaching off it) is opaque black;
    // CopyBits leaves those parts alone and reads nothing outside the freeze.
    FillWorld(world.get(), 0, 0, 0);
    const Rect whole{0, 0, short(h), short(w)};
    CopyBits(Bits(freeze_.get()), Bits(world.get()), &sel, &whole, srcCopy, nullptr);
    Rect from, to;
    if (!withCursor && CursorPatch(sel, &from, &to))
        CopyBits(Bits(cursorArea_.get()), Bits(world.get()), &from, &to, srcCopy, nullptr);
    *out = world.release();
    return true;
}

bool AreaSelector::CopySelection(Image* out, bool withCursor) {
    if (!out || !freeze_)
        return false;
    const Rect sel = Normalised(selection_);
    const int w = sel.right - sel.left;
    const int h = sel.bottom - sel.top;
    if (w <= 0 || h <= 0 || !out->Create(UInt32(w), UInt32(h), 24, nullptr, false))
        return false;
    const Rect screen{0, 0, screenHeight_, screenWidth_};
    Rect onScreen;
    // What lies beyond the frozen screen is black, as in the offscreen copy.
    if (!SectRect(&sel, &screen, &onScreen) || !EqualRect(&onScreen, &sel))
        out->Fill(0);
    out->CopyFromGWorld(freeze_.get(), sel, 0, 0);
    Rect from, to;
    if (!withCursor && CursorPatch(sel, &from, &to))
        out->CopyFromGWorld(cursorArea_.get(), from, to.left, to.top);
    return true;
}

void AreaSelector::DrawSelectionFrame() {
    if (!backBuffer_)
        return;
    const Rect n = Normalised(selection_);
    const int L = n.left, R = n.right, T = n.top, B = n.bottom;
    const int W = R - L, H = B - T;
    const int hw = W >> 1, hh = H >> 1;

    CopyRect(freeze_.get(), backBuffer_, n);

    // The frame is drawn in inverting 1-pixel lines, each line on its own, so pixels where two
    // lines meet (the handles' corners) are inverted twice.
    CGrafPtr oldPort;
    GDHandle oldDevice;
    GetGWorld(&oldPort, &oldDevice);
    SetGWorld(backBuffer_, nullptr);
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
    UnionRect(&grown, &eraseRect_, &dirtyRect_);
    eraseRect_ = grown;
}

AreaSelector::Zone AreaSelector::HitTest(int x, int y) const {
    const int L4 = selection_.left - 4;
    const int T4 = selection_.top - 4;
    const int W = selection_.right - selection_.left;
    const int H = selection_.bottom - selection_.top;
    if (x < L4 || x > L4 + W + 8 || y < T4 || y > T4 + H + 8)
        return kOutside;
    const int cols[3] = {L4, L4 + (W >> 1), L4 + 2 * (W >> 1)};
    const int rows[3] = {T4, T4 + (H >> 1), T4 + 2 * (H >> 1)};
    auto in = [x, y](int col, int row) {
        return x >= col && x <= col + 8 && y >= row && y <= row + 8;
    };
    if (in(cols[0], rows[0]) && x < selection_.left + 4)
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
    if (mode_ == kSelectionModeRectangle) {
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
    if (owner_.setCursorKind)
        owner_.setCursorKind(owner_.app, kind,
                             UInt32(reinterpret_cast<std::uintptr_t>(window_.get())));
}

void AreaSelector::NotifyChange() {
    if (callback_)
        callback_(selection_, callbackContext_);
}

void AreaSelector::OnMouseDown(int x, int y) {
    switch (mode_) {
    case kSelectionModeNone:
        SysBeep(5);
        return;
    case kSelectionModeRectangle: {
        const Zone zone = HitTest(x, y);
        if (zone == kOutside) {
            SysBeep(0);
            return;
        }
        DragLoop(zone, Point{short(y), short(x)});
        NotifyChange();
        return;
    }
    case kSelectionModeWindow: {
        Point where;
        GetMouse(&where);
        const WindowRecord* window = WindowAtPoint(where);
        const Rect old = selection_;
        CopyBase(backBuffer_, old);
        eraseRect_ = old;
        if (!window) {
            // The desktop, no window under it: nothing is picked, and an earlier pick is
            // given up rather than kept for a capture the user did not point at.
            selection_ = Rect{0, 0, 0, 0};
            dirtyRect_ = old;
            ShowRect(backBuffer_, dirtyRect_);
            NotifyChange();
            return;
        }
        // Only the window's part on the screen is picked: the frozen screen holds no pixels
        // for what reaches beyond it, so the size shown and the picture saved are that part.
        const int left = int(window->rect.origin.x);
        const int top = int(window->rect.origin.y);
        const int right = left + int(window->rect.size.width);
        const int bottom = top + int(window->rect.size.height);
        selection_ = Rect{short(std::clamp(top, 0, int(screenHeight_))),
                          short(std::clamp(left, 0, int(screenWidth_))),
                          short(std::clamp(bottom, 0, int(screenHeight_))),
                          short(std::clamp(right, 0, int(screenWidth_)))};
        CopyRect(freeze_.get(), backBuffer_, selection_);
        UnionRect(&old, &selection_, &dirtyRect_);
        ShowRect(backBuffer_, dirtyRect_);
        NotifyChange();
        return;
    }
    default:
        return;
    }
}

void AreaSelector::DragLoop(Zone zone, Point pressed) {
    if (owner_.hideCurrentPane)
        owner_.hideCurrentPane(owner_.app);
    // The drag counts from where the button went down, not from where the pointer is by the
    // time the press is handled: on a busy machine the user may have moved on, and that part
    // of the move belongs to the drag.
    Point previous = pressed;
    // The drag starts by erasing what was last drawn: the frame's whole area with its handles,
    // which reach beyond the selection, so that nothing of it stays on the overlay.
    CGrafPtr port = GetOverlayPort(window_.get());
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point tracked;
        if (TrackMouseLocation(port, &tracked, &result) != noErr)
            result = kMouseTrackingMouseUp;
        Point now;
        GetMouse(&now);
        CopyBase(backBuffer_, eraseRect_);
        const int dx = now.h - previous.h;
        const int dy = now.v - previous.v;
        if (zone == kMoveArea)
            MoveSelectionBy(dx, dy);
        else
            ResizeSelectionBy(zone, dx, dy);
        previous = now;
        DrawSelectionFrame();
        ShowRect(backBuffer_, dirtyRect_);
    }
    if (zone != kMoveArea)
        NormaliseSelection();
    if (owner_.showCurrentPane)
        owner_.showCurrentPane(owner_.app);
}

void AreaSelector::ResizeSelectionBy(Zone zone, int dx, int dy) {
    auto clampX = [this](int v) { return short(std::clamp(v, 0, int(screenWidth_))); };
    auto clampY = [this](int v) { return short(std::clamp(v, 0, int(screenHeight_))); };
    Rect& s = selection_;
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
    int l = selection_.left + dx, r = selection_.right + dx;
    int t = selection_.top + dy, b = selection_.bottom + dy;
    if (l < 0) {
        r -= l;
        l = 0;
    }
    if (r > screenWidth_) {
        l -= r - screenWidth_;
        r = screenWidth_;
    }
    if (t < 0) {
        b -= t;
        t = 0;
    }
    if (b > screenHeight_) {
        t -= b - screenHeight_;
        b = screenHeight_;
    }
    selection_ = Rect{short(t), short(l), short(b), short(r)};
}

void AreaSelector::NormaliseSelection() {
    selection_ = Normalised(selection_);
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
