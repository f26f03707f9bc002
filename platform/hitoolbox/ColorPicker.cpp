/*
 * Lets the user pick a colour in Qt's dialog, or takes it from the scripted answerer when one is
 * set. RGBColor has 16 bits a channel and the dialog is used with 8, so GetColor converts both
 * ways. The output colour is written only when a choice is accepted.
 */
#include "platform/hitoolbox/ColorPicker.h"

#include "platform/events/EventCore.h"
#include "platform/text/TextEncoding.h"

#include <QColorDialog>

#include <string>

namespace {
hitoolbox::testing::ColorAnswerer g_answerer;

std::string PromptText(ConstStr255Param prompt) {
    std::string text;
    if (prompt) {
        for (int i = 1; i <= prompt[0]; ++i) {
            char32_t c = text::MacRomanToUnicode(prompt[i]);
            // The title keeps ASCII only; any other MacRoman character becomes a question mark.
            if (c < 0x80) {
                text.push_back(char(c));
            } else {
                text.push_back('?');
            }
        }
    }
    return text;
}
} // namespace

void hitoolbox::testing::SetColorAnswerer(ColorAnswerer answerer) {
    g_answerer = std::move(answerer);
}

Boolean GetColor(Point, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor) {
    if (!inColor || !outColor) {
        return false;
    }
    std::string title = PromptText(prompt);
    if (g_answerer) {
        // Starts as the input colour, which is what an answerer that accepts without choosing
        // returns.
        RGBColor chosen = *inColor;
        if (!g_answerer(title, *inColor, &chosen)) {
            return false;
        }
        *outColor = chosen;
        return true;
    }
    events::EnsureQtApplication();
    QColor start(inColor->red >> 8, inColor->green >> 8, inColor->blue >> 8);
    QColorDialog dialog(start);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    QColor colour = dialog.selectedColor();
    // Multiplying by 257 repeats the byte, so 255 gives 65535 and 128 gives 32896; shifting right
    // by 8 gets the same byte back.
    outColor->red = UInt16(colour.red() * 257);
    outColor->green = UInt16(colour.green() * 257);
    outColor->blue = UInt16(colour.blue() * 257);
    return true;
}
