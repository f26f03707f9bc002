#include "platform/quicktime/JpegErrors.h"

#include <jerror.h>

namespace qt {

namespace {

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
    // Level -1 is a warning about damaged data; the decoder would go on past a bogus
    // progression, decoding scan after scan that changes nothing.
    if (level < 0 && info->is_decompressor && info->err->msg_code == JWRN_BOGUS_PROGRESSION) {
        ErrorExit(info);
    }
}

void CountScans(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) {
        ErrorExit(info);
    }
}

} // namespace

void InstallJpegErrors(j_common_ptr info, JpegErrorManager& errors) {
    info->err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = ErrorExit;
    errors.manager.emit_message = EmitMessage;
    errors.manager.output_message = [](j_common_ptr) {};
}

void LimitJpegScans(jpeg_decompress_struct& info, JpegErrorManager& errors) {
    errors.progress = jpeg_progress_mgr{};
    errors.progress.progress_monitor = CountScans;
    info.progress = &errors.progress;
}

} // namespace qt
