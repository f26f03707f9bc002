// The cause of the last failure that a bool or status result collapsed: what went wrong (an
// errno text, a status, a library's message) and where. A failing step records it; the code
// that tells the user takes it, writes it to standard error and shows it as a message's detail.
// Everything runs on the main thread; the slot is per thread all the same.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace failure_reason_detail {
inline thread_local std::string gReason;
}

// Forgets any earlier cause: called before an operation whose failure will be reported.
inline void ClearFailureReason() {
    failure_reason_detail::gReason.clear();
}

// Records a cause given as text, with the place it happened ("writing /path/name.png").
inline void SetFailureReason(const std::string& where, const std::string& what) {
    failure_reason_detail::gReason = where.empty() ? what : what + " (" + where + ")";
}

// Records an errno value; 0 records nothing, so that a step without a cause keeps an earlier one.
inline void SetFailureReasonErrno(const std::string& where, int error) {
    if (error != 0) {
        SetFailureReason(where, std::strerror(error));
    }
}

// Records a cause only when none is kept yet: an outer step adds its place without hiding the
// inner cause.
inline void SetFailureReasonIfNone(const std::string& where, const std::string& what) {
    if (failure_reason_detail::gReason.empty()) {
        SetFailureReason(where, what);
    }
}

inline const std::string& GetFailureReason() {
    return failure_reason_detail::gReason;
}
