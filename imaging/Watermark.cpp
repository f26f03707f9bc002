#include "imaging/Watermark.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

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
    m_path = path;
    return true;
}

Watermark::Watermark() {
    SetDefaults();
}

Watermark::~Watermark() = default;

void Watermark::SetDefaults() {
    m_path.clear();
    m_width = 1;
    m_height = 1;
    m_x = 0;
    m_y = 0;
    m_frameWidth = 1;
    m_frameHeight = 1;
    m_hAlign = 0;
    m_vAlign = 0;
    m_opacity = 255;
    m_transparentColour = 0;
    m_useTransparentColour = false;
    m_keepAspect = true;
    m_enabled = false;
}

bool Watermark::SetPicture(const Image& image, int width, int height, UInt32 transparentColour) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24 || image.GetWidth() == 0 ||
        image.GetHeight() == 0 || image.GetWidth() > 0x7FFFFFFF || image.GetHeight() > 0x7FFFFFFF) {
        return false;
    }
    if (!m_sourcePicture.CopyFrom(image)) {
        return false;
    }
    m_transparentColour = transparentColour;
    m_width = width >= 1 ? width : int(image.GetWidth());
    m_height = height >= 1 ? height : int(image.GetHeight());
    ResamplePicture();
    BuildMask();
    return true;
}

// The picture is always made from the source picture, so that repeated size changes do not
// blur it further.
bool Watermark::ResamplePicture() {
    if (!m_sourcePicture.HasPixels()) {
        return false;
    }
    if (!m_picture.CopyFrom(m_sourcePicture)) {
        return false;
    }
    return m_picture.Resize(UInt32(m_width), UInt32(m_height));
}

bool Watermark::SetSize(int width, int height) {
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    ResamplePicture();
    BuildMask();
    return true;
}

void Watermark::SetKeepAspect(bool keep) {
    m_keepAspect = keep;
    if (!keep) {
        return;
    }
    const double sourceWidth = std::max<double>(m_sourcePicture.GetWidth(), 1.0);
    const double sourceHeight = std::max<double>(m_sourcePicture.GetHeight(), 1.0);
    const double height = sourceHeight / sourceWidth * m_width + 0.5;
    SetSize(m_width, height >= 0x7FFFFFFF ? 0x7FFFFFFF : int(height));
}

void Watermark::SetTransparentColor(UInt32 colour) {
    m_transparentColour = colour;
    BuildMask();
}

void Watermark::SetOpacity(int opacity) {
    m_opacity = std::clamp(opacity, 0, 255);
}

bool Watermark::SetX(int x) {
    m_x = x;
    return true;
}

bool Watermark::SetY(int y) {
    m_y = y;
    return true;
}

void Watermark::SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
}

void Watermark::SetFrameSize(int width, int height) {
    m_frameWidth = width;
    m_frameHeight = height;
}

void Watermark::SetHAlign(int alignment) {
    m_hAlign = alignment;
    switch (alignment) {
    case 0:
        m_x = 0;
        break;
    case 1:
        m_x = (m_frameWidth >> 1) - (m_width >> 1);
        break;
    case 2:
        m_x = m_frameWidth - m_width;
        break;
    default:
        break;
    }
}

void Watermark::SetVAlign(int alignment) {
    m_vAlign = alignment;
    switch (alignment) {
    case 0:
        m_y = 0;
        break;
    case 1:
        m_y = (m_frameHeight >> 1) - (m_height >> 1);
        break;
    case 2:
        m_y = m_frameHeight - m_height;
        break;
    default:
        break;
    }
}

Watermark& Watermark::Assign(const Watermark& other) {
    if (&other == this) {
        return *this;
    }
    m_frameWidth = other.m_frameWidth;
    m_frameHeight = other.m_frameHeight;
    LoadImage(other.m_path, 0, 0, 0);
    SetSize(other.m_width, other.m_height);
    m_x = other.m_x;
    m_y = other.m_y;
    m_opacity = other.m_opacity;
    m_useTransparentColour = other.m_useTransparentColour;
    m_hAlign = other.m_hAlign;
    m_vAlign = other.m_vAlign;
    SetTransparentColor(other.m_transparentColour);
    SetKeepAspect(other.m_keepAspect);
    m_enabled = other.m_enabled;
    return *this;
}

void Watermark::BuildMask() {
    if (!m_sourcePicture.HasPixels()) {
        return;
    }
    Image keyed;
    if (!keyed.CopyFrom(m_sourcePicture)) {
        return;
    }
    const UInt8 red = UInt8(m_transparentColour), green = UInt8(m_transparentColour >> 8),
                blue = UInt8(m_transparentColour >> 16);
    UInt8* p = keyed.GetPixels();
    const std::size_t count = std::size_t(keyed.GetWidth()) * keyed.GetHeight();
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        const UInt8 value = (p[0] == red && p[1] == green && p[2] == blue) ? 0 : 255;
        p[0] = p[1] = p[2] = value;
    }
    if (!keyed.Resize(UInt32(m_width), UInt32(m_height))) {
        return;
    }
    const std::size_t size = std::size_t(keyed.GetWidth()) * keyed.GetHeight();
    if (size > m_maskCapacity || !m_mask) {
        m_mask.reset(new (std::nothrow) UInt8[size ? size : 1]);
        m_maskCapacity = m_mask ? size : 0;
        if (!m_mask) {
            return;
        }
    }
    const UInt8* source = keyed.GetPixels();
    for (std::size_t i = 0; i < size; ++i) {
        m_mask[i] = source[i * 3];
    }
}

void Watermark::CompositeOnto(Image& frame) const {
    if (!m_picture.HasPixels() || !frame.HasPixels() || frame.GetBitsPerPixel() != 24 ||
        m_picture.GetBitsPerPixel() != 24) {
        return;
    }
    const long long pictureWidth = m_picture.GetWidth();
    const long long pictureHeight = m_picture.GetHeight();
    const long long frameWidth = frame.GetWidth();
    const long long frameHeight = frame.GetHeight();
    if (m_x > frameWidth || m_y > frameHeight) {
        return;
    }
    // The mask is used only while it matches the picture.
    const bool useMask = m_useTransparentColour && m_mask &&
                         std::size_t(pictureWidth * pictureHeight) <= m_maskCapacity &&
                         m_width == pictureWidth && m_height == pictureHeight;
    if (m_useTransparentColour && !useMask) {
        return;
    }
    long long x = m_x, y = m_y;
    long long leftSkip = 0, topSkip = 0;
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
            m_picture.GetPixels() + std::size_t((topSkip + r) * pictureWidth + leftSkip) * 3;
        UInt8* destination = frame.GetPixels() + std::size_t((y + r) * frameWidth + x) * 3;
        const UInt8* mask =
            useMask ? m_mask.get() + std::size_t((topSkip + r) * pictureWidth + leftSkip) : nullptr;
        for (long long c = 0; c < columns; ++c, source += 3, destination += 3) {
            int a = m_opacity;
            if (mask) {
                a = std::max(0, mask[c] + m_opacity - 255);
            }
            for (int k = 0; k < 3; ++k) {
                destination[k] =
                    UInt8(source[k] * double(a) / 255.0 + destination[k] * (255.0 - a) / 255.0);
            }
        }
    }
}
