// File dialogs (save, open, choose a file, choose a folder) with their options, filter lists
// shown in the dialog's format pop-up, and results.
#pragma once

#include "foundation/WideString.h"
#include "platform/nav/Navigation.h"

#include <functional>
#include <memory>
#include <vector>

// One entry of a filter group: the extensions (without dots) and the Mac file type. The type
// "XxXx" matches every file.
struct FileFilter {
    std::vector<WideString> extensions;
    OSType type = 0;
};

// One item of the pop-up.
struct FileFilterGroup {
    WideString description;
    std::vector<FileFilter> filters;
};

constexpr OSType kFileTypeAnyFile = 'XxXx';

class FileFilterList {
public:
    // A negative position inserts at the front, one at or past the end appends, any other inserts
    // before that group.
    void AddAllFiles(int position);
    void AddFileType(OSType type, const wchar_t* description, int position);
    void AddGroup(const wchar_t* description, int count, const OSType* types, int position);
    // "All Images", the eight image formats, "All Files".
    void AddImageFilters();
    const FileFilterGroup* GetGroup(int index) const;
    int GetCount() const { return int(groups_.size()); }

private:
    void Insert(FileFilterGroup group, int position);
    std::vector<FileFilterGroup> groups_;
};

struct FileDialogOptions {
    const wchar_t* defaultExtension = nullptr;
    const FileFilterList* filters = nullptr;
    OSType creator = '****';
    OSType type = '****';
    const wchar_t* defaultName = nullptr;
    const wchar_t* title = nullptr;
    const wchar_t* actionButton = nullptr;
    const wchar_t* cancelButton = nullptr;
    const wchar_t* message = nullptr;
    // The folder the dialog opens in; null, empty or not an existing folder: the toolkit's choice.
    const wchar_t* folder = nullptr;
    // A save dialog asks it about each name the user confirms (the file name alone): an empty
    // answer takes the name, any other is shown as the reason it is refused, and the dialog
    // stays open with the name as typed. Empty: every name is taken.
    std::function<WideString(const WideString& name)> nameCheck;
    bool allowMultiple = false;
};

struct FileDialogResult {
    int filterIndex = 0;
    int count = 0;
    WideString path;
    std::vector<WideString> morePaths;
    bool found = false;
};

enum : int {
    kFileDialogSave = 0,
    kFileDialogOpen = 1,
    kFileDialogChooseFile = 2,
    kFileDialogChooseFolder = 3,
};

class FileDialog {
public:
    void InitWithMode(int mode);
    void InitOpen() { InitWithMode(kFileDialogOpen); }
    void InitChooseFolder() { InitWithMode(kFileDialogChooseFolder); }
    // True when the user confirmed and every chosen item gave a path.
    bool Run(FileDialogResult* result, WindowRef parent, const FileDialogOptions* options);

    int GetMode() const { return mode_; }
    int GetSelectedFilter() const { return selectedFilter_; }

    static void EventProc(NavEventCallbackMessage message, NavCBRecPtr params, void* userData);
    static Boolean ObjectFilter(AEDesc* item, void* info, void* userData, NavFilterModes mode);

private:
    bool Lists(AEDesc* item, const NavFileOrFolderInfo* info) const;
    void OnPopupChoice(int index);

    int selectedFilter_ = 0;
    NavDialogRef dialog_ = nullptr;
    int mode_ = kFileDialogOpen;
    FileDialogOptions options_;
};
