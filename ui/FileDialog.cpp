/*
 * Builds lists of file filters and runs Navigation Services dialogs for saving, opening and
 * choosing files or folders. Run copies the options, creates the dialog for the current mode, runs
 * it modally and turns the reply into paths. While the dialog is up, its callbacks return to the
 * same object: a popup choice changes selectedFilter_, which decides what Lists shows and, when
 * saving, which extension the name gets. The mode therefore has to be set before Run, and the
 * options must stay valid until it returns.
 */
#include "ui/FileDialog.h"

#include "foundation/CFStringUtils.h"
#include "platform/Owners.h"
#include "foundation/FileTypes.h"
#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "platform/cf/CFArray.h"

#include <cstring>

namespace {

// Empty pieces are dropped: "jpg;;jpeg;" gives "jpg" and "jpeg", and an empty list gives none.
// After the last piece start becomes size + 1, which ends the loop.
std::vector<WideString> SplitExtensions(const WideString& list) {
    std::vector<WideString> extensions;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(L';', start);
        if (end == WideString::npos) {
            end = list.size();
        }
        if (end > start) {
            extensions.push_back(WideString(list.substr(start, end - start)));
        }
        start = end + 1;
    }
    return extensions;
}

// A type without known extensions still gets a filter, which then matches by file type alone.
FileFilter FilterForType(OSType type) {
    FileFilter filter;
    filter.type = type;
    WideString list;
    if (GetFileTypeExtensions(type, list)) {
        filter.extensions = SplitExtensions(list);
    }
    return filter;
}

// Null stays null instead of becoming an empty string, so an option that was not given sets no
// text. Run releases the strings made here.
CFStringRef MakeString(const wchar_t* text) {
    return text ? CreateCFStringFromWide(text) : nullptr;
}

} // namespace

// ---- FileFilterList --------------------------------------------------------------------------

void FileFilterList::Insert(FileFilterGroup group, int position) {
    // A group's position is also its index in the popup and in selectedFilter_, so inserting ahead
    // of existing groups renumbers them. Positions below 0 mean the front, those past the end the
    // back.
    if (position < 0) {
        groups_.insert(groups_.begin(), std::move(group));
    } else if (position >= int(groups_.size())) {
        groups_.push_back(std::move(group));
    } else {
        groups_.insert(groups_.begin() + position, std::move(group));
    }
}

void FileFilterList::AddAllFiles(int position) {
    FileFilterGroup group;
    group.description = L"All Files";
    FileFilter filter;
    // The star is not used for matching: Lists accepts files through kFileTypeAnyFile, and
    // OnPopupChoice skips the star so that it never becomes an extension.
    filter.extensions = {WideString(L"*")};
    filter.type = kFileTypeAnyFile;
    group.filters.push_back(filter);
    Insert(std::move(group), position);
}

void FileFilterList::AddFileType(OSType type, const wchar_t* description, int position) {
    FileFilterGroup group;
    if (description) {
        group.description = description;
    } else {
        GetFileTypeDescription(type, group.description);
    }
    group.filters.push_back(FilterForType(type));
    Insert(std::move(group), position);
}

void FileFilterList::AddGroup(const wchar_t* description, int count, const OSType* types,
                              int position) {
    FileFilterGroup group;
    group.description = description ? description : L"";
    // With null types or a count of 0 the group is still added, but has no filters and so matches
    // no file.
    for (int i = 0; types && i < count; ++i) {
        group.filters.push_back(FilterForType(types[i]));
    }
    Insert(std::move(group), position);
}

void FileFilterList::AddImageFilters() {
    static const OSType kImageTypes[] = {'BMPf', 'GIFf', 'JPEG', 'PICT',
                                         'PNGf', '8BPS', 'TIFF', 'TPIC'};
    const int count = int(sizeof kImageTypes / sizeof kImageTypes[0]);
    // GetCount is read anew for each call, so the groups are appended in order. On an empty list
    // index 0 is all images, 1 to 8 are the single types and 9 is all files.
    AddGroup(L"All Images", count, kImageTypes, GetCount());
    for (OSType type : kImageTypes) {
        AddFileType(type, nullptr, GetCount());
    }
    AddAllFiles(GetCount());
}

// The pointer leads into the list's own storage, so a later Insert can invalidate it. An index of
// -1, which stands for a popup item that is no group, gives null.
const FileFilterGroup* FileFilterList::GetGroup(int index) const {
    if (index < 0 || index >= int(groups_.size())) {
        return nullptr;
    }
    return &groups_[std::size_t(index)];
}

// ---- FileDialog ------------------------------------------------------------------------------

void FileDialog::InitWithMode(int mode) {
    mode_ = mode;
    options_ = FileDialogOptions();
}

bool FileDialog::Run(FileDialogResult* result, WindowRef parent, const FileDialogOptions* options) {
    if (!result) {
        return false;
    }
    *result = FileDialogResult();
    // The copy holds the caller's pointers, not the texts or the filter list behind them. Without
    // options, those of the previous run are used again and their pointers must still be valid.
    if (options) {
        options_ = *options;
    }
    // Has to be set before the dialog exists, because Lists reads it as soon as files are shown;
    // the first group is the one in force at the start.
    selectedFilter_ = 0;
    NavDialogCreationOptions creation;
    if (NavGetDefaultDialogCreationOptions(&creation) != noErr) {
        return false;
    }
    if (options_.allowMultiple) {
        creation.optionFlags |= kNavAllowMultipleFiles;
    } else {
        creation.optionFlags &= ~kNavAllowMultipleFiles;
    }
    creation.parentWindow = parent;
    creation.windowTitle = MakeString(options_.title);
    creation.message = MakeString(options_.message);
    creation.actionButtonLabel = MakeString(options_.actionButton);
    creation.cancelButtonLabel = MakeString(options_.cancelButton);
    creation.saveFileName = MakeString(options_.defaultName);
    CFMutableArrayRef popup = nullptr;
    const FileFilterList* filters = options_.filters;
    // The other modes get no popup. Choosing a file still goes through ObjectFilter, so there the
    // first group stays in force throughout.
    if ((mode_ == kFileDialogSave || mode_ == kFileDialogOpen) && filters &&
        filters->GetCount() > 0) {
        popup = CFArrayCreateMutable(nullptr, filters->GetCount(), &kCFTypeArrayCallBacks);
        // The array follows the order of the groups, so that the index EventProc receives can be
        // used with GetGroup. The array retains each string, which lets the holder end with its
        // loop pass.
        for (int i = 0; i < filters->GetCount(); ++i) {
            CFStringHolder description(filters->GetGroup(i)->description);
            CFArrayAppendValue(popup, description.Get());
        }
        creation.popupExtension = popup;
    }

    NavEventUPPOwner eventProcOwner(NewNavEventUPP(&FileDialog::EventProc));
    NavObjectFilterUPPOwner filterProcOwner(NewNavObjectFilterUPP(&FileDialog::ObjectFilter));
    const NavEventUPP eventProc = eventProcOwner.get();
    const NavObjectFilterUPP filterProc = filterProcOwner.get();
    // An unknown mode creates no dialog and keeps this error, so the strings below are still
    // released and Run returns false.
    OSStatus status = paramErr;
    switch (mode_) {
    case kFileDialogSave:
        status = NavCreatePutFileDialog(&creation, options_.type, options_.creator, eventProc, this,
                                        &dialog_);
        break;
    case kFileDialogOpen:
        status = NavCreateGetFileDialog(&creation, nullptr, eventProc, nullptr, filterProc, this,
                                        &dialog_);
        break;
    case kFileDialogChooseFile:
        status = NavCreateChooseFileDialog(&creation, nullptr, eventProc, nullptr, filterProc, this,
                                           &dialog_);
        break;
    case kFileDialogChooseFolder:
        status = NavCreateChooseFolderDialog(&creation, eventProc, nullptr, this, &dialog_);
        break;
    }
    for (CFTypeRef ref :
         {CFTypeRef(creation.windowTitle), CFTypeRef(creation.message),
          CFTypeRef(creation.actionButtonLabel), CFTypeRef(creation.cancelButtonLabel),
          CFTypeRef(creation.saveFileName), CFTypeRef(popup)}) {
        CFOwner<CFTypeRef>(ref).reset();
    }
    // The start folder can only be set on a dialog that exists and is not yet running. A path that
    // gives no FSRef leaves the dialog at its own location.
    if (status == noErr && options_.folder && *options_.folder) {
        AEDesc location{typeFSRef, {}};
        if (PathToFSRef(options_.folder, &location.ref)) {
            NavCustomControl(dialog_, kNavCtlSetLocation, &location);
        }
    }
    if (status == noErr && mode_ == kFileDialogSave && options_.nameCheck) {
        // The dialog hands over the name in UTF-8 while the caller's check works on wide text,
        // hence the conversion both ways.
        NavNameCheck check = [this](const std::string& name) {
            return WideToUtf8(options_.nameCheck(Utf8ToWide(name)));
        };
        NavCustomControl(dialog_, kNavCtlSetNameCheck, &check);
    }
    bool ok = false;
    if (status == noErr && NavDialogRun(dialog_) == noErr) {
        NavReplyRecord reply;
        if (NavDialogGetReply(dialog_, &reply) == noErr && reply.validRecord) {
            result->filterIndex = selectedFilter_;
            long count = 0;
            AECountItems(&reply.selection, &count);
            // One bad item makes Run return false, but the others are still collected. If the
            // second of three fails, path holds the first, morePaths the third and count is 2.
            ok = count > 0;
            for (long i = 1; i <= count; ++i) {
                FSRef ref;
                if (AEGetNthPtr(&reply.selection, i, typeFSRef, nullptr, nullptr, &ref, sizeof ref,
                                nullptr) != noErr) {
                    ok = false;
                    continue;
                }
                WideString path = PathFromFSRef(ref);
                if (path.empty()) {
                    ok = false;
                    continue;
                }
                if (mode_ == kFileDialogSave) {
                    // The chosen folder and the typed name.
                    EnsureTrailingSlash(path);
                    path += CFStringToWideString(reply.saveFileName);
                }
                // Testing count rather than i puts the first usable path here even when earlier
                // items failed.
                if (result->count == 0) {
                    result->path = path;
                } else {
                    result->morePaths.push_back(path);
                }
                ++result->count;
                result->found = true;
            }
            NavDisposeReply(&reply);
        }
    }
    // The dialog goes before the procedure pointers, since it may call them for as long as it
    // exists.
    if (dialog_) {
        NavDialogDispose(dialog_);
        dialog_ = nullptr;
    }
    eventProcOwner.reset();
    filterProcOwner.reset();
    return ok;
}

void FileDialog::EventProc(NavEventCallbackMessage message, NavCBRecPtr params, void* userData) {
    auto* self = static_cast<FileDialog*>(userData);
    if (!self || !params || message != kNavCBPopupMenuSelect || !params->menuItem) {
        return;
    }
    // Items made from the popup array carry the creator 'extn' and their index as the type; a
    // choice of another item becomes -1.
    int index = params->menuItem->menuCreator == 'extn' ? int(params->menuItem->menuType) : -1;
    self->OnPopupChoice(index);
}

void FileDialog::OnPopupChoice(int index) {
    selectedFilter_ = index;
    // The choice is recorded in each mode, because Lists needs it, but only a save dialog has a
    // name to change.
    if (mode_ != kFileDialogSave || !dialog_) {
        return;
    }
    WideString extension;
    bool haveExtension = false;
    if (index == -1) {
        if (options_.defaultExtension) {
            extension = options_.defaultExtension;
            haveExtension = true;
        }
    } else if (const FileFilterGroup* group =
                   options_.filters ? options_.filters->GetGroup(index) : nullptr) {
        // The group's first extension, when it names one.
        if (!group->filters.empty() && !group->filters[0].extensions.empty() &&
            group->filters[0].extensions[0] != L"*") {
            extension = group->filters[0].extensions[0];
            haveExtension = true;
        }
    }
    // Without a definite extension, as with all files, the typed name is left alone.
    if (!haveExtension) {
        return;
    }
    CFStringRef current = nullptr;
    if (NavCustomControl(dialog_, kNavCtlGetEditFileName, &current) != noErr || !current) {
        return;
    }
    CFStringHolder name(current);
    // On the wide text: a name MacRoman cannot hold, or longer than 255, is changed alike.
    WideString changed = ReplaceNameExtension(name.ToWide(), extension.c_str());
    CFStringHolder updated(changed);
    CFStringRef ref = updated.Get();
    NavCustomControl(dialog_, kNavCtlSetEditFileName, &ref);
}

Boolean FileDialog::ObjectFilter(AEDesc* item, void* info, void* userData, NavFilterModes) {
    auto* self = static_cast<FileDialog*>(userData);
    if (!self) {
        return true;
    }
    return self->Lists(item, static_cast<const NavFileOrFolderInfo*>(info));
}

// Folders are shown whatever the filter, so the user can still move through them. A file is
// matched by type first and then by extension, which covers files whose type is missing or
// different.
bool FileDialog::Lists(AEDesc* item, const NavFileOrFolderInfo* info) const {
    if (!info || info->isFolder || !options_.filters) {
        return true;
    }
    const FileFilterGroup* group = options_.filters->GetGroup(selectedFilter_);
    if (!group) {
        return false;
    }
    for (const FileFilter& filter : group->filters) {
        if (filter.type == kFileTypeAnyFile || filter.type == info->fileType) {
            return true;
        }
    }
    // The extension comes from the path, and only an FSRef descriptor can supply one here.
    if (!item || item->descriptorType != typeFSRef) {
        return false;
    }
    WideString extension = GetFileExtension(PathFromFSRef(item->ref), false);
    if (extension.empty()) {
        return false;
    }
    for (const FileFilter& filter : group->filters) {
        for (const WideString& candidate : filter.extensions) {
            // Case is ignored, so a file ending in "JPG" matches the candidate "jpg".
            if (CompareNoCase(candidate.c_str(), extension.c_str()) == 0) {
                return true;
            }
        }
    }
    return false;
}
