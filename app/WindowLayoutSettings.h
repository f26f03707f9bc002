// The default window layout of an editing workspace: positions and visibility of its windows,
// a default font, the recent projects and the update check. One instance lives for the whole
// process with its defaults; nothing reads, changes, loads or saves it.
#pragma once

#include "foundation/FontRecord.h"
#include "foundation/WideString.h"

#include <memory>
#include <vector>

// An owning list of texts with a length limit.
class StringList {
public:
    static constexpr int kDefaultLimit = 5;

    StringList() = default;
    ~StringList() { Clear(); }
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    void Append(const WideString& text) { strings_.push_back(std::make_unique<WideString>(text)); }
    // Deletes every text and sets the limit back to 5.
    void Clear();

    std::size_t GetCount() const { return strings_.size(); }
    // Null for an index outside the list.
    const WideString* Get(std::size_t index) const {
        return index < strings_.size() ? strings_[index].get() : nullptr;
    }
    int GetLimit() const { return limit_; }
    void SetLimit(int limit) { limit_ = limit; }

private:
    std::vector<std::unique_ptr<WideString>> strings_;
    int limit_ = kDefaultLimit;
};

struct WindowLayoutSettings {
    UInt32 reserved = 0;
    int mainWindowX = 81;
    int mainWindowY = 54;
    int mainWindowWidth = 500;
    int mainWindowHeight = 480;
    int textFxWindowX = 578;
    int textFxWindowY = 54;
    int textFxWindowWidth = 300;
    int textFxWindowHeight = 277;
    int textFxPropertiesWindowX = 578;
    int textFxPropertiesWindowY = 329;
    int swfPreviewWindowX = 33;
    int swfPreviewWindowY = 200;
    bool textFxWindowVisible = false;
    bool textFxPropertiesWindowVisible = true;
    bool swfPreviewWindowVisible = true;
    bool useExternalPreview = false;
    // The system font at 12 points, plain.
    FontRecord defaultFont;
    StringList recentProjects;
    bool checkSoftwareUpdates = true;
};

// The preference keys of the settings, in the order of the fields (the font has two); no code
// reads or writes them.
inline constexpr const char* kWindowLayoutKeys[] = {
    "main_window_x",
    "main_window_y",
    "main_window_width",
    "main_window_height",
    "text_fx_window_x",
    "text_fx_window_y",
    "text_fx_window_width",
    "text_fx_window_height",
    "text_fx_properties_window_x",
    "text_fx_properties_window_y",
    "swf_preview_window_x",
    "swf_preview_window_y",
    "text_fx_window_visible",
    "text_fx_properties_window_visible",
    "swf_preview_window_visible",
    "use_external_preview",
    "default_font_name",
    "default_font",
    "recent_projects",
    "check_software_updates",
};

// Built before start-up, destroyed at exit.
extern WindowLayoutSettings g_windowLayoutSettings;
