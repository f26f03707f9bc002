/*
 * Keeps a source picture, a copy of it scaled to the wanted size and a mask of the same size, and
 * blends the scaled copy onto frames. A new picture or size remakes both the scaled copy and the
 * mask from the source; a new transparent colour remakes only the mask. Alignment turns the frame
 * size and picture size into an x or y offset when it is set, so both sizes must be known by then.
 * CompositeOnto reads this state and changes only the frame.
 */
#include "imaging/Watermark.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// One reader serves all watermarks of the process.
Watermark::PictureReader gPictureReader = nullptr;

} // namespace

void Watermark::SetPictureReader(PictureReader reader) {
    gPictureReader = reader;
}

bool Watermark::LoadImage(const WideString& path, int width, int height, UInt32 transparentColour) {
    Image frame;
    if (!gPictureReader || !gPictureReader(path, frame)) {
        return false;
    }
    if (!SetPicture(frame, width, height, transparentColour)) {
        return false;
    }
    // The path is stored last, so a failed load keeps the old one.
    path_ = path;
    return true;
}

Watermark::Watermark() {
    SetDefaults();
}

Watermark::~Watermark() = default;

void Watermark::SetDefaults() {
    path_.clear();
    width_ = 1;
    height_ = 1;
    x_ = 0;
    y_ = 0;
    frameWidth_ = 1;
    frameHeight_ = 1;
    hAlign_ = 0;
    vAlign_ = 0;
    opacity_ = 255;
    transparentColour_ = 0;
    useTransparentColour_ = false;
    keepAspect_ = true;
    enabled_ = false;
}

bool Watermark::SetPicture(const Image& image, int width, int height, UInt32 transparentColour) {
    // BuildMask and CompositeOnto step three bytes per pixel, hence 24-bit pictures only. The
    // sides must fit an int because width_ and height_ are ints.
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24 || image.GetWidth() == 0 ||
        image.GetHeight() == 0 || image.GetWidth() > 0x7FFFFFFF || image.GetHeight() > 0x7FFFFFFF) {
        return false;
    }
    if (!sourcePicture_.CopyFrom(image)) {
        return false;
    }
    // Colour and size are set before the two calls below, which read them from the members.
    transparentColour_ = transparentColour;
    width_ = width >= 1 ? width : int(image.GetWidth());
    height_ = height >= 1 ? height : int(image.GetHeight());
    ResamplePicture();
    BuildMask();
    return true;
}

// The picture is always made from the source picture, so that repeated size changes do not
// blur it further.
bool Watermark::ResamplePicture() {
    if (!sourcePicture_.HasPixels()) {
        return false;
    }
    if (!picture_.CopyFrom(sourcePicture_)) {
        return false;
    }
    return picture_.Resize(UInt32(width_), UInt32(height_));
}

bool Watermark::SetSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    ResamplePicture();
    BuildMask();
    return true;
}

void Watermark::SetKeepAspect(bool keep) {
    keepAspect_ = keep;
    if (!keep) {
        return;
    }
    const double sourceWidth = std::max<double>(sourcePicture_.GetWidth(), 1.0);
    const double sourceHeight = std::max<double>(sourcePicture_.GetHeight(), 1.0);
    // The width stays and the height follows the source's proportions, rounded to nearest: a 400 x
    // 300 source at width 200 gives 150.5, cut to 150. A source side of 0 counts as 1, which
    // avoids a division by zero.
    const double height = sourceHeight / sourceWidth * width_ + 0.5;
    SetSize(width_, height >= 0x7FFFFFFF ? 0x7FFFFFFF : int(height));
}

void Watermark::SetTransparentColor(UInt32 colour) {
    transparentColour_ = colour;
    BuildMask();
}

void Watermark::SetOpacity(int opacity) {
    opacity_ = std::clamp(opacity, 0, 255);
}

bool Watermark::SetX(int x) {
    x_ = x;
    return true;
}

bool Watermark::SetY(int y) {
    y_ = y;
    return true;
}

void Watermark::SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void Watermark::SetFrameSize(int width, int height) {
    frameWidth_ = width;
    frameHeight_ = height;
}

// The offset is worked out once, from the sizes held now; a later SetSize or SetFrameSize does not
// move it. A picture wider than the frame gets a negative offset when centred or right-aligned:
// frame 100 and picture 300 centred give 50 - 150 = -100, which CompositeOnto clips.
void Watermark::SetHAlign(int alignment) {
    hAlign_ = alignment;
    switch (alignment) {
    case 0:
        x_ = 0;
        break;
    case 1:
        x_ = (frameWidth_ >> 1) - (width_ >> 1);
        break;
    case 2:
        x_ = frameWidth_ - width_;
        break;
    default:
        break;
    }
}

// Works like SetHAlign, on the heights, and likewise needs the frame and picture sizes set first.
void Watermark::SetVAlign(int alignment) {
    vAlign_ = alignment;
    switch (alignment) {
    case 0:
        y_ = 0;
        break;
    case 1:
        y_ = (frameHeight_ >> 1) - (height_ >> 1);
        break;
    case 2:
        y_ = frameHeight_ - height_;
        break;
    default:
        break;
    }
}

Watermark& Watermark::Assign(const Watermark& other) {
    if (&other == this) {
        return *this;
    }
    frameWidth_ = other.frameWidth_;
    frameHeight_ = other.frameHeight_;
    // The zeros ask for the picture's own size and a key colour of 0; the other watermark's size
    // and colour are brought in by the calls below.
    LoadImage(other.path_, 0, 0, 0);
    SetSize(other.width_, other.height_);
    // The offsets are copied as they are and the alignments assigned directly, because SetHAlign
    // and SetVAlign would recompute x_ and y_ and lose offsets set by hand.
    x_ = other.x_;
    y_ = other.y_;
    opacity_ = other.opacity_;
    useTransparentColour_ = other.useTransparentColour_;
    hAlign_ = other.hAlign_;
    vAlign_ = other.vAlign_;
    SetTransparentColor(other.transparentColour_);
    SetKeepAspect(other.keepAspect_);
    enabled_ = other.enabled_;
    return *this;
}

// The colour is compared at source size and the 0 or 255 result is scaled afterwards. Scaling
// first would mix key pixels with their neighbours, and they would no longer match the colour
// exactly. The scaled mask has values between 0 and 255 along the edges, which makes them soft.
void Watermark::BuildMask() {
    if (!sourcePicture_.HasPixels()) {
        return;
    }
    Image keyed;
    if (!keyed.CopyFrom(sourcePicture_)) {
        return;
    }
    // Red is the lowest byte of the colour: 0x00FF8000 means red 0, green 128, blue 255.
    const UInt8 red = UInt8(transparentColour_), green = UInt8(transparentColour_ >> 8),
                blue = UInt8(transparentColour_ >> 16);
    UInt8* p = keyed.GetPixels();
    const std::size_t count = std::size_t(keyed.GetWidth()) * keyed.GetHeight();
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        const UInt8 value = (p[0] == red && p[1] == green && p[2] == blue) ? 0 : 255;
        p[0] = p[1] = p[2] = value;
    }
    if (!keyed.Resize(UInt32(width_), UInt32(height_))) {
        return;
    }
    const std::size_t size = std::size_t(keyed.GetWidth()) * keyed.GetHeight();
    // The buffer only grows, so maskCapacity_ may exceed the bytes in use. When the allocation
    // fails it is 0 and the mask null, which CompositeOnto checks.
    if (size > maskCapacity_ || !mask_) {
        mask_.reset(new (std::nothrow) UInt8[size ? size : 1]);
        maskCapacity_ = mask_ ? size : 0;
        if (!mask_) {
            return;
        }
    }
    const UInt8* source = keyed.GetPixels();
    for (std::size_t i = 0; i < size; ++i) {
        // The three channels were set alike, so the first one stands for the pixel.
        mask_[i] = source[i * 3];
    }
}

void Watermark::CompositeOnto(Image& frame) const {
    if (!picture_.HasPixels() || !frame.HasPixels() || frame.GetBitsPerPixel() != 24 ||
        picture_.GetBitsPerPixel() != 24) {
        return;
    }
    // 64-bit values keep the products and the negated offsets below from overflowing an int.
    const long long pictureWidth = picture_.GetWidth();
    const long long pictureHeight = picture_.GetHeight();
    const long long frameWidth = frame.GetWidth();
    const long long frameHeight = frame.GetHeight();
    if (x_ > frameWidth || y_ > frameHeight) {
        return;
    }
    // The mask is used only while it matches the picture.
    const bool useMask = useTransparentColour_ && mask_ &&
                         std::size_t(pictureWidth * pictureHeight) <= maskCapacity_ &&
                         width_ == pictureWidth && height_ == pictureHeight;
    // With no usable mask nothing is drawn, as the key colour would otherwise show up in the
    // frame.
    if (useTransparentColour_ && !useMask) {
        return;
    }
    long long x = x_, y = y_;
    long long leftSkip = 0, topSkip = 0;
    // A negative offset becomes picture columns to skip: x_ = -30 with a picture 100 wide starts
    // at picture column 30 and frame column 0, leaving 70 columns.
    if (x < 0) {
        leftSkip = -x;
        x = 0;
    }
    if (y < 0) {
        topSkip = -y;
        y = 0;
    }
    const long long visibleWidth = pictureWidth - leftSkip;
    const long long visibleHeight = pictureHeight - topSkip;
    const long long columns = std::min(visibleWidth, frameWidth - x);
    const long long rows = std::min(visibleHeight, frameHeight - y);
    if (columns <= 0 || rows <= 0) {
        return;
    }
    for (long long r = 0; r < rows; ++r) {
        const UInt8* source =
            picture_.GetPixels() + std::size_t((topSkip + r) * pictureWidth + leftSkip) * 3;
        UInt8* destination = frame.GetPixels() + std::size_t((y + r) * frameWidth + x) * 3;
        const UInt8* mask =
            useMask ? mask_.get() + std::size_t((topSkip + r) * pictureWidth + leftSkip) : nullptr;
        for (long long c = 0; c < columns; ++c, source += 3, destination += 3) {
            int a = opacity_;
            if (mask) {
                // The mask lowers the opacity by its distance from 255: at opacity 128, a mask of
                // 255 gives 128, 200 gives 73, and 127 or less gives 0.
                a = std::max(0, mask[c] + opacity_ - 255);
            }
            for (int k = 0; k < 3; ++k) {
                // Source 200 over 100 with a = 128 gives 100.4 + 49.8, cut to 150. At a = 255 the
                // source replaces the frame byte, and at 0 the frame byte stays.
                destination[k] =
                    UInt8(source[k] * double(a) / 255.0 + destination[k] * (255.0 - a) / 255.0);
            }
        }
    }
}
