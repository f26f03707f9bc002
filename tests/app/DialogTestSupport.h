// Shared pieces of the dialog tests: finding a control of a running dialog, recording the alerts
// it shows, and keeping a picture of each dialog under the build folder.
#pragma once

#include "ui/EditField.h"
#include "ui/Window.h"

#include <functional>
#include <string>
#include <vector>

ControlRef ControlOf(Window& window, OSType signature);
// The program's text of a message number, in UTF-8 (empty when the strings have none).
std::string Localized(int number);

// Runs the dialog modally from the nib; the action runs once the loop runs and acts on the
// dialog, which is ended with -2 afterwards when the action left it open.
int RunDialog(Window& dialog, const wchar_t* nibName, int dialogNumber,
              std::function<void()> action);

struct SeenMessage {
    std::string title;
    std::string text;
};

// Answers every alert with its default button and records it, for the lifetime of the object.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    std::vector<SeenMessage> messages;
};

// Saves what the window shows as test-artifacts/dialogs/<name>.png; true when it was written.
bool SaveDialogPicture(Window& window, const std::string& name);
// The text of a control of a running dialog as the user sees it.
std::string TextOfControl(Window& window, OSType signature);
bool IsControlEnabled(Window& window, OSType signature);
// Empties the field, types the text into it through Qt's key path and leaves it with Tab.
void TypeAndTab(Window& dialog, EditField& field, const std::string& text);
// Empties the field and types the text (UTF-8, one key per character) into it through Qt's key
// path, leaving the keyboard there.
void TypeInto(WindowRef window, ControlRef field, const std::string& text);
// Whether the file system of the temporary folder takes a file of that name (UTF-8): the
// oracle of how long a file name may be.
bool FileSystemTakesName(const std::string& name);
// The largest count n for which the file system takes the name made of n (0 when none).
std::size_t LongestNameThatFits(const std::function<std::string(std::size_t n)>& name);
