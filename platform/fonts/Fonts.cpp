/*
 * Answers font family queries from one list of names that fontconfig supplies on first use.
 * Lookups by name go through Find and lookups by number through ToPascal, and both reach the list
 * through Fonts(), which fills it once and leaves it unchanged. A number is therefore stable while
 * the process runs, but should not be stored, since another set of installed fonts shifts it.
 */
#include "platform/fonts/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr TextEncoding kUTF8Encoding = 0x08000100;

// Folds only A to Z; the bytes of other UTF-8 characters must match exactly. The size test comes
// first because std::equal reads as many bytes of b as a has.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

struct Registry {
    std::vector<std::string> families; // family n is families[n - 1]
    std::string system;
};

Registry Build() {
    Registry registry;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        return registry;
    }
    FcPattern* all = FcPatternCreate();
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(config, all, wanted)) {
        for (int i = 0; i < set->nfont; ++i) {
            // A font may list several family names (localised ones too): each is a family.
            FcChar8* family = nullptr;
            for (int n = 0;
                 FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                std::string name(reinterpret_cast<const char*>(family));
                // The length byte of a Pascal string holds at most 255, and ToPascal copies
                // without a check of its own because longer names never get in.
                if (!name.empty() && name.size() <= 255) {
                    registry.families.push_back(name);
                }
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(all);
    // std::unique drops only neighbouring duplicates, so the sort must come first; it also fixes
    // the numbering.
    std::sort(registry.families.begin(), registry.families.end());
    registry.families.erase(std::unique(registry.families.begin(), registry.families.end()),
                            registry.families.end());
    // FMFontFamily is a signed 16-bit number, so a later index could not be returned by Find.
    if (registry.families.size() > 32767) {
        registry.families.resize(32767);
    }

    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pattern) {
        // FcFontMatch expects a pattern that has been through both substitutions, which bring in
        // the configured choices for "sans-serif".
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
                registry.system = reinterpret_cast<const char*>(family);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return registry;
}

const Registry& Fonts() {
    static const Registry registry = Build();
    return registry;
}

FMFontFamily Find(const std::string& name) {
    const auto& families = Fonts().families;
    // An exact match wins over one that ignores case. With both "ARIAL" and "Arial" listed, a
    // single loose pass would give ARIAL's number for either name.
    for (size_t i = 0; i < families.size(); ++i) {
        if (families[i] == name) {
            return static_cast<FMFontFamily>(i + 1);
        }
    }
    for (size_t i = 0; i < families.size(); ++i) {
        if (SameName(families[i], name)) {
            return static_cast<FMFontFamily>(i + 1);
        }
    }
    return 0;
}

// A null name becomes an empty string, for which Find returns 0 because Build keeps no empty
// names.
std::string FromPascal(ConstStr255Param name) {
    return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
}

bool ToPascal(FMFontFamily family, Str255 out) {
    const auto& families = Fonts().families;
    if (family < 1 || static_cast<size_t>(family) > families.size()) {
        out[0] = 0;
        return false;
    }
    const std::string& name = families[static_cast<size_t>(family) - 1];
    out[0] = static_cast<unsigned char>(name.size());
    std::memcpy(out + 1, name.data(), name.size());
    return true;
}

} // namespace

SInt16 GetSysFont() {
    const Registry& registry = Fonts();
    // The matched name can be absent from the list, for example when it is too long, so the first
    // family stands in.
    FMFontFamily family = registry.system.empty() ? 0 : Find(registry.system);
    if (family == 0 && !registry.families.empty()) {
        family = 1;
    }
    return family;
}

void GetFNum(ConstStr255Param name, SInt16* familyID) {
    if (familyID) {
        *familyID = Find(FromPascal(name));
    }
}

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name) {
    return Find(FromPascal(name));
}

void GetFontName(SInt16 familyID, Str255 name) {
    if (name) {
        ToPascal(familyID, name);
    }
}

OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 name) {
    if (!name) {
        return paramErr;
    }
    return ToPascal(family, name) ? OSStatus(noErr) : OSStatus(kFMInvalidFontFamilyErr);
}

OSStatus FMGetFontFamilyTextEncoding(FMFontFamily family, TextEncoding* encoding) {
    if (!encoding) {
        return paramErr;
    }
    const auto& families = Fonts().families;
    if (family < 1 || static_cast<size_t>(family) > families.size()) {
        return kFMInvalidFontFamilyErr;
    }
    *encoding = kUTF8Encoding;
    return noErr;
}
