// The resource compiler: turns a manifest of resources and their source files into a resource
// file in the classic format.
//
// Manifest lines (blank lines and lines starting with '#' are skipped):
//   <type> <id> <name|-> <kind> <source>[,<source>...]
// The type is four characters, quoted when it holds a space ('snd '). Kinds:
//   raw     the source file's bytes as they are
//   cursor  a 'CURS' from a text picture (see CompileCursor)
//   snd     a format 1 'snd ' from a PCM WAV file (see CompileSound)
//   icns    an icon family from PNG files of 16 and 32 pixels (see CompileIconFamily)
// Sources are relative to the manifest's folder.
#pragma once

#include "platform/base/MacTypes.h"

#include <string>
#include <vector>

namespace rsrc {

struct Resource {
    ResType type = 0;
    short id = 0;
    std::string name; // empty: no name
    std::vector<UInt8> data;
};

// The bytes of a resource file holding the resources (sorted by type, then id).
std::vector<UInt8> WriteResourceFile(const std::vector<Resource>& resources);

// A 16 x 16 cursor from text: a line "hotspot <h> <v>", then 16 lines of 16 characters:
// 'X' black, 'o' white, '.' transparent, '^' inverted. 68 bytes: image, mask, hot spot.
bool CompileCursor(const std::string& text, std::vector<UInt8>& out, std::string& error);

// A format 1 'snd ' resource (one bufferCmd) from a PCM WAV file of 8 or 16 bits, one or two
// channels: an extended sound header with big-endian 16-bit samples (8-bit sources widened).
bool CompileSound(const std::vector<UInt8>& wav, std::vector<UInt8>& out, std::string& error);

// An icon family ('icns' data) holding each PNG as 'icp4' (16 pixels) or 'icp5' (32 pixels)
// after the size in its header.
bool CompileIconFamily(const std::vector<std::vector<UInt8>>& pngs, std::vector<UInt8>& out,
                       std::string& error);

// Reads a manifest and its sources.
bool CompileManifest(const std::string& manifestPath, std::vector<Resource>& out,
                     std::string& error);

} // namespace rsrc
