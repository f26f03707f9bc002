// The error handling of every libjpeg use in the program: the encoder of the JPEG output and
// the SWF bitmaps and the decoder of JPEG pictures share it.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qt {

// A decoder refuses a stream of more scans than this: a real progressive file has about ten,
// while one of thousands of empty scans would keep the decoder busy for minutes.
constexpr int kMaxJpegScans = 500;

// libjpeg's standard error manager prints a fatal error and ends the process; this one jumps
// back to `jump`, set by the call that started the operation, which then reports failure.
// Messages are not printed; for a decoder, a bogus progression (a scan that repeats or skips
// what earlier scans coded) and a scan beyond kMaxJpegScans are errors too.
struct JpegErrorManager {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

// Makes errors the error manager of info (a compressor's or decompressor's common part); call it
// before jpeg_create_compress or jpeg_create_decompress.
void InstallJpegErrors(j_common_ptr info, JpegErrorManager& errors);

// Sets the scan limit of a created decompressor; call it after jpeg_create_decompress.
void LimitJpegScans(jpeg_decompress_struct& info, JpegErrorManager& errors);

} // namespace qt
