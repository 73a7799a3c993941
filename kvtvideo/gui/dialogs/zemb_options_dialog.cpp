// The Zembra compressor's option dialog.
#include "kvtvideo/gui/dialogs/zemb_options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kvtvideo/core/kind_table.h"

namespace kvt {

// Adds a caption label spanning two columns at `row` and the radio buttons side by side on `row +
// 1`, so each call takes two grid rows; the caller steps by two (6, 8, 10). Returns the buttons in
// the order of `choices`, which makes a list index match a choice index.
QList<QAbstractButton*> add_option_buttons(QWidget* parent, QGridLayout* grid, int row, const QString& label,
                                           const QStringList& choices) {
    auto* line = new QHBoxLayout;
    // The explicit group keeps these buttons apart from every other radio button under the same
    // parent. The palette box holds three such sets plus its own input/file pair, and without a
    // group Qt's auto-exclusivity would make all of them one exclusive set.
    auto* group = new QButtonGroup(parent);
    QList<QAbstractButton*> out;
    for (const QString& c : choices) {
        auto* b = new QRadioButton(c, parent);
        group->addButton(b);
        line->addWidget(b);
        out << b;
    }
    grid->addWidget(new QLabel(label, parent), row, 0, 1, 2);
    grid->addLayout(line, row + 1, 0, 1, 2);
    return out;
}

// Builds every control, wires the enabling and browse handlers, then fills the controls by parsing
// `options`. The connections are made before `set_controls`, so the enabling reacts to the initial
// values as well.
ZembOptionsDialog::ZembOptionsDialog(const QString& selection, const OutputBoxSetup& output,
                                     const QString& options, const QString& hint, Prompter& prompter,
                                     QWidget* parent)
    : CompressDialogBase(QString("Zembra Compressor - %1 ...").arg(selection), prompter, parent) {
    help_topic = "cws";
    faq_page = "zembfaq.htm";
    // Holds the tab pages and then whatever `build_frame` adds below them.
    auto* body = new QVBoxLayout(this);
    // Two pages: what the rate and sound are, and what the pictures get.
    auto* pages = new QTabWidget(this);
    auto* first = new QWidget(pages);
    auto* second = new QWidget(pages);
    pages->addTab(first, "Rate, audio and frames");
    pages->addTab(second, "Picture and palette");
    // The first tab has two columns, the data rate and audio on the left and the frames and hint
    // in the middle.
    auto* first_columns = new QHBoxLayout(first);
    auto* left = new QVBoxLayout;
    auto* middle = new QVBoxLayout;
    first_columns->addLayout(left);
    first_columns->addLayout(middle);
    // The second tab has the size and filters in one column and the palette in another.
    auto* second_columns = new QHBoxLayout(second);
    auto* picture_column = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    second_columns->addLayout(picture_column);
    second_columns->addLayout(right);
    body->addWidget(pages);

    auto* rates = new QGroupBox(" Data rate: ", this);
    auto* rg = new QGridLayout(rates);
    // These three radio buttons share the `rates` parent and no group, so Qt's auto-exclusivity
    // makes them one exclusive set.
    by_bytes_ = new QRadioButton("Compress to a data rate (bytes):", rates);
    by_percent_ = new QRadioButton("Compress to a % of the original:", rates);
    lossless_ = new QRadioButton("Compress losslessly", rates);
    rate_bytes_ = new QLineEdit(rates);
    rate_percent_ = new QLineEdit(rates);
    rg->addWidget(by_bytes_, 0, 0);
    rg->addWidget(rate_bytes_, 0, 1);
    rg->addWidget(by_percent_, 1, 0);
    rg->addWidget(rate_percent_, 1, 1);
    rg->addWidget(lossless_, 2, 0);
    rg->addWidget(new QLabel("Peak data rate as a:", rates), 3, 0);
    peak_multiple_ = new QRadioButton("multiple of the overall data rate:", rates);
    peak_bytes_ = new QRadioButton("specific data rate (bytes):", rates);
    // Without this group the two peak buttons would join the three rate buttons in a single
    // exclusive set, since all five share the `rates` parent.
    auto* peak_group = new QButtonGroup(rates);
    peak_group->addButton(peak_multiple_);
    peak_group->addButton(peak_bytes_);
    peak_multiple_text_ = new QLineEdit(rates);
    peak_bytes_text_ = new QLineEdit(rates);
    rg->addWidget(peak_multiple_, 4, 0);
    rg->addWidget(peak_multiple_text_, 4, 1);
    rg->addWidget(peak_bytes_, 5, 0);
    rg->addWidget(peak_bytes_text_, 5, 1);
    preview_ = add_edit(rg, 6, 0, "How many frames to preview during bandwidth allocation (2-64): ");
    left->addWidget(rates);

    auto* sound = new QGroupBox(" Audio: ", this);
    auto* sg = new QGridLayout(sound);
    audio_ = new QCheckBox("Compress audio:", sound);
    orvo_audio_ = new QCheckBox("Use Orvo Audio compression", sound);
    sg->addWidget(audio_, 0, 0);
    sg->addWidget(orvo_audio_, 0, 1);
    level_ =
        add_edit(sg, 1, 0, "Compression level (0=perceptually lossless, 4=barely lossy, 99=very lossy):");
    sound_rate_ = add_edit(sg, 2, 0, "Convert to:  frequency (11025, etc):");
    auto* formats = new QHBoxLayout;
    // The list order fixes the stored `sound_format` index, so 0 is "8-bit/mono" and 3 is
    // "16-bit/stereo".
    for (const char* f : {"8-bit/mono", "8-bit/stereo", "16-bit/mono", "16-bit/stereo"}) {
        auto* b = new QCheckBox(f, sound);
        formats->addWidget(b);
        sound_formats_ << b;
    }
    // `sound_formats_` holds check boxes rather than radio buttons; they are read and written only
    // by index through `check_index` and `checked_index`.
    make_optional_choice(sound_formats_);
    sg->addLayout(formats, 3, 0, 1, 2);
    left->addWidget(sound);

    auto* frames = new QGroupBox(" Frame rate, key frames and range: ", this);
    auto* fg = new QGridLayout(frames);
    force_ = add_edit(fg, 0, 0, "Force (no adding or removing) to:");
    adjust_ = add_edit(fg, 1, 0, "Adjust (adds/removes frames) to:");
    key_changed_ = add_edit(fg, 2, 0, "At % changed:");
    key_every_ = add_edit(fg, 3, 0, "Key at least every:");
    start_ = add_edit(fg, 4, 0, "Start:");
    end_ = add_edit(fg, 5, 0, "End:");
    middle->addWidget(frames);

    auto* size = new QGroupBox(" Size: ", this);
    auto* zg = new QGridLayout(size);
    zg->addWidget(new QLabel("Crop:", size), 0, 0);
    // Column 2 puts "Top" and "Height" beside "Left" and "Width" on the same rows.
    crop_left_ = add_edit(zg, 1, 0, "Left:");
    crop_top_ = add_edit(zg, 1, 2, "Top:");
    crop_width_ = add_edit(zg, 2, 0, "Width:");
    crop_height_ = add_edit(zg, 2, 2, "Height:");
    zg->addWidget(new QLabel("Scale to:", size), 3, 0);
    scaled_width_ = add_edit(zg, 4, 0, "Width:");
    scaled_height_ = add_edit(zg, 4, 2, "Height:");
    auto* scl = new QHBoxLayout;
    scl->addWidget(new QLabel("Scaling compression:", size));
    // The stored `scaling_compression` is one above the list index, so 1 is "Interlaced" and 2 is
    // "Doubled".
    for (const char* l : {"Interlaced", "Doubled"}) {
        auto* b = new QCheckBox(l, size);
        scl->addWidget(b);
        scaling_compression_ << b;
    }
    make_optional_choice(scaling_compression_);
    zg->addLayout(scl, 5, 0, 1, 4);
    picture_column->addWidget(size);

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
    deint->addWidget(new QLabel("De-interlacing:", filters));
    // The same one-above offset as scaling applies: `deinterlace.lines` 1 is "Even lines" and 2 is
    // "Odd lines".
    for (const char* l : {"Even lines", "Odd lines"}) {
        auto* b = new QCheckBox(l, filters);
        deint->addWidget(b);
        lines_ << b;
    }
    make_optional_choice(lines_);
    blended_ = new QCheckBox("Blended", filters);
    deint->addWidget(blended_);
    pg->addLayout(deint, 6, 0, 1, 2);
    picture_column->addWidget(filters);

    auto* palette = new QGroupBox(" Palette: ", this);
    auto* cg = new QGridLayout(palette);
    palette_use_ = add_edit(cg, 0, 0, "To use:");
    palette_begin_ = add_edit(cg, 1, 0, "To begin at:");
    palette_rotate_ = add_edit(cg, 2, 0, "To rotate:");
    palette_every_ = add_edit(cg, 3, 0, "Calculate a new optimized palette for every how many frames:");
    cg->addWidget(new QLabel("Use palette from:", palette), 4, 0);
    // `palette_input_` and `palette_from_file_` have no group, so they are exclusive only with
    // each other. The button sets added below each get their own group.
    palette_input_ = new QRadioButton("The input file", palette);
    palette_from_file_ = new QRadioButton("File:", palette);
    palette_file_ = new QLineEdit(palette);
    palette_browse_ = new QPushButton("...", palette);
    auto* from = new QHBoxLayout;
    from->addWidget(palette_input_);
    from->addWidget(palette_from_file_);
    from->addWidget(palette_file_, 1);
    from->addWidget(palette_browse_);
    cg->addLayout(from, 5, 0, 1, 2);
    // Each of these three lists is indexed directly by the stored value, so `system_colors` 0 is
    // "On new palettes".
    system_colors_ =
        add_option_buttons(palette, cg, 6, "Windows system colors:", {"On new palettes", "Always", "Never"});
    halftoning_ =
        add_option_buttons(palette, cg, 8, "Perform halftoning:", {"On high-color", "Always", "Never"});
    eight_bit_ = add_option_buttons(
        palette, cg, 10, "On 8-bit input file:", {"Use existing palette", "Create new", "New on changes"});
    right->addWidget(palette);

    middle->addWidget(
        new QLabel("Hint entry - Start, end, rate, peak, key,\n"
                   "ctrst, smth, blck, brght, gmma, denoise:",
                   this));
    hint_ = new QPlainTextEdit(this);
    // The hint text is kept apart from the option string; `hint()` reads it back.
    hint_->setPlainText(hint);
    middle->addWidget(hint_);

    build_frame(body, "&Zemb", output);
    add_button("...", palette_browse_);
    // A radio button that is not connected is still covered, because switching choice in an
    // exclusive set always toggles at least one connected button. For the peak pair,
    // `peak_multiple_` toggles on every change, and for the palette pair, `palette_from_file_`
    // does.
    for (QRadioButton* b : {by_bytes_, by_percent_, lossless_, peak_multiple_, palette_from_file_})
        connect(b, &QRadioButton::toggled, this, &ZembOptionsDialog::update_enabling);
    connect(audio_, &QCheckBox::toggled, this, &ZembOptionsDialog::update_enabling);
    connect(palette_browse_, &QPushButton::clicked, this, [this] {
        // The picture filter is built from the second entry of `main_filters()`, followed by an
        // all-files filter. The dialog opens at the name already typed, and a cancelled dialog
        // returns an empty name, which leaves the box unchanged.
        const QString& graphics = main_filters()[1].text;
        const QString name = QFileDialog::getOpenFileName(
            this, "Choose the input palette filename...", palette_file_->text(),
            qt_filter(graphics, main_filters()[1].patterns) + ";;" + qt_filter("All files (*.*)", "*.*"));
        if (!name.isEmpty()) palette_file_->setText(name);
    });
    // `read_zemb_options` parses the option string into `ZembControls`; `build_options` does the
    // reverse through `zemb_options`.
    set_controls(read_zemb_options(options));
}

// Each text box is enabled only while the choice it belongs to is checked. The audio level and
// Orvo audio controls follow the audio check box.
void ZembOptionsDialog::update_enabling() {
    rate_bytes_->setEnabled(by_bytes_->isChecked());
    rate_percent_->setEnabled(by_percent_->isChecked());
    peak_multiple_text_->setEnabled(peak_multiple_->isChecked());
    peak_bytes_text_->setEnabled(peak_bytes_->isChecked());
    level_->setEnabled(audio_->isChecked());
    orvo_audio_->setEnabled(audio_->isChecked());
    palette_file_->setEnabled(palette_from_file_->isChecked());
    palette_browse_->setEnabled(palette_from_file_->isChecked());
}

// Puts every field of `c` into its control. The list-backed fields use different offsets:
// `scaling_compression` and `deinterlace.lines` are stored one above the index, while
// `sound_format`, `system_colors`, `halftoning` and `eight_bit` are the index itself.
void ZembOptionsDialog::set_controls(const ZembControls& c) {
    (c.rate == ZembRate::bytes     ? by_bytes_
     : c.rate == ZembRate::percent ? by_percent_
                                   : lossless_)
        ->setChecked(true);
    rate_bytes_->setText(c.rate_bytes);
    rate_percent_->setText(c.rate_percent);
    (c.peak_multiple ? peak_multiple_ : peak_bytes_)->setChecked(true);
    peak_multiple_text_->setText(c.peak_multiple_text);
    peak_bytes_text_->setText(c.peak_bytes);
    // The overwrite check box comes from the base dialog, not from this class.
    overwrite_box()->setChecked(c.overwrite);
    audio_->setChecked(c.audio);
    orvo_audio_->setChecked(c.orvo_audio);
    level_->setText(c.audio_level);
    preview_->setText(c.preview);
    force_->setText(c.force);
    adjust_->setText(c.adjust);
    key_changed_->setText(c.key_changed);
    key_every_->setText(c.key_every);
    check_index(scaling_compression_, c.scaling_compression - 1);
    crop_left_->setText(c.crop_left);
    crop_top_->setText(c.crop_top);
    crop_width_->setText(c.crop_width);
    crop_height_->setText(c.crop_height);
    scaled_width_->setText(c.scaled_width);
    scaled_height_->setText(c.scaled_height);
    contrast_->setText(c.contrast);
    black_clamp_->setText(c.black_clamp);
    brightness_->setText(c.brightness);
    gamma_->setText(c.gamma);
    smooth_->setText(c.smooth);
    denoise_->setChecked(c.denoise);
    check_index(lines_, c.deinterlace.lines - 1);
    blended_->setChecked(c.deinterlace.blended);
    start_->setText(c.start);
    end_->setText(c.end);
    sound_rate_->setText(c.sound_rate);
    check_index(sound_formats_, c.sound_format);
    palette_use_->setText(c.palette_use);
    palette_begin_->setText(c.palette_begin);
    palette_rotate_->setText(c.palette_rotate);
    palette_every_->setText(c.palette_every);
    (c.palette_from_file ? palette_from_file_ : palette_input_)->setChecked(true);
    palette_file_->setText(c.palette_file);
    // The value is used as a list index with no range check, so it must be 0, 1 or 2.
    system_colors_[c.system_colors]->setChecked(true);
    halftoning_[c.halftoning]->setChecked(true);
    eight_bit_[c.eight_bit]->setChecked(true);
    set_scaling_type(c.scaling_type);
    // Called explicitly because `setChecked` on a button that is already checked emits no
    // `toggled`, which would leave the enabling stale.
    update_enabling();
}

// Reads the controls back into a `ZembControls`, mirroring `set_controls`. Every text is trimmed,
// so a box holding only spaces reads as an empty string.
ZembControls ZembOptionsDialog::controls() const {
    ZembControls c;
    // With neither of the first two buttons checked, the rate counts as lossless.
    c.rate = by_bytes_->isChecked()     ? ZembRate::bytes
             : by_percent_->isChecked() ? ZembRate::percent
                                        : ZembRate::lossless;
    c.rate_bytes = rate_bytes_->text().trimmed();
    c.rate_percent = rate_percent_->text().trimmed();
    c.peak_multiple = peak_multiple_->isChecked();
    c.peak_multiple_text = peak_multiple_text_->text().trimmed();
    c.peak_bytes = peak_bytes_text_->text().trimmed();
    c.overwrite = overwrite_box()->isChecked();
    c.audio = audio_->isChecked();
    c.orvo_audio = orvo_audio_->isChecked();
    c.audio_level = level_->text().trimmed();
    c.preview = preview_->text().trimmed();
    c.force = force_->text().trimmed();
    c.adjust = adjust_->text().trimmed();
    c.key_changed = key_changed_->text().trimmed();
    c.key_every = key_every_->text().trimmed();
    // Adds one to the index to keep the stored one-above form, so index 1 ("Doubled") is saved as
    // 2.
    c.scaling_compression = checked_index(scaling_compression_) + 1;
    c.crop_left = crop_left_->text().trimmed();
    c.crop_top = crop_top_->text().trimmed();
    c.crop_width = crop_width_->text().trimmed();
    c.crop_height = crop_height_->text().trimmed();
    c.scaled_width = scaled_width_->text().trimmed();
    c.scaled_height = scaled_height_->text().trimmed();
    c.contrast = contrast_->text().trimmed();
    c.black_clamp = black_clamp_->text().trimmed();
    c.brightness = brightness_->text().trimmed();
    c.gamma = gamma_->text().trimmed();
    c.smooth = smooth_->text().trimmed();
    c.denoise = denoise_->isChecked();
    c.deinterlace = {checked_index(lines_) + 1, blended_->isChecked()};
    c.start = start_->text().trimmed();
    c.end = end_->text().trimmed();
    c.sound_rate = sound_rate_->text().trimmed();
    // Stored as the index itself, with no offset.
    c.sound_format = checked_index(sound_formats_);
    c.palette_use = palette_use_->text().trimmed();
    c.palette_begin = palette_begin_->text().trimmed();
    c.palette_rotate = palette_rotate_->text().trimmed();
    c.palette_every = palette_every_->text().trimmed();
    c.palette_from_file = palette_from_file_->isChecked();
    c.palette_file = palette_file_->text().trimmed();
    c.system_colors = checked_index(system_colors_);
    c.halftoning = checked_index(halftoning_);
    c.eight_bit = checked_index(eight_bit_);
    c.scaling_type = scaling_type();
    return c;
}

QString ZembOptionsDialog::hint() const { return hint_->toPlainText().trimmed(); }

// Builds the option string fresh from the controls each time it is called.
QString ZembOptionsDialog::build_options() const { return zemb_options(controls()); }

// Clears the hint as well, then reloads every control from the default option string, as the
// constructor does from `options`.
void ZembOptionsDialog::restore_defaults() {
    hint_->clear();
    set_controls(read_zemb_options(kZembCompDefault));
}

// A cancelled save dialog returns an empty string.
QString ZembOptionsDialog::browse_output(const QString& current) {
    return QFileDialog::getSaveFileName(this, "Choose the output Zembra filename...", current,
                                        save_dialog_filter(kKindZmb));
}

}  // namespace kvt
