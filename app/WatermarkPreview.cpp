/*
 * Shows a watermark picture blended over a grey ramp inside a user pane. Setting an image keeps a
 * full-size copy for colour keying and a scaled copy for display, and works out where the picture
 * sits. The key colour becomes a mask of the displayed size, which painting combines with the
 * opacity. Painting goes into an offscreen that is then copied to the window, both when a setting
 * changes and when the system asks for a draw. The pane must be attached before anything can
 * appear, because attaching makes the offscreen and installs the callbacks.
 */
#include "app/WatermarkPreview.h"

#include "foundation/MacUtilities.h"
#include "platform/Owners.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/quickdraw/QuickDraw.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr UInt32 kBackdropStart = 0x444444;
constexpr UInt32 kBackdropEnd = 0xDDDDDD;
} // namespace

WatermarkPreview::WatermarkPreview() = default;

WatermarkPreview::~WatermarkPreview() {
    WatermarkPreview::Destroy();
}

bool WatermarkPreview::Create(Window* window, OSType signature, const Rect* bounds,
                              const wchar_t*) {
    if (!Control::IsUnbound() || !window || !bounds) {
        return false;
    }
    ControlRef control = nullptr;
    if (CreateUserPaneControl(window->GetWindowRef(), bounds, 0, &control) != noErr || !control) {
        return false;
    }
    // The control and window are stored before attaching, because OnAttach puts its reference and
    // callbacks on control_.
    control_ = control;
    window_ = window->GetWindowRef();
    ShowControl(control);
    OnAttach();
    return FinishCreate(window, signature);
}

// Makes a 32-bit offscreen of the control's size and connects the callbacks. With an empty size or
// no offscreen it returns false before connecting anything. A repeated call replaces the offscreen
// but keeps the installed handler and draw procedure.
bool WatermarkPreview::OnAttach() {
    backdrop_.SetColors(kBackdropStart, kBackdropEnd);
    int width = 0;
    int height = 0;
    GetSize(&width, &height);
    offscreen_.reset();
    if (width <= 0 || height <= 0 ||
        !CreateOffscreen(offscreen_.out(), short(width), short(height), 32)) {
        offscreen_.reset();
        return false;
    }
    // DrawProc gets back to this object through the control's reference.
    SetControlReference(control_, SRefCon(this));
    if (!handler_) {
        handlerProc_.reset(NewEventHandlerUPP(&WatermarkPreview::RedrawHandler));
        const EventTypeSpec type{kEventClassWindow, 1};
        InstallEventHandler(GetControlEventTarget(control_), handlerProc_.get(), 1, &type, this,
                            &handler_);
    }
    if (!drawProc_) {
        drawProc_.reset(NewControlUserPaneDrawUPP(&WatermarkPreview::DrawProc));
    }
    ControlUserPaneDrawUPP draw = drawProc_.get();
    SetControlData(control_, 0, kControlUserPaneDrawProcTag, sizeof draw, &draw);
    return true;
}

// Takes things down in order of dependence: the handler goes before the procedure it calls, and
// the draw procedure is released after the control that uses it. The result is false if removing
// the handler or the control failed, but the rest is still released.
bool WatermarkPreview::Destroy() {
    bool ok = true;
    if (handler_) {
        ok = RemoveEventHandler(handler_) == noErr;
        handler_ = nullptr;
    }
    handlerProc_.reset();
    if (control_) {
        // The pane must not call back into an object that is going away.
        SetControlReference(control_, 0);
    }
    offscreen_.reset();
    if (!control_) {
        // Nothing bound: the base has nothing to release.
    } else if (!Control::Destroy()) {
        ok = false;
    }
    drawProc_.reset();
    mask_.reset();
    maskCapacity_ = 0;
    return ok;
}

bool WatermarkPreview::SetImage(const Image& image) {
    source_.CopyFrom(image);
    display_.CopyFrom(image);
    const int sourceWidth = int(image.GetWidth());
    const int sourceHeight = int(image.GetHeight());
    int cw = 0;
    int ch = 0;
    GetSize(&cw, &ch);
    // The width is fitted first, then the height from the reduced width. A 400 by 300 picture in a
    // 200 by 100 control becomes 200 by 150, then 133 by 100, and is placed at left 100 - 66 = 34,
    // top 0.
    int w = sourceWidth;
    int h = sourceHeight;
    if (w > cw && sourceWidth > 0) {
        w = cw;
        h = int(std::trunc(double(cw) * sourceHeight / sourceWidth + 0.5));
    }
    if (h > ch && h > 0) {
        w = int(std::trunc(double(w) * ch / h + 0.5));
        h = ch;
    }
    // Image::Resize refuses empty sides: a sliver of a picture still shows one pixel.
    w = std::max(w, 1);
    h = std::max(h, 1);
    const short left = short((cw >> 1) - (w >> 1));
    const short top = short((ch >> 1) - (h >> 1));
    drawingRect_ = Rect{top, left, short(top + h), short(left + w)};
    if (display_.HasPixels()) {
        display_.Resize(UInt32(w), UInt32(h));
    }
    // The mask takes its size from drawingRect_, so it is built after the rectangle is set.
    BuildMask();
    Redraw();
    return true;
}

void WatermarkPreview::SetOpacity(int opacity, bool redraw) {
    opacity_ = std::clamp(opacity, 0, 255);
    if (redraw) {
        Redraw();
    }
}

void WatermarkPreview::SetTransparentColor(UInt32 color, bool redraw) {
    if (color != transparentColor_) {
        transparentColor_ = color;
        // While keying is off the new colour is just stored; SetUseTransparentColor builds the
        // mask when keying is turned on.
        if (useTransparentColor_) {
            BuildMask();
        }
    }
    if (redraw) {
        Redraw();
    }
}

void WatermarkPreview::SetUseTransparentColor(bool use, bool redraw) {
    useTransparentColor_ = use;
    if (use) {
        BuildMask();
    }
    if (redraw) {
        Redraw();
    }
}

// Compares the full-size picture with the key colour, then scales the result. Matching before
// scaling matters because the comparison is exact, and pixels mixed by scaling would no longer
// equal the key. On an early return the previous mask stays in place.
void WatermarkPreview::BuildMask() {
    if (!source_.HasPixels()) {
        return;
    }
    ++maskBuilds_;
    Image keyed;
    if (!keyed.CopyFrom(source_)) {
        return;
    }
    // The lowest byte is red, so 0x0000FF keys out pixels with the bytes 255, 0, 0.
    const UInt8 red = UInt8(transparentColor_ & 0xFF);
    const UInt8 green = UInt8((transparentColor_ >> 8) & 0xFF);
    const UInt8 blue = UInt8((transparentColor_ >> 16) & 0xFF);
    const std::size_t bytes = keyed.GetBytesPerPixel();
    const std::size_t count = std::size_t(keyed.GetWidth()) * keyed.GetHeight();
    UInt8* p = keyed.GetPixels();
    for (std::size_t i = 0; i < count; ++i, p += bytes) {
        const UInt8 value = (p[0] == red && p[1] == green && p[2] == blue) ? 0 : 255;
        p[0] = p[1] = p[2] = value;
    }
    const UInt32 w =
        std::min<UInt32>(keyed.GetWidth(), UInt32(drawingRect_.right - drawingRect_.left));
    const UInt32 h =
        std::min<UInt32>(keyed.GetHeight(), UInt32(drawingRect_.bottom - drawingRect_.top));
    if (w < 1 || h < 1 || !keyed.Resize(w, h)) {
        return;
    }
    const SInt32 size = SInt32(w * h);
    // The buffer is kept while it is large enough. After a failed allocation the capacity is 0, so
    // the next build tries again.
    if (!mask_ || size > maskCapacity_) {
        mask_.reset(new (std::nothrow) UInt8[std::size_t(size)]);
        maskCapacity_ = mask_ ? size : 0;
        if (!mask_) {
            return;
        }
    }
    maskWidth_ = SInt32(w);
    maskHeight_ = SInt32(h);
    const UInt8* q = keyed.GetPixels();
    for (SInt32 i = 0; i < size; ++i, q += bytes) {
        // The three colour bytes were set alike, so the first one stands for the pixel.
        mask_[std::size_t(i)] = q[0];
    }
}

void WatermarkPreview::Paint() {
    PixMapHandle pixMap = GetGWorldPixMap(offscreen_.get());
    Rect bounds{0, 0, 0, 0};
    GetPortBounds(offscreen_.get(), &bounds);
    // The backdrop is drawn even without a picture, and it erases the previous blend, which would
    // otherwise build up with every repaint.
    backdrop_.Draw(offscreen_.get(), bounds, true);
    if (!display_.HasPixels() || !pixMap || !LockPixels(pixMap)) {
        return;
    }
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    const int width = int(display_.GetWidth());
    const int height = int(display_.GetHeight());
    const std::size_t bytes = display_.GetBytesPerPixel();
    const UInt8* source = display_.GetPixels();
    // A mask of another size would be indexed wrongly, so the picture is then blended with the
    // plain opacity.
    const bool masked =
        useTransparentColor_ && mask_ && maskWidth_ == width && maskHeight_ == height;
    for (int row = 0; row < height; ++row) {
        const int y = drawingRect_.top + row;
        for (int column = 0; column < width; ++column) {
            const int x = drawingRect_.left + column;
            const UInt8* s = source + (std::size_t(row) * width + column) * bytes;
            if (y < bounds.top || y >= bounds.bottom || x < bounds.left || x >= bounds.right) {
                continue;
            }
            int a = opacity_;
            if (masked) {
                // A mask value of 255 leaves the opacity as it is, and 0 gives a fully clear
                // pixel. In between, mask 200 with opacity 128 gives 73.
                a = std::max(0, int(mask_[std::size_t(row) * width + column]) + opacity_ - 255);
            }
            UInt8* d = base + long(y) * rowBytes + long(x) * 4;
            for (int c = 0; c < 3; ++c) {
                // The first of the four destination bytes is not colour, hence c + 1. With a =
                // 128, a source of 200 over a backdrop of 100 gives 100.39 + 49.80, cut to 150.
                d[c + 1] = UInt8(
                    std::trunc(double(s[c]) * a / 255.0 + double(d[c + 1]) * (255 - a) / 255.0));
            }
        }
    }
    UnlockPixels(pixMap);
}

// Paints offscreen and copies the finished picture in one step, so the half-drawn state never
// shows in the window. The caller's port and device are saved first and restored at the end.
bool WatermarkPreview::Redraw() {
    if (!offscreen_ || !control_ || !window_) {
        return false;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(offscreen_.get(), nullptr);
    Paint();
    SetPortWindowPort(window_);
    Rect source{0, 0, 0, 0};
    GetPortBounds(offscreen_.get(), &source);
    Rect target{0, 0, 0, 0};
    GetRect(&target);
    CGrafPtr port = GetWindowPort(window_);
    CopyPortBits(offscreen_.get(), &source, port, &target);
    const RegionOwner region(NewRgn());
    GetPortVisibleRegion(port, region.get());
    // The window port is buffered, so the visible part is flushed to bring the copy to the screen
    // at once.
    QDFlushPortBuffer(port, region.get());
    SetGWorld(savedPort, savedDevice);
    return true;
}

void WatermarkPreview::DrawProc(ControlRef control, SInt16) {
    auto* self = reinterpret_cast<WatermarkPreview*>(GetControlReference(control));
    // Without an object, as after Destroy has cleared the reference, the pane is just filled.
    if (!self) {
        Rect bounds{0, 0, 0, 0};
        GetControlBounds(control, &bounds);
        PaintRect(&bounds);
        return;
    }
    self->Redraw();
}

OSStatus WatermarkPreview::RedrawHandler(EventHandlerCallRef, EventRef, void* userData) {
    if (auto* self = static_cast<WatermarkPreview*>(userData)) {
        self->Redraw();
    }
    // The event is reported as not handled so that other handlers still get it.
    return eventNotHandledErr;
}
