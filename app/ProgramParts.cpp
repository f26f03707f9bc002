#include "app/ProgramParts.h"

#include "app/CaptureApp.h"
#include "foundation/CFStringUtils.h"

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

// Until the message boxes exist the program has no window to show an error in: the message goes
// to the standard error stream, which the desktop session keeps in its log.
class StderrMessages : public MessageReporter {
public:
    void ShowError(int titleNumber, int textNumber) override {
        std::fprintf(stderr, "corvanellite: %s: %s\n", MessageText(titleNumber).c_str(),
                     MessageText(textNumber).c_str());
        std::fflush(stderr);
    }
};

} // namespace

ProgramParts::ProgramParts() : messages_(std::make_unique<StderrMessages>()) {
    parts_.messages = messages_.get();
}

ProgramParts::~ProgramParts() = default;

void ProgramParts::Attach(CaptureApp* app) { app_ = app; }

void ProgramParts::LoadSettings(Settings& settings) { settings.Load(); }

void ProgramParts::SaveSettings(Settings& settings) { settings.Save(); }

// The start-up message dialog is not part of the program yet: nothing is shown.
void ProgramParts::ShowStartupMessage(Settings&) {}
