/*
 * Turns the choices in a watermark form into alignments, offsets and the final watermark. Picking
 * an alignment changes the form's working copy and its x and y fields; a later copy writes that
 * working watermark to the target and lays the current control values over it. Both steps decode
 * the pop-up item through the same helper and return false without a target.
 */
#include "app/WatermarkForm.h"

namespace {

// The column (0 left, 1 centre, 2 right) and row (0 top, 1 centre, 2 bottom) of an alignment
// item; false for "none", the separators and no choice.
bool AlignmentOf(int item, int* column, int* row) {
    // Rows start at items 2, 6 and 10, so item 8 gives (8 - 2) % 4 = 2 and (8 - 2) / 4 = 1: right,
    // centre row.
    if (item < 2 || item > 12 || item % 4 == 1) {
        return false;
    }
    *column = (item - 2) % 4;
    *row = (item - 2) / 4;
    return true;
}

} // namespace

bool ApplyWatermarkAlignmentChoice(WatermarkSettingsForm& form) {
    const int item = form.alignment.GetSelection(nullptr, false);
    if (item == kWatermarkAlignNone || !form.target) {
        return false;
    }
    const int frameWidth = form.target->GetFrameWidth();
    const int frameHeight = form.target->GetFrameHeight();
    const int width = form.width.GetInt();
    const int height = form.height.GetInt();
    int column = 0;
    int row = 0;
    if (!AlignmentOf(item, &column, &row)) {
        // An item without an alignment is placed at the top left.
        column = row = 0;
    }
    // Each side is halved before subtracting: a frame of 321 and a width of 101 give 160 - 50 =
    // 110. A picture wider than the frame gets a negative offset.
    const int x = column == 1   ? (frameWidth >> 1) - (width >> 1)
                  : column == 2 ? frameWidth - width
                                : 0;
    const int y = row == 1   ? (frameHeight >> 1) - (height >> 1)
                  : row == 2 ? frameHeight - height
                             : 0;
    form.working.SetHAlign(column);
    form.working.SetVAlign(row);
    form.working.SetX(x);
    form.working.SetY(y);
    form.x.SetInt(x, true);
    form.y.SetInt(y, true);
    return true;
}

bool CopyDialogToWatermark(WatermarkSettingsForm& form) {
    if (!form.target) {
        return false;
    }
    Watermark& target = *form.target;
    // This must come first, since it would overwrite the values set below.
    target.Assign(form.working);
    if (!target.SetSize(form.width.GetInt(), form.height.GetInt())) {
        return false;
    }
    const int item = form.alignment.GetSelection(nullptr, false);
    target.SetEnabled(item != kWatermarkAlignNone);
    int column = 0;
    int row = 0;
    if (AlignmentOf(item, &column, &row)) {
        target.SetHAlign(column);
        target.SetVAlign(row);
    }
    target.SetX(form.x.GetInt());
    target.SetY(form.y.GetInt());
    target.SetKeepAspect(form.keepRatio.IsChecked());
    target.SetOpacity(form.opacity.GetValue());
    target.SetUseTransparentColor(form.useTransparent.IsChecked());
    target.SetTransparentColor(form.colour.GetColor());
    return true;
}
