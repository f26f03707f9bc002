// Saving a still without ever leaving a partial file under its name: the writer fills a new
// file of a temporary name in the same folder, which takes the target's name only once it is
// complete. A failed write leaves an existing file of that name as it was.
#pragma once

#include <functional>
#include <string>

#include "foundation/WideString.h"

// Calls write with the wide and the UTF-8 path of a new, empty temporary file beside path
// (hidden, default type and creator). The paths reach that file through the descriptor it was
// created with, so that nothing put at its name meanwhile is written instead. When write
// returns true the file is given the name path and the result is true; otherwise, or when the
// temporary file cannot be made or named, it is removed and the result is false. Without
// replace an existing item at path is never replaced (the result is false and it is kept);
// with replace only a regular file is. A path naming a folder, a relative path and a path that
// cannot be turned into text are refused. Each failure records its cause (FailureReason.h).
bool WriteThroughTemporaryFile(
    const WideString& path,
    const std::function<bool(const WideString& temporaryPath, const std::string& utf8Path)>& write,
    bool replace = true);

// Whether the last component of the absolute path is no longer than the file system of its
// folder allows (255 bytes of UTF-8 where that cannot be asked). False records the cause.
bool FileNameFits(const WideString& path);

// The thumbnail path beside an output path: prefix + name without extension + suffix +
// extension, in the same folder. False when prefix and suffix are both empty (it would be the
// output itself) or when either holds '/' (it would lead out of the folder).
bool MakeThumbnailPath(const WideString& outputPath, const WideString& prefix,
                       const WideString& suffix, WideString& out);
