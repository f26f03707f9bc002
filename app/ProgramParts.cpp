#include "app/ProgramParts.h"

#include "app/CaptureApp.h"
#include "app/CaptureTypeWindow.h"
#include "app/SelectionSaver.h"
#include "capture/AreaSelector.h"
#include "ui/Control.h"

// The area selector of capture/, calling back into the application once it is attached.
class ProgramParts::Overlay : public CaptureOverlay {
public:
    explicit Overlay(ProgramParts* owner) : selector_(MakeOwner(owner)) {}

    bool Open() override { return selector_.Open(); }
    void Close() override { selector_.Close(); }
    void Show(bool visible) override { selector_.Show(visible); }
    void BringToFront() override { selector_.BringToFront(); }
    void SetMode(int mode) override { selector_.SetMode(mode); }
    bool SetSelection(Rect* rect) override { return selector_.SetSelection(rect); }
    void ClearSelection() override { selector_.ClearSelection(); }
    void DrawContent() override { selector_.DrawContent(); }
    Rect GetSelection() const override { return selector_.GetSelection(); }
    AreaSelector& selector() { return selector_; }

private:
    static CaptureApp* App(void* owner) { return static_cast<ProgramParts*>(owner)->app_; }
    static AreaSelectorOwner MakeOwner(ProgramParts* owner) {
        AreaSelectorOwner o;
        o.app = owner;
        o.dimSelection = [](void* p) { return App(p) && App(p)->settings().dim_selection; };
        o.hideCurrentPane = [](void* p) {
            if (App(p)) {
                App(p)->HideCurrentPane();
            }
        };
        o.showCurrentPane = [](void* p) {
            if (App(p)) {
                App(p)->ShowCurrentPane();
            }
        };
        o.setCursorKind = [](void* p, UInt32 kind, UInt32 extra) {
            if (App(p)) {
                App(p)->SetCursorKind(kind, extra);
            }
        };
        return o;
    }
    AreaSelector selector_;
};

// The display around a session: the program comes to the front, and a colour picker opened in
// the session hides the overlay while it runs. (Full-screen mode and raising the window groups
// above the menu bar are not part of the program yet.)
class ProgramParts::Display : public SessionDisplay {
public:
    explicit Display(Overlay* overlay) : overlay_(overlay) {}
    void Begin() override {
        BringAppToFront();
        ColorButton::s_hiddenWindow1 = overlay_->selector().GetWindow();
        ColorButton::s_hiddenWindow2 = nullptr;
    }
    void End() override {
        ColorButton::s_hiddenWindow1 = nullptr;
        ColorButton::s_hiddenWindow2 = nullptr;
    }
    void ShowFullScreenWindow(bool) override {}

private:
    Overlay* overlay_;
};

// The pixels of the committed selection, cut out of the area selector's freeze.
class ProgramParts::Source : public SelectionSource {
public:
    explicit Source(AreaSelector& selector) : selector_(selector) {}
    bool CopySelection(GWorldPtr* out, bool withCursor) override {
        return selector_.CopySelection(out, withCursor);
    }

private:
    AreaSelector& selector_;
};

ProgramParts::ProgramParts()
    : messages_(std::make_unique<BoxMessages>()),
      typeWindow_(std::make_unique<CaptureTypeWindow>()),
      saver_(std::make_unique<SelectionSaver>()), overlay_(std::make_unique<Overlay>(this)),
      display_(std::make_unique<Display>(overlay_.get())) {
    source_ = std::make_unique<Source>(overlay_->selector());
    parts_.messages = messages_.get();
    parts_.overlay = overlay_.get();
    parts_.display = display_.get();
    parts_.typeWindow = typeWindow_.get();
    parts_.saver = saver_.get();
}

ProgramParts::~ProgramParts() = default;

void ProgramParts::Attach(CaptureApp* app) {
    app_ = app;
    messages_->SetApp(app);
    typeWindow_->SetApp(app);
    typeWindow_->SetPreviewMaker(saver_.get());
    saver_->SetApp(app);
    saver_->SetSource(source_.get());
    saver_->SetMessages(messages_.get());
    saver_->SetDialogParent(
        [](void* window) { return static_cast<CaptureTypeWindow*>(window)->GetWindowRef(); },
        typeWindow_.get());
    overlay_->selector().SetChangeCallback(&CaptureApp::OnSelectionChanged, parts_.typeWindow);
}

void ProgramParts::LoadSettings(Settings& settings) {
    settings.Load();
}

void ProgramParts::SaveSettings(Settings& settings) {
    settings.Save();
}

// The start-up message dialog is not part of the program yet: nothing is shown.
void ProgramParts::ShowStartupMessage(Settings&) {}
