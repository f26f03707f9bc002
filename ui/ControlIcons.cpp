// Icons on push and radio buttons: an icon resource of "main.rsrc" registered under a creator
// code and shown as the button's content.
#include "foundation/MacUtilities.h"
#include "ui/Control.h"

namespace {

bool ShowIcon(ControlRef control, IconRef* icon, OSType* remembered, short resourceId,
              OSType creator) {
    *remembered = creator;
    if (*icon) {
        UnregisterAppIcon(creator, icon);
    }
    if (!RegisterAppIcon(resourceId, creator, icon)) {
        *icon = nullptr;
        return false;
    }
    ControlButtonContentInfo content{kControlContentIconRef, {nullptr}};
    content.u.iconRef = *icon;
    return SetControlData(control, 0, kControlBevelButtonContentTag, sizeof content, &content) ==
           noErr;
}

} // namespace

bool PushButton::SetIcon(short resourceId, OSType creator) {
    return ShowIcon(control_, &icon_, &iconCreator_, resourceId, creator);
}

bool RadioButton::SetIcon(short resourceId, OSType creator) {
    return ShowIcon(control_, &icon_, &iconCreator_, resourceId, creator);
}

void ReleaseButtonIcon(IconRef* icon, OSType creator) {
    if (icon && *icon) {
        UnregisterAppIcon(creator, icon);
        *icon = nullptr;
    }
}
