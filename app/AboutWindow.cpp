/*
 * Shows one PNG picture with three lines of text over it and ends the dialog at a click or a key
 * press. OnInitDialog does the work once: it gets the bytes from ReadPictureBytes, decodes them
 * into an offscreen world and draws the text into that same world. OnPaint then only copies the
 * world to the window, so it draws nothing until OnInitDialog has succeeded.
 */
#include "app/AboutWindow.h"

#include "foundation/Files.h"
#include "foundation/MacUtilities.h"
#include "foundation/Paths.h"
#include "imaging/PngImage.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/resources/MacMemory.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr ResType kAboutPictureType = 'GfXX';
// The lines under the version line.
constexpr const char* kOwnershipLine = "Copyright (c) the Corvanel Lite developers.";
constexpr const char* kRightsLine = "All rights reserved.";
constexpr short kTextSize = 10;
constexpr int kLineStep = 14;

// Draws into whatever port is current, so the caller must set the port first; y is the base line,
// not the top of the text.
void DrawLine(const std::string& text, int x, int y) {
    MoveTo(short(x), short(y));
    DrawText(text.data(), 0, short(text.size()));
}

} // namespace

AboutInfo ProgramAboutInfo() {
    AboutInfo info;
    info.picture_resource_id = 128;
    info.version_major = 1;
    info.version_minor = 4;
    info.text_x = 10;
    info.text_y = 12;
    return info;
}

WideString AboutVersionLine(int major, int minor) {
    wchar_t buffer[64];
    // The minor number is padded with zeros: 1 and 4 give "Version 1.004".
    std::swprintf(buffer, 64, L"Version %d.%03d", major, minor);
    return WideString(buffer);
}

AboutWindow::AboutWindow(const AboutInfo& info) : info_(info) {
    dialogNumber_ = 50;
}

AboutWindow::~AboutWindow() {
    offscreen_.reset();
}

bool AboutWindow::ReadPictureBytes(std::vector<UInt8>& bytes) const {
    // A named file comes first; if it cannot be found, opened or read to its end, control falls
    // through to the resource.
    if (!info_.picture_file_name.empty()) {
        WideString path;
        if (GetBundleResourcePath(path, info_.picture_file_name)) {
            if (FILE* file = OpenFileAtPath(path, L"rb")) {
                bytes.clear();
                UInt8 chunk[16384];
                std::size_t count = 0;
                bool failed = false;
                while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
                    bytes.insert(bytes.end(), chunk, chunk + count);
                }
                // fread gives 0 at the end of the file and on an error alike; ferror tells them
                // apart, so a half-read picture is not returned.
                failed = std::ferror(file) != 0;
                std::fclose(file);
                if (!failed) {
                    return true;
                }
            }
        }
    }
    ResourceHandleOwner resource;
    long size = 0;
    if (!LoadAppResource(kAboutPictureType, short(info_.picture_resource_id), resource.out(),
                         &size) ||
        !resource || !*resource.get() || size <= 0) {
        return false;
    }
    const auto* data = reinterpret_cast<const UInt8*>(*resource.get());
    bytes.assign(data, data + size);
    return true;
}

bool AboutWindow::OnInitDialog() {
    Reposition(nullptr);
    std::vector<UInt8> bytes;
    if (!ReadPictureBytes(bytes)) {
        return false;
    }
    PngImage image;
    if (!image.DecodeMemory(bytes.data(), bytes.size())) {
        return false;
    }
    // Rect holds shorts: a size above 32767 would wrap to a negative number, so it is capped.
    const short width = short(std::min<UInt32>(image.GetWidth(), 32767));
    const short height = short(std::min<UInt32>(image.GetHeight(), 32767));
    if (!CreateOffscreen(offscreen_.out(), width, height, 32)) {
        // Emptied so that HasPicture and OnPaint do not take a failed world for a picture.
        offscreen_.reset();
        return false;
    }
    image.DrawToGWorld(offscreen_.get(), 0, 0);

    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(offscreen_.get(), nullptr);
    TextFont(systemFont);
    TextSize(kTextSize);
    WideString version = AboutVersionLine(info_.version_major, info_.version_minor);
    // The text must follow the picture, which would otherwise cover it. With text_y 12 and a step
    // of 14 the base lines are 12, 26 and 40.
    DrawLine(std::string(version.begin(), version.end()), info_.text_x, info_.text_y);
    DrawLine(kOwnershipLine, info_.text_x, info_.text_y + kLineStep);
    DrawLine(kRightsLine, info_.text_x, info_.text_y + 2 * kLineStep);
    SetGWorld(savedPort, savedDevice);

    Rect bounds{0, 0, height, width};
    InvalWindowRect(window_.get(), &bounds);
    return true;
}

bool AboutWindow::OnPaint() {
    if (!offscreen_ || !window_) {
        return false;
    }
    Rect bounds{0, 0, 0, 0};
    GetPortBounds(offscreen_.get(), &bounds);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetPortWindowPort(window_.get());
    // One rectangle serves as source and destination, so the picture is copied unscaled.
    CopyPortBits(offscreen_.get(), &bounds, GetWindowPort(window_.get()), &bounds);
    SetGWorld(savedPort, savedDevice);
    return false;
}

bool AboutWindow::OnLButtonDown(int, int, UInt32) {
    EndDialog('ok  ');
    return true;
}

bool AboutWindow::OnKeyDown(EventRef*) {
    EndDialog('ok  ');
    return true;
}
