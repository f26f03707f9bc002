#include "platform/quicktime/ExportComponents.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <climits>
#include <csetjmp>
#include <set>
#include <string>

#include "tests/imaging/CodecTestSupport.h"

namespace {

using namespace codectest;

// A 32-bit offscreen holding a picture, and the picture as plain RGB for comparing.
class Offscreen {
public:
    Offscreen(UInt32 width, UInt32 height, const std::vector<UInt8>& rgb) : rgb_(rgb) {
        Rect bounds;
        SetRect(&bounds, 0, 0, short(width), short(height));
        EXPECT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world_);
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        for (UInt32 y = 0; y < height; ++y)
            for (UInt32 x = 0; x < width; ++x) {
                UInt8* p = base + y * rowBytes + x * 4;
                const UInt8* s = &rgb[(std::size_t(y) * width + x) * 3];
                p[0] = 255;
                p[1] = s[0];
                p[2] = s[1];
                p[3] = s[2];
            }
    }
    ~Offscreen() { DisposeGWorld(world_); }
    PixMapHandle PixMap() const { return GetGWorldPixMap(world_); }
    const std::vector<UInt8>& Rgb() const { return rgb_; }

private:
    GWorldPtr world_ = nullptr;
    std::vector<UInt8> rgb_;
};

FSSpec SpecOf(const std::string& path) {
    FSRef ref;
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    return spec;
}

OSStatus Export(OSType subtype, const Offscreen& picture, long depth, const std::string& path) {
    WriteBytes(path, {}); // the exporter writes into an existing file
    ComponentInstance ci = nullptr;
    OSStatus status = OpenADefaultComponent('grex', subtype, &ci);
    if (status != noErr)
        return status;
    const FSSpec spec = SpecOf(path);
    status = GraphicsExportSetInputPixmap(ci, picture.PixMap());
    if (status == noErr)
        status = GraphicsExportSetDepth(ci, depth);
    if (status == noErr)
        status = GraphicsExportSetOutputFile(ci, &spec);
    unsigned long written = 0;
    if (status == noErr)
        status = GraphicsExportDoExport(ci, &written);
    CloseComponent(ci);
    return status;
}

// The default 256-colour table, searched by brute force for the nearest colour.
std::vector<UInt8> NearestInDefaultTable(const std::vector<UInt8>& rgb) {
    CTabHandle table = GetCTable(8);
    std::vector<UInt8> out;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        int best = 0, bestDistance = INT_MAX;
        for (int k = 0; k <= (*table)->ctSize; ++k) {
            const RGBColor& c = (*table)->ctTable[k].rgb;
            const int dr = rgb[i] - (c.red >> 8), dg = rgb[i + 1] - (c.green >> 8),
                      db = rgb[i + 2] - (c.blue >> 8);
            if (dr * dr + dg * dg + db * db < bestDistance) {
                bestDistance = dr * dr + dg * dg + db * db;
                best = k;
            }
        }
        const RGBColor& c = (*table)->ctTable[best].rgb;
        out.push_back(UInt8(c.red >> 8));
        out.push_back(UInt8(c.green >> 8));
        out.push_back(UInt8(c.blue >> 8));
    }
    DisposeCTable(table);
    return out;
}

// The top 5 bits of each sample: what a 16-bit picture keeps. Readers widen 5-bit values back
// in different ways (shifting, replicating the top bits, scaling), so only these are compared.
std::vector<UInt8> FiveBits(std::vector<UInt8> samples) {
    for (UInt8& v : samples)
        v = UInt8(v >> 3);
    return samples;
}

// A picture of many colours, and one of a few (which depth 8 keeps exactly).
std::vector<UInt8> FewColours(UInt32 w, UInt32 h) {
    const UInt8 colours[5][3] = {
        {255, 255, 255}, {0, 0, 0}, {13, 120, 201}, {250, 2, 77}, {128, 128, 128}};
    std::vector<UInt8> rgb;
    for (UInt32 i = 0; i < w * h; ++i)
        rgb.insert(rgb.end(), colours[(i / 3 + i / w) % 5], colours[(i / 3 + i / w) % 5] + 3);
    return rgb;
}

struct FormatCase {
    OSType subtype;
    const char* extension;
    const char* fileSays;   // what `file` names the format (it has no rule for PICT files)
    const char* magickSays; // what ImageMagick's identify names it
};

const FormatCase kFormats[] = {
    {'BMPf', "bmp", "PC bitmap", "BMP3"},       {'PICT', "pict", nullptr, "PICT"},
    {'PNGf', "png", "PNG image data", "PNG"},   {'8BPS', "psd", "Adobe Photoshop Image", "PSD"},
    {'TPIC', "tga", "Targa image data", "TGA"}, {'TIFF', "tiff", "TIFF image data", "TIFF"},
};

struct ExportCase {
    FormatCase format;
    long depth;
    bool fewColours;
};

class ExportDecodeTest : public testing::TestWithParam<ExportCase> {
protected:
    TempFolder folder_;
};

// ImageMagick (and pngcheck, tiffinfo, file) read what each exporter writes: exactly the source
// at depth 32, its 5-bit channels at 16, and through the colour table at 8.
TEST_P(ExportDecodeTest, IndependentToolsReadThePixels) {
    const ExportCase& c = GetParam();
    const UInt32 w = 67, h = 41; // odd sizes exercise row padding
    const Offscreen picture(w, h, c.fewColours ? FewColours(w, h) : TestPattern(w, h, 3));
    const std::string path = folder_.File(std::string("out.") + c.format.extension);
    ASSERT_EQ(Export(c.format.subtype, picture, c.depth, path), noErr);

    if (c.format.fileSays) {
        EXPECT_NE(RunCommand("file -b '" + path + "'").find(c.format.fileSays), std::string::npos)
            << RunCommand("file -b '" + path + "'");
    }
    EXPECT_EQ(RunCommand("identify -format %m '" + path + "' 2>/dev/null"), c.format.magickSays);
    if (c.format.subtype == 'PNGf') {
        int status = -1;
        const std::string out = RunCommand("pngcheck '" + path + "'", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(c.depth == 8 ? "palette" : "RGB"), std::string::npos) << out;
    }
    if (c.format.subtype == 'TIFF') {
        int status = -1;
        const std::string out = RunCommand("tiffinfo '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(c.depth == 8 ? "palette color" : "RGB color"), std::string::npos) << out;
    }
    if (c.format.subtype == 'BMPf' || c.format.subtype == 'TPIC') {
        const std::string bits = c.depth == 8 ? "x 8" : c.depth == 16 ? "x 16" : "x 24";
        EXPECT_NE(RunCommand("file -b '" + path + "'").find(bits), std::string::npos)
            << RunCommand("file -b '" + path + "'");
    }

    codectest::Picture decoded;
    ASSERT_TRUE(ParsePnm(RunCommand("convert '" + path + "' -depth 8 ppm:- 2>/dev/null"), decoded))
        << "ImageMagick could not read " << path;
    ASSERT_EQ(decoded.width, w);
    ASSERT_EQ(decoded.height, h);
    std::vector<UInt8> expected = picture.Rgb();
    if (c.depth == 16) {
        expected = FiveBits(expected);
        decoded.pixels = FiveBits(decoded.pixels);
    }
    if (c.depth == 8 && !c.fewColours)
        expected = NearestInDefaultTable(expected);
    ASSERT_EQ(decoded.pixels.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        differing += decoded.pixels[i] != expected[i];
    EXPECT_EQ(differing, 0u) << "of " << expected.size() << " samples";
}

std::vector<ExportCase> AllCases() {
    std::vector<ExportCase> cases;
    for (const FormatCase& f : kFormats) {
        for (long depth : {32L, 16L, 8L})
            cases.push_back({f, depth, false});
        cases.push_back({f, 8, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportDecodeTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<ExportCase>& info) {
                             return std::string(info.param.format.extension) + "_" +
                                    std::to_string(info.param.depth) +
                                    (info.param.fewColours ? "_few" : "");
                         });

// The compressed exports are no larger than ImageMagick's of the same pixels (its PNG at its
// default zlib level 7 with adaptive filters; its LZW TIFF with the horizontal predictor and
// strips of some 1 MB), on a picture like a screen: flat areas and text-like detail above a band
// of noise.
TEST(ExportComponentsTest, CompressedExportsAreNoLargerThanImageMagicks) {
    const UInt32 w = 640, h = 480;
    std::vector<UInt8> rgb = FewColours(w, h);
    const std::vector<UInt8> detail = TestPattern(w, h / 4, 5);
    std::copy(detail.begin(), detail.end(), rgb.begin() + std::ptrdiff_t(rgb.size() / 2));
    const Offscreen picture(w, h, rgb);
    TempFolder folder;
    WritePpm(folder.File("in.ppm"), w, h, rgb);
    const struct {
        OSType subtype;
        const char* ours;
        const char* peer; // ImageMagick's options and file
    } cases[] = {
        {'PNGf', "ours.png", "PNG24:peer.png"},
        {'TIFF', "ours.tiff", "-compress LZW -define tiff:predictor=2 peer.tiff"},
    };
    for (const auto& c : cases) {
        const std::string ours = folder.File(c.ours);
        ASSERT_EQ(Export(c.subtype, picture, 32, ours), noErr);
        std::string peer = c.peer;
        const std::size_t name = peer.rfind(' ') == std::string::npos ? 0 : peer.rfind(' ') + 1;
        const std::size_t colon = peer.find(':', name);
        const std::size_t at = colon == std::string::npos ? name : colon + 1;
        const std::string peerPath = folder.File(peer.substr(at));
        peer.replace(at, std::string::npos, peerPath);
        int status = -1;
        RunCommand("convert '" + folder.File("in.ppm") + "' " + peer, &status);
        ASSERT_EQ(status, 0) << peer;
        const std::size_t oursSize = ReadBytes(ours).size(), peerSize = ReadBytes(peerPath).size();
        ASSERT_GT(peerSize, 0u);
        EXPECT_LE(oursSize, peerSize) << c.ours;
    }
}

// A 24-bit pixel map (red, green, blue) over rows with padding after each, as an image's rows
// are handed to the exporter.
struct RgbRows {
    RgbRows(UInt32 width, UInt32 height, const std::vector<UInt8>& rgb)
        : bytes(std::size_t(width * 3 + 5) * height, 0xEE) {
        for (UInt32 y = 0; y < height; ++y)
            std::copy_n(&rgb[std::size_t(y) * width * 3], width * 3,
                        &bytes[std::size_t(y) * (width * 3 + 5)]);
        map.baseAddr = reinterpret_cast<Ptr>(bytes.data());
        map.rowBytes = long(width * 3 + 5);
        SetRect(&map.bounds, 0, 0, short(width), short(height));
        map.pixelType = 16;
        map.pixelSize = 24;
        map.cmpCount = 3;
        map.cmpSize = 8;
    }
    std::vector<UInt8> bytes;
    PixMap map{};
    PixMapPtr pointer = &map;
};

// The PNG and TIFF exporters write a 24-bit pixel map's rows as true colour, the rows left as
// they were; the other exporters and depths refuse such a map.
TEST(ExportComponentsTest, PngAndTiffWriteTrueColourFromA24BitMap) {
    const UInt32 w = 45, h = 19;
    const std::vector<UInt8> rgb = TestPattern(w, h, 8);
    TempFolder folder;
    const struct {
        OSType subtype;
        long depth;
        const char* file; // null: refused
    } cases[] = {
        {'PNGf', 32, "out.png"}, {'TIFF', 32, "out.tiff"}, {'TIFF', 24, "out24.tiff"},
        {'PNGf', 16, nullptr},   {'TIFF', 8, nullptr},     {'BMPf', 32, nullptr},
        {'PICT', 32, nullptr},   {'8BPS', 32, nullptr},    {'TPIC', 32, nullptr},
    };
    for (const auto& c : cases) {
        RgbRows rows(w, h, rgb);
        const std::vector<UInt8> before = rows.bytes;
        const std::string path = folder.File(c.file ? c.file : "refused");
        WriteBytes(path, {});
        ComponentInstance ci = nullptr;
        ASSERT_EQ(OpenADefaultComponent('grex', c.subtype, &ci), noErr);
        const FSSpec spec = SpecOf(path);
        unsigned long written = 0;
        ASSERT_EQ(GraphicsExportSetInputPixmap(ci, &rows.pointer), noErr);
        ASSERT_EQ(GraphicsExportSetDepth(ci, c.depth), noErr);
        ASSERT_EQ(GraphicsExportSetOutputFile(ci, &spec), noErr);
        const OSStatus status = GraphicsExportDoExport(ci, &written);
        CloseComponent(ci);
        EXPECT_EQ(rows.bytes, before) << "the rows are read, not changed";
        if (!c.file) {
            EXPECT_EQ(status, paramErr) << c.subtype << " " << c.depth;
            continue;
        }
        ASSERT_EQ(status, noErr) << c.file;
        codectest::Picture decoded;
        ASSERT_TRUE(
            ParsePnm(RunCommand("convert '" + path + "' -depth 8 ppm:- 2>/dev/null"), decoded))
            << c.file;
        EXPECT_EQ(decoded.width, w);
        EXPECT_EQ(decoded.pixels, rgb) << c.file;
    }
}

// The filter type byte of each row of a PNG file: its IDAT chunks inflated (rowBytes + 1 bytes a
// row).
std::vector<UInt8> RowFilters(const std::vector<UInt8>& file, std::size_t rowBytes,
                              UInt32 height) {
    std::vector<UInt8> stream;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                                   std::size_t(file[at + 2]) << 8 | file[at + 3];
        if (std::string(file.begin() + std::ptrdiff_t(at) + 4,
                        file.begin() + std::ptrdiff_t(at) + 8) == "IDAT")
            stream.insert(stream.end(), file.begin() + std::ptrdiff_t(at) + 8,
                          file.begin() + std::ptrdiff_t(at + 8 + length));
        at += length + 12;
    }
    std::vector<UInt8> raw((rowBytes + 1) * height);
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, stream.data(), uLong(stream.size())) != Z_OK ||
        size != raw.size())
        return {};
    std::vector<UInt8> filters;
    for (UInt32 y = 0; y < height; ++y)
        filters.push_back(raw[y * (rowBytes + 1)]);
    return filters;
}

// libpng writing the picture with all five filters offered: it picks each row's filter by the
// least sum of the filtered bytes taken as signed values, the earlier filter on a tie.
std::vector<UInt8> LibpngFile(UInt32 w, UInt32 h, const std::vector<UInt8>& rgb) {
    std::vector<UInt8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<std::vector<UInt8>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (UInt32 y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb[std::size_t(y) * w * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Each row of a PNG export has the filter libpng's heuristic picks for it: on pictures that make
// every one of the five filters win somewhere, wide and narrow (rows shorter than the encoder's
// blocks, and ends past them).
TEST(ExportComponentsTest, PngRowsHaveTheFiltersLibpngPicks) {
    // Below a first row of noise, every byte the floor of the mean of its left and upper
    // neighbours: the average filter leaves zeros only where it rounds down, and rows of
    // neighbours summing odd or even in turn show its rounding; the rows then fade into ramps
    // where the others win.
    const UInt32 rw = 250, rh = 64;
    std::vector<UInt8> ramps = Noise(std::size_t(rw) * rh * 3, 6);
    for (UInt32 y = 1; y < rh; ++y)
        for (std::size_t i = 0; i < std::size_t(rw) * 3; ++i) {
            UInt8* p = &ramps[std::size_t(y) * rw * 3 + i];
            const int left = i >= 3 ? p[-3] : 0, up = p[-std::ptrdiff_t(rw) * 3];
            *p = y % 8 < 4 ? UInt8((left + up) / 2) : UInt8(up + (y % 8) * (i % 5));
        }
    std::vector<UInt8> stripes;
    const UInt32 sw = 37, sh = 24;
    for (UInt32 y = 0; y < sh; ++y)
        for (UInt32 x = 0; x < sw; ++x) {
            // Rows alike (up wins), rows of steps along x (sub wins), smooth ramps both ways
            // (average, Paeth) and a flat row (none, on a tie with every other).
            const UInt8 v = y % 6 == 0   ? UInt8(90)
                            : y % 6 == 1 ? UInt8(x * 7 % 256)
                            : y % 6 == 2 ? UInt8(x * 7 % 256)
                            : y % 6 == 3 ? UInt8(x * 3 + y * 5)
                            : y % 6 == 4 ? UInt8((x * x + y * 11) % 256)
                                         : UInt8(x * 2 + y * 9);
            stripes.insert(stripes.end(), {v, UInt8(v / 2 + y), UInt8(255 - v)});
        }
    const struct {
        const char* name;
        UInt32 w, h;
        std::vector<UInt8> rgb;
    } cases[] = {
        {"pattern", 301, 40, TestPattern(301, 40, 9)},
        {"smooth", 64, 48, TestPattern(64, 48, 2, true)},
        {"noise", 5, 9, Noise(5 * 9 * 3, 4)},
        {"stripes", sw, sh, stripes},
        {"few colours", 200, 30, FewColours(200, 30)},
        {"ramps", rw, rh, ramps},
        {"narrow ramps", 7, rh, std::vector<UInt8>(ramps.begin(), ramps.begin() + 7 * rh * 3)},
    };
    TempFolder folder;
    std::set<UInt8> seen;
    for (const auto& c : cases) {
        const Offscreen picture(c.w, c.h, c.rgb);
        const std::string ours = folder.File("ours.png");
        ASSERT_EQ(Export('PNGf', picture, 32, ours), noErr) << c.name;
        const std::vector<UInt8> expected = RowFilters(LibpngFile(c.w, c.h, c.rgb), c.w * 3, c.h);
        ASSERT_EQ(expected.size(), c.h) << c.name;
        EXPECT_EQ(RowFilters(ReadBytes(ours), c.w * 3, c.h), expected) << c.name;
        seen.insert(expected.begin(), expected.end());
    }
    EXPECT_EQ(seen, (std::set<UInt8>{0, 1, 2, 3, 4})) << "every filter is chosen somewhere";
}

TEST(ExportComponentsTest, RefusesUnknownExportersAndIncompleteSetups) {
    ComponentInstance ci = nullptr;
    EXPECT_EQ(OpenADefaultComponent('grex', 'JPEG', &ci), invalidComponentID);
    EXPECT_EQ(ci, nullptr);
    EXPECT_EQ(OpenADefaultComponent('grip', 'PNGf', &ci), invalidComponentID);
    ASSERT_EQ(OpenADefaultComponent('grex', 'PNGf', &ci), noErr);
    EXPECT_EQ(GraphicsExportSetDepth(ci, 12), paramErr);
    unsigned long written = 0;
    EXPECT_EQ(GraphicsExportDoExport(ci, &written), codecNothingToBlitErr);
    CloseComponent(ci);
}

// A write that fails (a full device) is reported, whatever the format.
TEST(ExportComponentsTest, WriteErrorsAreReported) {
    const Offscreen picture(300, 200, Noise(300 * 200 * 3, 9));
    if (!HaveFullDevice())
        GTEST_SKIP() << "no /dev/full";
    const FSSpec spec = SpecOf("/dev/full");
    for (const FormatCase& f : kFormats) {
        ComponentInstance ci = nullptr;
        ASSERT_EQ(OpenADefaultComponent('grex', f.subtype, &ci), noErr);
        GraphicsExportSetInputPixmap(ci, picture.PixMap());
        GraphicsExportSetOutputFile(ci, &spec);
        unsigned long written = 0;
        const OSStatus status = GraphicsExportDoExport(ci, &written);
        EXPECT_TRUE(status == dskFulErr || status == ioErr) << f.extension << " gave " << status;
        CloseComponent(ci);
    }
}

} // namespace
