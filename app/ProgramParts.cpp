#include "app/ProgramParts.h"

#include "app/CaptureApp.h"
#include "app/CaptureTypeWindow.h"
#include "app/SelectionSaver.h"
#include "app/StartupDialog.h"
#include "capture/AreaSelector.h"
#include "foundation/MacUtilities.h"
#include "media/WatermarkPicture.h"
#include "platform/Owners.h"
#include "platform/hitoolbox/Cursors.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/quicktime/FullScreen.h"
#include "platform/screen/CGDisplay.h"
#include "platform/screen/OverlayWindow.h"
#include "platform/sound/Sound.h"
#include "ui/Control.h"
#include "ui/NibHandle.h"

#include <array>

// The area selector of capture/, calling back into the application once it is attached.
class ProgramParts::Overlay : public CaptureOverlay {
public:
    explicit Overlay(ProgramParts* owner) : selector_(MakeOwner(owner)) {}

    void Prepare() override {
        const CGDirectDisplayID display = CGMainDisplayID();
        const size_t width = CGDisplayPixelsWide(display);
        const size_t height = CGDisplayPixelsHigh(display);
        if (width > 0 && height > 0 && width <= 32767 && height <= 32767) {
            const Rect screen{0, 0, short(height), short(width)};
            PrepareOverlayWindow(&screen);
            selector_.Prepare();
        }
    }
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

// The display around a session (its steps 4 to 7 and 10): full-screen mode on the main device
// without a size change, the program brought to the front, and a colour picker opened in the
// session hiding the overlay and the full-screen window while it runs. (Raising the window groups
// above the menu bar is not part of the toolkit.)
class ProgramParts::Display : public SessionDisplay {
public:
    explicit Display(Overlay* overlay) : overlay_(overlay) {}
    void Begin() override {
        restoreState_ = nullptr;
        fullScreenWindow_ = nullptr;
        if (BeginFullScreen(&restoreState_, GetMainDevice(), nullptr, nullptr, &fullScreenWindow_,
                            nullptr, fullScreenAllowEvents) != noErr) {
            restoreState_ = nullptr;
        }
        BringAppToFront();
        ColorButton::s_hiddenWindow1 = overlay_->selector().GetWindow();
        ColorButton::s_hiddenWindow2 = fullScreenWindow_;
    }
    void End() override {
        if (restoreState_) {
            EndFullScreen(restoreState_, 0);
            restoreState_ = nullptr;
        }
        fullScreenWindow_ = nullptr;
        ColorButton::s_hiddenWindow1 = nullptr;
        ColorButton::s_hiddenWindow2 = nullptr;
    }
    void ShowFullScreenWindow(bool show) override {
        if (!fullScreenWindow_) {
            return; // full-screen mode made no window of its own
        }
        if (show) {
            ShowWindow(fullScreenWindow_);
        } else {
            HideWindow(fullScreenWindow_);
        }
    }

private:
    Overlay* overlay_;
    Ptr restoreState_ = nullptr;
    WindowRef fullScreenWindow_ = nullptr;
};

// The interface sounds and the overlay's cursors from "main.rsrc", with one sound channel. What
// cannot be had (no resource, no sound output) stays silent or keeps the current cursor.
class ProgramParts::Feedback : public InterfaceFeedback {
public:
    void Load() override {
        for (size_t i = 0; i < kCursorIds.size(); ++i) {
            LoadCursorResource(cursors_[i].out(), kCursorIds[i]);
        }
        callback_.reset(NewSndCallBackUPP([](SndChannelPtr, SndCommand*) {}));
        // A failed call leaves no channel: the interface sounds stay silent.
        SndNewChannel(channel_.out(), 0, 0, callback_.get());
        for (size_t i = 0; i < kSoundIds.size(); ++i) {
            LoadAppResource('snd ', kSoundIds[i], sounds_[i].out(), nullptr);
        }
    }
    void Release() override {
        channel_.reset();
        callback_.reset();
        for (ResourceHandleOwner& sound : sounds_) {
            sound.reset();
        }
        for (CursorResourceOwner& cursor : cursors_) {
            cursor.reset();
        }
    }
    void PlaySound(int soundId) override {
        for (size_t i = 0; i < kSoundIds.size(); ++i) {
            if (kSoundIds[i] == soundId && sounds_[i] && channel_) {
                SndPlay(channel_.get(), reinterpret_cast<SndListHandle>(sounds_[i].get()), true);
            }
        }
    }
    void SetCursor(int cursorId) override {
        if (cursorId == 0) {
            RestoreArrowCursor();
            return;
        }
        for (size_t i = 0; i < kCursorIds.size(); ++i) {
            if (kCursorIds[i] == cursorId && cursors_[i]) {
                ::SetCursor(*cursors_[i].get());
            }
        }
    }
    ~Feedback() override { Release(); }

private:
    // In the order the controller keeps them.
    static constexpr std::array<short, 5> kCursorIds = {1003, 1004, 1006, 1005, 1002};
    static constexpr std::array<short, 4> kSoundIds = {
        kSoundCaptureTaken, kSoundSessionStarts, kSoundCaptureCancelled, kSoundRecordingStopped};
    std::array<CursorResourceOwner, 5> cursors_;
    std::array<ResourceHandleOwner, 4> sounds_;
    SoundChannelOwner channel_;
    SndCallBackUPPOwner callback_;
};

// The pixels of the committed selection, cut out of the area selector's freeze.
class ProgramParts::Source : public SelectionSource {
public:
    explicit Source(AreaSelector& selector) : selector_(selector) {}
    bool CopySelection(GWorldPtr* out, bool withCursor) override {
        return selector_.CopySelection(out, withCursor);
    }
    // Straight from the freeze into the image: no full-screen offscreen between them.
    bool CopySelectionImage(Image* out, bool withCursor) override {
        return selector_.CopySelection(out, withCursor);
    }

private:
    AreaSelector& selector_;
};

ProgramParts::ProgramParts()
    : messages_(std::make_unique<BoxMessages>()),
      typeWindow_(std::make_unique<CaptureTypeWindow>()),
      saver_(std::make_unique<SelectionSaver>()), overlay_(std::make_unique<Overlay>(this)),
      display_(std::make_unique<Display>(overlay_.get())), feedback_(std::make_unique<Feedback>()) {
    source_ = std::make_unique<Source>(overlay_->selector());
    // The watermark of every saved still reads its picture through the movie helper.
    UseMovieHelperForWatermarks();
    parts_.messages = messages_.get();
    parts_.overlay = overlay_.get();
    parts_.display = display_.get();
    parts_.feedback = feedback_.get();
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

// The start-up message tells which keys start a capture, while the user wants it.
void ProgramParts::ShowStartupMessage(CaptureApp& app) {
    if (app.settings().show_startup_message) {
        CaptureApp::DialogScope scope(app);
        StartupDialog dialog(app.settings());
        dialog.DoModal(GetMainNibRef(), kStartupNibName, nullptr, kStartupDialogNumber);
    }
}
