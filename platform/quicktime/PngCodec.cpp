#include "platform/quicktime/PngCodec.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

struct DecodeJob {
    const UInt8* data;
    std::size_t length;
    std::size_t position;
    bool composeOnBackground;
    png_structp png;
    png_infop info;
    png_bytep* rowPointers; // new[]
    PngRows rows;
};

// libpng's default handler prints the message and jumps; this one only jumps, so a damaged
// file becomes a false result without output.
void ErrorFn(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

// Reads from the memory image; asking for more than is left is an error, never a read past
// the end of the data.
void ReadFn(png_structp png, png_bytep out, png_size_t count) {
    auto* job = static_cast<DecodeJob*>(png_get_io_ptr(png));
    if (count > job->length - job->position)
        png_error(png, "PNG data ends early");
    std::memcpy(out, job->data + job->position, count);
    job->position += count;
}

// Deflate's largest ratio: a stream of n bytes inflates to at most about 1032 n.
constexpr std::size_t kMaxInflateRatio = 1032;

// The bytes of the filtered rows of a width x height picture: a filter byte and the samples of
// every row.
std::size_t FilteredBytes(png_uint_32 width, png_uint_32 height, int channels, int bitDepth) {
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(channels) * bitDepth + 7) / 8;
    return (rowBytes + 1) * height;
}

UInt8 BackgroundByte(png_uint_16 value, int colorType, int bitDepth) {
    if (colorType == PNG_COLOR_TYPE_PALETTE || bitDepth == 8)
        return UInt8(value);
    if (bitDepth == 16)
        return UInt8(value >> 8);
    // Grey of 1, 2 or 4 bits, scaled as the expansion scales the samples.
    return UInt8(unsigned(value) * 255u / ((1u << bitDepth) - 1u));
}

// Everything that may end in a libpng error runs here, in a frame that holds no object with a
// destructor that could be skipped; what it allocates is recorded in the job, which the caller
// releases.
bool RunDecode(DecodeJob* job) {
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, ErrorFn, WarningFn);
    if (!job->png)
        return false;
    job->info = png_create_info_struct(job->png);
    if (!job->info)
        return false;
    if (setjmp(png_jmpbuf(job->png)))
        return false;

    PngRows& r = job->rows;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_set_read_fn(job->png, job, ReadFn);
    png_set_sig_bytes(job->png, 8);
    // libpng allocates a text, profile or palette-suggestion chunk's whole claimed length before
    // reading it, so a few bytes claiming gigabytes would be honoured. None of them is used
    // here: they are skipped unread. Any other chunk is held to the size of the data.
    static const png_byte kIgnored[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0";
    png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, kIgnored,
                                int((sizeof kIgnored - 1) / 5));
    png_set_chunk_malloc_max(job->png,
                             std::max<png_alloc_size_t>(job->length, png_alloc_size_t(8000000)));
    png_read_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, &width, &height, &bitDepth, &colorType, &r.interlaceType,
                 &r.compressionType, &r.filterType);
    r.colorType = colorType;
    // Checked before libpng or this code allocates anything for the rows: within the limits,
    // and no more filtered rows than the file's bytes can inflate to.
    if (!PlausibleSize(width, height, job->length) ||
        FilteredBytes(width, height, png_get_channels(job->png, job->info), bitDepth) /
                kMaxInflateRatio >
            job->length)
        return false;

    if (bitDepth == 16)
        png_set_strip_16(job->png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(job->png);
    if (bitDepth < 8)
        png_set_expand(job->png);
    if (png_get_valid(job->png, job->info, PNG_INFO_tRNS))
        png_set_expand(job->png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);

    png_color_16p background = nullptr;
    if (png_get_bKGD(job->png, job->info, &background) && background) {
        r.hasBackground = true;
        r.background[0] = BackgroundByte(background->red, colorType, bitDepth);
        r.background[1] = BackgroundByte(background->green, colorType, bitDepth);
        r.background[2] = BackgroundByte(background->blue, colorType, bitDepth);
        if (job->composeOnBackground)
            png_set_background(job->png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    }
    double fileGamma = 0;
    if (png_get_gAMA(job->png, job->info, &fileGamma))
        png_set_gamma(job->png, 2.2, fileGamma);
    if (r.interlaceType != PNG_INTERLACE_NONE)
        png_set_interlace_handling(job->png);

    png_read_update_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, &width, &height, &bitDepth, nullptr, nullptr, nullptr,
                 nullptr);
    r.channels = png_get_channels(job->png, job->info);
    const std::size_t rowBytes = png_get_rowbytes(job->png, job->info);
    if ((r.channels != 3 && r.channels != 4) || bitDepth != 8 ||
        rowBytes != std::size_t(width) * std::size_t(r.channels))
        return false;
    r.width = width;
    r.height = height;
    r.pixels.reset(new (std::nothrow) UInt8[rowBytes * height]);
    job->rowPointers = new (std::nothrow) png_bytep[height];
    if (!r.pixels || !job->rowPointers)
        return false;
    for (png_uint_32 y = 0; y < height; ++y)
        job->rowPointers[y] = r.pixels.get() + std::size_t(y) * rowBytes;
    png_read_image(job->png, job->rowPointers);
    png_read_end(job->png, nullptr);
    return true;
}

} // namespace

bool DecodePngRows(const UInt8* data, std::size_t size, bool composeOnBackground, PngRows& out) {
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    auto job = std::make_unique<DecodeJob>();
    job->data = data;
    job->length = size;
    job->position = 8;
    job->composeOnBackground = composeOnBackground;
    const bool ok = RunDecode(job.get());
    if (job->png)
        png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
    delete[] job->rowPointers;
    if (!ok)
        return false;
    out = std::move(job->rows);
    return true;
}

namespace {

void PutU32(std::vector<UInt8>& out, UInt32 v) {
    const UInt8 b[4] = {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
    out.insert(out.end(), b, b + 4);
}

// Writes one chunk: length, type, data, and the CRC of type and data.
bool WriteChunk(std::FILE* file, const char type[4], const UInt8* data, std::size_t length) {
    if (length > 0x7FFFFFFF)
        return false;
    std::vector<UInt8> head;
    PutU32(head, UInt32(length));
    head.insert(head.end(), type, type + 4);
    UInt32 crc = libdeflate_crc32(0, type, 4);
    if (length > 0)
        crc = libdeflate_crc32(crc, data, length); // a null buffer would start the CRC again
    std::vector<UInt8> tail;
    PutU32(tail, crc);
    return std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
           (length == 0 || std::fwrite(data, 1, length, file) == length) &&
           std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

// The Paeth predictor: of left, up and upper left, the one nearest to left + up - upper left
// (the distances written out, so that the loops over it vectorise).
inline UInt8 Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return UInt8(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters row (previous: the row above, or null for the first) with filter type 0 to 4 into
// out, bpp bytes a pixel; returns the sum of the filtered bytes taken as signed values, the
// measure by which the adaptive choice picks its filter. One loop a filter, so that each is a
// plain loop the compiler can vectorise.
std::size_t FilterRow(int type, const UInt8* row, const UInt8* previous, std::size_t bytes,
                      std::size_t bpp, UInt8* out) {
    const std::size_t first = std::min(bpp, bytes);
    switch (type) {
    case 0:
        std::memcpy(out, row, bytes);
        break;
    case 1:
        std::memcpy(out, row, first);
        for (std::size_t i = bpp; i < bytes; ++i)
            out[i] = UInt8(row[i] - row[i - bpp]);
        break;
    case 2:
        if (!previous) {
            std::memcpy(out, row, bytes);
            break;
        }
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = UInt8(row[i] - previous[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < first; ++i)
            out[i] = UInt8(row[i] - (previous ? previous[i] : 0) / 2);
        for (std::size_t i = bpp; i < bytes; ++i)
            out[i] = UInt8(row[i] - (row[i - bpp] + (previous ? previous[i] : 0)) / 2);
        break;
    default:
        if (!previous) {
            // With no row above, Paeth predicts from the left alone.
            return FilterRow(1, row, previous, bytes, bpp, out);
        }
        for (std::size_t i = 0; i < first; ++i)
            out[i] = UInt8(row[i] - previous[i]);
        for (std::size_t i = bpp; i < bytes; ++i)
            out[i] = UInt8(row[i] - Paeth(row[i - bpp], previous[i], previous[i - bpp]));
        break;
    }
    std::size_t sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum += out[i] < 128 ? out[i] : 256 - out[i];
    return sum;
}

// The measure of each filter type 0 to 4 on one row (as FilterRow returns it), all five in one
// pass that writes nothing. above is the row above, zeros for the first row: with zeros above,
// each filter's formula gives what FilterRow gives without a row above.
void FilterSums(const UInt8* row, const UInt8* above, std::size_t bytes, std::size_t bpp,
                std::size_t sums[5]) {
    const auto measure = [](UInt8 v) { return unsigned(v < 128 ? v : 256 - v); };
    unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    std::size_t total[5] = {};
    // In blocks, so that the 32-bit sums of each block cannot overflow.
    constexpr std::size_t kBlock = 1 << 16;
    const std::size_t first = std::min(bpp, bytes);
    for (std::size_t i = 0; i < first; ++i) {
        const int x = row[i], b = above[i];
        s0 += measure(UInt8(x));
        s1 += measure(UInt8(x));
        s2 += measure(UInt8(x - b));
        s3 += measure(UInt8(x - b / 2));
        s4 += measure(UInt8(x - b));
    }
    for (std::size_t start = first; start < bytes; start += kBlock) {
        const std::size_t end = std::min(bytes, start + kBlock);
        std::size_t i = start;
#if defined(__SSE2__)
        // Sixteen bytes at a time; the measure of a byte v is the lesser of v and 256 - v, and
        // Paeth's choice is made in 16-bit lanes.
        const __m128i zero = _mm_setzero_si128();
        __m128i v0 = zero, v1 = zero, v2 = zero, v3 = zero, v4 = zero;
        const auto measure16 = [&](__m128i v) {
            return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
        };
        const auto paeth8 = [&](__m128i a, __m128i b, __m128i c) {
            // a, b, c: eight 16-bit values each.
            const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
            const auto abs16 = [](__m128i v) {
                const __m128i sign = _mm_srai_epi16(v, 15);
                return _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
            };
            const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
            // pa <= pb && pa <= pc: a; else pb <= pc: b; else c.
            const __m128i takeA = _mm_andnot_si128(
                _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                _mm_set1_epi16(-1));
            const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
            const __m128i bOrC =
                _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
            return _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
        };
        for (; i + 16 <= end; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
            const __m128i c =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - bpp));
            // The floor of (a + b) / 2: the rounded-up average less the lost half.
            const __m128i average =
                _mm_sub_epi8(_mm_avg_epu8(a, b),
                             _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
            const __m128i predicted = _mm_packus_epi16(
                paeth8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                       _mm_unpacklo_epi8(c, zero)),
                paeth8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                       _mm_unpackhi_epi8(c, zero)));
            v0 = _mm_add_epi64(v0, measure16(x));
            v1 = _mm_add_epi64(v1, measure16(_mm_sub_epi8(x, a)));
            v2 = _mm_add_epi64(v2, measure16(_mm_sub_epi8(x, b)));
            v3 = _mm_add_epi64(v3, measure16(_mm_sub_epi8(x, average)));
            v4 = _mm_add_epi64(v4, measure16(_mm_sub_epi8(x, predicted)));
        }
        const auto both = [](__m128i v) {
            return std::size_t(_mm_cvtsi128_si64(v)) +
                   std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
        };
        total[0] += both(v0), total[1] += both(v1), total[2] += both(v2);
        total[3] += both(v3), total[4] += both(v4);
#endif
        for (; i < end; ++i) {
            const int x = row[i], a = row[i - bpp], b = above[i], c = above[i - bpp];
            s0 += measure(UInt8(x));
            s1 += measure(UInt8(x - a));
            s2 += measure(UInt8(x - b));
            s3 += measure(UInt8(x - (a + b) / 2));
            s4 += measure(UInt8(x - Paeth(a, b, c)));
        }
        total[0] += s0, total[1] += s1, total[2] += s2, total[3] += s3, total[4] += s4;
        s0 = s1 = s2 = s3 = s4 = 0;
    }
    total[0] += s0, total[1] += s1, total[2] += s2, total[3] += s3, total[4] += s4;
    for (int t = 0; t < 5; ++t)
        sums[t] = total[t];
}

// Deflate level 4 of libdeflate: on screen pictures a smaller stream than zlib gives at its
// level 7 (what ImageMagick uses), in less time than zlib takes at its level 3.
constexpr int kDeflateLevel = 4;

} // namespace

bool WritePngFile(std::FILE* file, const PngPicture& picture) {
    const std::size_t bpp = std::size_t(picture.channels);
    if (!file || picture.width == 0 || picture.height == 0 || picture.width > 0x7FFFFFFF ||
        picture.height > 0x7FFFFFFF || (bpp != 1 && bpp != 3) || !picture.row ||
        (bpp == 1 && (picture.palette.empty() || picture.palette.size() > 768)))
        return false;
    const std::size_t rowBytes = std::size_t(picture.width) * bpp;
    // Every byte of the filtered rows is written below, so they are not cleared first.
    const std::size_t filteredSize = (rowBytes + 1) * picture.height;
    std::unique_ptr<UInt8[]> filtered(new (std::nothrow) UInt8[filteredSize]);
    std::vector<UInt8> zeros, previousCopy;
    try {
        zeros.resize(rowBytes); // the first row has none above
        if (!picture.rowsStay)
            previousCopy.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!filtered)
        return false;
    const UInt8* previous = zeros.data();
    for (UInt32 y = 0; y < picture.height; ++y) {
        const UInt8* row = picture.row(y);
        UInt8* out = &filtered[(rowBytes + 1) * y];
        int best = 0;
        if (bpp == 1) {
            std::memcpy(out + 1, row, rowBytes);
        } else {
            // The filter of the least measure; of equal ones the lowest type.
            std::size_t sums[5];
            FilterSums(row, previous, rowBytes, bpp, sums);
            for (int type = 1; type <= 4; ++type) {
                if (sums[type] < sums[best])
                    best = type;
            }
            FilterRow(best, row, y > 0 ? previous : nullptr, rowBytes, bpp, out + 1);
        }
        out[0] = UInt8(best);
        // The row above the next: the row itself where rows stay, else a copy.
        if (picture.rowsStay) {
            previous = row;
        } else if (bpp != 1) {
            std::memcpy(previousCopy.data(), row, rowBytes);
            previous = previousCopy.data();
        }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
    if (!compressor)
        return false;
    // Room for the worst case, left untouched (so not resident) beyond what the stream fills.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filteredSize);
    std::unique_ptr<UInt8[]> data(new (std::nothrow) UInt8[bound]);
    const std::size_t length =
        data ? libdeflate_zlib_compress(compressor, filtered.get(), filteredSize, data.get(), bound)
             : 0;
    libdeflate_free_compressor(compressor);
    if (length == 0)
        return false;
    filtered.reset();

    static const UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<UInt8> header;
    PutU32(header, picture.width);
    PutU32(header, picture.height);
    header.push_back(8);                   // bit depth
    header.push_back(bpp == 1 ? 3 : 2);    // colour type: palette or RGB
    header.insert(header.end(), {0, 0, 0}); // deflate, adaptive filtering, no interlace
    bool ok = std::fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature &&
              WriteChunk(file, "IHDR", header.data(), header.size());
    if (ok && bpp == 1)
        ok = WriteChunk(file, "PLTE", picture.palette.data(), picture.palette.size());
    // Large image data is split into chunks of at most 1 MB, as decoders expect.
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    for (std::size_t at = 0; ok && at < length; at += kChunk)
        ok = WriteChunk(file, "IDAT", data.get() + at, std::min(kChunk, length - at));
    return ok && WriteChunk(file, "IEND", nullptr, 0);
}

} // namespace qt
