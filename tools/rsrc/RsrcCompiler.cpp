/*
 * Turns a text manifest and the source files it names into classic Mac OS resources, and packs a
 * list of resources into one resource file image. The manifest reader loads each line's sources
 * from the manifest's own folder and, by kind, keeps the bytes as they are or hands them to the
 * cursor, sound or icon compiler. The file writer is a separate step that lays out header, data
 * and map. Output numbers are big-endian, while WAV input is little-endian. Compilers return false
 * with a message, to which the manifest reader adds path and line number.
 */
#include "tools/rsrc/RsrcCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace rsrc {
namespace {

// High byte first; bits above the low 16 are dropped, which the count fields of the resource map
// rely on.
void Put16(std::vector<UInt8>& v, unsigned x) {
    v.push_back(UInt8(x >> 8));
    v.push_back(UInt8(x));
}
void Put32(std::vector<UInt8>& v, UInt32 x) {
    Put16(v, x >> 16);
    Put16(v, x & 0xFFFF);
}
// Overwrites four bytes that must already exist; used for lengths known only at the end.
void Set32(std::vector<UInt8>& v, std::size_t at, UInt32 x) {
    v[at] = UInt8(x >> 24);
    v[at + 1] = UInt8(x >> 16);
    v[at + 2] = UInt8(x >> 8);
    v[at + 3] = UInt8(x);
}
UInt32 Le32(const UInt8* p) {
    return UInt32(p[0]) | (UInt32(p[1]) << 8) | (UInt32(p[2]) << 16) | (UInt32(p[3]) << 24);
}
UInt16 Le16(const UInt8* p) {
    return UInt16(p[0] | (p[1] << 8));
}

// An 80-bit IEEE extended number for an integer sample rate, as sound headers carry it.
void PutExtended(std::vector<UInt8>& v, UInt32 value) {
    // Zero has no leading one bit for the loop below to find, so it is written directly as ten
    // zero bytes.
    if (value == 0) {
        v.insert(v.end(), 10, 0);
        return;
    }
    int top = 31;
    while (!(value >> top))
        --top;
    // The exponent is biased by 16383 and the leading one bit is stored explicitly at bit 63. For
    // 44100 the top bit is 15, so the exponent is 16398 (0x400E) and the mantissa starts with
    // 0xAC44.
    Put16(v, unsigned(16383 + top));
    UInt64 mantissa = UInt64(value) << (63 - top);
    Put32(v, UInt32(mantissa >> 32));
    Put32(v, UInt32(mantissa));
}

bool ReadFile(const std::string& path, std::vector<UInt8>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

// Works in two passes: the data section first, noting where each resource starts, then the map
// that refers to those offsets. The header comes last, when all lengths are known.
std::vector<UInt8> WriteResourceFile(const std::vector<Resource>& input) {
    std::vector<Resource> resources = input;
    // Brings equal types together, which the grouping below depends on, and orders each type by
    // ID. Being stable, it keeps the input order of entries with the same type and ID.
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        return a.type != b.type ? a.type < b.type : a.id < b.id;
    });
    // The header takes the first 16 bytes, and the rest up to 256 stays zero.
    const UInt32 dataOff = 256;
    std::vector<UInt8> file(dataOff, 0);
    std::vector<UInt32> offsets;
    for (const Resource& r : resources) {
        // Counted from the start of the data section and pointing at the length word, not at the
        // bytes after it.
        offsets.push_back(UInt32(file.size() - dataOff));
        Put32(file, UInt32(r.data.size()));
        file.insert(file.end(), r.data.begin(), r.data.end());
    }
    const UInt32 dataLen = UInt32(file.size() - dataOff);
    const UInt32 mapOff = UInt32(file.size());

    // Types in order, each with its references.
    std::vector<std::pair<ResType, std::vector<std::size_t>>> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // A new group starts when the type differs from the last one, which is enough because the
        // list is sorted.
        if (types.empty() || types.back().first != resources[i].type)
            types.push_back({resources[i].type, {}});
        types.back().second.push_back(i);
    }
    // With the fixed fields after it this part is 28 bytes long, which puts the name list offset
    // at bytes 26 and 27 and the type list, beginning with its count, at 28.
    std::vector<UInt8> map(16, 0); // header copy, filled below
    Put32(map, 0);                 // next map
    Put16(map, 0);                 // file reference
    Put16(map, 0);                 // attributes
    Put16(map, 28);                // type list offset
    Put16(map, 0);                 // name list offset, patched
    // Counts are stored less one, so a single type is 0 and an empty list becomes 0xFFFF.
    Put16(map, unsigned(types.size()) - 1u);
    // Skips the two count bytes and 8 bytes per type. With two types the first reference list is
    // at 2 + 16 = 18; if it has three entries of 12 bytes, the second is at 54.
    std::size_t refList = 2 + types.size() * 8; // from the type list
    for (const auto& [type, refs] : types) {
        Put32(map, type);
        Put16(map, unsigned(refs.size()) - 1u);
        Put16(map, unsigned(refList));
        refList += refs.size() * 12;
    }
    std::vector<UInt8> names;
    // Must visit types and references in the same order as the loop above, or the list offsets
    // already written would point to the wrong entries.
    for (const auto& [type, refs] : types)
        for (std::size_t i : refs) {
            const Resource& r = resources[i];
            Put16(map, UInt16(r.id));
            if (r.name.empty()) {
                // Marks a resource without a name; otherwise this field is an offset into the name
                // list.
                Put16(map, 0xFFFF);
            } else {
                Put16(map, unsigned(names.size()));
                // Names are stored with one length byte in front, so anything after 255 characters
                // is cut off.
                std::size_t n = std::min<std::size_t>(r.name.size(), 255);
                names.push_back(UInt8(n));
                names.insert(names.end(), r.name.begin(), r.name.begin() + long(n));
            }
            map.push_back(0); // attributes
            // The reference has three bytes for the offset, so each resource must start below 16
            // MB in the data section.
            map.push_back(UInt8(offsets[i] >> 16));
            map.push_back(UInt8(offsets[i] >> 8));
            map.push_back(UInt8(offsets[i]));
            Put32(map, 0); // handle
        }
    // The name list follows the last reference, so its place is known only now and is patched into
    // the two bytes left for it.
    const std::size_t nameList = map.size();
    map[26] = UInt8(nameList >> 8);
    map[27] = UInt8(nameList);
    map.insert(map.end(), names.begin(), names.end());
    const UInt32 mapLen = UInt32(map.size());
    std::vector<UInt8> header;
    Put32(header, dataOff);
    Put32(header, mapOff);
    Put32(header, dataLen);
    Put32(header, mapLen);
    // The same 16 bytes open the file and the map; the map's copy has to be filled in before the
    // map is appended.
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(header.begin(), header.end(), map.begin());
    file.insert(file.end(), map.begin(), map.end());
    return file;
}

// Reads rows of characters into two bitmaps and writes 68 bytes: 32 of data, 32 of mask and 4 of
// hot spot. Blank lines and lines starting with # are skipped, and the hotspot line may stand
// anywhere.
bool CompileCursor(const std::string& text, std::vector<UInt8>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    // Starting at -1 makes a text without a hotspot line fail the range check below.
    int h = -1, v = -1;
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("hotspot", 0) == 0) {
            if (std::sscanf(line.c_str(), "hotspot %d %d", &h, &v) != 2) {
                error = "bad hotspot line";
                return false;
            }
            continue;
        }
        rows.push_back(line);
    }
    if (h < 0 || h > 15 || v < 0 || v > 15) {
        error = "the hot spot must lie in the 16 x 16 square";
        return false;
    }
    if (rows.size() != 16) {
        error = "a cursor has 16 rows";
        return false;
    }
    UInt16 data[16] = {}, mask[16] = {};
    for (int y = 0; y < 16; ++y) {
        if (rows[std::size_t(y)].size() != 16) {
            error = "row " + std::to_string(y + 1) + " is not 16 characters";
            return false;
        }
        for (int x = 0; x < 16; ++x) {
            // The leftmost column is the highest bit: x = 0 gives 0x8000 and x = 15 gives 0x0001.
            UInt16 bit = UInt16(0x8000u >> x);
            // Data and mask together choose the pixel: both set is black, mask alone is white,
            // neither is transparent, and data alone inverts what lies beneath.
            switch (rows[std::size_t(y)][std::size_t(x)]) {
            case 'X':
                data[y] |= bit;
                mask[y] |= bit;
                break;
            case 'o':
                mask[y] |= bit;
                break;
            case '.':
                break;
            case '^':
                data[y] |= bit;
                break;
            default:
                error = "unknown character in row " + std::to_string(y + 1);
                return false;
            }
        }
    }
    out.clear();
    for (UInt16 w : data)
        Put16(out, w);
    for (UInt16 w : mask)
        Put16(out, w);
    // The hot spot is a Point, so the vertical part comes first, the reverse of the order in the
    // text.
    Put16(out, unsigned(v));
    Put16(out, unsigned(h));
    return true;
}

// Walks the chunks of the WAV file for format and samples, then writes a format 1 sound resource
// with one command, an extended sound header and 16-bit big-endian samples.
bool CompileSound(const std::vector<UInt8>& wav, std::vector<UInt8>& out, std::string& error) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
        std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    unsigned channels = 0, rate = 0, bits = 0;
    const UInt8* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        const UInt8* chunk = wav.data() + pos;
        std::size_t len = Le32(chunk + 4);
        // Compared by subtraction, which cannot wrap because the loop condition guarantees the 8
        // header bytes. Everything read from the chunk later relies on this check.
        if (len > wav.size() - pos - 8) {
            error = "a WAV chunk runs past the end";
            return false;
        }
        // Field offsets count from the chunk's 8-byte header. A format chunk that is too short is
        // passed over, leaving the zeros that the check after the loop rejects.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && len >= 16) {
            if (Le16(chunk + 8) != 1) {
                error = "only PCM WAV files are taken";
                return false;
            }
            channels = Le16(chunk + 10);
            rate = Le32(chunk + 12);
            bits = Le16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            sampleBytes = len;
        }
        // Chunks are padded to an even length that len does not include: a chunk of 5 bytes moves
        // pos on by 8 + 5 + 1 = 14.
        pos += 8 + len + (len & 1);
    }
    if (!samples || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
        rate > 65535) {
        error = "the WAV file needs 8 or 16-bit PCM, 1 or 2 channels and a rate below 65536";
        return false;
    }
    // Two channels of 16 bits make 4 bytes a frame. The division below drops an incomplete frame
    // at the end.
    const std::size_t frameBytes = channels * bits / 8;
    const UInt32 frames = UInt32(sampleBytes / frameBytes);
    out.clear();
    Put16(out, 1);                           // format 1
    Put16(out, 1);                           // one data format
    Put16(out, 5);                           // sampled sound
    Put32(out, channels == 2 ? 0xC0 : 0x80); // stereo or mono
    Put16(out, 1);                           // one command
    Put16(out, 0x8051);                      // bufferCmd with a data offset
    Put16(out, 0);
    // The 20 bytes up to here are 6 for the first three words, 4 for the channel option, 2 for the
    // command count and 8 for the command itself. Adding a field before the header means changing
    // this number.
    Put32(out, 20); // the sound header follows the command
    Put32(out, 0);  // samplePtr: the samples follow the header
    // An extended header has the channel count in this place; the number of frames follows after
    // the base note.
    Put32(out, channels);
    // A 16.16 fixed-point rate, the reason for the 65535 limit above: 44100 becomes 0xAC440000.
    Put32(out, UInt32(rate) << 16);
    Put32(out, 0);       // loop start
    Put32(out, 0);       // loop end
    out.push_back(0xFF); // extended header
    out.push_back(60);   // base note: middle C
    Put32(out, frames);
    PutExtended(out, rate);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // The sample size is 16 whatever the source had, because the loop below widens 8-bit samples.
    Put16(out, 16);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (UInt32 f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) {
            const UInt8* p = samples + f * frameBytes + c * (bits / 8);
            // 8-bit WAV samples are unsigned around 128 and are centred and scaled: 0 gives
            // -32768, 128 gives 0 and 255 gives 32512. 16-bit samples are already signed and only
            // change byte order.
            int s = bits == 16 ? int(SInt16(Le16(p))) : (int(p[0]) - 128) * 256;
            Put16(out, UInt16(SInt16(s)));
        }
    return true;
}

// Wraps each PNG unchanged in an entry of its own, with the entry type chosen by image width
// alone.
bool CompileIconFamily(const std::vector<std::vector<UInt8>>& pngs, std::vector<UInt8>& out,
                       std::string& error) {
    static const UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.clear();
    // The four zeros hold the place of the total length, which is patched in at the end.
    out.insert(out.end(), {'i', 'c', 'n', 's', 0, 0, 0, 0});
    for (const auto& png : pngs) {
        // 24 bytes reach to the end of the width and height fields, so the width at offset 16 can
        // be read.
        if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0) {
            error = "an icon source is not a PNG file";
            return false;
        }
        UInt32 width =
            (UInt32(png[16]) << 24) | (UInt32(png[17]) << 16) | (UInt32(png[18]) << 8) | png[19];
        const char* type = width == 16 ? "icp4" : width == 32 ? "icp5" : nullptr;
        if (!type) {
            error = "icons are 16 or 32 pixels wide";
            return false;
        }
        out.insert(out.end(), type, type + 4);
        // The length counts the entry's own 8 bytes of type and length as well as the image.
        Put32(out, UInt32(png.size() + 8));
        out.insert(out.end(), png.begin(), png.end());
    }
    Set32(out, 4, UInt32(out.size()));
    return true;
}

// Appends one resource to out for each manifest line and stops at the first bad one; resources
// from earlier lines are then still in out, so the caller has to go by the result.
bool CompileManifest(const std::string& manifestPath, std::vector<Resource>& out,
                     std::string& error) {
    std::ifstream in(manifestPath);
    if (!in) {
        error = "cannot read " + manifestPath;
        return false;
    }
    // Keeps the final slash. A path without a slash gives an empty folder, as npos + 1 wraps to 0,
    // and sources are then looked up from the working directory.
    std::string folder = manifestPath.substr(0, manifestPath.find_last_of('/') + 1);
    std::string line;
    int number = 0;
    std::map<std::pair<ResType, short>, int> seen;
    while (std::getline(in, line)) {
        ++number;
        std::string where = manifestPath + ":" + std::to_string(number) + ": ";
        if (line.empty() || line[0] == '#')
            continue;
        std::string typeText;
        std::size_t pos = 0;
        // Quotes allow a type that contains a space, such as 'snd ', which would otherwise be cut
        // short at the space.
        if (line[0] == '\'') {
            std::size_t close = line.find('\'', 1);
            if (close == std::string::npos) {
                error = where + "unclosed type";
                return false;
            }
            typeText = line.substr(1, close - 1);
            pos = close + 1;
        } else {
            pos = line.find(' ');
            typeText = line.substr(0, pos);
        }
        if (typeText.size() != 4) {
            error = where + "a type has four characters";
            return false;
        }
        // A line holding nothing but a type leaves this empty, so it fails below for its missing
        // fields.
        std::istringstream rest(line.substr(pos == std::string::npos ? line.size() : pos));
        int id = 0;
        std::string name, kind, sources;
        // Fields are separated by white space, so names and source lists cannot contain any. IDs
        // must fit a signed 16-bit number.
        if (!(rest >> id >> name >> kind >> sources) || id < -32768 || id > 32767) {
            error = where + "expected: type id name kind sources";
            return false;
        }
        Resource r;
        r.type = (ResType(UInt8(typeText[0])) << 24) | (ResType(UInt8(typeText[1])) << 16) |
                 (ResType(UInt8(typeText[2])) << 8) | ResType(UInt8(typeText[3]));
        r.id = short(id);
        // A dash stands for no name, since the field itself cannot be left out.
        r.name = name == "-" ? std::string() : name;
        // Type and ID together identify a resource; the same ID under another type is fine.
        if (seen.count({r.type, r.id})) {
            error = where + "the type and id are already used";
            return false;
        }
        seen[{r.type, r.id}] = number;
        std::vector<std::vector<UInt8>> files;
        std::istringstream list(sources);
        for (std::string item; std::getline(list, item, ',');) {
            std::vector<UInt8> bytes;
            if (!ReadFile(folder + item, bytes)) {
                error = where + "cannot read " + folder + item;
                return false;
            }
            files.push_back(std::move(bytes));
        }
        std::string why;
        bool ok = true;
        // raw, cursor and snd take exactly one source and icns takes one or more; a known kind
        // with the wrong number of files ends in the last branch too.
        if (kind == "raw" && files.size() == 1) {
            r.data = files[0];
        } else if (kind == "cursor" && files.size() == 1) {
            ok = CompileCursor(std::string(files[0].begin(), files[0].end()), r.data, why);
        } else if (kind == "snd" && files.size() == 1) {
            ok = CompileSound(files[0], r.data, why);
        } else if (kind == "icns" && !files.empty()) {
            ok = CompileIconFamily(files, r.data, why);
        } else {
            error = where + "unknown kind or wrong number of sources";
            return false;
        }
        if (!ok) {
            error = where + why;
            return false;
        }
        // Leaves room for the 4-byte length word, so that one resource with its length stays below
        // the 24-bit offset limit of the resource map.
        if (r.data.size() >= (1u << 24) - 4) {
            error = where + "a resource must stay below 16 MB";
            return false;
        }
        out.push_back(std::move(r));
    }
    return true;
}

} // namespace rsrc
