#include "imaging/JpegImage.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "foundation/Files.h"
#include "imaging/CodecFile.h"
#include "imaging/JpegOptimalHuffman.h"
#include "platform/base/FailureReason.h"
#include "platform/quicktime/JpegErrors.h"
#include "platform/quicktime/PictureDecoders.h"

namespace {

int g_processQuality = 80;

// Memory destination: the stream goes into a buffer that doubles whenever it is full. The buffer
// is owned outside the frames that libjpeg may leave by longjmp, so that a failure releases it.
struct MemoryDestination {
    jpeg_destination_mgr manager;
    std::unique_ptr<UInt8[]>* buffer;
    std::size_t capacity;
    std::size_t length;
};

void InitMemoryDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->manager.next_output_byte = d->buffer->get();
    d->manager.free_in_buffer = d->capacity;
    d->length = 0;
}

boolean GrowMemoryDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // libjpeg calls this only when the whole buffer is used.
    const std::size_t used = d->capacity;
    if (used > std::numeric_limits<std::size_t>::max() / 2)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    const std::size_t capacity = used * 2;
    UInt8* bigger = new (std::nothrow) UInt8[capacity];
    if (!bigger)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    std::memcpy(bigger, d->buffer->get(), used);
    d->buffer->reset(bigger);
    d->capacity = capacity;
    d->manager.next_output_byte = bigger + used;
    d->manager.free_in_buffer = capacity - used;
    return TRUE;
}

void TermMemoryDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->length = d->capacity - d->manager.free_in_buffer;
}

struct CompressJob {
    jpeg_compress_struct cinfo;
    qt::JpegErrorManager error;
    UInt32 width, height;
    const UInt8* pixels;
    int bytesPerPixel; // 3: red, green, blue; 4: red, green, blue and a byte libjpeg skips
    int quality;
    std::FILE* file;           // the file destination, or null
    MemoryDestination* memory; // the memory destination, or null
    JpegOptimalHuffman huffman;
};

// A compression of width x height pixels (4 bytes a pixel with bitsPerPixel 32, else 3) into
// the file or, without one, the memory destination.
std::unique_ptr<CompressJob> NewCompressJob(UInt32 width, UInt32 height, UInt16 bitsPerPixel,
                                            const UInt8* pixels, int quality, std::FILE* file,
                                            MemoryDestination* memory) {
    auto job = std::make_unique<CompressJob>();
    job->width = width;
    job->height = height;
    job->pixels = pixels;
    job->bytesPerPixel = bitsPerPixel == 32 ? 4 : 3;
    job->quality = quality;
    job->file = file;
    job->memory = memory;
    return job;
}

// Everything that may end in a libjpeg error runs here, in a frame that holds no object with a
// destructor and changes no local after setjmp. The caller destroys the compressor.
bool RunCompress(CompressJob* job) {
    qt::InstallJpegErrors(reinterpret_cast<j_common_ptr>(&job->cinfo), job->error);
    if (setjmp(job->error.jump))
        return false;
    jpeg_create_compress(&job->cinfo);
    if (job->file) {
        jpeg_stdio_dest(&job->cinfo, job->file);
    } else {
        auto* d = static_cast<MemoryDestination*>(
            (*job->cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&job->cinfo),
                                           JPOOL_PERMANENT, sizeof(MemoryDestination)));
        d->manager.init_destination = InitMemoryDestination;
        d->manager.empty_output_buffer = GrowMemoryDestination;
        d->manager.term_destination = TermMemoryDestination;
        d->buffer = job->memory->buffer;
        d->capacity = job->memory->capacity;
        d->length = 0;
        job->cinfo.dest = &d->manager;
        job->memory = d; // from here on the pool's copy holds the buffer
    }
    job->cinfo.image_width = job->width;
    job->cinfo.image_height = job->height;
    job->cinfo.input_components = job->bytesPerPixel;
    job->cinfo.in_color_space = job->bytesPerPixel == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&job->cinfo);
    jpeg_set_quality(&job->cinfo, job->quality, TRUE);
    // Huffman tables made for this picture's statistics: some 12% smaller than the standard
    // tables. The coder that makes them counts the symbols as the coefficients come; without
    // it (a compression it does not take) the standard tables code the picture.
    jpeg_start_compress(&job->cinfo, TRUE);
    job->huffman.Install(&job->cinfo);
    const std::size_t rowBytes = std::size_t(job->width) * unsigned(job->bytesPerPixel);
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(job->pixels + std::size_t(job->cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&job->cinfo, &row, 1);
    }
    jpeg_finish_compress(&job->cinfo);
    return true;
}

} // namespace

void JpegImage::FreePixels() {}

void JpegImage::SetQuality(int quality) {
    quality_ = std::clamp(quality, 0, 100);
    g_processQuality = quality_;
}

int GetProcessJpegQuality() {
    return g_processQuality;
}

bool JpegImage::EncodeToMemory(UInt32 width, UInt32 height, UInt16 bitsPerPixel,
                               const UInt8* pixels) {
    ReleaseBuffer();
    byteSize_ = 0;
    encodedLength_ = 0;
    if (!pixels || width == 0 || height == 0)
        return false;
    std::size_t capacity = 0;
    if (!ComputeByteSize(width, height, 24, capacity) ||
        capacity > std::numeric_limits<std::size_t>::max() - 1024)
        return false;
    capacity += 1024;

    std::unique_ptr<UInt8[]> buffer(new (std::nothrow) UInt8[capacity]);
    if (!buffer)
        return false;
    MemoryDestination start{};
    start.buffer = &buffer;
    start.capacity = capacity;

    auto job = NewCompressJob(width, height, bitsPerPixel, pixels, quality_, nullptr, &start);
    const bool ok = RunCompress(job.get());
    // The buffer may have grown: the destination in the pool (or the start one, when the pool
    // was never made) knows its current size.
    MemoryDestination* d = job->memory;
    const std::size_t bufferCapacity = d->capacity;
    const std::size_t length = d->length;
    jpeg_destroy_compress(&job->cinfo);
    if (!ok || length > std::numeric_limits<UInt32>::max())
        return false;
    pixels_ = std::move(buffer);
    byteSize_ = bufferCapacity;
    encodedLength_ = UInt32(length);
    return true;
}

bool WriteJpegFile(UInt32 width, UInt32 height, UInt16 bitsPerPixel, const UInt8* pixels,
                   const WideString& path) {
    if (!pixels)
        return false;
    std::FILE* file = OpenFileAtPath(path, L"wb");
    if (!file)
        return false;
    // libjpeg hands its output over in 4 KB pieces; a larger stream buffer writes a capture's
    // stream in a few system calls instead of one per piece. It must outlive fclose.
    constexpr std::size_t kStreamBuffer = 64 * 1024;
    std::unique_ptr<char[]> streamBuffer(new (std::nothrow) char[kStreamBuffer]);
    if (streamBuffer)
        std::setvbuf(file, streamBuffer.get(), _IOFBF, kStreamBuffer);
    const bool regular = IsRegularFileStream(file);
    auto job = NewCompressJob(width, height, bitsPerPixel, pixels, g_processQuality, file, nullptr);
    bool ok = RunCompress(job.get());
    jpeg_destroy_compress(&job->cinfo);
    ok = std::fflush(file) == 0 && ok;
    ok = !std::ferror(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        SetFailureReasonErrno("writing the JPEG", errno ? errno : EIO);
    if (!ok && regular)
        DeletePath(path, true);
    return ok;
}

bool JpegImage::LoadFile(const WideString& path) {
    std::vector<UInt8> data;
    qt::Picture picture;
    if (!ReadCodecFile(path, data) || !qt::DecodeJpeg(data.data(), data.size(), picture))
        return false;
    // The decoder's pixels are alpha, red, green, blue; an image's 24-bit ones red, green, blue.
    const std::size_t pixels = std::size_t(picture.width) * picture.height;
    std::unique_ptr<UInt8[]> rgb(new (std::nothrow) UInt8[pixels * 3]);
    if (!rgb)
        return false;
    for (std::size_t i = 0; i < pixels; ++i)
        std::memcpy(rgb.get() + i * 3, &picture.argb[i * 4 + 1], 3);
    return Create(picture.width, picture.height, 24, std::move(rgb));
}
