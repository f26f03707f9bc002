// Saving a still without ever leaving a partial file under its name: the writer fills a new
// file of a temporary name in the same folder, which replaces the target only once it is
// complete. A failed write leaves an existing file of that name as it was.
#pragma once

#include <functional>
#include <string>

#include "foundation/WideString.h"

// Calls write with the wide and the UTF-8 path of a new, empty temporary file beside path
// (hidden, default type and creator). When write returns true the temporary file is renamed
// over path and the result is true; otherwise, or when the temporary file cannot be made or
// renamed, it is removed and the result is false. A path naming a folder is refused.
bool WriteThroughTemporaryFile(
    const WideString& path,
    const std::function<bool(const WideString& temporaryPath, const std::string& utf8Path)>& write);
