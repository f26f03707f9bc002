#include "app/ProgramParts.h"

#include "app/CaptureApp.h"
#include "capture/AreaSelector.h"
#include "foundation/CFStringUtils.h"
#include "ui/Control.h"
#include "ui/MessageBox.h"

#include "platform/cf/CFBase.h"

#include <cstdio>
#include <string>

namespace {

// The localized text of a message number, or the number itself when the strings have none.
std::string MessageText(int number) {
    CFStringRef text = CopyLocalizedStringForNumber(number);
    std::string utf8 = text ? WideToUtf8(CFStringToWideString(text)) : std::string();
    if (text) {
        CFRelease(text);
    }
    return utf8.empty() ? std::to_string(number) : utf8;
}

// An error is shown in a message box, and written to the standard error stream as well, which
// the desktop session keeps in its log.
class BoxMessages : public MessageReporter {
public:
    void ShowError(int titleNumber, int textNumber) override {
        std::fprintf(stderr, "corvanellite: %s: %s\n", MessageText(titleNumber).c_str(),
                     MessageText(textNumber).c_str());
        std::fflush(stderr);
        ShowErrorMessage(nullptr, titleNumber, textNumber);
    }
};

} // namespace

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

ProgramParts::ProgramParts()
    : messages_(std::make_unique<BoxMessages>()), overlay_(std::make_unique<Overlay>(this)),
      display_(std::make_unique<Display>(overlay_.get())) {
    parts_.messages = messages_.get();
    parts_.overlay = overlay_.get();
    parts_.display = display_.get();
}

ProgramParts::~ProgramParts() = default;

void ProgramParts::Attach(CaptureApp* app) {
    app_ = app;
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
