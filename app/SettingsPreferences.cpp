// Settings::Load and Settings::Save: the whole settings record against the program's
// preferences domain, the rows of the settings table (app/SettingsTable.h) and the settings
// with a stored form of their own. The key names, kinds and enumeration texts are the program's
// external configuration interface.
#include "app/Settings.h"
#include "app/SettingsPreferencesKeys.h"
#include "app/SettingsTable.h"
#include "foundation/Paths.h"
#include "foundation/PreferencesStore.h"

namespace {

using prefs_keys::ReadText;

const wchar_t* const kDomain = L"com.brannock.corvanelLite";
const wchar_t* const kPluginName = L"gml.bundle";
constexpr size_t kMaxMovieSettingsBytes = 102400;

struct CreatorKey {
    OSType fileType;
    const wchar_t* key;
};
const CreatorKey kCreatorKeys[] = {
    {'BMPf', L"default_bmp_creator_type"},  {'GIFf', L"default_gif_creator_type"},
    {'JPEG', L"default_jpeg_creator_type"}, {'PDF ', L"default_pdf_creator_type"},
    {'PICT', L"default_pict_creator_type"}, {'PNGf', L"default_png_creator_type"},
    {'8BPS', L"default_psd_creator_type"},  {'SWFL', L"default_swf_creator_type"},
    {'TPIC', L"default_tga_creator_type"},  {'TIFF', L"default_tiff_creator_type"},
    {'VfW ', L"default_avi_creator_type"},  {'dvc!', L"default_dvc_creator_type"},
    {'FLC ', L"default_flc_creator_type"},  {'grex', L"default_image_sequence_creator_type"},
    {'mpg4', L"default_mp4_creator_type"},  {'MooV', L"default_mov_creator_type"},
};

const wchar_t* CreatorKeyFor(OSType fileType) {
    for (const auto& entry : kCreatorKeys) {
        if (entry.fileType == fileType) {
            return entry.key;
        }
    }
    return nullptr;
}

} // namespace

bool Settings::Load() {
    PreferencesStore store;
    if (!store.Open(kDomain, PreferencesStore::kScopeCurrentUserAnyHost)) {
        return false;
    }
    for (const settings_table::Row& row : settings_table::Rows()) {
        settings_table::Load(row, store, *this);
    }
    std::vector<UInt8> bytes(kMaxMovieSettingsBytes);
    if (size_t length = store.ReadData(L"movie_qt_settings", bytes.data(), bytes.size())) {
        movie_qt_settings.assign(bytes.begin(), bytes.begin() + static_cast<long>(length));
    }
    WideString text;
    if (ReadText(store, L"gmk_path", &text)) {
        // The plug-in's folder is stored; an empty folder means no plug-in is known.
        WideString folder = MakeAbsolutePath(text);
        if (!folder.empty() && folder.back() != L'/') {
            folder += L'/';
        }
        gmk_path = text.empty() ? WideString() : folder + kPluginName;
    }
    for (const auto& entry : kCreatorKeys) {
        UInt32 creator = 0;
        if (store.ReadUInt(entry.key, &creator)) {
            SetCreator(entry.fileType, creator);
        }
    }
    swf_movie.Load(store);
    store.Close();
    return true;
}

bool Settings::Save() {
    PreferencesStore store;
    if (!store.Open(kDomain, PreferencesStore::kScopeCurrentUserAnyHost)) {
        return false;
    }
    store.WriteString(L"app_path", GetAppBundlePath().c_str());
    for (const settings_table::Row& row : settings_table::Rows()) {
        settings_table::Save(row, store, *this);
    }
    if (!movie_qt_settings.empty()) {
        store.WriteData(L"movie_qt_settings", movie_qt_settings.data(), movie_qt_settings.size());
    }
    store.WriteString(L"gmk_path", GetParentPath(gmk_path, false).c_str());
    for (const auto& row : creator_table) {
        if (const wchar_t* key = CreatorKeyFor(row->file_type)) {
            store.WriteUInt(key, row->creator);
        }
    }
    swf_movie.Save(store);
    // The values reach the disk here: a failure to write them is the result.
    return store.Close();
}
