// Windows of the window toolkit: creating them in code or from the nib, showing, hiding and
// stacking them, their properties, titles and bounds, their ports, and sheets.
//
// A window's content is a Qt widget; its port is an offscreen world of the content's size that
// QuickDraw draws into and the widget shows behind its controls (see GetWindowPort). Every call
// with a stale WindowRef (a disposed window) fails cleanly: errInvalidWindowRef, false or null.
//
// Stacking: each window class has a level, and showing or selecting a window restacks the
// program's visible windows by level, so that floating, movable-modal and alert windows stay
// above a full-screen window made in code (the capture overlay).
#pragma once

#include "platform/cf/CFString.h"
#include "platform/events/CarbonEvents.h"
#include "platform/quickdraw/QuickDraw.h"

using WindowClass = UInt32;
enum : WindowClass {
    kAlertWindowClass = 1,
    kMovableAlertWindowClass = 2,
    kModalWindowClass = 3,
    kMovableModalWindowClass = 4,
    kFloatingWindowClass = 5,
    kDocumentWindowClass = 6,
    kUtilityWindowClass = 8,
    kHelpWindowClass = 10,
    kSheetWindowClass = 11,
    kToolbarWindowClass = 12,
    kPlainWindowClass = 13,
    kOverlayWindowClass = 14,
    kSheetAlertWindowClass = 15,
    kAltPlainWindowClass = 16,
};

using WindowAttributes = UInt32;
enum : WindowAttributes {
    kWindowNoAttributes = 0,
    kWindowCloseBoxAttribute = 1u << 0,
    kWindowHorizontalZoomAttribute = 1u << 1,
    kWindowVerticalZoomAttribute = 1u << 2,
    kWindowCollapseBoxAttribute = 1u << 3,
    kWindowResizableAttribute = 1u << 4,
    kWindowNoShadowAttribute = 1u << 21,
    kWindowStandardHandlerAttribute = 1u << 25,
};

using WindowRegionCode = UInt16;
enum : WindowRegionCode {
    kWindowStructureRgn = 32,
    kWindowContentRgn = 33,
};

using WindowPositionMethod = UInt32;
enum : WindowPositionMethod {
    kWindowCenterOnMainScreen = 1,
    kWindowCenterOnParentWindow = 2,
    kWindowCenterOnParentWindowScreen = 3,
    kWindowAlertPositionOnMainScreen = 7,
};

using PropertyCreator = OSType;
using PropertyTag = OSType;
using ThemeBrush = SInt16;
enum : ThemeBrush {
    kThemeBrushDialogBackgroundActive = 1,
    kThemeBrushSheetBackgroundOpaque = 50,
};

enum : OSStatus {
    errWindowPropertyNotFound = -5604,
    errWindowDoesNotHaveProxy = -5605,
    errInvalidWindowProperty = -5603,
    errUnrecognizedWindowClass = -5615,
    errWindowRegionCodeInvalid = -5616,
    // Nib loading.
    kIBCarbonRuntimeCantFindNibFile = -10960,
    kIBCarbonRuntimeObjectNotOfRequestedType = -10961,
    kIBCarbonRuntimeCantFindObject = -10962,
};

// ---- Creating and disposing --------------------------------------------------------------------

// A new, hidden window whose content has the given global bounds. paramErr for a null output or
// empty bounds, errUnrecognizedWindowClass for an unknown class.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow);
// Hides the window at once and disposes it with its controls; its handlers are removed. A
// window may dispose itself from inside its own handler.
void DisposeWindow(WindowRef window);
Boolean IsValidWindowPtr(WindowRef window);

// ---- The nib ----------------------------------------------------------------------------------

struct OpaqueIBNibRef;
using IBNibRef = OpaqueIBNibRef*;

// Opens the nib "<name>.nib" in the main bundle's resources: a folder of window descriptions,
// one "<window name>.ui" file per window.
OSStatus CreateNibReference(CFStringRef nibName, IBNibRef* outNibRef);
void DisposeNibReference(IBNibRef nibRef);
// A new, hidden window with its controls from the nib's description of that name; each control
// carries its ControlID (the description's signature and the window's dialog number).
OSStatus CreateWindowFromNib(IBNibRef nibRef, CFStringRef name, WindowRef* outWindow);

// ---- Showing and stacking ---------------------------------------------------------------------

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
// Shows the window above the others of its level and gives it the keyboard.
void SelectWindow(WindowRef window);
void BringToFront(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
// Raises the program's visible windows in the order of their levels (done by ShowWindow and
// SelectWindow; also useful after another program's window came up).
void RestackWindows();

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);

// ---- Properties, title, bounds ----------------------------------------------------------------

// Properties hold any number of bytes (a pointer, for example, is stored at its full size).
OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           ByteCount size, const void* buffer);
OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           ByteCount bufferSize, ByteCount* actualSize, void* buffer);
OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag);

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle);

// Global bounds of the content (kWindowContentRgn) or of the whole window with its frame
// (kWindowStructureRgn, the same as the content for windows without a frame).
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* outBounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds);
// Centres the window on the main screen (or on its parent with kWindowCenterOnParentWindow).
OSStatus RepositionWindow(WindowRef window, WindowRef parentWindow, WindowPositionMethod method);
void SizeWindow(WindowRef window, short width, short height, Boolean update);
void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front);

// ---- Drawing ----------------------------------------------------------------------------------

// The window's port: a 32-bit offscreen world of the content's size, made on first use. What is
// drawn into it is shown behind the window's controls once the port is flushed
// (QDFlushPortBuffer) or the window is next painted.
CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
void SetPortWindowPort(WindowRef window);
// Asks for a ('wind', kEventWindowDrawContent) event, delivered when Qt next paints the window.
OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);
OSStatus SetThemeWindowBackground(WindowRef window, ThemeBrush brush, Boolean update);

// ---- Sheets -----------------------------------------------------------------------------------

// Shows a sheet window attached to its parent: centred over the parent, above it, modal to it.
OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parentWindow);
OSStatus HideSheetWindow(WindowRef sheet);
OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* outParent);

// ---- The screen -------------------------------------------------------------------------------

// Bounds of the main screen in global coordinates.
Rect GetMainScreenBounds();
// The part of the main screen that windows may take: the screen less the desktop's panels.
Rect GetMainScreenAvailableBounds();
