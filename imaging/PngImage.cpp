#include "imaging/PngImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <png.h>

#include "foundation/Files.h"

namespace {

struct DecodeJob {
    const UInt8* data;
    std::size_t length;
    std::size_t position;
    png_structp png;
    png_infop info;
    png_bytep* rowPointers; // new[]
    UInt8* pixels;          // new[] rows of the decoded image, handed to the image on success
    png_uint_32 width, height;
    int bitDepth, colorType, interlaceType, compressionType, filterType;
    int fileColorType; // before the transformations
    int channels;
    bool hasBackground;
    UInt8 background[3];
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

UInt8 BackgroundByte(png_uint_16 value, int colorType, int bitDepth) {
    if (colorType == PNG_COLOR_TYPE_PALETTE || bitDepth == 8)
        return UInt8(value);
    if (bitDepth == 16)
        return UInt8(value >> 8);
    // Grey of 1, 2 or 4 bits, scaled as the expansion scales the samples.
    return UInt8(unsigned(value) * 255u / ((1u << bitDepth) - 1u));
}

// Everything that may end in a libpng error runs here, in a frame that holds no object with a
// destructor; what it allocates is recorded in the job, which the caller releases.
bool RunDecode(DecodeJob* job) {
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, ErrorFn, WarningFn);
    if (!job->png)
        return false;
    job->info = png_create_info_struct(job->png);
    if (!job->info)
        return false;
    if (setjmp(png_jmpbuf(job->png)))
        return false;

    png_set_read_fn(job->png, job, ReadFn);
    png_set_sig_bytes(job->png, 8);
    png_read_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colorType,
                 &job->interlaceType, &job->compressionType, &job->filterType);
    job->fileColorType = job->colorType;

    if (job->bitDepth == 16)
        png_set_strip_16(job->png);
    if (job->colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(job->png);
    if (job->bitDepth < 8)
        png_set_expand(job->png);
    if (png_get_valid(job->png, job->info, PNG_INFO_tRNS))
        png_set_expand(job->png);
    if (job->colorType == PNG_COLOR_TYPE_GRAY || job->colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);

    png_color_16p background = nullptr;
    if (png_get_bKGD(job->png, job->info, &background) && background) {
        png_set_background(job->png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        job->hasBackground = true;
        job->background[0] = BackgroundByte(background->red, job->colorType, job->bitDepth);
        job->background[1] = BackgroundByte(background->green, job->colorType, job->bitDepth);
        job->background[2] = BackgroundByte(background->blue, job->colorType, job->bitDepth);
    }
    double fileGamma = 0;
    if (png_get_gAMA(job->png, job->info, &fileGamma))
        png_set_gamma(job->png, 2.2, fileGamma);
    if (job->interlaceType != PNG_INTERLACE_NONE)
        png_set_interlace_handling(job->png);

    png_read_update_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colorType,
                 nullptr, nullptr, nullptr);
    job->channels = png_get_channels(job->png, job->info);
    const std::size_t rowBytes = png_get_rowbytes(job->png, job->info);
    if ((job->channels != 3 && job->channels != 4) || job->bitDepth != 8 ||
        rowBytes != std::size_t(job->width) * std::size_t(job->channels))
        return false;
    std::size_t byteSize = 0;
    if (!Image::ComputeByteSize(job->width, job->height, UInt16(job->channels * 8), byteSize))
        return false;
    job->pixels = new (std::nothrow) UInt8[byteSize];
    job->rowPointers = new (std::nothrow) png_bytep[job->height];
    if (!job->pixels || !job->rowPointers)
        return false;
    for (png_uint_32 y = 0; y < job->height; ++y)
        job->rowPointers[y] = job->pixels + std::size_t(y) * rowBytes;
    png_read_image(job->png, job->rowPointers);
    png_read_end(job->png, nullptr);
    return true;
}

} // namespace

PngImage::~PngImage() {
    delete[] m_backgroundColor;
    delete[] m_alphaMap;
}

void PngImage::FreePixels() {
    delete[] m_backgroundColor;
    m_backgroundColor = nullptr;
}

bool PngImage::DecodeMemory(const UInt8* data, std::size_t length) {
    if (!data || length < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    auto job = std::make_unique<DecodeJob>();
    job->data = data;
    job->length = length;
    job->position = 8;
    const bool ok = RunDecode(job.get());
    if (job->png)
        png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
    delete[] job->rowPointers;
    if (!ok) {
        delete[] job->pixels;
        return false;
    }

    UInt8* alpha = nullptr;
    const std::size_t pixelCount = std::size_t(job->width) * job->height;
    if (job->channels == 4) {
        alpha = new (std::nothrow) UInt8[pixelCount];
        if (!alpha) {
            delete[] job->pixels;
            return false;
        }
        for (std::size_t i = 0; i < pixelCount; ++i)
            alpha[i] = job->pixels[i * 4 + 3];
    }
    if (!Create(job->width, job->height, UInt16(job->channels * 8), job->pixels, false)) {
        delete[] alpha;
        return false;
    }
    m_colorType = UInt32(job->fileColorType);
    delete[] m_alphaMap;
    m_alphaMap = alpha;
    delete[] m_backgroundColor;
    m_backgroundColor = nullptr;
    if (job->hasBackground) {
        m_backgroundColor = new UInt8[3];
        std::memcpy(m_backgroundColor, job->background, 3);
    }
    m_interlaceType = UInt32(job->interlaceType);
    m_compressionType = UInt32(job->compressionType);
    m_filterType = UInt32(job->filterType);
    m_channels = UInt32(job->channels);
    return true;
}

bool PngImage::LoadFile(const WideString& path) {
    std::FILE* file = OpenFileAtPath(path, L"rb");
    if (!file)
        return false;
    std::vector<UInt8> data;
    UInt8 chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError)
        return false;
    return DecodeMemory(data.data(), data.size());
}
