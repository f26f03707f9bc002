// Test helpers of the window toolkit: act on windows and controls as a user would, through Qt's
// own input path, and look at what is on screen.
#pragma once

#include "platform/hitoolbox/Controls.h"

#include <string>
#include <vector>

namespace hitoolbox::testing {

enum class Kind {
    None,
    PushButton,
    BevelButton,
    CheckBox,
    RadioButton,
    Slider,
    StaticText,
    EditText,
    UserPane,
    PopupButton,
    DataBrowser,
};

Kind KindOf(ControlRef control);
// Clicks the control with the mouse (a press and a release at its centre).
bool Click(ControlRef control);
// Chooses the item (counted from 1) of a pop-up button as the user would.
bool ChoosePopupItem(ControlRef control, int item);
// Gives the control the keyboard focus, as a click into it would.
bool FocusWithMouse(ControlRef control);
// Sends a key press and release to the focused widget of the window (or the window): through the
// program's input filter, the Carbon chain and then Qt, as a typed key. qtKey is a Qt::Key value;
// text the characters it types.
bool PressKey(WindowRef window, int qtKey, const std::string& text, unsigned qtModifiers = 0);
// The text shown by an edit field, static text or button.
std::string TextOf(ControlRef control);
bool IsShown(ControlRef control);
// True when every text of the window (its static texts and labels) is shown whole inside its
// frame: laid out at the frame's width with word wrapping, no line is wider and the lines are
// no taller. Otherwise false, with the first text that runs out in *overflowing.
bool TextsFitTheirFrames(WindowRef window, std::string* overflowing);
// The tooltip the control shows when the mouse rests on it.
std::string ToolTipOf(ControlRef control);
bool IsDefaultButton(ControlRef control);
// True when the button shows an image (an icon or a picture) of at least the size.
bool ShowsImage(ControlRef control, int minimumSide);
// The colour the window shows at a point of its content (0xRRGGBB).
unsigned ShownColour(WindowRef window, int x, int y);
// Saves what the window shows as a PNG file.
bool SaveWindowImage(WindowRef window, const std::string& path);
// Lets Qt process pending events (paints, deferred deletions).
void ProcessEvents();
// Drags the files (absolute paths) over the window and drops them at the global point, with
// the Qt modifiers, as the toolkit's drag and drop delivers them. False when the window took
// neither the drag nor the drop.
bool DropFiles(WindowRef window, const std::vector<std::string>& paths, Point global,
               unsigned qtModifiers = 0);

} // namespace hitoolbox::testing
