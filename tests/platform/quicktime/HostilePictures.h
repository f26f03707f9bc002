// Hostile pictures built byte by byte or from cjpeg's output: small files whose headers claim far
// more than they hold, and progressive JPEGs of endless scans.
#pragma once

#include <fstream>
#include <string>

#include "tests/platform/quicktime/PictureTestSupport.h"

namespace picturetest {

inline void PutRect(Bytes& b, int top, int left, int bottom, int right) {
    for (int v : {top, left, bottom, right}) {
        Put16(b, unsigned(v) & 0xFFFF);
    }
}

// A version 2 picture of one DirectBitsRect whose pixel map claims componentCount planes in rows
// of width pixels, padded with zeros to fileSize bytes.
inline Bytes HostilePict(unsigned componentCount, int width, std::size_t fileSize) {
    Bytes b;
    Put16(b, 0);
    PutRect(b, 0, 0, 1, width); // frame
    Put16(b, 0x0011);
    Put16(b, 0x02FF);
    Put16(b, 0x0C00);
    b.resize(b.size() + 24, 0);
    Put16(b, 0x009A);
    Put32(b, 0xFF);             // base address
    Put16(b, 0x8000 | 0x3FFC);  // row bytes: a pixel map, packed rows
    PutRect(b, 0, 0, 1, width); // bounds
    Put16(b, 0);                // version
    Put16(b, 4);                // pack type: planar runs
    Put32(b, 0);
    Put32(b, 72u << 16);
    Put32(b, 72u << 16);
    Put16(b, 16); // pixel type
    Put16(b, 32); // pixel size
    Put16(b, componentCount);
    Put16(b, 8); // component size
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    PutRect(b, 0, 0, 1, width); // source
    PutRect(b, 0, 0, 1, width); // destination
    Put16(b, 0);                // mode
    b.resize(fileSize, 0);
    return b;
}

// A Photoshop file claiming width x height CMYK at 16 bits in the given compression, padded with
// zeros to fileSize bytes.
inline Bytes HostilePhotoshop(UInt32 width, UInt32 height, unsigned compression,
                              std::size_t fileSize) {
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    Put16(b, 4);
    Put32(b, height);
    Put32(b, width);
    Put16(b, 16);
    Put16(b, 4); // CMYK
    Put32(b, 0); // colour mode data
    Put32(b, 0); // resources
    Put32(b, 0); // layers
    Put16(b, compression);
    b.resize(fileSize, 0);
    return b;
}

// A progressive JPEG made by cjpeg with the given scan script (or its standard one) from an
// ImageMagick picture (by default a 32 x 24 gradient), in the folder given.
inline Bytes MakeProgressiveJpeg(const std::string& folder, const char* script,
                                 const std::string& picture = "-size 32x24 gradient:red-blue") {
    if (RunTool("convert " + picture + " -depth 8 " + folder + "/in.ppm") != 0) {
        return Bytes();
    }
    std::string options = "-progressive";
    if (script) {
        std::ofstream(folder + "/scans.txt") << script;
        options += " -scans " + folder + "/scans.txt";
    }
    if (RunTool("cjpeg " + options + " -outfile " + folder + "/out.jpg " + folder + "/in.ppm") !=
        0) {
        return Bytes();
    }
    return ReadAll(folder + "/out.jpg");
}

// The file with its last scan (marker, header and coded data) repeated copies more times.
inline Bytes RepeatLastScan(const Bytes& jpeg, int copies) {
    std::size_t last = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            last = i; // 0xFF 0xDA is never inside coded data, where 0xFF is stuffed
        }
    }
    const Bytes scan(jpeg.begin() + std::ptrdiff_t(last), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < copies; ++i) {
        out.insert(out.end(), scan.begin(), scan.end());
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace picturetest
