// Icons on push and radio buttons, registered from "main.rsrc" under a creator code.
#include "ui/Control.h"

void ReleaseButtonIcon(IconRef* icon, OSType) {
    // Icons are registered by SetIcon once the icon registry is available; until then no
    // button holds one.
    if (icon) {
        *icon = nullptr;
    }
}
