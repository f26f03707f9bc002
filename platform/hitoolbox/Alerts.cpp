// Standard alerts and sheets, made of the toolkit's own windows and push buttons.
#include "platform/hitoolbox/Alerts.h"

#include "platform/hitoolbox/WindowWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <set>

// State of one box, from Build to DisposeDialog. The buttons are in the order default, cancel,
// other, with null for an absent one, and an item number is the index plus one. The handler is set
// only by RunStandardAlert and the timer only by ArrangeAnswer, so either may be null at disposal.
struct OpaqueDialogRef {
    WindowRef window = nullptr;
    ControlRef buttons[3] = {nullptr, nullptr, nullptr};
    hitoolbox::testing::AlertSeen seen;
    DialogItemIndex hit = 0;
    EventHandlerRef handler = nullptr;
    EventLoopTimerRef answerTimer = nullptr;
};

// Marker values, not real strings: they may only be compared, so ButtonText must recognise them
// before it converts the text.
const CFStringRef kAlertDefaultOKText = reinterpret_cast<CFStringRef>(std::intptr_t(-1));
const CFStringRef kAlertDefaultCancelText = reinterpret_cast<CFStringRef>(std::intptr_t(-2));
const CFStringRef kAlertDefaultOtherText = reinterpret_cast<CFStringRef>(std::intptr_t(-3));

namespace {

// The live dialogs. Looking a reference up here compares the pointer without reading through it,
// so one that was already disposed can be turned away.
std::set<DialogRef> g_dialogs;
hitoolbox::testing::AlertAnswerer g_answerer;

bool IsDialog(DialogRef dialog) {
    return dialog && g_dialogs.count(dialog);
}

// The slot decides the word, not the marker: any of the three markers in the cancel slot gives
// "Cancel".
QString ButtonText(CFStringRef text, const char* standard) {
    if (text == kAlertDefaultOKText || text == kAlertDefaultCancelText ||
        text == kAlertDefaultOtherText) {
        return QString::fromLatin1(standard);
    }
    return hitoolbox::ToQString(text);
}

QStyle::StandardPixmap IconFor(AlertType type) {
    switch (type) {
    case kAlertStopAlert:
        return QStyle::SP_MessageBoxCritical;
    case kAlertCautionAlert:
        return QStyle::SP_MessageBoxWarning;
    case kAlertNoteAlert:
        return QStyle::SP_MessageBoxInformation;
    // SP_CustomBase means no icon here; Build then reserves no room for one.
    default:
        return QStyle::SP_CustomBase;
    }
}

constexpr UInt32 kCommands[3] = {kHICommandOK, kHICommandCancel, kHICommandOther};

// The text with a zero-width space between the characters of every piece that is wider than
// the column and has no place of its own to break (a long file name in a path): word wrapping
// then breaks it at the column's edge instead of letting it run out of the box. Paths still
// break after their '/' where a piece fits.
QString BreakablePieces(const QString& text, const QFontMetrics& metrics, int width) {
    QString out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    int start = 0;
    for (qsizetype end = lines.toNextBoundary(); end != -1 && start < text.size();
         end = lines.toNextBoundary()) {
        // A piece runs from one permitted line break to the next and keeps its trailing spaces.
        // They are trimmed for measuring only, since spaces at the end of a line need no room.
        const QString piece = text.mid(start, end - start);
        start = int(end);
        if (metrics.horizontalAdvance(piece.trimmed()) <= width) {
            out += piece;
            continue;
        }
        // Splitting by grapheme keeps a combining accent with its letter. A too wide "abc" becomes
        // a, space, b, space, c, with zero-width spaces; none goes before the first character,
        // where a line can already break.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
        int from = 0;
        for (qsizetype to = characters.toNextBoundary(); to != -1 && from < piece.size();
             to = characters.toNextBoundary()) {
            if (from > 0) {
                out += QChar(0x200B);
            }
            out += piece.mid(from, to - from);
            from = int(to);
        }
    }
    return out;
}

// Makes the hidden window with its labels and buttons for both alerts and sheets. On failure the
// caller's reference is null; on success the caller owns the dialog and ends it with DisposeDialog
// or, for an alert, RunStandardAlert.
OSStatus Build(AlertType type, CFStringRef error, CFStringRef explanation,
               const AlertStdCFStringAlertParamRec* param, bool sheet, DialogRef* out) {
    if (!out) {
        return paramErr;
    }
    *out = nullptr;
    AlertStdCFStringAlertParamRec defaults;
    GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
    const AlertStdCFStringAlertParamRec& p = param ? *param : defaults;

    // Fonts, metrics and widgets need the application object, so this comes before any of them.
    events::EnsureQtApplication();
    auto* dialog = new OpaqueDialogRef;
    dialog->seen.sheet = sheet;
    dialog->seen.type = type;
    QString message = hitoolbox::ToQString(error);
    QString detail = hitoolbox::ToQString(explanation);
    dialog->seen.message = message.toStdString();
    dialog->seen.explanation = detail.toStdString();
    CFStringRef texts[3] = {p.defaultText, p.cancelText, p.otherText};
    const char* standard[3] = {"OK", "Cancel", "Don't Save"};
    QString labels[3];
    // A null text leaves its label a null QString, which the button loop below takes to mean that
    // there is no such button.
    for (int i = 0; i < 3; ++i) {
        if (texts[i]) {
            labels[i] = ButtonText(texts[i], standard[i]);
            dialog->seen.buttons[i] = labels[i].toStdString();
        }
    }

    // Lay out: icon on the left, message (bold) and explanation, buttons on the right below.
    const int width = 420;
    const int margin = 16;
    const int iconSide = IconFor(type) == QStyle::SP_CustomBase ? 0 : 48;
    // With an icon the text starts at 16 + 48 + 16 = 80 and is 420 - 80 - 16 = 324 wide; without
    // one it starts at 16 and is 388 wide.
    const int textLeft = margin + (iconSide ? iconSide + margin : 0);
    const int textWidth = width - textLeft - margin;
    QFont boldFont = QApplication::font();
    boldFont.setBold(true);
    QFontMetrics bold(boldFont);
    QFontMetrics plain(QApplication::font());
    // The same broken text is measured and shown, so that the label heights fit. The text in seen
    // stays as the caller gave it, without the added spaces.
    const QString shownMessage = BreakablePieces(message, bold, textWidth);
    const QString shownDetail = BreakablePieces(detail, plain, textWidth);
    int messageHeight =
        bold.boundingRect(QRect(0, 0, textWidth, 2000), Qt::TextWordWrap, shownMessage).height();
    int detailHeight =
        detail.isEmpty()
            ? 0
            : plain.boundingRect(QRect(0, 0, textWidth, 2000), Qt::TextWordWrap, shownDetail)
                  .height();
    int textBottom = margin + messageHeight + (detailHeight ? 8 + detailHeight : 0);
    // The taller of text and icon decides. A message 20 high with no explanation ends at 36, above
    // the icon's end at 64, so the height is 64 + 16 + 28 + 16 = 124.
    int height = std::max(textBottom, margin + iconSide) + margin + 28 + margin;

    // The order is top, left, bottom, right. The place is provisional for an alert, which
    // RunStandardAlert moves before it is shown.
    Rect bounds{100, 100, short(100 + height), short(100 + width)};
    WindowRef window = nullptr;
    OSStatus status = CreateNewWindow(sheet ? kSheetWindowClass : kMovableAlertWindowClass,
                                      kWindowStandardHandlerAttribute, &bounds, &window);
    if (status != noErr) {
        // Not yet in g_dialogs, so DisposeDialog would ignore it; it has to be deleted directly.
        delete dialog;
        return status;
    }
    dialog->window = window;
    dialog->seen.window = window;
    hitoolbox::ToolboxWindow* object = hitoolbox::WindowFor(window);
    // A sheet is a window of its own here, with the window manager's title bar: it carries the
    // box's title like an alert (an empty title would show the executable's name).
    object->widget->setWindowTitle(message);
    if (iconSide) {
        // The icon and the labels are children of the window's widget, and Qt deletes them with
        // it.
        auto* icon = new QLabel(object->widget);
        icon->setPixmap(QApplication::style()->standardIcon(IconFor(type)).pixmap(iconSide));
        icon->setGeometry(margin, margin, iconSide, iconSide);
    }
    auto* messageLabel = new QLabel(shownMessage, object->widget);
    messageLabel->setFont(boldFont);
    messageLabel->setWordWrap(true);
    // Without this QLabel guesses the format, and a message or file name that looks like HTML
    // would be shown as markup.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setGeometry(textLeft, margin, textWidth, messageHeight);
    if (detailHeight) {
        auto* detailLabel = new QLabel(shownDetail, object->widget);
        detailLabel->setWordWrap(true);
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setGeometry(textLeft, margin + messageHeight + 8, textWidth, detailHeight);
    }
    // Buttons from the right: default, cancel; the other button on the left.
    int right = width - margin;
    const int buttonTop = height - margin - 28;
    for (int i = 0; i < 3; ++i) {
        if (labels[i].isNull()) {
            continue;
        }
        int buttonWidth = std::max(88, plain.horizontalAdvance(labels[i]) + 28);
        Rect frame;
        if (i == 2) {
            frame = Rect{short(buttonTop), short(margin), short(buttonTop + 28),
                         short(margin + buttonWidth)};
        } else {
            // Two buttons 88 wide: the first spans 316 to 404, right drops to 308, and the second
            // spans 220 to 308. An absent button leaves no gap.
            frame = Rect{short(buttonTop), short(right - buttonWidth), short(buttonTop + 28),
                         short(right)};
            right -= buttonWidth + 8;
        }
        ControlRef button = nullptr;
        if (hitoolbox::MakeControl(window, hitoolbox::ControlType::PushButton, &frame, labels[i],
                                   &button) != noErr) {
            // The slot stays null and the box goes on without this button.
            continue;
        }
        SetControlCommandID(button, kCommands[i]);
        hitoolbox::ToolboxControl* control = hitoolbox::ControlFor(button);
        // Button numbers in the parameters start at 1. A defaultButton of 0 picks the first
        // button, while a cancelButton of 0 picks none.
        control->isDefault = p.defaultButton == i + 1 || (i == 0 && p.defaultButton == 0);
        control->isCancel = p.cancelButton == i + 1;
        dialog->buttons[i] = button;
    }
    // A box with one button and no cancel button (a notice, an input-check message) closes
    // with Escape too: that one button is all the user can answer.
    int count = 0;
    ControlRef only = nullptr;
    bool hasCancel = false;
    for (ControlRef button : dialog->buttons) {
        if (button) {
            ++count;
            only = button;
            hasCancel = hasCancel || hitoolbox::ControlFor(button)->isCancel;
        }
    }
    if (count == 1 && !hasCancel) {
        hitoolbox::ControlFor(only)->isCancel = true;
    }
    g_dialogs.insert(dialog);
    *out = dialog;
    return noErr;
}

// Timer callback that polls until the box is visible, then presses the button the answerer chose.
// The dialog is checked against g_dialogs before anything in it is read.
void Answer(EventLoopTimerRef timer, void* data) {
    auto* dialog = static_cast<DialogRef>(data);
    if (!IsDialog(dialog)) {
        RemoveEventLoopTimer(timer);
        return;
    }
    if (!IsWindowVisible(dialog->window) || !g_answerer) {
        return; // not shown yet; ask again on the next tick
    }
    RemoveEventLoopTimer(timer);
    // Cleared before the button is pressed, because the press may lead to DisposeDialog, which
    // would otherwise remove the same timer again. For the same reason nothing touches the dialog
    // after the hit is sent.
    dialog->answerTimer = nullptr;
    int item = g_answerer(dialog->seen);
    if (item >= 1 && item <= 3 && dialog->buttons[item - 1]) {
        hitoolbox::SendControlHit(dialog->buttons[item - 1], kControlButtonPart);
    }
}

void ArrangeAnswer(DialogRef dialog) {
    // No timer is started without an answerer, so it has to be set before a sheet is created or an
    // alert is run.
    if (g_answerer) {
        InstallEventLoopTimer(GetMainEventLoop(), 0.0, 0.01, &Answer, dialog, &dialog->answerTimer);
    }
}

// Turns a button press into an item number and ends the modal loop that RunStandardAlert is
// waiting in.
OSStatus AlertHit(EventHandlerCallRef, EventRef event, void* data) {
    auto* dialog = static_cast<DialogRef>(data);
    ControlRef control = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control,
                      nullptr, &control);
    for (int i = 0; i < 3; ++i) {
        // The null test matters because absent buttons are null too: an event without a control
        // would otherwise match the first empty slot.
        if (control && control == dialog->buttons[i]) {
            dialog->hit = DialogItemIndex(i + 1);
            QuitAppModalLoopForWindow(dialog->window);
            return noErr;
        }
    }
    return eventNotHandledErr;
}

} // namespace

// An empty function turns scripted answers off; boxes then wait for the user.
void hitoolbox::testing::SetAlertAnswerer(AlertAnswerer answerer) {
    g_answerer = std::move(answerer);
}

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* param, UInt32 version) {
    if (!param || version != kStdCFStringAlertVersionOne) {
        return paramErr;
    }
    *param = AlertStdCFStringAlertParamRec{};
    // The record was zeroed just before, so cancelText and otherText are null and cancelButton is
    // 0. Build makes a lone OK button of this, which Escape also presses.
    param->version = version;
    param->movable = true;
    param->defaultText = kAlertDefaultOKText;
    param->defaultButton = kAlertStdAlertOKButton;
    param->position = kWindowDefaultPosition;
    return noErr;
}

OSStatus CreateStandardAlert(AlertType type, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert) {
    return Build(type, error, explanation, param, false, outAlert);
}

OSStatus CreateStandardSheet(AlertType type, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, EventTargetRef,
                             DialogRef* outSheet) {
    OSStatus status = Build(type, error, explanation, param, true, outSheet);
    if (status == noErr) {
        // A sheet is shown later by its caller, so the timer starts now and ticks until the window
        // is visible. An alert gets its timer in RunStandardAlert instead.
        ArrangeAnswer(*outSheet);
    }
    return status;
}

// Uses the alert up: after any result other than the paramErr for an unknown reference, the dialog
// has been disposed and must not be used again.
OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP, DialogItemIndex* outItemHit) {
    if (!IsDialog(alert)) {
        return paramErr;
    }
    EventHandlerUPP proc = NewEventHandlerUPP(&AlertHit);
    EventTypeSpec type{kEventClassControl, kEventControlHit};
    InstallEventHandler(GetWindowEventTarget(alert->window), proc, 1, &type, alert,
                        &alert->handler);
    RepositionWindow(alert->window, nullptr, kWindowAlertPositionOnMainScreen);
    SelectWindow(alert->window);
    ArrangeAnswer(alert);
    OSStatus status = RunAppModalLoopForWindow(alert->window);
    // Read before DisposeDialog frees the structure.
    DialogItemIndex hit = alert->hit;
    DisposeEventHandlerUPP(proc);
    DisposeDialog(alert);
    if (outItemHit) {
        *outItemHit = hit;
    }
    // A recorded hit counts as success whatever the loop returned. Without one the loop's own
    // error is passed on, or userCanceledErr if it had none, and the item reported is 0.
    return hit ? noErr : (status != noErr ? status : userCanceledErr);
}

WindowRef GetDialogWindow(DialogRef dialog) {
    return IsDialog(dialog) ? dialog->window : nullptr;
}

// Unknown, null and already disposed references are ignored. The timer and the handler go before
// the window and the structure, since both carry the dialog pointer as their data.
void DisposeDialog(DialogRef dialog) {
    if (!IsDialog(dialog)) {
        return;
    }
    g_dialogs.erase(dialog);
    if (dialog->answerTimer) {
        RemoveEventLoopTimer(dialog->answerTimer);
    }
    if (dialog->handler) {
        RemoveEventHandler(dialog->handler);
    }
    DisposeWindow(dialog->window);
    delete dialog;
}
