#include "app/PreviewWindow.h"

#include "foundation/Files.h"
#include "foundation/MacUtilities.h"
#include "media/QuickTimeMovie.h"
#include "platform/hitoolbox/MacWindows.h"

#include <algorithm>

namespace {
// A window side QuickDraw can hold; a picture of no size still gets a window of one pixel.
short WindowSide(int side) {
    return short(std::clamp(side, 1, 32767));
}
} // namespace

PreviewWindow::PreviewWindow(const WideString& path) : path_(path) {}

PreviewWindow::~PreviewWindow() {
    if (offscreen_) {
        DisposeOffscreen(&offscreen_);
    }
    DeletePath(path_, false);
}

bool PreviewWindow::OnInitDialog() {
    QuickTimeMovie movie;
    if (!movie.OpenFile(path_)) {
        return false;
    }
    int width = 0;
    int height = 0;
    movie.GetSize(width, height);
    const short w = WindowSide(width);
    const short h = WindowSide(height);
    SetSize(w, h);
    Reposition(nullptr);
    pictureRect_ = Rect{0, 0, h, w};
    if (!CreateOffscreen(&offscreen_, w, h, 32)) {
        offscreen_ = nullptr;
        movie.Close();
        return false;
    }
    movie.DrawInto(offscreen_, nullptr);
    movie.Close();
    InvalWindowRect(window_, &pictureRect_);
    return true;
}

bool PreviewWindow::OnPaint() {
    if (offscreen_ && window_) {
        CopyPortBits(offscreen_, &pictureRect_, GetWindowPort(window_), &pictureRect_);
    }
    return false;
}
