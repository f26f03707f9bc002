// Opening and closing a container of a data browser control, one of the Mac OS utilities.
#pragma once

#include "platform/hitoolbox/DataBrowser.h"

class Control;

// An object that stands for one item of a data browser.
struct DataBrowserItemHolder {
    DataBrowserItemID id = kDataBrowserNoItem;
};

// Actions 0 and 1 close the item's container, 2 and 3 open it, 4 toggles it (opens it unless its
// state has the open flag). False for no browser or item, an action outside 0 to 4, or a call
// the browser refused.
bool SetDataBrowserContainerOpen(Control* browser, const DataBrowserItemHolder* item, int action);
