/*
 * Softens, fades and sharpens packed 24-bit images in place. Two passes, first along the rows into
 * a temporary buffer and then down the columns back into the caller's pixels, make up the blur.
 * The fade uses that same blur on a one-channel mask to soften a hard frame, then mixes a colour
 * in by the mask. Sharpening builds a small kernel and hands it to a general convolution, which
 * works from a padded copy of the pixels. The filters' Apply methods return true even when they
 * leave the image alone, for instance because it is not 24-bit.
 */
#include "imaging/NeighbourhoodFilters.h"

#include "imaging/FilterSettingsControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Blurs one line of count values, each channels bytes apart within a pixel and step bytes apart
// between pixels, from in to out (which may not overlap). divide[s] = s / (r + 1)^2.
template <int Channels>
void BlurLine(const UInt8* in, UInt8* out, int count, std::ptrdiff_t step, int radius,
              const UInt8* divide) {
    // Neighbours beyond either end read as the end value, so the weights add up to (radius + 1)^2
    // at the borders too.
    const int lastIndex = count - 1;
    auto at = [&](int index, int c) -> int {
        index = index < 0 ? 0 : (index > lastIndex ? lastIndex : index);
        return in[index * step + c];
    };
    for (int c = 0; c < Channels; ++c) {
        // sum is the weighted window, with weight radius + 1 at the centre falling to 1 at the
        // ends. outSum holds the plain values from the left end through the centre, whose weights
        // drop by one at the next step; inSum holds those right of the centre, whose weights rise
        // by one.
        int sum = 0, outSum = 0, inSum = 0;
        for (int k = -radius; k <= radius; ++k) {
            const int value = at(k, c);
            sum += (radius + 1 - std::abs(k)) * value;
            if (k <= 0) {
                outSum += value;
            } else {
                inSum += value;
            }
        }
        for (int x = 0; x < count; ++x) {
            out[x * step + c] = divide[sum];
            // The order matters: outSum must still hold the leaving value when it is subtracted,
            // and inSum must already hold the entering one when it is added. With radius 1 and
            // values 10, 20, 30, the first sum is 10 + 20 + 20 = 50, giving 12; then 50 - 20 + 50
            // = 80, giving 20.
            sum -= outSum;
            outSum -= at(x - radius, c);
            inSum += at(x + radius + 1, c);
            sum += inSum;
            // The value at x + 1 becomes the centre, so it moves from the rising half to the
            // falling one.
            const int next = at(x + 1, c);
            outSum += next;
            inSum -= next;
        }
    }
}

// The column pass walks whole rows at a time, so that memory is read in order: the running sums
// of every column of one row are kept side by side.
void BlurColumns(const UInt8* in, UInt8* out, int height, std::size_t rowLength, int radius,
                 const UInt8* divide) {
    // One set of sums for each byte of a row, so the channels stay apart without this pass knowing
    // how many there are.
    std::vector<int> sum(rowLength, 0), outSum(rowLength, 0), inSum(rowLength, 0);
    const int lastRow = height - 1;
    auto row = [&](int index) {
        index = index < 0 ? 0 : (index > lastRow ? lastRow : index);
        return in + std::size_t(index) * rowLength;
    };
    for (int k = -radius; k <= radius; ++k) {
        const UInt8* values = row(k);
        const int weight = radius + 1 - std::abs(k);
        for (std::size_t i = 0; i < rowLength; ++i) {
            sum[i] += weight * values[i];
            (k <= 0 ? outSum : inSum)[i] += values[i];
        }
    }
    for (int y = 0; y < height; ++y) {
        UInt8* target = out + std::size_t(y) * rowLength;
        // This row is read after its place in the output has been written, so in and out must be
        // different buffers.
        const UInt8* leaving = row(y - radius);
        const UInt8* entering = row(y + radius + 1);
        const UInt8* next = row(y + 1);
        for (std::size_t i = 0; i < rowLength; ++i) {
            target[i] = divide[sum[i]];
            sum[i] -= outSum[i];
            outSum[i] -= leaving[i];
            inSum[i] += entering[i];
            sum[i] += inSum[i];
            outSum[i] += next[i];
            inSum[i] -= next[i];
        }
    }
}

// Weight 255 gives the source, 0 the destination; the fraction is dropped. Source 200 over
// destination 100 at weight 51 gives 40 + 80 = 120.
inline UInt8 Blend(UInt8 source, UInt8 destination, int weight) {
    return UInt8(source * double(weight) / 255.0 + destination * (255.0 - weight) / 255.0);
}

} // namespace

// Leaves the values as they are for arguments it cannot use, or when the temporary buffer cannot
// be had. Rows must be packed, with no padding between them.
void StackBlur(UInt8* values, UInt32 width, UInt32 height, int radius, int channels) {
    radius = std::clamp(radius, 0, kMaxStackBlurRadius);
    if (!values || radius == 0 || width == 0 || height == 0 || (channels != 1 && channels != 3) ||
        width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        return;
    }
    std::size_t byteSize = 0;
    if (__builtin_mul_overflow(std::size_t(width) * channels, std::size_t(height), &byteSize)) {
        return;
    }
    // The weights add up to this square: for radius 2, 1 + 2 + 3 + 2 + 1 = 9. A sum is therefore
    // at most 255 * divisor, inside the table of 256 * divisor entries, which spares a division
    // for each value.
    const int divisor = (radius + 1) * (radius + 1);
    std::vector<UInt8> divide(std::size_t(256) * divisor);
    for (std::size_t i = 0; i < divide.size(); ++i) {
        divide[i] = UInt8(i / divisor);
    }
    std::unique_ptr<UInt8[]> rows(new (std::nothrow) UInt8[byteSize]);
    if (!rows) {
        return;
    }
    const std::size_t rowLength = std::size_t(width) * channels;
    for (UInt32 y = 0; y < height; ++y) {
        const UInt8* in = values + y * rowLength;
        UInt8* out = rows.get() + y * rowLength;
        if (channels == 3) {
            BlurLine<3>(in, out, int(width), 3, radius, divide.data());
        } else {
            BlurLine<1>(in, out, int(width), 1, radius, divide.data());
        }
    }
    BlurColumns(rows.get(), values, int(height), rowLength, radius, divide.data());
}

// The caller owns the returned array and frees it with delete[]; null means an empty size, an
// overflowing one or no memory.
UInt8* MakeEdgeMask(UInt32 width, UInt32 height, int bandWidth) {
    std::size_t byteSize = 0;
    if (width == 0 || height == 0 ||
        __builtin_mul_overflow(std::size_t(width), std::size_t(height), &byteSize)) {
        return nullptr;
    }
    // The solid band and the blur radius share out bandWidth. For 10 they are 4 and 6: on a large
    // image, away from the corners, the outermost pixel keeps 43 of the 49 weights and ends at
    // 223, and the mask reaches 0 at a distance of 10 pixels.
    int band = int(bandWidth * 0.4);
    if (band <= 0) {
        band = 1;
    }
    int radius = int(bandWidth * 0.6);
    if (radius <= 0) {
        radius = 1;
    }
    UInt8* mask = new (std::nothrow) UInt8[byteSize];
    if (!mask) {
        return nullptr;
    }
    for (UInt32 y = 0; y < height; ++y) {
        const long long fromTop = y, fromBottom = (long long)height - 1 - y;
        const long long rowDistance = std::min(fromTop, fromBottom);
        UInt8* row = mask + std::size_t(y) * width;
        for (UInt32 x = 0; x < width; ++x) {
            const long long fromLeft = x, fromRight = (long long)width - 1 - x;
            const long long distance = std::min({rowDistance, fromLeft, fromRight});
            row[x] = distance < band ? 255 : 0;
        }
    }
    StackBlur(mask, width, height, radius, 1);
    return mask;
}

int SharpenKernelWidth(double radius) {
    return 2 * int(std::ceil(radius)) + 1;
}

// Every false return comes before the first write, so the image is then unchanged. n must be odd
// for the kernel to have a centre pixel.
bool ConvolveImage(Image& image, int n, const double* kernel) {
    if (!kernel || n < 1 || n % 2 == 0 || !image.HasPixels() || image.GetBitsPerPixel() != 24 ||
        UInt32(n) > image.GetWidth() || UInt32(n) > image.GetHeight()) {
        return false;
    }
    const int width = int(image.GetWidth());
    const int height = int(image.GetHeight());
    const int half = n / 2;

    // The source with a margin of half pixels on every side holding the nearest edge pixel, so
    // that every kernel tap reads a defined value.
    const std::size_t paddedWidth = std::size_t(width) + 2 * half;
    const std::size_t paddedHeight = std::size_t(height) + 2 * half;
    std::unique_ptr<UInt8[]> padded(new (std::nothrow) UInt8[paddedWidth * paddedHeight * 3]);
    if (!padded) {
        return false;
    }
    const UInt8* pixels = image.GetPixels();
    for (std::size_t py = 0; py < paddedHeight; ++py) {
        const int y = std::clamp(int(py) - half, 0, height - 1);
        const UInt8* source = pixels + std::size_t(y) * width * 3;
        UInt8* target = padded.get() + py * paddedWidth * 3;
        for (int px = 0; px < half; ++px) {
            std::memcpy(target + px * 3, source, 3);
            std::memcpy(target + (half + width + px) * 3, source + (width - 1) * 3, 3);
        }
        std::memcpy(target + half * 3, source, std::size_t(width) * 3);
    }

    // Weights are scaled to add up to 1, which keeps flat areas at their brightness. A kernel that
    // adds up to nearly zero is used unscaled, as dividing by its total would blow the weights up.
    double total = 0.0;
    for (int i = 0; i < n * n; ++i) {
        total += kernel[i];
    }
    if (std::fabs(total) <= 1e-12) {
        total = 1.0;
    }
    std::vector<double> weights(std::size_t(n) * n);
    // With positive weights alone the result is an average and stays within 0..255; a zero or
    // negative weight turns the clamping on.
    bool clamp = false;
    for (int i = 0; i < n * n; ++i) {
        weights[i] = kernel[i] * (1.0 / total);
        if (weights[i] <= 0.0) {
            clamp = true;
        }
    }

    // Writing over the image is possible because the taps read only the padded copy.
    UInt8* out = image.GetPixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sums[3] = {0.0, 0.0, 0.0};
            for (int r = 0; r < n; ++r) {
                // The margin shifts the copy by half, so padded column x is image column x - half,
                // the kernel's left edge. The kernel is applied as given, not mirrored.
                const UInt8* source = padded.get() + ((std::size_t(y) + r) * paddedWidth + x) * 3;
                const double* w = &weights[std::size_t(r) * n];
                for (int c = 0; c < n; ++c, source += 3) {
                    sums[0] += w[c] * source[0];
                    sums[1] += w[c] * source[1];
                    sums[2] += w[c] * source[2];
                }
            }
            for (int k = 0; k < 3; ++k) {
                const double s = sums[k];
                if (clamp && s < 0.0) {
                    *out++ = 0;
                } else if (clamp && s > 255.0) {
                    *out++ = 255;
                } else {
                    *out++ = UInt8(int(s + 0.5));
                }
            }
        }
    }
    return true;
}

FadeEdgeFilter::FadeEdgeFilter() {
    SetName(L"Fade Edge");
}

std::unique_ptr<ImageFilter> FadeEdgeFilter::Clone() const {
    auto clone = std::make_unique<FadeEdgeFilter>();
    clone->bandWidth_ = bandWidth_;
    clone->colour_ = colour_;
    return clone;
}

bool FadeEdgeFilter::Apply(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24) {
        return true;
    }
    std::unique_ptr<UInt8[]> mask(MakeEdgeMask(image.GetWidth(), image.GetHeight(), bandWidth_));
    if (!mask) {
        return true;
    }
    // The low byte of colour_ goes to a pixel's first byte: 0x0000FF gives 255, 0, 0.
    const UInt8 colour[3] = {UInt8(colour_), UInt8(colour_ >> 8), UInt8(colour_ >> 16)};
    UInt8* p = image.GetPixels();
    const std::size_t count = std::size_t(image.GetWidth()) * image.GetHeight();
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        const int m = mask[i];
        if (m == 0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            p[c] = Blend(colour[c], p[c], m);
        }
    }
    return true;
}

FastBlurFilter::FastBlurFilter() : controls_(std::make_unique<FilterSettingsControls>()) {
    SetName(L"Fast Blur");
}

// Sets the radius directly, so no notification is sent; the clone's constructor gives it controls
// of its own.
std::unique_ptr<ImageFilter> FastBlurFilter::Clone() const {
    auto clone = std::make_unique<FastBlurFilter>();
    clone->radius_ = radius_;
    return clone;
}

// Stores the value unclamped, and before notifying, so that a listener reading it back sees the
// new radius.
void FastBlurFilter::SetRadius(double radius) {
    if (radius == radius_) {
        return;
    }
    radius_ = radius;
    GetNotifier().NotifyAll(this);
}

bool FastBlurFilter::Apply(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24) {
        return true;
    }
    // Radii outside 0..24 (and not-a-number) are clamped before truncation.
    int radius = 0;
    // Not-a-number fails both comparisons and leaves 0, which means no blur, as does any radius
    // below 1.
    if (radius_ >= kMaxStackBlurRadius) {
        radius = kMaxStackBlurRadius;
    } else if (radius_ > 0.0) {
        radius = int(radius_);
    }
    StackBlur(image.GetPixels(), image.GetWidth(), image.GetHeight(), radius, 3);
    return true;
}

SharpenFilter::SharpenFilter() {
    SetName(L"Sharpen");
}

std::unique_ptr<ImageFilter> SharpenFilter::Clone() const {
    return std::make_unique<SharpenFilter>();
}

bool SharpenFilter::Apply(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24) {
        return true;
    }
    const UInt32 kernelWidth = UInt32(SharpenKernelWidth(2.0));
    // The kernel shrinks to fit a small image. A shorter side of 2 or 4 pixels gives an even size,
    // and the image is left as it is; a side of 1 gives the single weight 1, which changes
    // nothing.
    const int n = int(std::min({image.GetWidth(), kernelWidth, image.GetHeight()}));
    if (n % 2 == 0) {
        return true;
    }
    std::vector<double> kernel(std::size_t(n) * n);
    const int half = n / 2;
    double sum = 0.0;
    for (int v = -half; v <= half; ++v) {
        for (int u = -half; u <= half; ++u) {
            const double value = std::exp(-double(u * u + v * v));
            kernel[std::size_t(v + half) * n + (u + half)] = value;
            sum += value;
        }
    }
    // The total is now negative, so scaling in ConvolveImage flips the signs: the centre becomes
    // positive and its neighbours negative. For the 5 x 5 kernel sum is about 3.14 and the total
    // about -4.14, giving a centre weight near 1.52 and about -0.09 for each direct neighbour.
    kernel[std::size_t(half) * n + half] = -2.0 * sum;
    ConvolveImage(image, n, kernel.data());
    return true;
}
