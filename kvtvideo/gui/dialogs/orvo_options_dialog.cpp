// The Orvo compressor's option dialog.
#include "kvtvideo/gui/dialogs/orvo_options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/messages.h"

namespace kvt {

// The left column holds the data rate, audio and frame groups, and the right column holds filters,
// size and the hint. build_frame then adds the shared frame for the "&Orvo" kind. set_controls
// runs last, after the toggled connections exist, so loading the options also sets which edits are
// enabled.
OrvoOptionsDialog::OrvoOptionsDialog(const QString& selection, const OutputBoxSetup& output,
                                     const QString& options, const QString& hint, Prompter& prompter,
                                     QWidget* parent)
    : CompressDialogBase(QString("Orvo Compressor - %1 ...").arg(selection), prompter, parent) {
    help_topic = "cwb";
    faq_page = "orvofaq.htm";
    auto* body = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    body->addLayout(columns);

    auto* rates = new QGroupBox(" Data rate: ", this);
    auto* rg = new QGridLayout(rates);
    // All four radio buttons share the parent rates. Qt treats auto-exclusive siblings as one set,
    // but buttons in a QButtonGroup are excluded only within that group. The peak group is
    // therefore what lets a peak choice and a rate choice stay checked together.
    by_bytes_ = new QRadioButton("Compress to a data rate (bytes):", rates);
    by_percent_ = new QRadioButton("Compress to a % of the original:", rates);
    rate_bytes_ = new QLineEdit(rates);
    rate_percent_ = new QLineEdit(rates);
    rg->addWidget(by_bytes_, 0, 0);
    rg->addWidget(rate_bytes_, 0, 1);
    rg->addWidget(by_percent_, 1, 0);
    rg->addWidget(rate_percent_, 1, 1);
    rg->addWidget(new QLabel("Peak data rate as a:", rates), 2, 0);
    peak_multiple_ = new QRadioButton("multiple of the overall data rate:", rates);
    peak_bytes_ = new QRadioButton("specific data rate (bytes):", rates);
    peak_multiple_text_ = new QLineEdit(rates);
    peak_bytes_text_ = new QLineEdit(rates);
    auto* peak_group = new QButtonGroup(rates);
    peak_group->addButton(peak_multiple_);
    peak_group->addButton(peak_bytes_);
    rg->addWidget(peak_multiple_, 3, 0);
    rg->addWidget(peak_multiple_text_, 3, 1);
    rg->addWidget(peak_bytes_, 4, 0);
    rg->addWidget(peak_bytes_text_, 4, 1);
    preview_ = add_edit(rg, 5, 0, "How many frames to preview during bandwidth allocation (2-64): ");
    left->addWidget(rates);

    auto* sound = new QGroupBox(" Audio: ", this);
    auto* sg = new QGridLayout(sound);
    audio_ = new QCheckBox("Compress audio:", sound);
    sg->addWidget(audio_, 0, 0, 1, 2);
    level_ = add_edit(sg, 1, 0, "Compress level (0=perceptually lossless, 4=barely lossy, 99=very lossy):");
    sound_rate_ = add_edit(sg, 2, 0, "Convert to rate (11025, etc):");
    sg->addWidget(new QLabel("Convert to what sound format:", sound), 3, 0, 1, 2);
    auto* formats = new QHBoxLayout;
    // The list order is the sound_format index that check_index and checked_index use: 0 is
    // 8-bit/mono and 3 is 16-bit/stereo.
    for (const char* f : {"8-bit/mono", "8-bit/stereo", "16-bit/mono", "16-bit/stereo"}) {
        auto* b = new QCheckBox(f, sound);
        formats->addWidget(b);
        sound_formats_ << b;
    }
    make_optional_choice(sound_formats_);
    sg->addLayout(formats, 4, 0, 1, 2);
    left->addWidget(sound);

    auto* frames = new QGroupBox(" Frame rate, key frames and range: ", this);
    auto* fg = new QGridLayout(frames);
    force_ = add_edit(fg, 0, 0, "Force (no adding or removing) to:");
    adjust_ = add_edit(fg, 1, 0, "Adjust (adds/removes frames) to:");
    key_changed_ = add_edit(fg, 2, 0, "At % changed:");
    key_every_ = add_edit(fg, 3, 0, "Key at least every:");
    start_ = add_edit(fg, 4, 0, "Start:");
    end_ = add_edit(fg, 5, 0, "End:");
    left->addWidget(frames);

    auto* filters = new QGroupBox(" Filters: ", this);
    auto* pg = new QGridLayout(filters);
    contrast_ = add_edit(pg, 0, 0, "Contrast - 0 (none) to 127 (max):");
    black_clamp_ = add_edit(pg, 1, 0, "Black clamp - 0 (none) to 255 (all):");
    brightness_ = add_edit(pg, 2, 0, "Brightness % - from 0 (dark) to 100 (no change) and up (bright):");
    gamma_ = add_edit(pg, 3, 0, "Gamma correct - from 0 (dark) to 1.0 (no change) and up (bright):");
    smooth_ = add_edit(pg, 4, 0, "Smooth % - 0 (none) to 100 (max): ");
    denoise_ = new QCheckBox("De-noise:", filters);
    pg->addWidget(denoise_, 5, 0);
    auto* deint = new QHBoxLayout;
    deint->addWidget(new QLabel("De-interlace:", filters));
    // Even lines is index 0 and Odd lines is index 1. The stored deinterlace.lines value is that
    // index plus one.
    for (const char* l : {"Even lines", "Odd lines"}) {
        auto* b = new QCheckBox(l, filters);
        deint->addWidget(b);
        lines_ << b;
    }
    make_optional_choice(lines_);
    blended_ = new QCheckBox("Blended", filters);
    deint->addWidget(blended_);
    pg->addLayout(deint, 6, 0, 1, 2);
    right->addWidget(filters);

    auto* size = new QGroupBox(" Size: ", this);
    auto* zg = new QGridLayout(size);
    zg->addWidget(new QLabel("Crop:", size), 0, 0);
    crop_left_ = add_edit(zg, 1, 0, "Left:");
    crop_top_ = add_edit(zg, 1, 2, "Top:");
    crop_width_ = add_edit(zg, 2, 0, "Width:");
    crop_height_ = add_edit(zg, 2, 2, "Height:");
    zg->addWidget(new QLabel("Scale to:", size), 3, 0);
    scaled_width_ = add_edit(zg, 4, 0, "Width:");
    scaled_height_ = add_edit(zg, 4, 2, "Height:");
    zg->addWidget(new QLabel("Scaling compression:", size), 5, 0);
    scaling_compression_ = new QComboBox(size);
    // Combo items follow kOrvoScalingCompression in order, because scaling_compression is stored
    // as the combo index.
    for (const char* e : kOrvoScalingCompression) scaling_compression_->addItem(e);
    zg->addWidget(scaling_compression_, 5, 1, 1, 3);
    grayscale_ = new QCheckBox("Compress video as grayscale", size);
    alpha_ = new QCheckBox("Include input video's alpha plane", size);
    zg->addWidget(grayscale_, 6, 0, 1, 4);
    zg->addWidget(alpha_, 7, 0, 1, 4);
    right->addWidget(size);

    right->addWidget(
        new QLabel("Hint entry - Start, end, rate, peak, key,\n"
                   "ctrst, smth, blck, brght, gmma, denoise:",
                   this));
    hint_ = new QPlainTextEdit(this);
    // The hint text lives only in this edit. It is read through hint() and is not part of
    // build_options.
    hint_->setPlainText(hint);
    right->addWidget(hint_);

    build_frame(body, "&Orvo", output);
    // Only one radio of each exclusive pair is connected. Switching the pair unchecks that button
    // or checks it, so toggled fires either way.
    connect(by_bytes_, &QRadioButton::toggled, this, &OrvoOptionsDialog::update_enabling);
    connect(peak_multiple_, &QRadioButton::toggled, this, &OrvoOptionsDialog::update_enabling);
    connect(audio_, &QCheckBox::toggled, this, &OrvoOptionsDialog::update_enabling);
    set_controls(read_orvo_options(options));
}

// Each rate text box is enabled only while its radio is chosen, and the level box only while audio
// is compressed. The sound rate and format boxes stay enabled regardless.
void OrvoOptionsDialog::update_enabling() {
    rate_bytes_->setEnabled(by_bytes_->isChecked());
    rate_percent_->setEnabled(by_percent_->isChecked());
    peak_multiple_text_->setEnabled(peak_multiple_->isChecked());
    peak_bytes_text_->setEnabled(peak_bytes_->isChecked());
    level_->setEnabled(audio_->isChecked());
}

// Each flag picks which radio of its pair to check, and exclusivity unchecks the other.
// update_enabling is called at the end because setChecked on a button that is already checked
// emits no toggled signal.
void OrvoOptionsDialog::set_controls(const OrvoControls& c) {
    (c.rate_in_bytes ? by_bytes_ : by_percent_)->setChecked(true);
    rate_bytes_->setText(c.rate_bytes);
    rate_percent_->setText(c.rate_percent);
    (c.peak_multiple ? peak_multiple_ : peak_bytes_)->setChecked(true);
    peak_multiple_text_->setText(c.peak_multiple_text);
    peak_bytes_text_->setText(c.peak_bytes);
    overwrite_box()->setChecked(c.overwrite);
    audio_->setChecked(c.audio);
    level_->setText(c.audio_level);
    preview_->setText(c.preview);
    contrast_->setText(c.contrast);
    black_clamp_->setText(c.black_clamp);
    brightness_->setText(c.brightness);
    gamma_->setText(c.gamma);
    smooth_->setText(c.smooth);
    denoise_->setChecked(c.denoise);
    // The stored line number is 1-based. For example, deinterlace.lines of 2 becomes index 1,
    // which checks "Odd lines".
    check_index(lines_, c.deinterlace.lines - 1);
    blended_->setChecked(c.deinterlace.blended);
    force_->setText(c.force);
    adjust_->setText(c.adjust);
    key_changed_->setText(c.key_changed);
    key_every_->setText(c.key_every);
    // The scaling type is stored through the base class's set_scaling_type and scaling_type pair.
    set_scaling_type(c.scaling_type);
    alpha_->setChecked(c.alpha);
    scaling_compression_->setCurrentIndex(c.scaling_compression);
    grayscale_->setChecked(c.grayscale);
    crop_left_->setText(c.crop_left);
    crop_top_->setText(c.crop_top);
    crop_width_->setText(c.crop_width);
    crop_height_->setText(c.crop_height);
    scaled_width_->setText(c.scaled_width);
    scaled_height_->setText(c.scaled_height);
    start_->setText(c.start);
    end_->setText(c.end);
    sound_rate_->setText(c.sound_rate);
    check_index(sound_formats_, c.sound_format);
    update_enabling();
}

// The inverse of set_controls. Every text is trimmed, so stray spaces never reach orvo_options.
OrvoControls OrvoOptionsDialog::controls() const {
    OrvoControls c;
    c.rate_in_bytes = by_bytes_->isChecked();
    c.rate_bytes = rate_bytes_->text().trimmed();
    c.rate_percent = rate_percent_->text().trimmed();
    c.peak_multiple = peak_multiple_->isChecked();
    c.peak_multiple_text = peak_multiple_text_->text().trimmed();
    c.peak_bytes = peak_bytes_text_->text().trimmed();
    c.overwrite = overwrite_box()->isChecked();
    c.audio = audio_->isChecked();
    c.audio_level = level_->text().trimmed();
    c.preview = preview_->text().trimmed();
    c.contrast = contrast_->text().trimmed();
    c.black_clamp = black_clamp_->text().trimmed();
    c.brightness = brightness_->text().trimmed();
    c.gamma = gamma_->text().trimmed();
    c.smooth = smooth_->text().trimmed();
    c.denoise = denoise_->isChecked();
    // Converts the checked de-interlace index back to the 1-based number that set_controls
    // expects.
    c.deinterlace = {checked_index(lines_) + 1, blended_->isChecked()};
    c.force = force_->text().trimmed();
    c.adjust = adjust_->text().trimmed();
    c.key_changed = key_changed_->text().trimmed();
    c.key_every = key_every_->text().trimmed();
    c.scaling_type = scaling_type();
    c.alpha = alpha_->isChecked();
    c.scaling_compression = scaling_compression_->currentIndex();
    c.grayscale = grayscale_->isChecked();
    c.crop_left = crop_left_->text().trimmed();
    c.crop_top = crop_top_->text().trimmed();
    c.crop_width = crop_width_->text().trimmed();
    c.crop_height = crop_height_->text().trimmed();
    c.scaled_width = scaled_width_->text().trimmed();
    c.scaled_height = scaled_height_->text().trimmed();
    c.start = start_->text().trimmed();
    c.end = end_->text().trimmed();
    c.sound_rate = sound_rate_->text().trimmed();
    c.sound_format = checked_index(sound_formats_);
    return c;
}

// Trimmed, so a hint made only of blank lines reads as empty.
QString OrvoOptionsDialog::hint() const { return hint_->toPlainText().trimmed(); }

// The base class's hook for the option string; it serializes the current controls through
// orvo_options.
QString OrvoOptionsDialog::build_options() const { return orvo_options(controls()); }

// Clears the hint, then loads whatever read_orvo_options gives for an empty option string.
void OrvoOptionsDialog::restore_defaults() {
    hint_->clear();
    set_controls(read_orvo_options({}));
}

// Opens a save dialog at the current name with the Orvo kind's filter; cancelling returns an empty
// string.
QString OrvoOptionsDialog::browse_output(const QString& current) {
    return QFileDialog::getSaveFileName(this, "Choose the output Orvo filename...", current,
                                        save_dialog_filter(kKindOrv));
}

}  // namespace kvt
