// The window that shows what a capture will look like once processed and saved: the preview file
// the pane had written is read back through QuickTime, or, for the two formats it does not open
// as pictures, as an SWF still's bitmap or a PDF's first page (so every output format can be
// shown), drawn at its own size in a window centred on the main screen, and deleted when the
// window goes.
#pragma once

#include "foundation/WideString.h"
#include "platform/Owners.h"
#include "platform/quickdraw/QuickDraw.h"
#include "ui/Window.h"

constexpr const wchar_t* kPreviewNibName = L"IDD_PREVIEW";

class PreviewWindow : public Window {
public:
    // The path stays the opener's; the file it names is deleted by the destructor.
    explicit PreviewWindow(const WideString& path);
    ~PreviewWindow() override;

    // Opens the file, sizes and centres the window and renders the picture; false (the window
    // stays at its nib size, empty) when the file cannot be read.
    bool OnInitDialog() override;
    bool OnPaint() override;
    // The window has no buttons: Escape closes it, and so do Return and Enter.
    bool OnKeyDown(EventRef* event) override;

    const Rect& PictureRect() const { return pictureRect_; }

private:
    const WideString& path_;
    GWorldOwner offscreen_;
    Rect pictureRect_{0, 0, 0, 0};
};
