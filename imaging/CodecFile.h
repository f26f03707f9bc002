// File checks of the codecs.
#pragma once

#include <cstdio>
#include <vector>

#include "foundation/WideString.h"
#include "platform/base/MacTypes.h"

// True when the stream is on a plain file (not a device or a pipe), which a failed writer may
// then remove.
bool IsRegularFileStream(std::FILE* stream);

// Reads the whole file at path into data; false when it cannot be opened or a read fails.
bool ReadCodecFile(const WideString& path, std::vector<UInt8>& data);
