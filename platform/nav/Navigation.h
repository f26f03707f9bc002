// Navigation Services: save, open, choose-file and choose-folder dialogs over Qt's own file
// dialog, with a format pop-up, an object filter deciding which files are listed, and a reply.
// A scripted backend answers the dialogs in tests.
//
// A save dialog never answers with a name that leads out of the chosen folder ('/' or a name of
// only dots), and asks before it answers with an existing file (the reply says `replacing`).
#pragma once

#include "platform/cf/CFArray.h"
#include "platform/cf/CFString.h"
#include "platform/events/CarbonEvents.h"
#include "platform/files/Files.h"

#include <functional>
#include <string>
#include <vector>

struct OpaqueNavDialogRef;
using NavDialogRef = OpaqueNavDialogRef*;

using NavDialogOptionFlags = UInt32;
enum : NavDialogOptionFlags {
    kNavDefaultNavDlogOptions = 0,
    kNavAllowMultipleFiles = 0x80,
};

using NavEventCallbackMessage = SInt32;
enum : NavEventCallbackMessage {
    kNavCBEvent = 0,
    kNavCBCustomize = 1,
    kNavCBStart = 2,
    kNavCBTerminate = 3,
    kNavCBPopupMenuSelect = 8,
    kNavCBUserAction = 13,
};

using NavCustomControlMessage = SInt32;
enum : NavCustomControlMessage {
    kNavCtlSetLocation = 8,
    kNavCtlGetEditFileName = 23,
    kNavCtlSetEditFileName = 24,
    // Not a Navigation Services selector: the check of the names a save dialog is given.
    kNavCtlSetNameCheck = 1000,
};

// The check a save dialog makes of each name the user confirms (the file name alone, UTF-8): an
// empty answer takes the name; any other answer is said to the user as the reason the name is
// refused, and the dialog stays open with the name as typed.
using NavNameCheck = std::function<std::string(const std::string& name)>;

using NavFilterModes = SInt16;
enum : NavFilterModes {
    kNavFilteringBrowserList = 0,
};

struct NavMenuItemSpec {
    UInt16 version;
    OSType menuCreator;
    OSType menuType;
    Str255 menuItemName;
};

struct NavCBRec {
    UInt16 version;
    NavDialogRef context;
    WindowRef window;
    Rect customRect;
    Rect previewRect;
    // For kNavCBPopupMenuSelect: the chosen pop-up item.
    NavMenuItemSpec* menuItem;
};
using NavCBRecPtr = NavCBRec*;

using NavEventProcPtr = void (*)(NavEventCallbackMessage message, NavCBRecPtr params,
                                 void* callBackUD);
using NavEventUPP = NavEventProcPtr;
NavEventUPP NewNavEventUPP(NavEventProcPtr proc);
void DisposeNavEventUPP(NavEventUPP upp);

using NavPreviewUPP = void*;
using NavTypeListHandle = void*;

// What the object filter is told of an item.
struct NavFileOrFolderInfo {
    UInt16 version;
    Boolean isFolder;
    OSType fileType; // '????' when the item has none
};

// An item handed to the object filter or held in the reply's selection: a file reference.
struct AEDesc {
    OSType descriptorType; // typeFSRef
    FSRef ref;
};
using AEDescList = std::vector<AEDesc>;
using AEKeyword = OSType;
using DescType = OSType;
enum : DescType {
    typeFSRef = 'fsrf',
};

using NavObjectFilterProcPtr = Boolean (*)(AEDesc* item, void* info, void* callBackUD,
                                           NavFilterModes filterMode);
using NavObjectFilterUPP = NavObjectFilterProcPtr;
NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr proc);
void DisposeNavObjectFilterUPP(NavObjectFilterUPP upp);

struct NavDialogCreationOptions {
    UInt16 version;
    NavDialogOptionFlags optionFlags;
    Point location;
    CFStringRef clientName;
    CFStringRef windowTitle;
    CFStringRef actionButtonLabel;
    CFStringRef cancelButtonLabel;
    CFStringRef saveFileName;
    CFStringRef message;
    UInt32 preferenceKey;
    CFArrayRef popupExtension; // CFStrings, one pop-up item each
    UInt32 modality;
    WindowRef parentWindow;
};

struct NavReplyRecord {
    UInt16 version;
    Boolean validRecord;
    Boolean replacing;
    AEDescList selection;
    CFStringRef saveFileName; // released by NavDisposeReply
};

enum : OSStatus {
    kNavInvalidSystemConfigErr = -5696,
    kNavWrongDialogStateErr = -5694,
    kNavWrongDialogClassErr = -5695,
    kNavInvalidCustomControlMessageErr = -5697,
};

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType,
                                OSType fileCreator, NavEventUPP eventProc, void* clientData,
                                NavDialogRef* outDialog);
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle typeList,
                                NavEventUPP eventProc, NavPreviewUPP previewProc,
                                NavObjectFilterUPP filterProc, void* clientData,
                                NavDialogRef* outDialog);
OSStatus NavCreateChooseFileDialog(const NavDialogCreationOptions* options,
                                   NavTypeListHandle typeList, NavEventUPP eventProc,
                                   NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                                   void* clientData, NavDialogRef* outDialog);
OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* options, NavEventUPP eventProc,
                                     NavObjectFilterUPP filterProc, void* clientData,
                                     NavDialogRef* outDialog);
// Runs the dialog modally; the reply is then available.
OSStatus NavDialogRun(NavDialogRef dialog);
OSStatus NavDialogGetReply(NavDialogRef dialog, NavReplyRecord* outReply);
OSStatus NavDisposeReply(NavReplyRecord* reply);
void NavDialogDispose(NavDialogRef dialog);
// kNavCtlGetEditFileName: parms is a CFStringRef* (the caller releases the name);
// kNavCtlSetEditFileName: parms is a CFStringRef*; kNavCtlSetLocation (any dialog, before it
// runs): parms is an AEDesc* of typeFSRef naming the folder the dialog opens in;
// kNavCtlSetNameCheck (a save dialog, before it runs): parms is a NavNameCheck*, copied.
OSStatus NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms);

OSStatus AECountItems(const AEDescList* list, long* outCount);
// The item's file reference (typeFSRef) by index from 1.
OSStatus AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                     DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);

namespace nav::testing {

enum class Mode { PutFile, GetFile, ChooseFile, ChooseFolder };

// A dialog being answered by the script: what it shows, and what the script may do with it.
class Dialog {
public:
    virtual ~Dialog() = default;
    virtual Mode GetMode() const = 0;
    virtual std::string Title() const = 0;
    virtual std::string DefaultName() const = 0;
    virtual std::vector<std::string> PopupItems() const = 0;
    // Chooses a pop-up item (from 0) as the user would; the event procedure hears of it.
    virtual void ChoosePopupItem(int index) = 0;
    // The save dialog's name field as it stands now.
    virtual std::string EditFileName() const = 0;
    // Whether the dialog would list this file or folder (its object filter's answer).
    virtual bool Lists(const std::string& utf8Path) = 0;
    // The folder the dialog opens in; empty when none was set.
    virtual std::string Location() const = 0;
    // What the dialog said when it refused the last name (its name check); empty when none.
    virtual std::string Refusal() const = 0;
};

// The script's answer: cancel, or confirm with paths (a save dialog: one folder and a name).
struct Answer {
    bool confirm = false;
    std::vector<std::string> paths; // files or folders; for a save dialog the folder
    std::string saveName;           // a save dialog's typed name
    bool replaceExisting = true;    // the answer to "replace the existing file?"
};

// A save dialog's name refused by its name check keeps the dialog open: the script is asked
// again, with the refusal to be seen; the same name given again ends the dialog as a cancel.
using Script = std::function<Answer(Dialog& dialog)>;
// While set, every dialog is answered by the script instead of being shown.
void SetScript(Script script);

} // namespace nav::testing
