#include "app/ProgramParts.h"

#include "app/CaptureApp.h"

#include <cstdio>

namespace {

// Until the message boxes exist the program has no window to show an error in: the message
// number goes to the standard error stream, where a desktop session log keeps it.
class StderrMessages : public MessageReporter {
public:
    void ShowError(int titleNumber, int textNumber) override {
        std::fprintf(stderr, "corvanellite: error %d (title %d)\n", textNumber, titleNumber);
        std::fflush(stderr);
    }
};

} // namespace

ProgramParts::ProgramParts() : messages_(std::make_unique<StderrMessages>()) {
    parts_.messages = messages_.get();
}

ProgramParts::~ProgramParts() = default;

void ProgramParts::Attach(CaptureApp* app) {
    app_ = app;
}

void ProgramParts::LoadSettings(Settings&) {}

void ProgramParts::SaveSettings(Settings&) {}

void ProgramParts::ShowStartupMessage(Settings&) {}
