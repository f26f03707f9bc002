// Corvanel Lite: the hot-key screen-capture program.
#include "app/CaptureApp.h"
#include "app/ProgramParts.h"
#include "app/StartupDialog.h"
#include "foundation/Paths.h"
#include "media/QuickTimeMovie.h"

#include "platform/hitoolbox/Cursors.h"
#include "platform/process/Gestalt.h"
#include "platform/process/Processes.h"
#include "platform/quicktime/Movies.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr SInt32 kMinimumSystem = 0x1010;
constexpr UInt16 kMinimumQuickTime = 0x0400;

// What an exit from outside the event loop saves: the toolkit ends the process with exit()
// when the connection to the X server breaks, and the session's settings would be lost.
ProgramParts* gExitParts = nullptr;
Settings* gExitSettings = nullptr;

void SaveSettingsOnExit() {
    if (gExitParts && gExitSettings) {
        ProgramParts* parts = gExitParts;
        gExitParts = nullptr;
        parts->SaveSettings(*gExitSettings);
    }
}

} // namespace

int main() {
    // A write beyond the file-size limit fails with EFBIG and is reported like a full disk,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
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

    // Every temporary file of the program lives in its own private subfolder. A name that is
    // taken by a link or by a folder that is not ours is not used: a fresh private folder of
    // another name is, or, when none can be made, the private temporary-items folder itself.
    if (!SetAppTempFolder(L"_corvanellite")) {
        const bool fresh = UseFreshAppTempFolder(L"_corvanellite");
        std::fprintf(stderr,
                     "corvanellite: the temporary folder _corvanellite is not a private folder "
                     "of this user; %s\n",
                     fresh ? "a fresh one is used" : "the temporary-items folder is used itself");
        std::fflush(stderr);
    }

    CaptureApp app(parts.Parts());
    parts.Attach(&app);
    parts.LoadSettings(app.settings());
    gExitParts = &parts;
    gExitSettings = &app.settings();
    std::atexit(SaveSettingsOnExit);

    // The hot keys are held first, so that the program answers them as early as it can and the
    // start-up message names a capture hot key that is really held; what the capture road needs
    // is set up after that (no capture session starts before the loop runs).
    EventHandlerRef handler = nullptr;
    StartupKeys keys = StartupKeys::kReported;
    if (InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(AppEventHandler), 6,
                            kAppEventTypes, &app, &handler) == noErr) {
        SetHotKeyMessageReporter(messages);
        keys = TakeStartupHotKey(app, GetMainNibRef(), &RegisterEmergencyExitHotKey);
    }
    // When no capture hot key could be held, the message about that was shown instead. When no
    // key at all reaches the program and the user declined to choose one, it ends here.
    if (keys == StartupKeys::kCaptureHotKeyHeld) {
        parts.ShowStartupMessage(app);
    }
    if (keys != StartupKeys::kEndProgram) {
        app.Init();
        RunApplicationEventLoop();
    }

    if (handler) {
        RemoveEventHandler(handler);
    }
    UnregisterHotKeys();
    gExitParts = nullptr;
    parts.SaveSettings(app.settings());
    return 0;
}
