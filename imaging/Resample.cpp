// The resampler behind Image::Resize: a separable triangle (linear) filter, rows first, then
// columns, with one weight table per axis.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/Image.h"

namespace {

// For every output index, the range of inputs it reads and their weights.
struct ContributionTable {
    int windowSize = 0;
    std::vector<int> first;
    std::vector<int> last;
    std::vector<double> weights; // windowSize entries for every output
};

// n outputs from m inputs at scale s = n / m. Output i is centred on input i / s (no half-pixel
// offset). When shrinking, the filter widens to 1 / s and its height drops to s.
void BuildContributionTable(ContributionTable& table, int n, int m, double s) {
    double width = 1.0;
    double factor = 1.0;
    if (s < 1.0) {
        width = 1.0 / s;
        factor = s;
    }
    table.windowSize = 2 * int(std::ceil(width)) + 1;
    table.first.assign(n, 0);
    table.last.assign(n, 0);
    table.weights.assign(std::size_t(n) * table.windowSize, 0.0);
    for (int i = 0; i < n; ++i) {
        const double centre = i / s;
        int first = int(std::floor(centre - width));
        if (first <= 0) {
            first = 0;
        }
        int last = int(std::ceil(centre + width));
        if (last > m - 1) {
            last = m - 1;
        }
        if (last - first + 1 > table.windowSize) {
            if (first < (m - 1) / 2) {
                ++first;
            } else {
                --last;
            }
        }
        double* weights = &table.weights[std::size_t(i) * table.windowSize];
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            const double d = std::fabs((centre - j) * factor);
            const double weight = d < 1.0 ? factor * (1.0 - d) : 0.0;
            weights[j - first] = weight;
            sum += weight;
        }
        if (sum > 0.0) {
            for (int j = first; j <= last; ++j) {
                weights[j - first] /= sum;
            }
        }
        table.first[i] = first;
        table.last[i] = last;
    }
}

inline UInt8 RoundToByte(double value) {
    value += 0.5;
    if (value <= 0.0) {
        return 0;
    }
    if (value >= 255.0) {
        return 255;
    }
    return UInt8(value);
}

// Filters every row of source (rows of sourceWidth pixels) into target (rows of table.first.size()
// pixels).
template <int Channels>
void FilterRows(const UInt8* source, UInt8* target, int sourceWidth, int rows,
                const ContributionTable& table) {
    const int targetWidth = int(table.first.size());
    for (int y = 0; y < rows; ++y) {
        const UInt8* in = source + std::size_t(y) * sourceWidth * Channels;
        UInt8* out = target + std::size_t(y) * targetWidth * Channels;
        for (int x = 0; x < targetWidth; ++x) {
            const int first = table.first[x];
            const int last = table.last[x];
            const double* weights = &table.weights[std::size_t(x) * table.windowSize];
            double sums[Channels] = {};
            const UInt8* p = in + std::size_t(first) * Channels;
            for (int j = first; j <= last; ++j, p += Channels) {
                const double weight = weights[j - first];
                for (int c = 0; c < Channels; ++c) {
                    sums[c] += p[c] * weight;
                }
            }
            for (int c = 0; c < Channels; ++c) {
                out[c] = RoundToByte(sums[c]);
            }
            out += Channels;
        }
    }
}

// Filters the columns of source (sourceHeight rows of rowLength bytes) into target, one output
// row at a time so that every pass walks memory in order.
void FilterColumns(const UInt8* source, UInt8* target, std::size_t rowLength,
                   const ContributionTable& table, std::vector<double>& sums) {
    const int targetHeight = int(table.first.size());
    sums.assign(rowLength, 0.0);
    for (int y = 0; y < targetHeight; ++y) {
        const int first = table.first[y];
        const int last = table.last[y];
        const double* weights = &table.weights[std::size_t(y) * table.windowSize];
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int j = first; j <= last; ++j) {
            const double weight = weights[j - first];
            const UInt8* in = source + std::size_t(j) * rowLength;
            double* sum = sums.data();
            for (std::size_t k = 0; k < rowLength; ++k) {
                sum[k] += in[k] * weight;
            }
        }
        UInt8* out = target + std::size_t(y) * rowLength;
        for (std::size_t k = 0; k < rowLength; ++k) {
            out[k] = RoundToByte(sums[k]);
        }
    }
}

} // namespace

std::unique_ptr<UInt8[]> ResampleImage(const UInt8* pixels, UInt32 sourceWidth,
                                       UInt32 sourceHeight, UInt32 targetWidth,
                                       UInt32 targetHeight, UInt16 bitsPerPixel) {
    if (!pixels || (bitsPerPixel != 24 && bitsPerPixel != 32) || sourceWidth == 0 ||
        sourceHeight == 0 || targetWidth == 0 || targetHeight == 0) {
        return nullptr;
    }
    if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
        return nullptr;
    }
    // The tables index with int; sizes beyond that are no pictures this program handles.
    constexpr UInt32 maxSide = 0x7FFFFFFF;
    if (sourceWidth > maxSide || sourceHeight > maxSide || targetWidth > maxSide ||
        targetHeight > maxSide) {
        return nullptr;
    }
    const int channels = bitsPerPixel / 8;
    std::size_t workSize = 0;
    std::size_t resultSize = 0;
    if (!Image::ComputeByteSize(targetWidth, sourceHeight, bitsPerPixel, workSize) ||
        !Image::ComputeByteSize(targetWidth, targetHeight, bitsPerPixel, resultSize)) {
        return nullptr;
    }

    // Row pass into the working buffer of targetWidth x sourceHeight pixels.
    std::unique_ptr<UInt8[]> work(new (std::nothrow) UInt8[workSize]);
    if (!work) {
        return nullptr;
    }
    if (targetWidth != sourceWidth) {
        ContributionTable table;
        BuildContributionTable(table, int(targetWidth), int(sourceWidth),
                               double(targetWidth) / double(sourceWidth));
        if (channels == 3) {
            FilterRows<3>(pixels, work.get(), int(sourceWidth), int(sourceHeight), table);
        } else {
            FilterRows<4>(pixels, work.get(), int(sourceWidth), int(sourceHeight), table);
        }
    } else {
        std::memcpy(work.get(), pixels, workSize);
    }

    // Column pass into the result.
    if (targetHeight == sourceHeight) {
        return work;
    }
    std::unique_ptr<UInt8[]> result(new (std::nothrow) UInt8[resultSize]);
    if (!result) {
        return nullptr;
    }
    ContributionTable table;
    BuildContributionTable(table, int(targetHeight), int(sourceHeight),
                           double(targetHeight) / double(sourceHeight));
    std::vector<double> sums;
    FilterColumns(work.get(), result.get(), std::size_t(targetWidth) * channels, table, sums);
    return result;
}
