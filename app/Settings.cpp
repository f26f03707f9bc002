/*
 * Keeps the capture options within their limits, gives them their defaults and works out the names
 * of the output files. Numbers and texts are checked against the settings table before they are
 * stored, and a setter returns false for a refused value. The output size setters can also derive
 * the second side from the selection's proportion through CoupleSize and Derive. File names start
 * in NumberedName; NextOutputPath tries its numbers against the output folder, with the extension
 * taken from the same format table that supplies file types and judges names typed by the user.
 */
#include "app/Settings.h"
#include "app/StillOutputFiles.h"

#include "app/SettingsPaths.h"
#include "app/SettingsTable.h"
#include "foundation/CFStringUtils.h"
#include "foundation/FileTypes.h"
#include "foundation/Paths.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <iterator>

namespace {

using settings_table::Field;
using settings_table::StoreChecked;

// Every output size has the range of output_width.
bool InSize(int value) {
    // The limits are read from the table's row, so changing that row also changes what the object
    // output size accepts.
    return settings_table::Accepts(settings_table::RowOf(&Field<&Settings::output_width>), value);
}

} // namespace

// The creator table is built here once, because BuildCreatorTable appends without clearing: a
// second call would repeat its rows.
Settings::Settings() {
    extra_records.resize(2);
    extra_records[0].index = 0;
    extra_records[1].index = 1;
    BuildCreatorTable();
    SetDefaults();
}

void Settings::BuildCreatorTable() {
    const std::vector<OSType> images = {'8BIM', 'prvw', 'TVOD'};
    const std::vector<OSType> player = {'TVOD'};
    struct Row {
        OSType type;
        OSType creator;
        std::vector<OSType> candidates;
    };
    // Except for the separator, each row's default creator is also one of its candidates; keep
    // that so when a row is added.
    const Row rows[] = {
        {'BMPf', 'prvw', images},
        {'GIFf', 'prvw', images},
        {'JPEG', 'prvw', images},
        {'PDF ', 'prvw', images},
        {'PICT', 'prvw', images},
        {'PNGf', 'prvw', images},
        {'8BPS', 'prvw', images},
        {'SWFL', 'SWF2', {'SWF2', 'TVOD'}},
        {'TPIC', 'prvw', images},
        {'TIFF', 'prvw', images},
        // The separator keeps the rows aligned with the file-type pop-up of the preferences.
        {0, 0, {}},
        {'VfW ', 'TVOD', player},
        {'dvc!', 'TVOD', player},
        {'FLC ', 'TVOD', player},
        {'grex', 'TVOD', player},
        {'mpg4', 'TVOD', player},
        {'MooV', 'TVOD', player},
    };
    for (const Row& row : rows) {
        // Each entry has its own allocation, so a pointer returned by FindCreatorEntry stays valid
        // when the table grows.
        auto entry = std::make_unique<CreatorTypeEntry>();
        entry->file_type = row.type;
        entry->creator = row.creator;
        entry->candidates = row.candidates;
        creator_table.push_back(std::move(entry));
    }
}

void Settings::SetDefaults() {
    swf_movie.SetDefaults(); // also resets the audio export settings
    // The table's defaults come first; the lines below set values by hand and would be at risk of
    // being overwritten if they ran earlier.
    for (const settings_table::Row& row : settings_table::Rows()) {
        settings_table::ApplyDefault(row, *this);
    }
    // In the order top, left, bottom, right: a selection 320 wide and 240 high.
    capture_rect = Rect{80, 80, 320, 400};
    movie_qt_settings.clear();
    sound_input = SoundInputSettings();
    output_folder = GetDesktopFolderPath();
    // A desktop whose path is not text (a name in another encoding, a path beyond the system's
    // limit) gives the home folder; when that is not text either there is no output folder,
    // which a capture reports.
    if (output_folder.empty() || IsRelativePath(output_folder)) {
        output_folder = GetHomeFolderPath();
    }
    if (IsRelativePath(output_folder)) {
        output_folder.clear();
    }
    // The member is passed to its own setter to have trailing slashes removed; assigning the
    // string to itself is harmless.
    SetOutputFolder(output_folder);
    // Last, the sibling tool's plug-in path from that tool's record (kept without one).
    ProtectionPlugin plugin;
    plugin.LocateProtectionPlugin(*this);
}

void Settings::SetOutputFolder(const WideString& path) {
    output_folder = path;
    // The size test keeps the root folder "/" from becoming empty, while "/a//" becomes "/a".
    while (output_folder.size() > 1 && output_folder.back() == L'/') {
        output_folder.pop_back();
    }
}

bool Settings::SetImageQuality(int value) {
    return StoreChecked<&Settings::image_quality>(*this, value);
}

bool Settings::SetTimedScreenshotDelay(int value) {
    return StoreChecked<&Settings::timed_screenshot_delay>(*this, value);
}

// Computes given * to / from, rounded to the nearest whole number. For a selection of 320 by 240
// and a given width of 641 it is 480.75, plus 0.5 and truncated: 481. The result is then held
// between kMinSize and kMaxSize, where the proportion is no longer exact.
bool Settings::Derive(int given, int from, int to, int* derived) {
    if (from == 0) {
        return false; // no proportions to follow
    }
    double value = std::trunc(double(to) / double(from) * double(given) + 0.5);
    // The limits are applied while the value is still a double, since converting one beyond the
    // range of int is undefined. The negated test would send a value that is not a number to the
    // minimum as well.
    if (!(value >= kMinSize)) {
        value = kMinSize;
    } else if (value > kMaxSize) {
        value = kMaxSize;
    }
    *derived = int(value);
    return true;
}

// Overwrites the side that was not given. False means that it was left alone, because coupling is
// off or the selection has no proportion; the setters ignore this, as the given side is valid by
// itself.
bool Settings::CoupleSize(int* width, int* height, bool fromWidth, bool adjust) {
    if (!keep_aspect_ratio || !adjust) {
        return false;
    }
    if (fromWidth) {
        return Derive(*width, GetCaptureWidth(), GetCaptureHeight(), height);
    }
    return Derive(*height, GetCaptureHeight(), GetCaptureWidth(), width);
}

bool Settings::SetOutputWidth(int width, bool adjust) {
    if (!InSize(width)) {
        return false;
    }
    output_width = width;
    CoupleSize(&output_width, &output_height, true, adjust);
    return true;
}

bool Settings::SetOutputHeight(int height, bool adjust) {
    if (!InSize(height)) {
        return false;
    }
    output_height = height;
    CoupleSize(&output_width, &output_height, false, adjust);
    return true;
}

// With adjust and keep-aspect on, the width wins and the given height is replaced: 640 by 100 with
// a selection of 320 by 240 is stored as 640 by 480. Both numbers must be in range even then, and
// nothing is stored when one is not.
bool Settings::SetOutputSize(int width, int height, bool adjust) {
    if (!InSize(width) || !InSize(height)) {
        return false;
    }
    output_width = width;
    output_height = height;
    CoupleSize(&output_width, &output_height, true, adjust);
    return true;
}

// The object size is coupled to the proportion of the capture selection too, not to that of an
// object.
bool Settings::SetObjectOutputWidth(int width, bool adjust) {
    if (!InSize(width)) {
        return false;
    }
    object_output_width = width;
    CoupleSize(&object_output_width, &object_output_height, true, adjust);
    return true;
}

bool Settings::SetObjectOutputHeight(int height, bool adjust) {
    if (!InSize(height)) {
        return false;
    }
    object_output_height = height;
    CoupleSize(&object_output_width, &object_output_height, false, adjust);
    return true;
}

bool Settings::SetWatermarkWidth(int value) {
    return StoreChecked<&Settings::watermark_width>(*this, value);
}

bool Settings::SetWatermarkHeight(int value) {
    return StoreChecked<&Settings::watermark_height>(*this, value);
}

bool Settings::SetWatermarkAlpha(int value) {
    return StoreChecked<&Settings::watermark_alpha>(*this, value);
}

bool Settings::SetThumbnailWidth(int value) {
    return StoreChecked<&Settings::thumbnail_width>(*this, value);
}

bool Settings::SetThumbnailHeight(int value) {
    return StoreChecked<&Settings::thumbnail_height>(*this, value);
}

// The choice is held in two places; writing record_mic directly would leave the movie's audio
// export behind.
void Settings::SetRecordMic(bool value) {
    record_mic = value;
    swf_movie.audio.SetExportMic(value);
}

bool Settings::SetBaseFilename(const wchar_t* text) {
    return StoreChecked<&Settings::base_filename>(*this, text);
}

bool Settings::SetThumbnailPrefix(const wchar_t* text) {
    return StoreChecked<&Settings::thumbnail_prefix>(*this, text);
}

bool Settings::SetThumbnailSuffix(const wchar_t* text) {
    return StoreChecked<&Settings::thumbnail_suffix>(*this, text);
}

// The position is computed from the sizes of the moment and no size setter here calls this, so it
// must be called again after the output size, the watermark size or the alignment changes. Without
// alignment the position already set stays.
void Settings::UpdateWatermarkPosition() {
    if (!watermark_aligned) {
        return;
    }
    auto place = [](int align, int outer, int inner) {
        switch (align) {
        case 1:
            // Each half is rounded down by itself: 640 and 101 give 320 - 50 = 270, not 269. A
            // watermark larger than the output gets a negative position: 100 and 200 give -50.
            return (outer >> 1) - (inner >> 1);
        case 2:
            return outer - inner;
        default:
            return 0;
        }
    };
    watermark_x = place(watermark_halign, output_width, watermark_width);
    watermark_y = place(watermark_valign, output_height, watermark_height);
}

// Although the method is const, the entry it returns can be changed, and SetCreator relies on
// that. Null when no row has the type.
CreatorTypeEntry* Settings::FindCreatorEntry(OSType fileType) const {
    for (const auto& entry : creator_table) {
        if (entry->file_type == fileType) {
            return entry.get();
        }
    }
    return nullptr;
}

// A type without a row is ignored; no row is added for it.
void Settings::SetCreator(OSType fileType, OSType creator) {
    if (CreatorTypeEntry* entry = FindCreatorEntry(fileType)) {
        entry->creator = creator;
    }
}

OSType Settings::GetDefaultCreator(OSType fileType) const {
    CreatorTypeEntry* entry = FindCreatorEntry(fileType);
    return entry ? entry->creator : 'TVOD';
}

namespace {

// Each output format, by its code: its name as the format pop-ups show it, the extension its
// files get and the file type they are given (whose entry in the file-type table lists every
// extension a file of that type is known by).
struct OutputFormat {
    const wchar_t* name;
    const wchar_t* extension;
    OSType fileType;
};
// The format code is the index, so the rows must stand in the order of the kImageFormat codes. The
// assertion below checks only their number, not their order.
constexpr OutputFormat kOutputFormats[] = {
    {L"BMP", L".bmp", 'BMPf'},
    {L"GIF", L".gif", 'GIFf'},
    {L"JPEG", L".jpg", 'JPEG'},
    {L"PDF", L".pdf", 'PDF '},
    {L"PICT", L".pict", 'PICT'},
    {L"PNG", L".png", 'PNGf'},
    {L"Photoshop", L".psd", '8BPS'},
    {L"SWF", L".swf", 'SWFL'},
    {L"SWF (Lossless)", L".swf", 'SWFL'},
    {L"Targa", L".tga", 'TPIC'},
    {L"TIFF", L".tiff", 'TIFF'},
};
static_assert(std::size(kOutputFormats) == kImageFormatTiff + 1);

// Whether a file of the format is known by the extension (lower case, without its dot).
bool HasExtension(const OutputFormat& format, const WideString& lowerExtension) {
    WideString known;
    if (!GetFileTypeExtensions(format.fileType, known)) {
        return false;
    }
    // The bound includes the end of the text: start may equal the size for an empty last piece,
    // and the step past the final piece then ends the loop.
    for (std::size_t start = 0; start <= known.size();) {
        std::size_t end = known.find(L';', start);
        if (end == WideString::npos) {
            end = known.size();
        }
        if (known.compare(start, end - start, lowerExtension) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

const wchar_t* OutputFormatName(SInt32 format) {
    return format < 0 || format > kImageFormatTiff ? L"" : kOutputFormats[format].name;
}

// An unknown code falls back to PICT here, while the name and the extension of such a code are
// empty.
OSType OutputFileType(SInt32 format) {
    return format < 0 || format > kImageFormatTiff ? 'PICT' : kOutputFormats[format].fileType;
}

// An empty result means that the name can be used; otherwise the result is the message to show. A
// name without a dot, or with its only dot in front, as ".gif", counts as having no extension.
WideString ChosenNameMismatch(const WideString& name, SInt32 format) {
    const std::size_t dot = name.rfind(L'.');
    if (format < 0 || format > kImageFormatTiff || dot == WideString::npos || dot == 0) {
        return WideString();
    }
    WideString typed = name.substr(dot + 1);
    WideString lower = typed;
    for (wchar_t& c : lower) {
        c = wchar_t(std::towlower(wint_t(c)));
    }
    const OutputFormat& chosen = kOutputFormats[format];
    // The chosen format is asked before the others because formats can share extensions: both SWF
    // formats have the same file type, so a .swf name must pass for either.
    if (HasExtension(chosen, lower)) {
        return WideString();
    }
    // The first row that knows the extension supplies the suggestion, so a .swf name leads to SWF,
    // not to SWF (Lossless).
    for (const OutputFormat& other : kOutputFormats) {
        if (HasExtension(other, lower)) {
            return L"The name ends in \"." + typed + L"\", but the capture is saved as " +
                   chosen.name + L". Type a name ending in \"" + chosen.extension +
                   L"\", or cancel and choose " + other.name + L" in the options.";
        }
    }
    // An ending that no format knows is taken as part of the name.
    return WideString();
}

const wchar_t* Settings::OutputExtension() const {
    if (image_format < 0 || image_format > kImageFormatTiff) {
        return L"";
    }
    return kOutputFormats[image_format].extension;
}

// Measures the worst case: the thumbnail's prefix and suffix, the highest number and the longest
// extension, which is five bytes as in ".tiff". The count is in UTF-8 bytes, so an accented letter
// can take two. A negative result tells how many bytes are too many; the casts to long keep that
// subtraction from wrapping.
long FileNameRoom(const WideString& base, const WideString& prefix, const WideString& suffix) {
    std::size_t extension = 0;
    for (const OutputFormat& format : kOutputFormats) {
        extension = std::max(extension, WideToUtf8(format.extension).size());
    }
    WideString longest = prefix;
    longest += NumberedName(base, Settings::kMaxOutputNumber, L"");
    longest += suffix;
    return long(kMaxFileNameBytes) - long(WideToUtf8(longest).size() + extension);
}

WideString NumberedName(const WideString& base, int number, const wchar_t* extension) {
    wchar_t digits[32];
    // Three digits are the least, not the most: "shot" with 7 and ".png" gives "shot007.png", and
    // 1000 is written in full.
    std::swprintf(digits, 32, L"%03d", number);
    WideString name = base;
    name += digits;
    name += extension;
    return name;
}

// Takes the lowest free number, so gaps are filled: with 001 and 003 present the next is 002. The
// file is not created, so the name is not reserved. On false `path` is unchanged.
bool Settings::NextOutputPath(WideString& path) const {
    // Without an absolute output folder a name would be resolved against the program's own
    // folder: there is no output path then.
    if (output_folder.empty() || IsRelativePath(output_folder)) {
        return false;
    }
    for (int n = 1; n <= kMaxOutputNumber; ++n) {
        WideString candidate;
        JoinAbsolutePath(candidate, NumberedName(base_filename, n, OutputExtension()),
                         output_folder);
        // The number is free only when every file the capture writes is: the thumbnail too.
        WideString thumbnailPath;
        // When no thumbnail path can be made, as with an empty prefix and suffix, the number
        // depends on the capture's own file alone.
        if (thumbnail &&
            MakeThumbnailPath(candidate, thumbnail_prefix, thumbnail_suffix, thumbnailPath) &&
            PathExists(thumbnailPath)) {
            continue;
        }
        if (!PathExists(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

WideString Settings::NextOutputFileName() const {
    WideString path;
    if (!NextOutputPath(path)) {
        // The save dialog needs a proposal even without an output folder or a free number, so the
        // highest number is offered, though a file may already have that name.
        return NumberedName(base_filename, kMaxOutputNumber, OutputExtension());
    }
    size_t slash = path.rfind(L'/');
    return slash == WideString::npos ? path : WideString(path.substr(slash + 1));
}
