// The program's own parts behind CaptureApp's interfaces, assembled once in main: each is the
// real module where it exists, and left out (null) where it does not, so that what the program
// cannot do yet it does not pretend to do.
#pragma once

#include "app/CaptureParts.h"

#include <memory>

class BoxMessages;
class CaptureApp;
class CaptureTypeWindow;
class SelectionSaver;
class Settings;

class ProgramParts {
public:
    ProgramParts();
    ~ProgramParts();
    ProgramParts(const ProgramParts&) = delete;
    ProgramParts& operator=(const ProgramParts&) = delete;

    const CaptureParts& Parts() const { return parts_; }
    // Parts that call back into the application get it here, once it exists.
    void Attach(CaptureApp* app);

    void LoadSettings(Settings& settings);
    void SaveSettings(Settings& settings);
    // The start-up message, when the setting asks for it. The application's dialog flags are
    // set while it shows: its keys reach it, and the capture hot key starts no session over it.
    void ShowStartupMessage(CaptureApp& app);

private:
    class Overlay;
    class Display;
    class Source;
    class Feedback;

    CaptureParts parts_;
    std::unique_ptr<BoxMessages> messages_;
    std::unique_ptr<CaptureTypeWindow> typeWindow_;
    std::unique_ptr<SelectionSaver> saver_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<Overlay> overlay_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Feedback> feedback_;
    CaptureApp* app_ = nullptr;
};
