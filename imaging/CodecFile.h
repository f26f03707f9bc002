// File checks of the codecs.
#pragma once

#include <cstdio>

// True when the stream is on a plain file (not a device or a pipe), which a failed writer may
// then remove.
bool IsRegularFileStream(std::FILE* stream);
