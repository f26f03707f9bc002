// Capture and save: the committed selection of the frozen screen becomes a file. The output name
// is the next free numbered name of the output folder or the one the user gives in a save
// dialog; the selection is cut out of the freeze, post-processed and written by a StillOutput,
// with a thumbnail beside it when asked; the file gets the type and creator of the creator table
// and can be opened at once. The preview file of the option panes is made the same way.
#pragma once

#include "app/CapturePane.h"
#include "app/CaptureParts.h"
#include "foundation/WideString.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/quickdraw/QuickDraw.h"

class CaptureApp;
class Image;

// Where the pixels of the selection come from (the area selector in the program).
class SelectionSource {
public:
    virtual ~SelectionSource() = default;
    // A new 32-bit offscreen of the selection, owned by the caller; false when none can be made.
    virtual bool CopySelection(GWorldPtr* out, bool withCursor) = 0;
    // The selection's pixels as a 24-bit image; by default through CopySelection's offscreen.
    virtual bool CopySelectionImage(Image* out, bool withCursor);
};

// Message numbers of capture and save (title 10000).
enum : int {
    kMessageNoFreeName = 114,
    kMessageNotSaved = 115,
    kMessageNotOpened = 116,
    kMessageThumbnailNotSaved = 135,
    kMessageNameTooLong = 10048,       // an automatic name: the base name is too long
    kMessageChosenNameTooLong = 10049, // a name typed in the save dialog
};

class SelectionSaver : public CaptureSaver, public PreviewMaker {
public:
    SelectionSaver() = default;

    void SetApp(CaptureApp* app) { app_ = app; }
    void SetSource(SelectionSource* source) { source_ = source; }
    void SetMessages(MessageReporter* messages) { messages_ = messages; }
    // The window the save dialog belongs to (the capture-type window) while it is shown.
    void SetDialogParent(WindowRef (*parent)(void* context), void* context) {
        parent_ = parent;
        parentContext_ = context;
    }

    // States 7 and 8 save the area, 9 the picked window at the objects' output size.
    bool CaptureAndSave(CaptureState state) override;
    bool LastSaveFailed() const override { return lastSaveFailed_; }
    // "preview.bmp" in the program's temporary folder, in the chosen format.
    bool MakePreview(WideString& path) override;

    // The thumbnail path beside an output path: prefix + name without extension + suffix +
    // extension. False when prefix and suffix are both empty (it would be the output itself).
    static bool ThumbnailPath(const WideString& outputPath, const WideString& prefix,
                              const WideString& suffix, WideString& out);

private:
    bool ChooseOutputPath(WideString& path);
    bool WriteSelection(const WideString& path, bool objectSize, bool thumbnail);
    void ShowError(int textNumber);
    // The message with the last failure's cause as its detail.
    void ShowErrorWithCause(int textNumber);

    CaptureApp* app_ = nullptr;
    SelectionSource* source_ = nullptr;
    MessageReporter* messages_ = nullptr;
    WindowRef (*parent_)(void* context) = nullptr;
    void* parentContext_ = nullptr;
    bool lastSaveFailed_ = false;
};

// The program's error messages: a stop alert with the localized title and text, with both dialog
// flags of the application set while it shows, so that the keys reach the alert; the text goes to
// the standard error stream as well, for the session's log.
class BoxMessages : public MessageReporter {
public:
    void SetApp(CaptureApp* app) { app_ = app; }
    void ShowError(int titleNumber, int textNumber) override;
    void ShowErrorWithDetail(int titleNumber, int textNumber, const std::string& detail) override;

private:
    CaptureApp* app_ = nullptr;
};
