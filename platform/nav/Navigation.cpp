#include "platform/nav/Navigation.h"

#include "platform/cf/CFStringImpl.h"
#include "platform/events/EventCore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include <cstring>
#include <set>

using nav::testing::Mode;

struct OpaqueNavDialogRef {
    Mode mode = Mode::GetFile;
    NavDialogCreationOptions options{};
    OSType fileType = '****';
    OSType fileCreator = '****';
    NavEventUPP eventProc = nullptr;
    NavObjectFilterUPP filterProc = nullptr;
    void* clientData = nullptr;
    // The name field of a save dialog, and the real dialog while it runs.
    QString editName;
    QFileDialog* running = nullptr;
    // The folder it opens in (kNavCtlSetLocation); empty: the toolkit's choice.
    QString location;
    // The check of a save dialog's names (kNavCtlSetNameCheck), and its last refusal.
    NavNameCheck nameCheck;
    std::string refusal;
    // The reply.
    bool hasReply = false;
    bool valid = false;
    bool replacing = false;
    std::vector<std::string> paths;
    std::string saveName;
};

namespace {

constexpr OSType kUnknownType = 0x3F3F3F3F; // '????'

std::set<NavDialogRef> g_dialogs;
nav::testing::Script g_script;

bool IsDialog(NavDialogRef dialog) {
    return dialog && g_dialogs.count(dialog);
}

QString ToQ(CFStringRef text) {
    const cf::String* string = cf::AsString(text);
    if (!string) {
        return QString();
    }
    const std::u16string& units = string->Units();
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

CFStringRef FromQ(const QString& text) {
    return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.utf16()),
                                        CFIndex(text.size()));
}

void Retain(CFTypeRef ref) {
    if (ref) {
        CFRetain(ref);
    }
}

void Release(CFTypeRef ref) {
    if (ref) {
        CFRelease(ref);
    }
}

std::vector<std::string> PopupItems(const NavDialogRef dialog) {
    std::vector<std::string> items;
    if (CFArrayRef array = dialog->options.popupExtension) {
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            items.push_back(
                ToQ(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))).toStdString());
        }
    }
    return items;
}

void TellPopupChoice(NavDialogRef dialog, int index) {
    if (!dialog->eventProc) {
        return;
    }
    NavMenuItemSpec item{};
    item.menuCreator = 'extn';
    item.menuType = OSType(index);
    NavCBRec record{};
    record.context = dialog;
    record.window = dialog->options.parentWindow;
    record.menuItem = &item;
    dialog->eventProc(kNavCBPopupMenuSelect, &record, dialog->clientData);
}

// The object filter's answer for an item on disk.
bool Lists(NavDialogRef dialog, const std::string& path) {
    if (!dialog->filterProc) {
        return true;
    }
    AEDesc item{typeFSRef, {}};
    Boolean isDirectory = false;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &item.ref, &isDirectory) !=
        noErr) {
        return false;
    }
    NavFileOrFolderInfo info{0, isDirectory, kUnknownType};
    FSCatalogInfo catalog{};
    if (!isDirectory && FSGetCatalogInfo(&item.ref, kFSCatInfoFinderInfo, &catalog, nullptr,
                                         nullptr, nullptr) == noErr) {
        FileInfo finder;
        std::memcpy(&finder, catalog.finderInfo, sizeof finder);
        info.fileType = finder.fileType;
    }
    return dialog->filterProc(&item, &info, dialog->clientData, kNavFilteringBrowserList);
}

// A save name stays inside the chosen folder.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
           name.find('\0') == std::string::npos;
}

class ScriptedDialog : public nav::testing::Dialog {
public:
    explicit ScriptedDialog(NavDialogRef dialog) : dialog_(dialog) {}
    Mode GetMode() const override { return dialog_->mode; }
    std::string Title() const override { return ToQ(dialog_->options.windowTitle).toStdString(); }
    std::string DefaultName() const override {
        return ToQ(dialog_->options.saveFileName).toStdString();
    }
    std::vector<std::string> PopupItems() const override { return ::PopupItems(dialog_); }
    void ChoosePopupItem(int index) override { TellPopupChoice(dialog_, index); }
    std::string EditFileName() const override { return dialog_->editName.toStdString(); }
    bool Lists(const std::string& path) override { return ::Lists(dialog_, path); }
    std::string Location() const override { return dialog_->location.toStdString(); }
    std::string Refusal() const override { return dialog_->refusal; }

private:
    NavDialogRef dialog_;
};

class FilterProxy : public QSortFilterProxyModel {
public:
    explicit FilterProxy(NavDialogRef dialog) : dialog_(dialog) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!model) {
            return true;
        }
        QModelIndex index = model->index(row, 0, parent);
        if (model->isDir(index)) {
            return true;
        }
        return Lists(dialog_, model->filePath(index).toStdString());
    }

private:
    NavDialogRef dialog_;
};

// The refusal of a save dialog's name check; empty when the name is taken.
std::string NameRefusal(NavDialogRef dialog, const std::string& name) {
    return dialog->nameCheck ? dialog->nameCheck(name) : std::string();
}

OSStatus RunScripted(NavDialogRef dialog) {
    ScriptedDialog view(dialog);
    nav::testing::Answer answer = g_script(view);
    dialog->hasReply = true;
    dialog->valid = false;
    // A refused name keeps the dialog open: the script answers again, having seen the refusal.
    while (dialog->mode == Mode::PutFile && answer.confirm) {
        const std::string refused = answer.saveName;
        dialog->refusal = NameRefusal(dialog, refused);
        if (dialog->refusal.empty()) {
            break;
        }
        answer = g_script(view);
        if (answer.saveName == refused) {
            return noErr;
        }
    }
    if (!answer.confirm || answer.paths.empty()) {
        return noErr;
    }
    if (dialog->mode == Mode::PutFile) {
        if (!IsPlainName(answer.saveName) ||
            !QFileInfo(QString::fromStdString(answer.paths[0])).isDir()) {
            return noErr;
        }
        QString target = QDir(QString::fromStdString(answer.paths[0]))
                             .filePath(QString::fromStdString(answer.saveName));
        dialog->replacing = QFileInfo::exists(target);
        if (dialog->replacing && !answer.replaceExisting) {
            return noErr;
        }
        dialog->saveName = answer.saveName;
        dialog->paths = {answer.paths[0]};
    } else {
        for (const std::string& path : answer.paths) {
            if (!QFileInfo::exists(QString::fromStdString(path))) {
                return noErr;
            }
        }
        dialog->paths = answer.paths;
        if (dialog->mode != Mode::ChooseFolder &&
            !(dialog->options.optionFlags & kNavAllowMultipleFiles)) {
            dialog->paths.resize(1);
        }
    }
    dialog->valid = true;
    return noErr;
}

// The toolkit's dialog writes several selected names into its name field as quoted names
// ("a" "b"), and reads such a text back as several names, of which a one-choice dialog would
// silently return the first (a path typed over such a field can come back as "/"). A dialog that
// chooses one file or folder refuses that text and stays open.
// The toolkit's save dialog also accepts a name inside a folder that does not exist, which no file
// can be saved under: the dialog says so and stays open, so the user can correct the name. So it
// does for a name its caller's name check refuses.
class OneChoiceFileDialog final : public QFileDialog {
public:
    explicit OneChoiceFileDialog(NavDialogRef dialog) : dialog_(dialog) {}
    bool IsOneChoice() const {
        return fileMode() == QFileDialog::Directory || fileMode() == QFileDialog::ExistingFile;
    }

protected:
    void accept() override {
        if (IsOneChoice() && NamesSeveral()) {
            Refuse(fileMode() == QFileDialog::Directory ? "Choose one folder." : "Choose one file.");
            return;
        }
        if (acceptMode() == QFileDialog::AcceptSave) {
            const QStringList files = selectedFiles();
            const QFileInfo target(files.isEmpty() ? QString() : files.first());
            if (!files.isEmpty() && !target.isDir() && !QFileInfo(target.absolutePath()).isDir()) {
                Refuse(QString("The folder \"%1\" does not exist.").arg(target.absolutePath()));
                return;
            }
            if (!files.isEmpty() && !target.isDir()) {
                dialog_->refusal = NameRefusal(dialog_, target.fileName().toStdString());
                if (!dialog_->refusal.empty()) {
                    Refuse(QString::fromStdString(dialog_->refusal));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    // Several names are written as quoted names: a quote first and at least two more.
    bool NamesSeveral() const {
        const auto* edit = findChild<QLineEdit*>("fileNameEdit");
        const QString text = edit ? edit->text().trimmed() : QString();
        return text.startsWith('"') && text.count('"') >= 3;
    }
    // After the message the keyboard is back in the name field, also where no window manager
    // hands the focus back to the dialog, so the user can correct the name at once.
    void Refuse(const QString& text) {
        QMessageBox::warning(this, windowTitle(), text);
        activateWindow();
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) {
            edit->setFocus();
        }
    }

    NavDialogRef dialog_;
};

OSStatus RunQt(NavDialogRef dialog) {
    events::EnsureQtApplication();
    OneChoiceFileDialog box(dialog);
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog->options.windowTitle) {
        box.setWindowTitle(ToQ(dialog->options.windowTitle));
    }
    if (dialog->options.actionButtonLabel) {
        box.setLabelText(QFileDialog::Accept, ToQ(dialog->options.actionButtonLabel));
    }
    if (dialog->options.cancelButtonLabel) {
        box.setLabelText(QFileDialog::Reject, ToQ(dialog->options.cancelButtonLabel));
    }
    std::vector<std::string> items = PopupItems(dialog);
    switch (dialog->mode) {
    case Mode::PutFile:
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
        if (dialog->options.saveFileName) {
            box.selectFile(ToQ(dialog->options.saveFileName));
        }
        break;
    case Mode::GetFile:
    case Mode::ChooseFile:
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode((dialog->options.optionFlags & kNavAllowMultipleFiles)
                            ? QFileDialog::ExistingFiles
                            : QFileDialog::ExistingFile);
        box.setProxyModel(new FilterProxy(dialog));
        break;
    case Mode::ChooseFolder:
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::Directory);
        box.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!dialog->location.isEmpty()) {
        box.setDirectory(dialog->location);
    }
    if (!items.empty() && dialog->mode != Mode::ChooseFolder) {
        // The pop-up only names the choice; what is listed is the object filter's answer. A
        // name filter without a pattern would be read as a pattern of its words and hide every
        // file: each item matches all, and the pattern is kept out of sight.
        QStringList names;
        QStringList filters;
        for (const std::string& item : items) {
            names << QString::fromStdString(item);
            filters << names.back() + " (*)";
        }
        box.setOption(QFileDialog::HideNameFilterDetails);
        box.setNameFilters(filters);
        // The choice arrives as the filter or as the name the pop-up shows.
        QObject::connect(
            &box, &QFileDialog::filterSelected, [dialog, names, filters, &box](const QString& f) {
                int index = int(filters.indexOf(f));
                TellPopupChoice(dialog, index >= 0 ? index : int(names.indexOf(f)));
                if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(box.proxyModel())) {
                    proxy->invalidate();
                }
            });
    }
    dialog->running = &box;
    int result = box.exec();
    dialog->running = nullptr;
    dialog->hasReply = true;
    dialog->valid = false;
    if (result != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return noErr;
    }
    QStringList chosen = box.selectedFiles();
    if (box.IsOneChoice() && chosen.size() != 1) {
        return noErr;
    }
    if (dialog->mode == Mode::PutFile) {
        QFileInfo target(chosen.first());
        std::string name = target.fileName().toStdString();
        if (!IsPlainName(name)) {
            return noErr;
        }
        dialog->replacing = target.exists(); // Qt asked before it accepted
        dialog->saveName = name;
        dialog->paths = {target.absolutePath().toStdString()};
    } else {
        dialog->paths.clear();
        for (const QString& path : chosen) {
            dialog->paths.push_back(path.toStdString());
        }
    }
    dialog->valid = true;
    return noErr;
}

OSStatus Make(Mode mode, const NavDialogCreationOptions* options, NavEventUPP eventProc,
              NavObjectFilterUPP filterProc, void* clientData, NavDialogRef* outDialog) {
    if (!outDialog) {
        return paramErr;
    }
    auto* dialog = new OpaqueNavDialogRef;
    dialog->mode = mode;
    if (options) {
        dialog->options = *options;
    } else {
        NavGetDefaultDialogCreationOptions(&dialog->options);
    }
    NavDialogCreationOptions& o = dialog->options;
    for (CFTypeRef ref :
         {CFTypeRef(o.clientName), CFTypeRef(o.windowTitle), CFTypeRef(o.actionButtonLabel),
          CFTypeRef(o.cancelButtonLabel), CFTypeRef(o.saveFileName), CFTypeRef(o.message),
          CFTypeRef(o.popupExtension)}) {
        Retain(ref);
    }
    dialog->editName = ToQ(o.saveFileName);
    dialog->eventProc = eventProc;
    dialog->filterProc = filterProc;
    dialog->clientData = clientData;
    g_dialogs.insert(dialog);
    *outDialog = dialog;
    return noErr;
}

} // namespace

void nav::testing::SetScript(Script script) {
    g_script = std::move(script);
}

NavEventUPP NewNavEventUPP(NavEventProcPtr proc) {
    return proc;
}
void DisposeNavEventUPP(NavEventUPP) {}
NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr proc) {
    return proc;
}
void DisposeNavObjectFilterUPP(NavObjectFilterUPP) {}

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions) {
    if (!outOptions) {
        return paramErr;
    }
    *outOptions = NavDialogCreationOptions{};
    outOptions->location = Point{-1, -1};
    return noErr;
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType,
                                OSType fileCreator, NavEventUPP eventProc, void* clientData,
                                NavDialogRef* outDialog) {
    OSStatus status = Make(Mode::PutFile, options, eventProc, nullptr, clientData, outDialog);
    if (status == noErr) {
        (*outDialog)->fileType = fileType;
        (*outDialog)->fileCreator = fileCreator;
    }
    return status;
}

OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle,
                                NavEventUPP eventProc, NavPreviewUPP, NavObjectFilterUPP filterProc,
                                void* clientData, NavDialogRef* outDialog) {
    return Make(Mode::GetFile, options, eventProc, filterProc, clientData, outDialog);
}

OSStatus NavCreateChooseFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle,
                                   NavEventUPP eventProc, NavPreviewUPP,
                                   NavObjectFilterUPP filterProc, void* clientData,
                                   NavDialogRef* outDialog) {
    return Make(Mode::ChooseFile, options, eventProc, filterProc, clientData, outDialog);
}

OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* options, NavEventUPP eventProc,
                                     NavObjectFilterUPP filterProc, void* clientData,
                                     NavDialogRef* outDialog) {
    return Make(Mode::ChooseFolder, options, eventProc, filterProc, clientData, outDialog);
}

OSStatus NavDialogRun(NavDialogRef dialog) {
    if (!IsDialog(dialog)) {
        return paramErr;
    }
    if (dialog->running) {
        return kNavWrongDialogStateErr;
    }
    return g_script ? RunScripted(dialog) : RunQt(dialog);
}

OSStatus NavDialogGetReply(NavDialogRef dialog, NavReplyRecord* outReply) {
    if (!IsDialog(dialog) || !outReply) {
        return paramErr;
    }
    if (!dialog->hasReply) {
        return kNavWrongDialogStateErr;
    }
    *outReply = NavReplyRecord{};
    outReply->validRecord = dialog->valid;
    if (!dialog->valid) {
        return userCanceledErr;
    }
    outReply->replacing = dialog->replacing;
    for (const std::string& path : dialog->paths) {
        AEDesc item{typeFSRef, {}};
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &item.ref, nullptr) ==
            noErr) {
            outReply->selection.push_back(item);
        }
    }
    if (dialog->mode == Mode::PutFile) {
        outReply->saveFileName = FromQ(QString::fromStdString(dialog->saveName));
    }
    return noErr;
}

OSStatus NavDisposeReply(NavReplyRecord* reply) {
    if (!reply) {
        return paramErr;
    }
    Release(reply->saveFileName);
    *reply = NavReplyRecord{};
    return noErr;
}

void NavDialogDispose(NavDialogRef dialog) {
    if (!IsDialog(dialog) || dialog->running) {
        return;
    }
    g_dialogs.erase(dialog);
    NavDialogCreationOptions& o = dialog->options;
    for (CFTypeRef ref :
         {CFTypeRef(o.clientName), CFTypeRef(o.windowTitle), CFTypeRef(o.actionButtonLabel),
          CFTypeRef(o.cancelButtonLabel), CFTypeRef(o.saveFileName), CFTypeRef(o.message),
          CFTypeRef(o.popupExtension)}) {
        Release(ref);
    }
    delete dialog;
}

OSStatus NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms) {
    if (!IsDialog(dialog) || !parms) {
        return paramErr;
    }
    if (selector == kNavCtlSetLocation) {
        const auto* desc = static_cast<const AEDesc*>(parms);
        UInt8 path[4096];
        Boolean isDirectory = false;
        if (desc->descriptorType != typeFSRef ||
            FSRefMakePath(&desc->ref, path, sizeof path) != noErr) {
            return paramErr;
        }
        FSRef ref;
        if (FSPathMakeRef(path, &ref, &isDirectory) != noErr || !isDirectory) {
            return paramErr; // gone, or not a folder
        }
        dialog->location = QString::fromUtf8(reinterpret_cast<const char*>(path));
        return noErr;
    }
    if (dialog->mode != Mode::PutFile) {
        return kNavWrongDialogClassErr;
    }
    if (selector == kNavCtlSetNameCheck) {
        dialog->nameCheck = *static_cast<const NavNameCheck*>(parms);
        return noErr;
    }
    QLineEdit* field =
        dialog->running ? dialog->running->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    switch (selector) {
    case kNavCtlGetEditFileName:
        *static_cast<CFStringRef*>(parms) = FromQ(field ? field->text() : dialog->editName);
        return noErr;
    case kNavCtlSetEditFileName: {
        QString name = ToQ(*static_cast<CFStringRef*>(parms));
        dialog->editName = name;
        if (field) {
            field->setText(name);
        }
        return noErr;
    }
    default:
        return kNavInvalidCustomControlMessageErr;
    }
}

OSStatus AECountItems(const AEDescList* list, long* outCount) {
    if (!list || !outCount) {
        return paramErr;
    }
    *outCount = long(list->size());
    return noErr;
}

OSStatus AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                     DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    if (!list || index < 1 || index > long(list->size())) {
        return paramErr;
    }
    if (desiredType != typeFSRef) {
        return -1700; // errAECoercionFail
    }
    const AEDesc& item = (*list)[std::size_t(index - 1)];
    if (keyword) {
        *keyword = '----';
    }
    if (typeCode) {
        *typeCode = typeFSRef;
    }
    if (actualSize) {
        *actualSize = sizeof(FSRef);
    }
    if (!dataPtr || maximumSize < Size(sizeof(FSRef))) {
        return paramErr;
    }
    std::memcpy(dataPtr, &item.ref, sizeof(FSRef));
    return noErr;
}
