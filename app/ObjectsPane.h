// The options pane of an object capture (IDD_OBJECTS): the size of the picked window, its own
// output size, and the shared format and effect options.
#pragma once

#include "app/CapturePane.h"

class ObjectsPane : public CapturePane {
public:
    static constexpr int kDialogNumber = 1001;

    ObjectsPane();

    bool OnInitDialog() override;
    bool OnControlSwitch(ControlRef hit, ControlRef previous) override;
    void OnSelectionChanged(const Rect& rect) override;
    bool Apply() override;
    // In the corner of the main screen farthest from the mouse (where the user clicked Objects):
    // centred, the pane would hide the window in the middle of the screen that the user is about
    // to pick. Under a window manager the user can move it by its title bar.
    void PlaceOnScreen() override;

    void FillControls();
    void OnKeepAspectChanged() override;
    void OnMatchCaptureChanged() override;

    int PickedWidth() const { return pickedWidth_; }
    int PickedHeight() const { return pickedHeight_; }
    StaticText& SizeLabel() { return sizeLabel_; }

private:
    void ShowPickedSize();

    // The window picked last; kept from one session to the next.
    int pickedWidth_ = 100;
    int pickedHeight_ = 100;
    StaticText sizeLabel_;
};
