#include "app/CaptureTypeWindow.h"

#include "app/AboutWindow.h"
#include "app/CaptureApp.h"
#include "app/PreferencesDialog.h"
#include "foundation/Paths.h"
#include "platform/hitoolbox/MacWindows.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

namespace {

constexpr int kTitleProgram = 132;
constexpr int kMessageMovieUnavailable = 134;

} // namespace

CaptureTypeWindow::CaptureTypeWindow() = default;

CaptureTypeWindow::~CaptureTypeWindow() {
    DestroyPanes();
}

void CaptureTypeWindow::SetApp(CaptureApp* app) {
    app_ = app;
    screenPane_.SetApp(app);
    objectsPane_.SetApp(app);
    moviePane_.SetApp(app);
}

void CaptureTypeWindow::SetPreviewMaker(PreviewMaker* maker) {
    screenPane_.SetPreviewMaker(maker);
    objectsPane_.SetPreviewMaker(maker);
    moviePane_.SetPreviewMaker(maker);
}

// The window is made from the nib once and disposed, never shown: the toolkit's classes, style
// and fonts, the nib reader and the icons are then ready when the first session makes it.
void CaptureTypeWindow::Prepare() {
    if (!window_ && Create()) {
        DestroyWindows();
    }
}

bool CaptureTypeWindow::Create() {
    if (window_) {
        DestroyWindows();
    }
    NibHandle* nib = nib_ ? nib_ : GetMainNibRef();
    if (!CreateFromNib(nib, L"IDD_CAPTURE_TYPE", nullptr, 0)) {
        Destroy();
        return false;
    }
    RepositionWindow(window_.get(), nullptr, kWindowCenterOnMainScreen);
    return true;
}

void CaptureTypeWindow::Show() {
    if (!window_) {
        return;
    }
    ShowWindow(window_.get());
    ::BringToFront(window_.get());
    SelectWindow(window_.get());
    // The keyboard starts on the Screen button: Space takes an area capture at once.
    SetKeyboardFocus(window_.get(), screenButton_.GetControlRef(), kControlFocusNextPart);
}

bool CaptureTypeWindow::OnInitDialog() {
    bool bound = BindControl('bScr', &screenButton_);
    bound = BindControl('bObj', &objectsButton_) && bound;
    bound = BindControl('bMov', &movieButton_) && bound;
    bound = BindControl('cOpt', &optionsBox_) && bound;
    bound = BindControl('cNam', &chooseNameBox_) && bound;
    bound = BindControl('cOpn', &openBox_) && bound;
    bound = BindControl('cQut', &quitBox_) && bound;
    bound = BindControl('sSv2', &folderText_) && bound;
    screenButton_.SetIcon(3000, 'iCpw');
    objectsButton_.SetIcon(3001, 'iCpo');
    movieButton_.SetIcon(3002, 'iCpm');
    SetTitleById(kTitleProgram);
    FillControls();
    return bound;
}

void CaptureTypeWindow::FillControls() {
    if (!app_) {
        return;
    }
    const Settings& settings = app_->settings();
    optionsBox_.SetChecked(settings.show_caption_options, true);
    chooseNameBox_.SetChecked(settings.choose_filename, true);
    openBox_.SetChecked(settings.open_after_saving, true);
    quitBox_.SetChecked(settings.quit_after_saving, true);
    ShowOutputFolder();
}

void CaptureTypeWindow::ShowOutputFolder() {
    // The folder as the settings hold it (without a final '/'), not as the chooser named it.
    if (app_) {
        folderText_.SetText(MakeAbsolutePath(app_->settings().output_folder).c_str(), true);
    }
}

bool CaptureTypeWindow::OnCommand(UInt32 command, EventRef*) {
    switch (command) {
    case 'bScr':
        OpenScreenPane();
        return true;
    case 'bObj':
        OpenObjectsPane();
        return true;
    case 'bMov':
        ShowMessage(kTitleProgram, kMessageMovieUnavailable);
        return true;
    case 'abou':
        ShowAbout();
        return true;
    case 'pref':
        ShowPreferences();
        return true;
    case 'bSv2':
        ChooseOutputFolder();
        return true;
    case 'quit':
        Quit();
        return true;
    case 'not!':
        OnClose();
        return true;
    case 'cOpt':
    case 'cNam':
    case 'cOpn':
    case 'cQut':
        // A box the user changes is kept at once, as the output folder is: it stays as set after
        // the session is cancelled, in the next session and in the saved settings.
        StoreBoxes();
        return true;
    default:
        return false;
    }
}

bool CaptureTypeWindow::OnClose() {
    // The session ends; its clean-up disposes of this window.
    if (app_) {
        app_->EndSessionLoop();
    }
    return true;
}

void CaptureTypeWindow::OpenPane(CapturePane& pane, const wchar_t* name, int dialogNumber,
                                 CaptureState mode) {
    currentPane_ = nullptr;
    // This window goes first, so that the pane shown next is the one that takes the keyboard.
    const bool withPane = optionsBox_.IsChecked();
    Hide();
    if (withPane) {
        NibHandle* nib = nib_ ? nib_ : GetMainNibRef();
        if (pane.CreateFromNib(nib, name, window_.get(), dialogNumber)) {
            pane.PlaceOnScreen();
            pane.Show(true);
            pane.BringToFront();
            SelectWindow(pane.GetWindowRef());
            currentPane_ = pane.GetWindowRef();
        } else {
            // Without its pane the mode still works: the overlay needs no options.
            pane.Destroy();
        }
    }
    if (app_) {
        app_->EnterMode(mode);
    }
}

void CaptureTypeWindow::OpenScreenPane() {
    OpenPane(screenPane_, L"IDD_SCREEN", ScreenPane::kDialogNumber, kCaptureAreaSelection);
}

void CaptureTypeWindow::OpenObjectsPane() {
    OpenPane(objectsPane_, L"IDD_OBJECTS", ObjectsPane::kDialogNumber, kCaptureObjectSelection);
}

void CaptureTypeWindow::OpenMode(CaptureState mode) {
    if (mode == kCaptureAreaSelection) {
        OpenScreenPane();
    } else if (mode == kCaptureObjectSelection) {
        OpenObjectsPane();
    }
}

void CaptureTypeWindow::Raise() {
    WindowRef shown = currentPane_ && IsValidWindowPtr(currentPane_) ? currentPane_ : nullptr;
    if (!shown && window_ && IsWindowVisible(window_.get())) {
        shown = window_.get();
    }
    if (!shown) {
        return;
    }
    ShowWindow(shown);
    ::BringToFront(shown);
    SelectWindow(shown);
}

void CaptureTypeWindow::UpdateSelectionSize(const Rect& selection) {
    if (screenPane_.GetWindowRef()) {
        screenPane_.OnSelectionChanged(selection);
    } else if (objectsPane_.GetWindowRef()) {
        objectsPane_.OnSelectionChanged(selection);
    } else if (moviePane_.GetWindowRef()) {
        moviePane_.OnSelectionChanged(selection);
    }
}

void CaptureTypeWindow::PressFocusedButton() {
    ControlRef focus = FocusedControl();
    ControlID id{0, 0};
    if (!focus || !IsWindowVisible(window_.get()) || GetControlID(focus, &id) != noErr) {
        return;
    }
    // A button's signature is its command, as its click sends it; a check box's is no command,
    // and the box stays as it is (Space toggles it).
    OnCommand(id.signature, nullptr);
}

bool CaptureTypeWindow::Apply() {
    if (!app_) {
        return false;
    }
    StoreBoxes();
    for (CapturePane* pane :
         {static_cast<CapturePane*>(&screenPane_), static_cast<CapturePane*>(&objectsPane_),
          static_cast<CapturePane*>(&moviePane_)}) {
        if (pane->GetWindowRef() && pane->IsVisible() && !pane->Apply()) {
            return false;
        }
    }
    return true;
}

void CaptureTypeWindow::StoreBoxes() {
    if (!app_ || !window_) {
        return;
    }
    Settings& settings = app_->settings();
    settings.SetShowCaptionOptions(optionsBox_.IsChecked());
    settings.SetChooseFilename(chooseNameBox_.IsChecked());
    settings.SetOpenAfterSaving(openBox_.IsChecked());
    settings.SetQuitAfterSaving(quitBox_.IsChecked());
}

void CaptureTypeWindow::DestroyPanes() {
    screenPane_.Destroy();
    objectsPane_.Destroy();
    moviePane_.Destroy();
    currentPane_ = nullptr;
}

void CaptureTypeWindow::ClosePanes() {
    DestroyPanes();
    Show();
}

void CaptureTypeWindow::DestroyWindows() {
    DestroyPanes();
    Destroy();
}

void CaptureTypeWindow::HidePane() {
    if (currentPane_ && IsValidWindowPtr(currentPane_)) {
        HideWindow(currentPane_);
    }
}

void CaptureTypeWindow::ShowPane() {
    if (currentPane_ && IsValidWindowPtr(currentPane_)) {
        ShowWindow(currentPane_);
    }
}

void CaptureTypeWindow::Quit() {
    Apply();
    if (app_) {
        app_->RequestQuit();
    }
}

void CaptureTypeWindow::ShowMessage(int titleNumber, int textNumber) {
    if (app_) {
        CaptureApp::DialogScope scope(*app_);
        ShowErrorMessage(window_.get(), titleNumber, textNumber);
    } else {
        ShowErrorMessage(window_.get(), titleNumber, textNumber);
    }
}

void CaptureTypeWindow::ShowPreferences() {
    if (!app_) {
        return;
    }
    Settings& settings = app_->settings();
    const bool dim = settings.dim_selection;
    NibHandle* nib = nib_ ? nib_ : GetMainNibRef();
    // A new hot key takes effect at once (a refused one is reported, the old one kept).
    if (RunPreferences(*app_, nib, window_.get(), true) != int(kHICommandOK)) {
        return;
    }
    if (settings.dim_selection != dim) {
        app_->RedrawOverlay();
    }
}

void CaptureTypeWindow::ShowAbout() {
    NibHandle* nib = nib_ ? nib_ : GetMainNibRef();
    AboutWindow about(ProgramAboutInfo());
    if (app_) {
        CaptureApp::DialogScope scope(*app_);
        about.DoModal(nib, kAboutNibName, window_.get(), 0);
    } else {
        about.DoModal(nib, kAboutNibName, window_.get(), 0);
    }
}

void CaptureTypeWindow::ChooseOutputFolder() {
    if (!app_) {
        return;
    }
    CaptureApp::DialogScope scope(*app_);
    // The dialog must not be hidden behind the full-screen windows of the session.
    app_->ShowFullScreenWindow(false);
    app_->ShowOverlay(false);
    Hide();
    FileDialog dialog;
    dialog.InitWithMode(kFileDialogChooseFolder);
    FileDialogOptions options;
    const WideString current = MakeAbsolutePath(app_->settings().output_folder);
    options.folder = current.c_str();
    FileDialogResult result;
    bool chosen = dialog.Run(&result, window_.get(), &options);
    app_->ShowFullScreenWindow(true);
    app_->ShowOverlay(true);
    Window::Show(true);
    if (chosen && !result.path.empty()) {
        app_->settings().SetOutputFolder(result.path);
        ShowOutputFolder();
    }
}
