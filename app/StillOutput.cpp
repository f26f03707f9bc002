#include "app/StillOutput.h"

#include <algorithm>
#include <cstring>

#include "app/Settings.h"

#include "imaging/ImageFilter.h"
#include "imaging/NeighbourhoodFilters.h"

namespace {

// Space the window border and the drop shadow add around the picture, in each direction.
constexpr int kBorderMargin = 20;
// Pixels left out at each end of the first seven rows of a window picture (and, mirrored, the
// last seven of a round one), which round its corners.
constexpr int kCornerSkips[7] = {7, 4, 3, 2, 1, 1, 1};
constexpr int kCornerRows = 7;
constexpr UInt8 kShadowGrey = 0x33;
constexpr UInt8 kFrameGrey = 0x88;
constexpr double kShadowBlurRadius = 11.0;

// Copies columns [skip, width - skip) of one 24-bit row into the canvas row, when any remain.
void CopyRowPart(const UInt8* from, UInt8* to, int width, int skip) {
    if (2 * skip >= width) {
        return;
    }
    std::memcpy(to + skip * 3, from + skip * 3, std::size_t(width - 2 * skip) * 3);
}

// The border pop-up's item codes and the still output's border modes.
bool BorderModeFromSetting(int code, SInt32& mode) {
    switch (code) {
    case 0:
        mode = kBorderNone;
        return true;
    case 7:
        mode = kBorderNormalWindow;
        return true;
    case 8:
        mode = kBorderSquareWindow;
        return true;
    case 9:
        mode = kBorderRoundWindow;
        return true;
    case 2:
        mode = kBorderDropShadow;
        return true;
    case 3:
        mode = kBorderFadeToWhite;
        return true;
    case 4:
        mode = kBorderFadeToBlack;
        return true;
    case 5:
        mode = kBorderFadeToColor;
        return true;
    default:
        return false;
    }
}

// The colour-change pop-up's item codes and the still output's colour modes.
bool ColorModeFromSetting(int code, SInt32& mode) {
    switch (code) {
    case 0:
        mode = kColorModeUnchanged;
        return true;
    case 2:
        mode = kColorModeBlackWhite;
        return true;
    case 3:
        mode = kColorModeGrayscale;
        return true;
    case 4:
        mode = kColorMode256;
        return true;
    case 5:
        mode = kColorModeThousands;
        return true;
    case 6:
        mode = kColorModeMillions;
        return true;
    default:
        return false;
    }
}

SInt32 ScaledSide(SInt32 side, int percent) {
    // A percentage of a small output still leaves at least one pixel.
    return std::max<SInt32>(SInt32(double(side) * percent / 100.0 + 0.5), 1);
}

} // namespace

void OutputSettings::CopyFromSettings(const Settings& settings) {
    if (settings.image_format >= kImageFormatBmp && settings.image_format <= kImageFormatTiff) {
        format = settings.image_format;
    }
    BorderModeFromSetting(settings.border, borderMode);
    ColorModeFromSetting(settings.color_change, colorMode);
    jpegQuality = settings.image_quality;
    outputWidth = settings.output_width;
    outputHeight = settings.output_height;
    borderSize = settings.border_size;
    borderColor = settings.border_color;
    backgroundColor = settings.border_bg_color;

    watermarkOn = settings.watermark;
    // The picture is read only when the watermark is used: a capture without one never opens
    // the file. A picture that cannot be loaded leaves the watermark empty.
    if (watermarkOn) {
        watermark.LoadImage(settings.watermark_path, settings.watermark_width,
                            settings.watermark_height, settings.watermark_transparent_color);
    }
    watermark.SetPosition(settings.watermark_x, settings.watermark_y);
    watermark.SetOpacity(settings.watermark_alpha);
    watermark.SetUseTransparentColor(settings.watermark_use_transparent_color);
    watermarkWidth = settings.watermark_width;
    watermarkHeight = settings.watermark_height;
    watermarkX = settings.watermark_x;
    watermarkY = settings.watermark_y;
    transparentColor = settings.watermark_transparent_color;
    watermarkPath = settings.watermark_path;
    useTransparentColor = settings.watermark_use_transparent_color;

    thumbnailWidth = settings.thumbnail_width;
    thumbnailHeight = settings.thumbnail_height;
    switch (settings.thumbnail_scale_type) {
    case 10:
    case 20:
    case 25:
    case 30:
    case 40:
    case 50:
    case 60:
    case 70:
    case 75:
    case 80:
    case 90:
        thumbnailWidth = ScaledSide(outputWidth, settings.thumbnail_scale_type);
        thumbnailHeight = ScaledSide(outputHeight, settings.thumbnail_scale_type);
        break;
    case 100:
        thumbnailWidth = outputWidth;
        thumbnailHeight = outputHeight;
        break;
    default:
        break;
    }
}

void StillOutput::SetOutputSize(SInt32 width, SInt32 height) {
    options_.outputWidth = width;
    options_.outputHeight = height;
    targetWidth_ = width;
    targetHeight_ = height;
}

void StillOutput::SetTargetSize(SInt32 width, SInt32 height) {
    targetWidth_ = width;
    targetHeight_ = height;
}

void StillOutput::Process(Image& image) {
    const UInt32 width0 = image.GetWidth();
    const UInt32 height0 = image.GetHeight();

    switch (options_.colorMode) {
    case kColorModeBlackWhite:
        BlackWhiteFilter().Apply(image);
        break;
    case kColorModeGrayscale:
        GrayscaleFilter().Apply(image);
        break;
    case kColorMode256:
    case kColorModeThousands: {
        ColorDepthFilter filter;
        filter.SetDepth(options_.colorMode == kColorMode256 ? 8 : 16);
        filter.Apply(image);
        break;
    }
    default:
        break;
    }

    if (options_.borderMode >= kBorderNormalWindow && options_.borderMode <= kBorderDropShadow) {
        ApplyBorder(image);
    }

    // A size below 1 cannot be resampled to; the picture keeps at least one pixel each way.
    const UInt32 targetWidth = UInt32(std::max<SInt32>(targetWidth_, 1));
    const UInt32 targetHeight = UInt32(std::max<SInt32>(targetHeight_, 1));
    image.Resize(targetWidth, targetHeight);

    if (width0 > targetWidth || height0 > targetHeight) {
        SharpenFilter().Apply(image);
        if (targetWidth <= (width0 >> 1) || targetHeight <= (height0 >> 1)) {
            SharpenFilter().Apply(image);
        }
    }

    switch (options_.borderMode) {
    case kBorderFadeToWhite:
        ApplyFadeEdge(image, 0xFFFFFF);
        break;
    case kBorderFadeToBlack:
        ApplyFadeEdge(image, 0);
        break;
    case kBorderFadeToColor:
        ApplyFadeEdge(image, options_.borderColor);
        break;
    default:
        break;
    }

    if (options_.watermarkOn) {
        options_.watermark.CompositeOnto(image);
    }
}

bool StillOutput::ApplyBorder(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24) {
        return false;
    }
    const UInt32 width = image.GetWidth();
    const UInt32 height = image.GetHeight();
    if (width > 0x7FFFFFFF - kBorderMargin || height > 0x7FFFFFFF - kBorderMargin) {
        return false;
    }
    targetWidth_ = options_.outputWidth + kBorderMargin;
    targetHeight_ = options_.outputHeight + kBorderMargin;

    Image canvas;
    if (!canvas.Create(width + kBorderMargin, height + kBorderMargin, 24, nullptr, false)) {
        return false;
    }
    canvas.Fill(options_.backgroundColor);
    // The shadow: the picture's rectangle, 10 from the left and 8 from the top, in dark grey.
    for (UInt32 row = 0; row < height; ++row) {
        UInt8* p = canvas.GetPixels() + (std::size_t(row) + 8) * canvas.GetRowBytes() + 10 * 3;
        std::memset(p, kShadowGrey, std::size_t(width) * 3);
    }
    FastBlurFilter blur;
    blur.SetRadius(kShadowBlurRadius);
    blur.Apply(canvas);
    PasteInFrame(image, canvas, 10, 2);
    return image.CopyFrom(canvas);
}

void StillOutput::PasteInFrame(const Image& image, Image& canvas, int x, int y) const {
    const int mode = options_.borderMode;
    if (!image.HasPixels() || !canvas.HasPixels() || image.GetBitsPerPixel() != 24 ||
        canvas.GetBitsPerPixel() != 24 || x < 0 || y < 0) {
        return;
    }
    // The picture must lie inside the canvas; the border canvas is built that way.
    if (std::size_t(x) + image.GetWidth() > canvas.GetWidth() ||
        std::size_t(y) + image.GetHeight() > canvas.GetHeight()) {
        return;
    }
    const int width = int(image.GetWidth());
    const int height = int(image.GetHeight());
    switch (mode) {
    case kBorderSquareWindow:
        image.BlitTo(canvas, x, y);
        return;
    case kBorderDropShadow: {
        image.BlitTo(canvas, x, y);
        const std::size_t rowBytes = canvas.GetRowBytes();
        UInt8* top = canvas.GetPixels() + std::size_t(y) * rowBytes + std::size_t(x) * 3;
        UInt8* bottom = top + std::size_t(height - 1) * rowBytes;
        std::memset(top, kFrameGrey, std::size_t(width) * 3);
        std::memset(bottom, kFrameGrey, std::size_t(width) * 3);
        for (int row = 0; row < height; ++row) {
            UInt8* line = top + std::size_t(row) * rowBytes;
            std::memset(line, kFrameGrey, 3);
            std::memset(line + std::size_t(width - 1) * 3, kFrameGrey, 3);
        }
        return;
    }
    case kBorderNormalWindow:
    case kBorderRoundWindow:
        break;
    default:
        return;
    }

    // A light line along the top edge, where the title bar would meet the canvas.
    if (y > 0 && width > 2 * kCornerRows) {
        UInt8* line = canvas.GetPixels() + std::size_t(y - 1) * canvas.GetRowBytes() +
                      (std::size_t(x) + kCornerRows) * 3;
        for (std::size_t i = 0; i < std::size_t(width - 2 * kCornerRows) * 3; ++i) {
            line[i] = UInt8(line[i] * 204.0 / 255.0 + 23.8);
        }
    }
    for (int row = 0; row < height; ++row) {
        int skip = row < kCornerRows ? kCornerSkips[row] : 0;
        const int fromBottom = height - 1 - row;
        if (mode == kBorderRoundWindow && fromBottom < kCornerRows) {
            skip = std::max(skip, kCornerSkips[fromBottom]);
        }
        const UInt8* from = image.GetPixels() + std::size_t(row) * image.GetRowBytes();
        UInt8* to =
            canvas.GetPixels() + std::size_t(y + row) * canvas.GetRowBytes() + std::size_t(x) * 3;
        CopyRowPart(from, to, width, skip);
    }
}

void StillOutput::ApplyFadeEdge(Image& image, UInt32 colour) {
    // The border size is the width of the faded band, the size field the panes show for a fade.
    FadeEdgeFilter filter;
    filter.SetBandWidth(options_.borderSize);
    filter.SetColor(colour);
    filter.Apply(image);
}
