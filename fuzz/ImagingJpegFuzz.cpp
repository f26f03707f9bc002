// The imaging library's own JPEG reader (JpegImage::LoadFile), fed through an in-memory file:
// any input either decodes to 24-bit pixels that agree with the image's size, or fails.
// fuzz-deps: imaging foundation
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/WideString.h"
#include "imaging/JpegImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int descriptor = memfd_create("jpeg-fuzz", MFD_CLOEXEC);
    if (descriptor < 0) {
        return 0;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(descriptor, data + done, size - done);
        if (wrote <= 0) {
            ::close(descriptor);
            return 0;
        }
        done += std::size_t(wrote);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    JpegImage image;
    const bool ok = image.LoadFile(WideString(std::wstring(path.begin(), path.end())));
    ::close(descriptor);
    if (!ok) {
        return 0;
    }
    const std::size_t pixels = std::size_t(image.GetWidth()) * image.GetHeight();
    if (pixels == 0 || image.GetBitsPerPixel() != 24 || !image.HasPixels()) {
        std::abort();
    }
    volatile UInt8 last = image.GetPixels()[pixels * 3 - 1];
    (void)last;
    return 0;
}
