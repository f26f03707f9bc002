// Corvanel Lite: the hot-key screen-capture program.
#include "app/CaptureApp.h"
#include "app/ProgramParts.h"
#include "foundation/Paths.h"
#include "media/QuickTimeMovie.h"

#include "platform/hitoolbox/Cursors.h"
#include "platform/process/Gestalt.h"
#include "platform/process/Processes.h"
#include "platform/quicktime/Movies.h"

namespace {

constexpr SInt32 kMinimumSystem = 0x1010;
constexpr UInt16 kMinimumQuickTime = 0x0400;

} // namespace

int main() {
    InitCursor();
    ProgramParts parts;
    MessageReporter* messages = parts.Parts().messages;

    SInt32 system = 0;
    if (Gestalt('sysv', &system) != noErr || system < kMinimumSystem) {
        messages->ShowError(kCaptureErrorTitle, 129);
        ExitToShell();
    }
    EnterMovies();
    if (!IsQuickTimeInstalled() || GetQuickTimeVersion() < kMinimumQuickTime) {
        messages->ShowError(kCaptureErrorTitle, 10017);
        ExitToShell();
    }

    // Every temporary file of the program lives in its own private subfolder.
    SetAppTempFolder(L"_corvanellite");

    CaptureApp app(parts.Parts());
    parts.Attach(&app);
    parts.LoadSettings(app.settings());
    parts.ShowStartupMessage(app.settings());
    app.Init();

    EventHandlerRef handler = nullptr;
    if (InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(AppEventHandler), 6,
                            kAppEventTypes, &app, &handler) == noErr) {
        SetHotKeyMessageReporter(messages);
        bool captureKey = RegisterCaptureHotKey(UInt32(app.settings().hot_key),
                                                UInt32(app.settings().hot_key_modifier), false);
        RegisterEmergencyExitHotKey();
        // Reported once both are registered: the message waits for the user, the exit key not.
        if (!captureKey) {
            messages->ShowError(kCaptureErrorTitle, kMessageHotKeyRefused);
        }
    }

    RunApplicationEventLoop();

    if (handler) {
        RemoveEventHandler(handler);
    }
    UnregisterHotKeys();
    parts.SaveSettings(app.settings());
    return 0;
}
