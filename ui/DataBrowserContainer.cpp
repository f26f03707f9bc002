/*
 * Turns an action number into one open or close call on a data browser item, reading the item's
 * state only for a toggle.
 */
#include "ui/DataBrowserContainer.h"

#include "ui/Control.h"

bool SetDataBrowserContainerOpen(Control* browser, const DataBrowserItemHolder* item, int action) {
    if (!browser || !item || action < 0 || action > 4) {
        return false;
    }
    ControlRef control = browser->GetControlRef();
    bool open = action >= 2;
    if (action == 4) {
        DataBrowserItemState state = kDataBrowserItemNoState;
        if (GetDataBrowserItemState(control, item->id, &state) != noErr) {
            return false;
        }
        // Replaces the true that action 4 got from the comparison above.
        open = (state & kDataBrowserContainerIsOpen) == 0;
    }
    const OSStatus status = open ? OpenDataBrowserContainer(control, item->id)
                                 : CloseDataBrowserContainer(control, item->id);
    return status == noErr;
}
