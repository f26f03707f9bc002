// Controls of the window toolkit: push, bevel, check-box and radio buttons, sliders, static and
// edit texts, pop-up buttons, user panes; their IDs, values, data tags, focus, and the menus of
// pop-up buttons.
//
// A control raises ('cntl', kEventControlHit) on its own event target when the user operates it:
// a click on a button (a check box toggles itself first when it auto-toggles), a choice in a
// pop-up menu, a slider let go at a new value, and a click into an edit field. When no handler
// takes the hit and the control has a command ID, ('cmds', kEventCommandProcess) follows with that
// command on the owner window's target. Return and Escape that nobody handled press the window's
// default and cancel buttons.
//
// Every call with a stale ControlRef (its window is gone) fails cleanly.
#pragma once

#include "platform/hitoolbox/MacWindows.h"

struct ControlID {
    OSType signature;
    SInt32 id;
};

using ControlPartCode = SInt16;
enum : ControlPartCode {
    kControlNoPart = 0,
    kControlEntireControl = 0,
    kControlButtonPart = 10,
    kControlCheckBoxPart = 11,
    kControlEditTextPart = 5,
    kControlIndicatorPart = 129,
    kControlMenuPart = 2,
};

using ControlFocusPart = SInt16;
enum : ControlFocusPart {
    kControlFocusNoPart = 0,
    kControlFocusNextPart = -1,
    kControlFocusPrevPart = -2,
};

using SRefCon = std::intptr_t;
using EventModifiers = UInt16;

// Key filters of edit fields, called with each typed key before it reaches the text.
using ControlKeyFilterResult = SInt16;
enum : ControlKeyFilterResult {
    kControlKeyFilterBlockKey = 0,
    kControlKeyFilterPassKey = 1,
};
using ControlKeyFilterProcPtr = ControlKeyFilterResult (*)(ControlRef control, SInt16* keyCode,
                                                           SInt16* charCode,
                                                           EventModifiers* modifiers);
using ControlKeyFilterUPP = ControlKeyFilterProcPtr;
ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr proc);
void DisposeControlKeyFilterUPP(ControlKeyFilterUPP upp);

// User panes draw through their draw procedure into the window's port (window coordinates).
using ControlUserPaneDrawProcPtr = void (*)(ControlRef control, SInt16 part);
using ControlUserPaneDrawUPP = ControlUserPaneDrawProcPtr;
ControlUserPaneDrawUPP NewControlUserPaneDrawUPP(ControlUserPaneDrawProcPtr proc);
void DisposeControlUserPaneDrawUPP(ControlUserPaneDrawUPP upp);

using ControlActionProcPtr = void (*)(ControlRef control, ControlPartCode part);
using ControlActionUPP = ControlActionProcPtr;

// Control data tags.
enum : ResType {
    kControlEditTextTextTag = 'text',
    kControlEditTextCFStringTag = 'cfst',
    kControlEditTextSelectionTag = 'sele',
    kControlEditTextKeyFilterTag = 'fltr',
    kControlKeyFilterTag = 'fltr',
    kControlStaticTextTextTag = 'text',
    kControlStaticTextCFStringTag = 'cfst',
    kControlBevelButtonContentTag = 'cont',
    kControlBevelButtonMenuHandleTag = 'mhan',
    kControlPopupButtonMenuHandleTag = 'mhan',
    kControlPopupButtonMenuRefTag = 'mhan',
    kControlUserPaneDrawProcTag = 'draw',
    kControlFontStyleTag = 'font',
};

struct ControlEditTextSelectionRec {
    SInt16 selStart;
    SInt16 selEnd;
};

// Bevel button content.
using ControlContentType = SInt16;
enum : ControlContentType {
    kControlContentTextOnly = 0,
    kControlNoContent = 0,
    kControlContentPictHandle = 131,
    kControlContentIconRef = 132,
};

struct OpaqueIconRef;
using IconRef = OpaqueIconRef*;

struct ControlButtonContentInfo {
    ControlContentType contentType;
    union {
        IconRef iconRef;
        PicHandle picture;
    } u;
};
using ControlButtonContentInfoPtr = ControlButtonContentInfo*;

using ControlBevelThickness = UInt16;
enum : ControlBevelThickness {
    kControlBevelButtonSmallBevel = 0,
    kControlBevelButtonNormalBevel = 1,
    kControlBevelButtonLargeBevel = 2,
};
using ControlBevelButtonBehavior = UInt16;
enum : ControlBevelButtonBehavior {
    kControlBehaviorPushbutton = 0,
    kControlBehaviorToggles = 0x0100,
};
using ControlBevelButtonMenuBehavior = UInt16;
using ControlBevelButtonMenuPlacement = UInt16;

using ControlSliderOrientation = UInt16;
enum : ControlSliderOrientation {
    kControlSliderPointsDownOrRight = 0,
    kControlSliderPointsUpOrLeft = 1,
    kControlSliderDoesNotPoint = 2,
};

struct ControlFontStyleRec {
    SInt16 flags;
    SInt16 font;
    SInt16 size;
    SInt16 style;
    SInt16 mode;
    SInt16 just;
    RGBColor foreColor;
    RGBColor backColor;
};
enum : SInt16 {
    kControlUseFontMask = 0x0001,
    kControlUseFaceMask = 0x0002,
    kControlUseSizeMask = 0x0004,
    kControlFontSmallSystemFont = -2,
    kControlFontBigSystemFont = -1,
};

enum : OSStatus {
    errDataNotSupported = -30581,
    errControlIsNotEmbedder = -30590,
    errControlHiddenOrDisabled = -30600,
    errItemNotControl = -30560,
    controlPropertyNotFoundErr = -5603,
    errCouldntSetFocus = -30585,
    errNoRootControl = -30586,
};

// ---- Finding controls and their identity ------------------------------------------------------

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl);
OSStatus GetControlID(ControlRef control, ControlID* outID);
OSStatus SetControlID(ControlRef control, const ControlID* id);
OSStatus SetControlCommandID(ControlRef control, UInt32 commandID);
OSStatus GetControlCommandID(ControlRef control, UInt32* outCommandID);
// The reference value holds a pointer-sized value (the program stores object addresses).
void SetControlReference(ControlRef control, SRefCon data);
SRefCon GetControlReference(ControlRef control);
WindowRef GetControlOwner(ControlRef control);

// ---- Creating and disposing -------------------------------------------------------------------

// Each makes a new visible, active control in the window with bounds in window coordinates.
// paramErr for a null window or output, errInvalidWindowRef for a stale window.
OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                 ControlRef* outControl);
OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title,
                               SInt32 initialValue, Boolean autoToggle, ControlRef* outControl);
OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  SInt32 initialValue, Boolean autoToggle, ControlRef* outControl);
OSStatus CreateBevelButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  ControlBevelThickness thickness,
                                  ControlBevelButtonBehavior behavior,
                                  ControlButtonContentInfoPtr content, SInt16 menuID,
                                  ControlBevelButtonMenuBehavior menuBehavior,
                                  ControlBevelButtonMenuPlacement menuPlacement,
                                  ControlRef* outControl);
OSStatus CreateSliderControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum,
                             SInt32 maximum, ControlSliderOrientation orientation,
                             UInt16 numTickMarks, Boolean liveTracking,
                             ControlActionUPP liveTrackingProc, ControlRef* outControl);
OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateEditTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                               Boolean isPassword, Boolean useInlineInput,
                               const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features,
                               ControlRef* outControl);
OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  SInt16 menuID, Boolean variableWidth, SInt16 titleWidth,
                                  SInt16 titleJustification, Style titleStyle,
                                  ControlRef* outControl);
void DisposeControl(ControlRef control);

// ---- Values -----------------------------------------------------------------------------------

// Check boxes and radio buttons hold 0 or 1, sliders their position, pop-up buttons the chosen
// item counted from 1 (0: none). Setting a value keeps it within minimum and maximum.
SInt32 GetControl32BitValue(ControlRef control);
void SetControl32BitValue(ControlRef control, SInt32 value);
SInt32 GetControl32BitMinimum(ControlRef control);
void SetControl32BitMinimum(ControlRef control, SInt32 minimum);
SInt32 GetControl32BitMaximum(ControlRef control);
void SetControl32BitMaximum(ControlRef control, SInt32 maximum);
SInt16 GetControlValue(ControlRef control);
void SetControlValue(ControlRef control, SInt16 value);

// ---- Data tags --------------------------------------------------------------------------------

// 'cfst' (a CFStringRef, retained by the caller on get), 'text' (8-bit MacRoman bytes), 'sele'
// (ControlEditTextSelectionRec), 'fltr' (ControlKeyFilterUPP) on edit and static texts; 'mhan'
// (MenuRef) on pop-up and bevel buttons; 'cont' (ControlButtonContentInfo) on bevel and push
// buttons; 'draw' (ControlUserPaneDrawUPP) on user panes. errDataNotSupported for a tag the
// control does not have, paramErr for a wrong size.
OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size,
                        const void* data);
OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize,
                        void* buffer, Size* actualSize);
OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag,
                            Size* outMaxSize);

OSStatus SetControlTitleWithCFString(ControlRef control, CFStringRef title);
OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* outTitle);
OSStatus SetControlFontStyle(ControlRef control, const ControlFontStyleRec* style);

// ---- State, geometry, focus -------------------------------------------------------------------

OSStatus ActivateControl(ControlRef control);
OSStatus DeactivateControl(ControlRef control);
Boolean IsControlActive(ControlRef control);
OSStatus EnableControl(ControlRef control);
OSStatus DisableControl(ControlRef control);
Boolean IsControlEnabled(ControlRef control);
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
Boolean IsControlVisible(ControlRef control);
// Bounds in window coordinates.
Rect* GetControlBounds(ControlRef control, Rect* bounds);
void SetControlBounds(ControlRef control, const Rect* bounds);
void MoveControl(ControlRef control, SInt16 h, SInt16 v);
void SizeControl(ControlRef control, SInt16 width, SInt16 height);
void Draw1Control(ControlRef control);
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlFocusPart part);
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl);
OSStatus ClearKeyboardFocus(WindowRef window);

// ---- Menus of pop-up buttons ------------------------------------------------------------------

using MenuItemIndex = UInt16;
using MenuCommand = UInt32;
using MenuItemAttributes = UInt32;
enum : MenuItemAttributes {
    kMenuItemAttrDisabled = 1u << 0,
    kMenuItemAttrSeparator = 1u << 6,
};
enum : OSStatus {
    menuItemNotFoundErr = -5623,
};

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text,
                                        MenuItemAttributes attributes, MenuCommand command,
                                        MenuItemIndex* outNewItem);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
UInt16 CountMenuItems(MenuRef menu);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText);
void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 itemString);

// ---- Icons ------------------------------------------------------------------------------------

namespace hitoolbox {
// Draws an icon at the size (a square) into 32-bit A,R,G,B pixels; false when it cannot. The
// icon registry installs one so that buttons can show IconRef content.
using IconRenderer = bool (*)(IconRef icon, int size, UInt8* argb, long rowBytes);
void SetIconRenderer(IconRenderer renderer);
} // namespace hitoolbox

// ---- Keyboard layout --------------------------------------------------------------------------

enum : short {
    smKCHRCache = 38,
};
// The keyboard layout handed to KeyTranslate (smKCHRCache), or 0 for other selectors.
long GetScriptManagerVariable(short selector);
// The character the key produces without modifiers on the current layout (in the low byte), or 0.
UInt32 KeyTranslate(const void* transData, UInt16 keycode, UInt32* state);
