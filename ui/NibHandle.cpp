/*
 * The function-local static runs the opening code on the first call alone, so a failed attempt is
 * not repeated.
 */
#include "ui/NibHandle.h"

#include "foundation/CFStringUtils.h"

NibHandle* GetMainNibRef() {
    static NibHandle* handle = [] {
        auto* made = new NibHandle{nullptr, 0};
        CFStringHolder name("main");
        if (CreateNibReference(name.Get(), &made->nib) != noErr) {
            made->nib = nullptr;
        }
        return made;
    }();
    return handle;
}
