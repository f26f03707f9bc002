#include "app/PreviewWindow.h"

#include "foundation/Files.h"
#include "foundation/MacUtilities.h"
#include "foundation/Paths.h"
#include "imaging/CodecFile.h"
#include "imaging/Image.h"
#include "media/QuickTimeMovie.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/quicktime/PictureDecoders.h"
#include "swf/SwfStillReader.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// A window side QuickDraw can hold; a picture of no size still gets a window of one pixel.
short WindowSide(int side) {
    return short(std::clamp(side, 1, 32767));
}

bool StartsWith(const std::vector<UInt8>& data, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return data.size() >= n && std::memcmp(data.data(), magic, n) == 0;
}

// The SWF still's bitmap: a JPEG stream through the JPEG decoder, lossless pixels as they are.
bool ReadSwfPicture(const std::vector<UInt8>& data, Image& image) {
    SwfStillBitmap bitmap;
    if (!ReadSwfStillBitmap(data.data(), data.size(), bitmap)) {
        return false;
    }
    if (!bitmap.jpeg.empty()) {
        qt::Picture picture;
        if (!qt::DecodeJpeg(bitmap.jpeg.data(), bitmap.jpeg.size(), picture) ||
            !image.Create(picture.width, picture.height, 24, nullptr, false)) {
            return false;
        }
        // The decoder's pixels are alpha, red, green, blue.
        const std::size_t pixels = std::size_t(picture.width) * picture.height;
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memcpy(image.GetPixels() + i * 3, &picture.argb[i * 4 + 1], 3);
        }
        return true;
    }
    return image.Create(bitmap.width, bitmap.height, 24, bitmap.rgb.data(), true);
}

// The first page of a PDF, rendered at 72 dots an inch: one pixel a point, the size the still
// writer gives its page.
bool ReadPdfPicture(const std::vector<UInt8>& data, Image& image) {
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(data.data()), int(data.size())));
    if (!document || document->is_locked() || document->pages() < 1) {
        return false;
    }
    std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) {
        return false;
    }
    poppler::page_renderer renderer;
    const poppler::image rendered = renderer.render_page(page.get(), 72.0, 72.0);
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32 ||
        rendered.width() <= 0 || rendered.height() <= 0 ||
        !image.Create(UInt32(rendered.width()), UInt32(rendered.height()), 24, nullptr, false)) {
        return false;
    }
    // 32-bit words 0xAARRGGBB, in the machine's byte order.
    for (int y = 0; y < rendered.height(); ++y) {
        const auto* row = reinterpret_cast<const UInt32*>(rendered.const_data() +
                                                          std::size_t(y) * rendered.bytes_per_row());
        UInt8* to = image.GetPixels() + std::size_t(y) * image.GetRowBytes();
        for (int x = 0; x < rendered.width(); ++x, to += 3) {
            to[0] = UInt8(row[x] >> 16);
            to[1] = UInt8(row[x] >> 8);
            to[2] = UInt8(row[x]);
        }
    }
    return true;
}

// The formats the movie toolbox does not open as pictures: the SWF still and the PDF.
bool ReadOtherPicture(const WideString& path, Image& image) {
    std::vector<UInt8> data;
    if (!ReadCodecFile(path, data) || data.size() > kMaxSwfStillFileSize) {
        return false;
    }
    if (StartsWith(data, "FWS") || StartsWith(data, "CWS")) {
        return ReadSwfPicture(data, image);
    }
    if (StartsWith(data, "%PDF-")) {
        return ReadPdfPicture(data, image);
    }
    return false;
}
} // namespace

PreviewWindow::PreviewWindow(const WideString& path) : path_(path) {}

PreviewWindow::~PreviewWindow() {
    offscreen_.reset();
    DeletePath(path_, false);
}

bool PreviewWindow::OnInitDialog() {
    QuickTimeMovie movie;
    Image other;
    int width = 0;
    int height = 0;
    const bool opened = movie.OpenFile(path_);
    if (opened) {
        movie.GetSize(width, height);
    } else if (ReadOtherPicture(path_, other)) {
        width = int(other.GetWidth());
        height = int(other.GetHeight());
    } else {
        return false;
    }
    const short w = WindowSide(width);
    const short h = WindowSide(height);
    // The window stays inside the screen's free area, frame included: a picture larger than
    // that is shown from its top-left corner in a window of the largest size that fits. The
    // frame is this window's own where already known, else the opener's, drawn by the same
    // window manager.
    const Rect area = GetMainScreenAvailableBounds();
    int frameWidth = 0;
    int frameHeight = 0;
    for (WindowRef framed : {window_.get(), parent_}) {
        Rect content{0, 0, 0, 0};
        Rect frame{0, 0, 0, 0};
        if (framed && GetWindowBounds(framed, kWindowContentRgn, &content) == noErr &&
            GetWindowBounds(framed, kWindowStructureRgn, &frame) == noErr) {
            frameWidth = std::max(frameWidth, (frame.right - frame.left) - (content.right - content.left));
            frameHeight = std::max(frameHeight, (frame.bottom - frame.top) - (content.bottom - content.top));
        }
    }
    const short shownW = WindowSide(std::min<int>(w, area.right - area.left - frameWidth));
    const short shownH = WindowSide(std::min<int>(h, area.bottom - area.top - frameHeight));
    SetSize(shownW, shownH);
    Reposition(nullptr);
    pictureRect_ = Rect{0, 0, h, w};
    if (!CreateOffscreen(offscreen_.out(), w, h, 32)) {
        offscreen_.reset();
        movie.Close();
        return false;
    }
    if (opened) {
        movie.DrawInto(offscreen_.get(), nullptr);
        movie.Close();
    } else {
        other.DrawToGWorld(offscreen_.get(), 0, 0);
    }
    InvalWindowRect(window_.get(), &pictureRect_);
    return true;
}

bool PreviewWindow::OnKeyDown(EventRef* event) {
    UInt32 keyCode = 0;
    if (!event || GetEventParameter(*event, kEventParamKeyCode, typeUInt32, nullptr,
                                    sizeof keyCode, nullptr, &keyCode) != noErr) {
        return false;
    }
    if (keyCode == kVK_Escape) {
        EndDialog('not!');
        return true;
    }
    if (keyCode == kVK_Return || keyCode == kVK_ANSI_KeypadEnter) {
        EndDialog('ok  ');
        return true;
    }
    return false;
}

bool PreviewWindow::OnPaint() {
    if (offscreen_ && window_) {
        CopyPortBits(offscreen_.get(), &pictureRect_, GetWindowPort(window_.get()), &pictureRect_);
    }
    return false;
}
