/*
 * Keeps text styles as maps from tag to raw value, and drives one floating Qt font dialog shared
 * by the program. The dialog is built when first shown and afterwards only toggled. Telling it the
 * selection takes the size out of a style, remembers it and passes it to the dialog if there is
 * one.
 */
#include "platform/hitoolbox/FontPanel.h"

#include "platform/events/EventCore.h"

#include <QFontDialog>
#include <QPointer>

#include <cstring>
#include <map>

struct OpaqueATSUStyle {
    std::map<ATSUAttributeTag, UInt64> attributes;
};

namespace {

QPointer<QFontDialog> g_panel;
double g_selectionSize = 0;

} // namespace

OSStatus ATSUCreateStyle(ATSUStyle* outStyle) {
    if (!outStyle) {
        return paramErr;
    }
    *outStyle = new OpaqueATSUStyle;
    return noErr;
}

// The bytes are copied, so the caller's buffers need not outlive the call. A value over 8 bytes
// stops the loop, and the attributes before it stay set.
OSStatus ATSUSetAttributes(ATSUStyle style, ItemCount count, const ATSUAttributeTag* tags,
                           const ByteCount* sizes, const ATSUAttributeValuePtr* values) {
    if (!style || (count && (!tags || !sizes || !values))) {
        return paramErr;
    }
    for (ItemCount i = 0; i < count; ++i) {
        UInt64 value = 0;
        if (sizes[i] > sizeof value) {
            return paramErr;
        }
        std::memcpy(&value, values[i], sizes[i]);
        style->attributes[tags[i]] = value;
    }
    return noErr;
}

OSStatus ATSUDisposeStyle(ATSUStyle style) {
    delete style;
    return noErr;
}

OSStatus FPShowHideFontPanel() {
    // Qt needs its application object before any widget is made.
    events::EnsureQtApplication();
    if (!g_panel) {
        g_panel = new QFontDialog;
        g_panel->setOption(QFontDialog::NoButtons);
        g_panel->setOption(QFontDialog::DontUseNativeDialog);
        g_panel->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    g_panel->setVisible(!g_panel->isVisible());
    return noErr;
}

Boolean FPIsFontPanelVisible() {
    return g_panel && g_panel->isVisible();
}

OSStatus SetFontInfoForSelection(OSType type, UInt32 count, void* styles, EventTargetRef) {
    if (type != kFontSelectionATSUIType || (count && !styles)) {
        return paramErr;
    }
    // Only the first style of the array is read.
    ATSUStyle style = count ? static_cast<ATSUStyle*>(styles)[0] : nullptr;
    if (style) {
        auto it = style->attributes.find(kATSUSizeTag);
        if (it != style->attributes.end()) {
            // The size is 16.16 fixed point, read as signed 32 bits: 0x000C0000 is 786432, and
            // 786432 / 65536 = 12 points.
            g_selectionSize = double(SInt32(it->second)) / 65536.0;
            if (g_panel && g_selectionSize > 0) {
                // Starting from the dialog's current font changes the size alone and keeps the
                // family chosen there.
                QFont font = g_panel->currentFont();
                font.setPointSizeF(g_selectionSize);
                g_panel->setCurrentFont(font);
            }
        }
    }
    return noErr;
}

double FPSelectionSize() {
    return g_selectionSize;
}
