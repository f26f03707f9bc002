// Text: font families from fontconfig, glyphs from FreeType, drawn into the current port.

#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/PictureRecorder.h"
#include "platform/quickdraw/QDInternal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace qd {
namespace {

// Numbers from here up are positions in names_ plus this base, so they stay clear of 0, which Find
// returns for an unknown name.
constexpr short kFirstFamily = 1024;
constexpr short kDefaultSize = 12;

// Makes the keys under which family names are compared without regard to case. The cast matters
// because tolower is undefined for negative values, which the bytes of non-ASCII names are where
// char is signed.
std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A FreeType face with the styles it lacks and LoadGlyph has to imitate. A null face records a
// load that failed.
struct Face {
    FT_Face face = nullptr;
    bool emboldenOutline = false;
    bool slantOutline = false;
};

// The fonts of the run. Made on first use and kept until the process ends.
class FontSystem {
public:
    FontSystem() {
        // Without the library Get returns null for every request, so text measures as 0 and draws
        // nothing.
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
        FcInit();
        // The system family is the first to be numbered, so it gets 1024; if fontconfig finds
        // none, systemId_ stays 0.
        systemFamily_ = MatchFamily("sans-serif");
        if (!systemFamily_.empty())
            systemId_ = IdFor(systemFamily_);
    }

    short SystemId() const { return systemId_; }

    // The number of an installed family, 0 when none has the name.
    short Find(const std::string& name) {
        if (name.empty())
            return 0;
        auto known = ids_.find(Lower(name));
        if (known != ids_.end())
            return known->second;
        std::string family = MatchFamily(name);
        // Fontconfig answers an unknown name with its nearest substitute, so the family it picked
        // must be compared with the one asked for. Otherwise a missing font would seem to be
        // installed.
        if (family.empty() || Lower(family) != Lower(name))
            return 0;
        return IdFor(family);
    }

    // The two fixed numbers both mean the system family. Other numbers are looked up in names_,
    // and one that was never given out yields an empty string.
    std::string Name(short id) const {
        if (id == systemFont || id == applFont)
            return systemFamily_;
        if (id >= kFirstFamily && std::size_t(id - kFirstFamily) < names_.size())
            return names_[std::size_t(id - kFirstFamily)];
        return std::string();
    }

    // The face for a family number and style; the system font stands in for unknown numbers.
    Face* Get(short id, bool bold, bool italic) {
        if (!library_)
            return nullptr;
        std::string family = Name(id);
        if (family.empty())
            family = systemFamily_;
        // The key holds the family name after the fallback, so an unknown number shares the system
        // font's cached face.
        auto key = std::make_tuple(family, bold, italic);
        auto it = faces_.find(key);
        // Failed loads are cached as well, and answered with null without asking fontconfig again.
        if (it != faces_.end())
            return it->second.face ? &it->second : nullptr;
        Face f = Load(family, bold, italic);
        // Map entries do not move when others are added, so the pointers handed out stay valid as
        // the cache grows.
        return faces_.emplace(key, f).first->second.face ? &faces_[key] : nullptr;
    }

private:
    // Spellings that differ just in case share one number. A new family gets its position in
    // names_ plus 1024, so the third is 1026; names_ must therefore only grow and never be
    // reordered.
    short IdFor(const std::string& family) {
        auto it = ids_.find(Lower(family));
        if (it != ids_.end())
            return it->second;
        short id = short(kFirstFamily + short(names_.size()));
        names_.push_back(family);
        ids_[Lower(family)] = id;
        return id;
    }

    // The family fontconfig picks for a name (its first family name), or empty.
    static std::string MatchFamily(const std::string& name) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
        if (!pattern)
            return std::string();
        // The name is added as a plain value, not parsed, because characters such as '-' and ':'
        // have a meaning in fontconfig's name syntax.
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        // FcFontMatch expects both substitutions to have been made on the pattern first.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string family;
        if (match) {
            // A family with several names (localised ones) matches any of them.
            FcChar8* value = nullptr;
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
                std::string candidate = reinterpret_cast<const char*>(value);
                // The first name is the answer unless a later one equals the name asked for.
                if (i == 0)
                    family = candidate;
                if (Lower(candidate) == Lower(name)) {
                    family = candidate;
                    break;
                }
            }
            // The strings read from the match belong to it, so they are copied into family before
            // it is destroyed.
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return family;
    }

    Face Load(const std::string& family, bool bold, bool italic) {
        Face f;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
        if (!pattern)
            return f;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            FcChar8* file = nullptr;
            // These values stand when the match does not state the property.
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            // The path belongs to the match, so the face has to be opened before the match is
            // destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &f.face) != 0)
                f.face = nullptr;
            // Styles are imitated just where the font found lacks them. If bold was asked for and
            // a regular weight came back, the outline is thickened; a face that is already italic
            // or oblique is not slanted again.
            f.emboldenOutline = bold && weight < FC_WEIGHT_DEMIBOLD;
            f.slantOutline = italic && slant == FC_SLANT_ROMAN;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return f;
    }

    FT_Library library_ = nullptr;
    std::string systemFamily_;
    short systemId_ = 0;
    std::vector<std::string> names_;
    std::map<std::string, short> ids_;
    std::map<std::tuple<std::string, bool, bool>, Face> faces_;
};

FontSystem& Fonts() {
    static FontSystem* fonts = new FontSystem; // kept for the whole run
    return *fonts;
}

short SizeOf(const Port& port) {
    return port.txSize > 0 ? port.txSize : kDefaultSize;
}

Face* FaceOf(const Port& port) {
    Face* f = Fonts().Get(port.txFont, port.txFace & bold, port.txFace & italic);
    // Faces are cached by family and style but not by size, so ports with different text sizes
    // share one. The size must be set again at each use. A width of 0 means the same as the
    // height.
    if (f)
        FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(SizeOf(port)));
    return f;
}

// Loads one character's glyph with the face's synthetic styles; false when it has none.
bool LoadGlyph(Face* f, UInt8 byte, bool render) {
    // A character the font does not have gives index 0, the font's missing-glyph shape, which is
    // loaded like any other.
    FT_UInt index = FT_Get_Char_Index(f->face, FT_ULong(text::MacRomanToUnicode(byte)));
    // Embedded bitmaps are refused because the imitated styles work on outlines.
    if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = f->face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (f->emboldenOutline) {
            // The em in 1/64 pixels, divided by 24: at 24 pixels to the em, 1536 / 24 = 64, one
            // pixel. The advance grows by the same amount so that the thicker letters do not crowd
            // each other.
            FT_Pos strength = FT_MulFix(f->face->units_per_EM, f->face->size->metrics.y_scale) / 24;
            FT_Outline_Embolden(&slot->outline, strength);
            slot->advance.x += strength;
        }
        if (f->slantOutline) {
            // Moves points right by 0x3000/0x10000 of their height, so one 16 pixels above the
            // baseline shifts by 3 and those on the baseline stay put.
            FT_Matrix shear{0x10000, 0x3000, 0, 0x10000}; // about 10.6 degrees
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    // Rendering comes after the style changes, because the bitmap is made from the outline.
    // Callers that only measure skip it.
    if (render && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    return true;
}

// Reads the glyph that LoadGlyph loaded last, so that call must come first. The advance is in 1/64
// pixels and adding 32 rounds it to the nearest pixel: 480 (7.5 pixels) gives 512 >> 6 = 8.
int Advance(Face* f) {
    return int((f->face->glyph->advance.x + 32) >> 6);
}

// Rounds each glyph's advance before adding it, just as DrawTextBytes moves its pen, so that
// measured and drawn widths agree. A glyph that fails to load adds nothing.
int MeasureBytes(const Port& port, const UInt8* bytes, int count) {
    Face* f = FaceOf(port);
    if (!f)
        return 0;
    int width = 0;
    for (int i = 0; i < count; ++i)
        if (LoadGlyph(f, bytes[i], false))
            width += Advance(f);
    return width;
}

// Draws one pixel of text if it lies in the area; coverage runs from 0 (untouched) to 255 (pure
// text colour).
void Blend(const PixelMap& map, const Region& area, int x, int y, UInt8 coverage, const Rgba& fg) {
    bool inside = false;
    for (const Rect& r : area.rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            inside = true;
            break;
        }
    if (!inside || coverage == 0)
        return;
    if (coverage == 255) {
        map.Write(x, y, fg);
        return;
    }
    Rgba d = map.Read(x, y);
    // Weighted mean of text and background. Coverage 128 with 200 over 100 gives (200 * 128 + 100
    // * 127) / 255 = 150.
    auto mix = [&](UInt8 f, UInt8 b) { return UInt8((f * coverage + b * (255 - coverage)) / 255); };
    map.Write(x, y, Rgba{mix(fg.r, d.r), mix(fg.g, d.g), mix(fg.b, d.b), 255});
}

} // namespace

void DrawTextBytes(Port& port, const UInt8* bytes, int count) {
    Face* f = FaceOf(port);
    PixelMap map;
    if (!f || count <= 0 || !MakePixelMap(&port.pixMap, &map))
        return;
    Region area = DrawableRegion(port);
    Rgba fg{Channel8(port.fg.red), Channel8(port.fg.green), Channel8(port.fg.blue), 255};
    int penX = port.pnLoc.h, baseline = port.pnLoc.v;
    int startX = penX;
    // With a hidden pen nothing is rendered or written, but the pen still advances.
    bool show = port.pnVis >= 0;
    for (int i = 0; i < count; ++i) {
        if (!LoadGlyph(f, bytes[i], show))
            continue;
        FT_GlyphSlot slot = f->face->glyph;
        if (show) {
            const FT_Bitmap& bm = slot->bitmap;
            // bitmap_top counts upwards from the baseline while y grows downwards, hence the
            // subtraction.
            int left = penX + slot->bitmap_left, top = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col)
                    Blend(map, area, left + int(col), top + int(row),
                          bm.buffer[long(row) * bm.pitch + long(col)], fg);
        }
        penX += Advance(f);
    }
    // Drawn after the loop because its length is known only once every glyph has advanced the pen.
    // It is one row high, just below the baseline.
    if (show && (port.txFace & underline))
        for (int x = startX; x < penX; ++x)
            Blend(map, area, x, baseline + 1, 255, fg);
    // The pen is kept as a short, so a position out of range sticks at the limit and does not wrap
    // round.
    port.pnLoc.h = short(std::clamp(penX, -32768, 32767));
}

} // namespace qd

using qd::Port;

void TextFont(short font) {
    if (Port* p = qd::CurrentPort())
        p->txFont = font;
}

void TextFace(short face) {
    if (Port* p = qd::CurrentPort())
        p->txFace = face;
}

void TextSize(short size) {
    if (Port* p = qd::CurrentPort())
        p->txSize = size;
}

void TextMode(short mode) {
    if (Port* p = qd::CurrentPort())
        p->txMode = mode;
}

short GetPortTextFont(CGrafPtr port) {
    Port* p = qd::PortOf(port);
    return p ? p->txFont : 0;
}

short GetPortTextFace(CGrafPtr port) {
    Port* p = qd::PortOf(port);
    return p ? p->txFace : 0;
}

short GetPortTextSize(CGrafPtr port) {
    Port* p = qd::PortOf(port);
    return p ? p->txSize : 0;
}

void DrawText(const void* textBuf, short firstByte, short byteCount) {
    Port* p = qd::CurrentPort();
    if (!p || !textBuf || firstByte < 0 || byteCount <= 0)
        return;
    const UInt8* bytes = static_cast<const UInt8*>(textBuf) + firstByte;
    // While a picture is being recorded the text goes to the recorder and not to the pixels. The
    // recorder gets the pen position from before the text, so the pen is moved afterwards, by the
    // measured width.
    if (p->picture) {
        p->picture->Text(*p, p->pnLoc, bytes, byteCount);
        p->pnLoc.h = short(p->pnLoc.h + qd::MeasureBytes(*p, bytes, byteCount));
        return;
    }
    qd::DrawTextBytes(*p, bytes, byteCount);
}

// The first byte of a Pascal string is its length and the characters follow it.
void DrawString(ConstStr255Param s) {
    if (s)
        DrawText(s + 1, 0, s[0]);
}

short TextWidth(const void* textBuf, short firstByte, short byteCount) {
    Port* p = qd::CurrentPort();
    if (!p || !textBuf || firstByte < 0 || byteCount <= 0)
        return 0;
    int w = qd::MeasureBytes(*p, static_cast<const UInt8*>(textBuf) + firstByte, byteCount);
    // Wider text reports the largest short, since a plain cast could turn negative.
    return short(std::min(w, 32767));
}

short StringWidth(ConstStr255Param s) {
    return s ? TextWidth(s + 1, 0, s[0]) : 0;
}

void GetFontInfo(FontInfo* info) {
    Port* p = qd::CurrentPort();
    if (!info)
        return;
    *info = FontInfo{0, 0, 0, 0};
    qd::Face* f = p ? qd::FaceOf(*p) : nullptr;
    if (!f)
        return;
    const FT_Size_Metrics& m = f->face->size->metrics;
    // The metrics are in 1/64 pixels and are rounded up so that no part of a glyph is cut off: 717
    // (about 11.2 pixels) gives 12. FreeType's descender is negative below the baseline, so it is
    // negated first.
    info->ascent = short((m.ascender + 63) >> 6);
    info->descent = short((-m.descender + 63) >> 6);
    info->widMax = short((m.max_advance + 63) >> 6);
    // What the line height has left over beyond ascent and descent, or 0 when rounding those up
    // has used it all.
    info->leading = short(std::max<long>(0, ((m.height + 63) >> 6) - info->ascent - info->descent));
}

namespace {

std::string FromPascal(ConstStr255Param name) {
    std::string s;
    if (!name)
        return s;
    for (int i = 1; i <= name[0]; ++i) {
        char32_t c = text::MacRomanToUnicode(name[i]);
        if (c < 0x80) {
            s.push_back(char(c));
        } else {
            text::AppendUtf8(c, s); // fontconfig takes UTF-8
        }
    }
    return s;
}

// Writes at most 255 characters, the most a length byte can count. Characters MacRoman lacks are
// left out, and decoding stops at the first sequence that cannot be read.
void ToPascal(const std::string& utf8, Str255 out) {
    const auto* bytes = reinterpret_cast<const UInt8*>(utf8.data());
    std::size_t pos = 0;
    int n = 0;
    while (pos < utf8.size() && n < 255) {
        char32_t c = 0;
        std::size_t used = text::DecodeUtf8(bytes + pos, utf8.size() - pos, &c);
        if (used == 0)
            break;
        pos += used;
        UInt8 b;
        // Counting up first leaves out[0] free for the length, which is stored at the end.
        if (text::UnicodeToMacRoman(c, &b))
            out[++n] = b;
    }
    out[0] = UInt8(n);
}

} // namespace

short GetSysFont() {
    return qd::Fonts().SystemId();
}

short GetAppFont() {
    return qd::Fonts().SystemId();
}

// Stores 0 for a name that is not installed.
void GetFNum(ConstStr255Param name, short* familyID) {
    if (familyID)
        *familyID = qd::Fonts().Find(FromPascal(name));
}

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name) {
    return qd::Fonts().Find(FromPascal(name));
}

OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 name) {
    std::string n = qd::Fonts().Name(family);
    if (n.empty() || !name)
        return kFMInvalidFontFamilyErr;
    ToPascal(n, name);
    return noErr;
}

void GetFontName(short familyID, Str255 name) {
    if (!name)
        return;
    // An unknown number gives an empty string, so the caller's buffer is set either way.
    if (FMGetFontFamilyName(familyID, name) != noErr)
        name[0] = 0;
}

OSStatus FMGetFontFamilyTextEncoding(FMFontFamily family, TextEncoding* encoding) {
    if (qd::Fonts().Name(family).empty())
        return kFMInvalidFontFamilyErr;
    if (encoding)
        *encoding = kTextEncodingMacRoman;
    return noErr;
}

void SetOutlinePreferred(Boolean) {}
void SetPreserveGlyph(Boolean) {}

// The port is a 1 by 1 offscreen world 32 bits deep, which is why DisposePort releases it with
// DisposeGWorld.
CGrafPtr CreateNewPort() {
    GWorldPtr port = nullptr;
    Rect r{0, 0, 1, 1};
    if (NewGWorld(&port, 32, &r, nullptr, nullptr, 0) != noErr)
        return nullptr;
    return port;
}

void DisposePort(CGrafPtr port) {
    DisposeGWorld(port);
}
