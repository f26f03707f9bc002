// The About window: the program's splash picture with its version line and legal notice drawn
// over it; a click anywhere closes it.
#pragma once

#include "foundation/WideString.h"
#include "platform/Owners.h"
#include "platform/quickdraw/QuickDraw.h"
#include "ui/Window.h"

#include <vector>

constexpr const wchar_t* kAboutNibName = L"IDD_ABOUT";

struct AboutInfo {
    // The 'GfXX' resource of "main.rsrc" used when no picture file is named (or it cannot be
    // read).
    int picture_resource_id = 0;
    int version_major = 0;
    int version_minor = 0;
    // Where the first text line's base line starts in the picture.
    int text_x = 10;
    int text_y = 60;
    // A resource file inside the application bundle.
    WideString picture_file_name;
};

// What the capture-type window's About command shows.
AboutInfo ProgramAboutInfo();

// "Version <major>.<minor as three digits>".
WideString AboutVersionLine(int major, int minor);

class AboutWindow : public Window {
public:
    explicit AboutWindow(const AboutInfo& info);
    ~AboutWindow() override;

    // Centres the window and builds the picture; false (the window stays empty) when no picture
    // can be had or its bytes are no PNG.
    bool OnInitDialog() override;
    bool OnPaint() override;
    bool OnLButtonDown(int x, int y, UInt32 modifiers) override;
    // Any key closes the window, as a click does.
    bool OnKeyDown(EventRef* event) override;

    bool HasPicture() const { return bool(offscreen_); }

private:
    bool ReadPictureBytes(std::vector<UInt8>& bytes) const;

    AboutInfo info_;
    GWorldOwner offscreen_;
};
