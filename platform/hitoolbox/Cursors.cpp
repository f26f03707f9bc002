/*
 * Records each accepted cursor change in one shared state, then mirrors it to the display as Qt's
 * override cursor. SetCursor and SetThemeCursor both update that state before calling Show, so it
 * is current even when no QGuiApplication exists. InitCursor goes through SetThemeCursor and
 * therefore counts as a change too.
 */
#include "platform/hitoolbox/Cursors.h"
#include "platform/hitoolbox/CursorsTesting.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>

namespace {

hitoolbox::testing::CursorState gState;
// Qt stacks override cursors, so only the first one shown is pushed; this flag makes later ones
// replace it and keeps the stack one deep.
bool gOverrideSet = false;

Qt::CursorShape ShapeOf(ThemeCursor theme) {
    switch (theme) {
    case kThemeIBeamCursor:
        return Qt::IBeamCursor;
    case kThemeCrossCursor:
    case kThemePlusCursor:
        return Qt::CrossCursor;
    case kThemeWatchCursor:
    case kThemeSpinningCursor:
        return Qt::WaitCursor;
    case kThemeClosedHandCursor:
        return Qt::ClosedHandCursor;
    case kThemeOpenHandCursor:
        return Qt::OpenHandCursor;
    case kThemePointingHandCursor:
    case kThemeCountingUpHandCursor:
    case kThemeCountingDownHandCursor:
    case kThemeCountingUpAndDownHandCursor:
        return Qt::PointingHandCursor;
    case kThemeResizeLeftCursor:
    case kThemeResizeRightCursor:
    case kThemeResizeLeftRightCursor:
        return Qt::SizeHorCursor;
    case kThemeNotAllowedCursor:
        return Qt::ForbiddenCursor;
    case kThemeCopyArrowCursor:
    case kThemeAliasArrowCursor:
    case kThemeContextualMenuArrowCursor:
        return Qt::DragCopyCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// A 16 x 16 one-bit picture from the cursor's words, leftmost pixel in the top bit.
QBitmap BitmapOf(const Bits16& rows) {
    uchar bits[32];
    for (int y = 0; y < 16; ++y) {
        // The high byte goes first because Format_Mono reads the top bit as the leftmost pixel:
        // 0x8001 becomes 0x80, 0x01, setting both end pixels.
        bits[2 * y] = uchar(rows[y] >> 8);
        bits[2 * y + 1] = uchar(rows[y]);
    }
    return QBitmap::fromData(QSize(16, 16), bits, QImage::Format_Mono);
}

// Cursors (and the pictures inside them) can only be made with a Qt application: without one
// the cursor is kept in memory only.
template <typename MakeCursor> void Show(MakeCursor make) {
    // Cleared first so that the early return leaves it false; make runs only after the application
    // check.
    gState.onDisplay = false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QCursor cursor = make();
    if (gOverrideSet) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        gOverrideSet = true;
    }
    gState.onDisplay = true;
}

} // namespace

void InitCursor() {
    SetThemeCursor(kThemeArrowCursor);
}

void SetCursor(const Cursor* crsr) {
    if (!crsr)
        return;
    gState.isTheme = false;
    gState.custom = *crsr;
    ++gState.changes;
    // Image 1 and mask 1 is black, 0 and 1 white, 0 and 0 transparent, as Qt combines them.
    int hotX = crsr->hotSpot.h >= 0 && crsr->hotSpot.h < 16 ? crsr->hotSpot.h : 0;
    // Each coordinate outside 0 to 15 falls back to 0 separately, so (4, 16) becomes (4, 0);
    // gState.custom keeps the original values.
    int hotY = crsr->hotSpot.v >= 0 && crsr->hotSpot.v < 16 ? crsr->hotSpot.v : 0;
    Show([&] { return QCursor(BitmapOf(crsr->data), BitmapOf(crsr->mask), hotX, hotY); });
}

OSStatus SetThemeCursor(ThemeCursor inCursor) {
    // ThemeCursor is unsigned, so one upper bound suffices: 19 is refused before the state or the
    // change count is touched.
    if (inCursor > kThemeNotAllowedCursor)
        return themeBadCursorIndexErr;
    gState.isTheme = true;
    gState.theme = inCursor;
    ++gState.changes;
    Show([&] { return QCursor(ShapeOf(inCursor)); });
    return noErr;
}

namespace hitoolbox::testing {

CursorState CurrentCursor() {
    return gState;
}

} // namespace hitoolbox::testing
