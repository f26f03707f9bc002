// File access of the codecs: C streams on wide paths.
#pragma once

#include <cstdio>

#include "foundation/WideString.h"

// Opens the file at path with a C library mode ("rb", "wb"); null when it cannot be opened.
std::FILE* OpenCodecFile(const WideString& path, const char* mode);
// True when the stream is on a plain file (not a device or a pipe), which a failed writer may
// then remove.
bool IsRegularFileStream(std::FILE* stream);
// Removes a file the codec itself left incomplete.
void RemoveCodecFile(const WideString& path);
