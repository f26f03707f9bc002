#include "app/SelectionSaver.h"

#include "app/CaptureApp.h"
#include "app/StillOutput.h"
#include "app/StillOutputFiles.h"
#include "foundation/CFStringUtils.h"
#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "imaging/Image.h"
#include "platform/Owners.h"
#include "platform/base/FailureReason.h"
#include "platform/cf/CFBase.h"
#include "platform/hitoolbox/Cursors.h"
#include "platform/process/LaunchServices.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <cstdio>
#include <cwctype>
#include <string>

bool SelectionSource::CopySelectionImage(Image* out, bool withCursor) {
    GWorldOwner offscreen;
    if (!out || !CopySelection(offscreen.out(), withCursor) || !offscreen) {
        return false;
    }
    return out->CopyFromGWorld(offscreen.get());
}

bool SelectionSaver::ThumbnailPath(const WideString& outputPath, const WideString& prefix,
                                   const WideString& suffix, WideString& out) {
    return MakeThumbnailPath(outputPath, prefix, suffix, out);
}

void SelectionSaver::ShowError(int textNumber) {
    if (messages_) {
        messages_->ShowError(kMessageTitleError, textNumber);
    }
}

void SelectionSaver::ShowErrorWithCause(int textNumber) {
    if (messages_) {
        messages_->ShowErrorWithDetail(kMessageTitleError, textNumber, GetFailureReason());
    }
}

bool SelectionSaver::ChooseOutputPath(WideString& path) {
    Settings& settings = app_->settings();
    if (!settings.choose_filename) {
        if (settings.output_folder.empty() || IsRelativePath(settings.output_folder)) {
            SetFailureReason("", "there is no output folder: choose one in the Preferences");
            ShowErrorWithCause(kMessageNotSaved);
            lastSaveFailed_ = true;
            return false;
        }
        if (!settings.NextOutputPath(path)) {
            ShowError(kMessageNoFreeName);
            lastSaveFailed_ = true;
            return false;
        }
        return true;
    }
    CaptureApp::DialogScope scope(*app_);
    WideString proposed = settings.NextOutputFileName();
    FileDialog dialog;
    dialog.InitWithMode(kFileDialogSave);
    FileDialogOptions options;
    options.defaultName = proposed.c_str();
    // The proposed number is the output folder's next free one: the dialog opens there.
    const WideString folder = MakeAbsolutePath(settings.output_folder);
    options.folder = folder.c_str();
    // The name is taken as typed, but not one that ends in another format's extension.
    const SInt32 format = settings.image_format;
    options.nameCheck = [format](const WideString& name) {
        return ChosenNameMismatch(name, format);
    };
    FileDialogResult result;
    WindowRef parent = parent_ ? parent_(parentContext_) : nullptr;
    if (parent && !IsWindowVisible(parent)) {
        parent = nullptr; // a sheet on a hidden window could not be seen
    }
    if (!dialog.Run(&result, parent, &options) || result.path.empty()) {
        return false;
    }
    // The name is used as typed, without an extension added.
    path = result.path;
    return true;
}

namespace {

// The watch cursor while the still is made and written; the arrow again on every way out.
class WatchCursor {
public:
    WatchCursor() { SetThemeCursor(kThemeWatchCursor); }
    ~WatchCursor() { SetThemeCursor(kThemeArrowCursor); }
    WatchCursor(const WatchCursor&) = delete;
    WatchCursor& operator=(const WatchCursor&) = delete;
};

} // namespace

bool SelectionSaver::WriteSelection(const WideString& path, bool objectSize, bool thumbnail) {
    WatchCursor watch;
    Settings& settings = app_->settings();
    Image image;
    if (!source_ || !source_->CopySelectionImage(&image, settings.show_cursor)) {
        // An empty selection has no pixels to save.
        SetFailureReason("", "the selection is empty or could not be copied");
        ShowErrorWithCause(kMessageNotSaved);
        return false;
    }
    if (image.GetWidth() == 0 || image.GetHeight() == 0) {
        SetFailureReason("", "the selection is empty");
        ShowErrorWithCause(kMessageNotSaved);
        return false;
    }
    // The frozen screen stays until the session ends: a still that cannot be written is
    // captured again from it once the user has mended the cause.

    // A name too long for the file system is the name's fault, not the folder's: the message
    // says so and where the name comes from.
    if (!FileNameFits(path)) {
        ShowErrorWithCause(settings.choose_filename ? kMessageChosenNameTooLong
                                                    : kMessageNameTooLong);
        return false;
    }
    StillOutput output;
    output.GetOptions().CopyFromSettings(settings);
    output.SetTargetSize(output.GetOptions().outputWidth, output.GetOptions().outputHeight);
    if (objectSize) {
        output.SetOutputSize(settings.object_output_width, settings.object_output_height);
    }
    // An automatic name is never put over a file that took it meanwhile; a name chosen in the
    // save dialog replaces its file, as the dialog asked.
    output.SetReplaceExisting(!thumbnail || settings.choose_filename);
    ClearFailureReason();
    if (!output.Save(path, image, true)) {
        SetFailureReasonIfNone("saving " + PathToNative(path), "the picture could not be written");
        ShowErrorWithCause(kMessageNotSaved);
        return false;
    }
    OSType type = output.GetTypeCode();
    if (thumbnail && settings.thumbnail) {
        WideString thumbnailPath;
        // Without a prefix or a suffix the thumbnail would replace the capture itself.
        if (!ThumbnailPath(path, settings.thumbnail_prefix, settings.thumbnail_suffix,
                           thumbnailPath)) {
            const std::string name = WideToUtf8(GetFileName(path, false));
            SetFailureReason("", settings.thumbnail_prefix.empty() &&
                                         settings.thumbnail_suffix.empty()
                                     ? "the thumbnail's prefix and suffix are both empty, so "
                                       "its name would be the capture's own, " + name +
                                           "; type a prefix or a suffix in the thumbnail "
                                           "settings"
                                     : "the thumbnail's prefix or suffix holds \"/\"");
            ShowErrorWithCause(kMessageThumbnailNotSaved);
        } else {
            // The thumbnail never replaces a file of the user's.
            output.SetReplaceExisting(false);
            ClearFailureReason();
            if (!output.SaveThumbnail(thumbnailPath, image, false)) {
                ShowErrorWithCause(kMessageThumbnailNotSaved);
            }
        }
    }
    if (thumbnail) {
        FSRef ref;
        if (PathToFSRef(path, &ref)) {
            SetFileTypeAndCreator(ref, settings.GetDefaultCreator(type), type);
        }
    }
    return true;
}

bool SelectionSaver::CaptureAndSave(CaptureState state) {
    if (!app_) {
        return false;
    }
    lastSaveFailed_ = false;
    WideString path;
    if (!ChooseOutputPath(path)) {
        return false;
    }
    app_->PlaySound(kSoundCaptureTaken);
    if (!WriteSelection(path, state == kCaptureObjectNow, true)) {
        lastSaveFailed_ = true;
        return false;
    }
    if (app_->settings().open_after_saving) {
        if (LSOpenPath(PathToNative(path).c_str()) != noErr) {
            ShowError(kMessageNotOpened);
        }
    }
    return true;
}

bool SelectionSaver::MakePreview(WideString& path) {
    if (!app_) {
        return false;
    }
    if (!GetTempFilePath(path, L"preview.bmp", true)) {
        ShowError(kMessageNotSaved);
        return false;
    }
    return WriteSelection(path, app_->state() == kCaptureObjectSelection, false);
}

namespace {

std::string MessageText(int number) {
    const CFOwner<CFStringRef> text(CopyLocalizedStringForNumber(number));
    std::string utf8 = text ? WideToUtf8(CFStringToWideString(text.get())) : std::string();
    if (text) {
    }
    return utf8.empty() ? std::to_string(number) : utf8;
}

} // namespace

void BoxMessages::ShowError(int titleNumber, int textNumber) {
    std::fprintf(stderr, "corvanellite: %s: %s\n", MessageText(titleNumber).c_str(),
                 MessageText(textNumber).c_str());
    std::fflush(stderr);
    if (app_) {
        CaptureApp::DialogScope scope(*app_);
        ShowErrorMessage(nullptr, titleNumber, textNumber);
    } else {
        ShowErrorMessage(nullptr, titleNumber, textNumber);
    }
}

void BoxMessages::ShowErrorWithDetail(int titleNumber, int textNumber, const std::string& detail) {
    if (detail.empty()) {
        ShowError(titleNumber, textNumber);
        return;
    }
    const std::string title = MessageText(titleNumber);
    const std::string text = MessageText(textNumber);
    std::fprintf(stderr, "corvanellite: %s: %s\ncorvanellite: cause: %s\n", title.c_str(),
                 text.c_str(), detail.c_str());
    std::fflush(stderr);
    // The cause goes under the message's own text, as its detail: a sentence of its own, so it
    // starts with a capital letter.
    WideString cause = Utf8ToWide(detail);
    if (!cause.empty()) {
        cause[0] = wchar_t(std::towupper(wint_t(cause[0])));
    }
    const WideString shown = Utf8ToWide(text + "\n\n") + cause;
    const WideString titleWide = Utf8ToWide(title);
    auto show = [&] {
        ShowFormattedMessage(nullptr, kMessageStop | kMessageOK, titleWide.c_str(), shown.c_str());
    };
    if (app_) {
        CaptureApp::DialogScope scope(*app_);
        show();
    } else {
        show();
    }
}
