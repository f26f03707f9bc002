// The small window shown above the frozen screen at the start of each capture session
// (IDD_CAPTURE_TYPE): the kind of capture (Screen, Objects; Movie only tells it is not
// available), four options, the output folder, the Preferences and About commands and Quit. It
// owns the option panes, opens them, passes the overlay's selection changes to the open one, keeps
// each option box in the settings as soon as it is changed, and copies its own and the pane's
// controls into the settings when the capture is committed.
#pragma once

#include "app/CaptureParts.h"
#include "app/MoviePane.h"
#include "app/ObjectsPane.h"
#include "app/ScreenPane.h"
#include "ui/Control.h"
#include "ui/Window.h"

class CaptureApp;

class CaptureTypeWindow : public Window, public CaptureTypeUi {
public:
    CaptureTypeWindow();
    ~CaptureTypeWindow() override;

    // The application (and so the settings) the window works on; given once it exists.
    void SetApp(CaptureApp* app);
    void SetPreviewMaker(PreviewMaker* maker);
    // The nib the windows come from (the program's own by default).
    void SetNib(NibHandle* nib) { nib_ = nib; }

    // CaptureTypeUi.
    void Prepare() override;
    bool Create() override;
    void Show() override;
    bool Apply() override;
    void ClosePanes() override;
    void DestroyWindows() override;
    void HidePane() override;
    void ShowPane() override;
    void UpdateSelectionSize(const Rect& selection) override;
    void PressFocusedButton() override;
    void OpenMode(CaptureState mode) override;
    void Raise() override;

    bool OnInitDialog() override;
    bool OnClose() override;
    bool OnCommand(UInt32 command, EventRef* event) override;

    void FillControls();
    void OpenScreenPane();
    void OpenObjectsPane();
    void ChooseOutputFolder();
    void ShowAbout();
    void ShowPreferences();
    void Quit();

    WindowRef CurrentPane() const { return currentPane_; }
    ScreenPane& Screen() { return screenPane_; }
    ObjectsPane& Objects() { return objectsPane_; }
    MoviePane& MovieOptions() { return moviePane_; }
    PushButton& ScreenButton() { return screenButton_; }
    PushButton& ObjectsButton() { return objectsButton_; }
    PushButton& MovieButton() { return movieButton_; }
    CheckBox& OptionsBox() { return optionsBox_; }
    CheckBox& ChooseNameBox() { return chooseNameBox_; }
    CheckBox& OpenBox() { return openBox_; }
    CheckBox& QuitBox() { return quitBox_; }
    StaticText& FolderText() { return folderText_; }

private:
    void OpenPane(CapturePane& pane, const wchar_t* name, int dialogNumber, CaptureState mode);
    void DestroyPanes();
    // The four check boxes into the settings.
    void StoreBoxes();
    void ShowMessage(int titleNumber, int textNumber);
    // "Save to:" shows the output folder of the settings.
    void ShowOutputFolder();

    WindowRef currentPane_ = nullptr;
    ScreenPane screenPane_;
    ObjectsPane objectsPane_;
    MoviePane moviePane_; // never opened: the Movie button only tells it is not available
    PushButton screenButton_;
    PushButton objectsButton_;
    PushButton movieButton_;
    CheckBox optionsBox_;
    CheckBox chooseNameBox_;
    CheckBox openBox_;
    CheckBox quitBox_;
    StaticText folderText_;
    CaptureApp* app_ = nullptr;
    NibHandle* nib_ = nullptr;
};
