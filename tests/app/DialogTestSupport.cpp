/*
 * Drives real windows and dialogs from a test and reads back what they show. Controls are looked
 * up by signature plus the window's dialog number, and the text and enabled-state helpers go
 * through that same lookup. RunDialog queues its work before it enters the modal loop, because
 * DoModal does not return until the dialog ends. The alert answerer is set globally, so a
 * MessageRecorder holds it from construction to destruction.
 */
#include "DialogTestSupport.h"

#include "../ui/UiTestSupport.h"

#include "foundation/CFStringUtils.h"
#include "platform/cf/CFBase.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/ToolboxTesting.h"

#include <QKeyEvent>

#include <filesystem>
#include <fstream>
#include <unistd.h>

ControlRef ControlOf(Window& window, OSType signature) {
    ControlID id{signature, window.GetDialogNumber()};
    ControlRef control = nullptr;
    GetControlByID(window.GetWindowRef(), &id, &control);
    return control;
}

std::string Localized(int number) {
    CFStringRef text = CopyLocalizedStringForNumber(number);
    std::string utf8 = text ? WideToUtf8(CFStringToWideString(text)) : std::string();
    if (text) {
        CFRelease(text);
    }
    return utf8;
}

int RunDialog(Window& dialog, const wchar_t* nibName, int dialogNumber,
              std::function<void()> action) {
    // The action is copied into the queued lambda but the dialog is only referenced, so the dialog
    // must outlive the loop. If the action has already ended it, IsModal is false and the action's
    // own result stands.
    Later([&dialog, action] {
        action();
        if (dialog.IsModal()) {
            dialog.EndDialog(-2);
        }
    });
    return dialog.DoModal(TestNib(), nibName, nullptr, dialogNumber);
}

MessageRecorder::MessageRecorder() {
    // The lambda holds this object's address, hence the deleted copy and the destructor that
    // clears the answerer.
    hitoolbox::testing::SetAlertAnswerer([this](const hitoolbox::testing::AlertSeen& alert) {
        messages.push_back({alert.message, alert.explanation});
        return 1;
    });
}

MessageRecorder::~MessageRecorder() {
    hitoolbox::testing::SetAlertAnswerer(nullptr);
}

bool SaveDialogPicture(Window& window, const std::string& name) {
    std::filesystem::path dir =
        std::filesystem::path(CORVANEL_BINARY_DIR) / "test-artifacts" / "dialogs";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::filesystem::path file = dir / (name + ".png");
    hitoolbox::testing::ProcessEvents();
    return hitoolbox::testing::SaveWindowImage(window.GetWindowRef(), file.string()) &&
           std::filesystem::file_size(file, error) > 0;
}

std::string TextOfControl(Window& window, OSType signature) {
    return hitoolbox::testing::TextOf(ControlOf(window, signature));
}

bool IsControlEnabled(Window& window, OSType signature) {
    return IsControlActive(ControlOf(window, signature));
}

void TypeAndTab(Window& dialog, EditField& field, const std::string& text) {
    TypeInto(dialog.GetWindowRef(), field.GetControlRef(), text);
    hitoolbox::testing::PressKey(dialog.GetWindowRef(), Qt::Key_Tab, "\t");
}

void TypeInto(WindowRef window, ControlRef field, const std::string& text) {
    SetControlData(field, 0, kControlEditTextCFStringTag, 0, nullptr);
    SetKeyboardFocus(window, field, kControlFocusNextPart);
    for (wchar_t c : Utf8ToWide(text)) {
        hitoolbox::testing::PressKey(window, 0, WideToUtf8(WideString(1, c)));
    }
}

std::size_t LongestNameThatFits(const std::function<std::string(std::size_t n)>& name) {
    std::size_t fits = 0;
    // Stops at the first refusal, so a longer name must not fit once a shorter one fails; 4096
    // bounds the search.
    while (fits < 4096 && FileSystemTakesName(name(fits + 1))) {
        ++fits;
    }
    return fits;
}

bool FileSystemTakesName(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, before the folder is removed.
    const bool taken = bool(std::ofstream(folder / name));
    std::filesystem::remove_all(folder);
    return taken;
}
