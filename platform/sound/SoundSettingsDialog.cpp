// The sound-input settings dialog over Qt: rate, sample size, channels and volume of a channel.
#include "platform/sound/SequenceGrabber.h"

#include "platform/events/EventCore.h"

#include <algorithm>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSlider>

namespace {

// An entry's value in Hz is also its item data. A rate missing here can still be shown, because
// Choose appends it after 48000.
const unsigned kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

// Selects the item whose data is value, adding it when the list has none.
void Choose(QComboBox* box, const QString& text, int value) {
    // findData matches the stored number and not the label, and gives -1 when nothing matches. A
    // rate of 12000 is thus appended and selected instead of being replaced by a listed one.
    int index = box->findData(value);
    if (index < 0) {
        box->addItem(text, value);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace

ComponentResult SGSettingsDialog(SeqGrabComponent s, SGChannel c, short, const void*, long,
                                 SGModalFilterUPP, long) {
    if (!s || !c) {
        return paramErr;
    }
    // The getters' results are not checked, so these starting values are what the dialog shows if
    // a getter leaves its outputs alone.
    short sampleSize = 16;
    short channels = 1;
    OSType compression = 'twos';
    SGGetSoundInputParameters(c, &sampleSize, &channels, &compression);
    // The rate is 16.16 fixed point. 44100 is 0xAC440000, which is negative as a signed 32-bit
    // number, so it is made unsigned before the shift; the fraction is dropped.
    const UInt32 rate = UInt32(SGGetSoundInputRate(c)) >> 16;
    short volume = 0x100;
    SGGetChannelVolume(c, &volume);

    // Qt needs its application object before the first widget is constructed.
    events::EnsureQtApplication();
    QDialog dialog;
    dialog.setObjectName("SoundInputSettings");
    dialog.setWindowTitle("Sound Input");
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* rates = new QComboBox(&dialog);
    rates->setObjectName("rate");
    for (unsigned r : kRates) {
        rates->addItem(QString("%1 Hz").arg(r), int(r));
    }
    // A rate of 0 stands for no known rate here and selects 44100.
    Choose(rates, QString("%1 Hz").arg(rate ? rate : 44100), int(rate ? rate : 44100));
    auto* sizes = new QComboBox(&dialog);
    sizes->setObjectName("sampleSize");
    sizes->addItem("8-bit", 8);
    sizes->addItem("16-bit", 16);
    Choose(sizes, QString("%1-bit").arg(sampleSize), sampleSize);
    auto* counts = new QComboBox(&dialog);
    counts->setObjectName("channels");
    counts->addItem("Mono", 1);
    counts->addItem("Stereo", 2);
    Choose(counts, QString::number(channels), channels);
    auto* level = new QSlider(Qt::Horizontal, &dialog);
    level->setObjectName("volume");
    level->setRange(0, 0x100);
    // A volume outside the slider's range is shown at the nearer end, and accepting the dialog
    // stores that clamped value.
    level->setValue(std::clamp<int>(volume, 0, 0x100));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow("Rate:", rates);
    form->addRow("Sample size:", sizes);
    form->addRow("Channels:", counts);
    form->addRow("Volume:", level);
    form->addRow(buttons);

    // Nothing has been written to the channel up to here, so cancelling leaves its settings as
    // they were.
    if (dialog.exec() != QDialog::Accepted) {
        return userCanceledErr;
    }
    // The compression stays: each names a format of either sample size.
    ComponentResult result = SGSetSoundInputParameters(
        c, short(sizes->currentData().toInt()), short(counts->currentData().toInt()), compression);
    // Each setter runs only if the one before succeeded, and the first error is returned. Settings
    // already applied are not rolled back.
    if (result == noErr) {
        result = SGSetSoundInputRate(c, Fixed(UInt32(rates->currentData().toInt()) << 16));
    }
    if (result == noErr) {
        result = SGSetChannelVolume(c, short(level->value()));
    }
    return result;
}
