// The converter's option dialog.
#include "kvtvideo/gui/dialogs/convert_options_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/messages.h"

namespace kvt {

namespace {

// Adds a row of check boxes spanning four grid columns, with at most one checked. The returned
// list follows the order of labels, so checked_index gives the position in labels.
QList<QAbstractButton*> add_choices(QWidget* parent, QGridLayout* grid, int row, const QStringList& labels) {
    auto* line = new QHBoxLayout;
    QList<QAbstractButton*> out;
    for (const QString& l : labels) {
        auto* b = new QCheckBox(l, parent);
        line->addWidget(b);
        out << b;
    }
    make_optional_choice(out);
    grid->addLayout(line, row, 0, 1, 4);
    return out;
}

}  // namespace

// Builds every group of controls, then the shared frame, then loads the saved options. input_
// supplies the extension used when update_converter renames the output.
ConvertOptionsDialog::ConvertOptionsDialog(const QString& selection, const QString& input,
                                           const OutputBoxSetup& output, const QString& options,
                                           Prompter& prompter, QWidget* parent)
    : CompressDialogBase(QString("Orvo Converter - %1 ...").arg(selection), prompter, parent), input_(input) {
    // With this topic the help page is "orvohcon.htm".
    help_topic = "con";
    faq_page = "orvofaq.htm";
    auto* body = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    body->addLayout(columns);

    // The video box enables or disables the whole picture_ group in update_converter.
    video_ = new QCheckBox("Convert &Video:", this);
    left->addWidget(video_);
    picture_ = new QGroupBox(this);
    auto* pg = new QGridLayout(picture_);
    force_ = add_edit(pg, 0, 0, "Force (no adding or removing) to:");
    adjust_ = add_edit(pg, 1, 0, "Adjust (adds/removes frames) to:");
    pg->addWidget(new QLabel("Frame range:", picture_), 2, 0);
    start_ = add_edit(pg, 3, 0, "Start:");
    end_ = add_edit(pg, 3, 2, "End:");
    pg->addWidget(new QLabel("Crop:", picture_), 4, 0);
    crop_left_ = add_edit(pg, 5, 0, "Left:");
    crop_top_ = add_edit(pg, 5, 2, "Top:");
    crop_width_ = add_edit(pg, 6, 0, "Width:");
    crop_height_ = add_edit(pg, 6, 2, "Height:");
    pg->addWidget(new QLabel("Scale to:", picture_), 7, 0);
    scaled_width_ = add_edit(pg, 8, 0, "Width:");
    scaled_height_ = add_edit(pg, 8, 2, "Height:");
    contrast_ = add_edit(pg, 9, 0, "Contrast - 0 (none) to 127 (max):");
    black_clamp_ = add_edit(pg, 10, 0, "Black clamp - 0 (none) to 255 (all):");
    brightness_ = add_edit(pg, 11, 0, "Brightness % - from 0 (dark) to 100 (no change) and up (bright):");
    gamma_ = add_edit(pg, 12, 0, "Gamma correct - from 0 (dark) to 1.0 (no change) and up (bright):");
    smooth_ = add_edit(pg, 13, 0, "Smooth % - 0 (none) to 100 (max): ");
    denoise_ = new QCheckBox("De-noise:", picture_);
    pg->addWidget(denoise_, 14, 0);
    auto* deint = new QHBoxLayout;
    deint->addWidget(new QLabel("De-interlace:", picture_));
    // Index 0 is even lines and 1 is odd lines. controls() stores checked_index + 1, so 0 means
    // none, 1 even and 2 odd; set_controls subtracts 1 again.
    for (const char* l : {"Even lines", "Odd lines"}) {
        auto* b = new QCheckBox(l, picture_);
        deint->addWidget(b);
        lines_ << b;
    }
    make_optional_choice(lines_);
    // Blended is separate from the even/odd choice and can be checked on its own.
    blended_ = new QCheckBox("Blended", picture_);
    deint->addWidget(blended_);
    pg->addLayout(deint, 15, 0, 1, 4);
    left->addWidget(picture_);

    // The palette group is enabled only when both this box and video are checked.
    colors256_ = new QCheckBox("Output as 256 colors (uncheck for true-color conversions):", this);
    right->addWidget(colors256_);
    palette_ = new QGroupBox(this);
    auto* cg = new QGridLayout(palette_);
    palette_use_ = add_edit(cg, 0, 0, "To use:");
    palette_begin_ = add_edit(cg, 1, 0, "To begin at:");
    palette_rotate_ = add_edit(cg, 2, 0, "To rotate:");
    palette_every_ = add_edit(cg, 3, 0, "Calculate a new optimized palette for every how many frames:");
    cg->addWidget(new QLabel("Use palette from:", palette_), 4, 0);
    palette_input_ = new QRadioButton("The input file", palette_);
    palette_from_file_ = new QRadioButton("File:", palette_);
    palette_file_ = new QLineEdit(palette_);
    palette_browse_ = new QPushButton("...", palette_);
    auto* from = new QHBoxLayout;
    from->addWidget(palette_input_);
    from->addWidget(palette_from_file_);
    from->addWidget(palette_file_, 1);
    from->addWidget(palette_browse_);
    cg->addLayout(from, 5, 0, 1, 2);
    cg->addWidget(new QLabel("Windows system colors:", palette_), 6, 0);
    // Stored as checked_index + 1, so 0 means neither, 1 Always and 2 Never. Halftoning below uses
    // the same coding.
    system_colors_ = add_choices(palette_, cg, 7, {"Always", "Never"});
    cg->addWidget(new QLabel("Perform halftoning:", palette_), 8, 0);
    halftoning_ = add_choices(palette_, cg, 9, {"Always", "Never"});
    cg->addWidget(new QLabel("On 8-bit input file:", palette_), 10, 0);
    // Unlike the other choices, the index is stored with no offset, and controls() never stores
    // less than 0.
    eight_bit_ = add_choices(palette_, cg, 11, {"Use existing palette", "Create new", "New on changes"});
    right->addWidget(palette_);

    audio_ = new QCheckBox("Convert &Audio:", this);
    right->addWidget(audio_);
    sound_ = new QGroupBox(this);
    auto* sg = new QGridLayout(sound_);
    track_ = add_edit(sg, 0, 0, "Input from track:");
    input_start_ = add_edit(sg, 1, 0, "Start input at (ms):");
    input_end_ = add_edit(sg, 2, 0, "End input at (ms):");
    input_skip_ = add_edit(sg, 3, 0, "Skip into file (bytes):");
    sg->addWidget(new QLabel("Convert:", sound_), 4, 0);
    convert_rate_ = add_edit(sg, 5, 0, "Rate (11025, etc):");
    // The format index is stored as it is: 0 to 3, or -1 when no box is checked. The override
    // formats below use the same coding.
    convert_formats_ = add_choices(
        sound_, sg, 6, {"To 8-bit/mono", "To 8-bit/stereo", "To 16-bit/mono", "To 16-bit/stereo"});
    sg->addWidget(new QLabel("Override input format:", sound_), 7, 0);
    override_rate_ = add_edit(sg, 8, 0, "Rate (11025, etc):");
    override_formats_ = add_choices(
        sound_, sg, 9, {"As 8-bit/mono", "As 8-bit/stereo", "As 16-bit/mono", "As 16-bit/stereo"});
    right->addWidget(sound_);

    // Called after all groups are built, so the output box lands on top and the button row at the
    // bottom of body.
    build_frame(body, "C&onvert", output);
    auto* type_button = new QPushButton("Output type...", this);
    // The last item in body is the button row that build_frame just appended. Nothing may be added
    // to body between build_frame and this line.
    body->itemAt(body->count() - 1)->layout()->addWidget(type_button);
    add_button("Output type...", type_button);
    // Registering the palette browse button lets button("...") find it.
    add_button("...", palette_browse_);
    connect(type_button, &QPushButton::clicked, this, &ConvertOptionsDialog::show_type_menu);
    // These use clicked, not toggled, so only user clicks can reset the type. Checks set by
    // set_controls or choose_output_type never trigger it.
    connect(video_, &QCheckBox::clicked, this, [this] { toggled(ConvertToggle::video); });
    connect(audio_, &QCheckBox::clicked, this, [this] { toggled(ConvertToggle::audio); });
    connect(colors256_, &QCheckBox::clicked, this, [this] { toggled(ConvertToggle::colors256); });
    // toggled also fires on changes made by code, so the radio check in set_controls reruns
    // update_converter.
    connect(palette_from_file_, &QRadioButton::toggled, this, &ConvertOptionsDialog::update_converter);
    // The palette picker offers the second entry of main_filters plus all files. A cancelled
    // picker leaves the box as it was.
    connect(palette_browse_, &QPushButton::clicked, this, [this] {
        const QString name =
            QFileDialog::getOpenFileName(this, "Choose the input palette filename...", palette_file_->text(),
                                         qt_filter(main_filters()[1].text, main_filters()[1].patterns) +
                                             ";;" + qt_filter("All files (*.*)", "*.*"));
        if (!name.isEmpty()) palette_file_->setText(name);
    });
    // Runs last so every widget exists. set_controls ends with update_converter, which may rename
    // the proposed output.
    set_controls(read_convert_options(options));
}

// Lists kTypeCount types with the current one marked. Dismissing the menu returns null and keeps
// the type.
void ConvertOptionsDialog::show_type_menu() {
    QMenu menu(this);
    for (int t = 0; t < kTypeCount; ++t) {
        QAction* a = menu.addAction(kConvertOutputTypes[t]);
        a->setCheckable(true);
        a->setChecked(t == type_);
        a->setData(t);
    }
    if (QAction* chosen = menu.exec(QCursor::pos())) choose_output_type(chosen->data().toInt());
}

// Types outside the table are ignored. The type's preset is applied to the current controls, and
// only the video, audio and 256-colour boxes are written back. setChecked does not emit clicked,
// so this does not reset type_ through toggled.
void ConvertOptionsDialog::choose_output_type(int type) {
    if (type < 0 || type >= kTypeCount) return;
    type_ = type;
    ConvertControls c = controls();
    apply_output_type(type, c);
    video_->setChecked(c.video);
    audio_->setChecked(c.audio);
    colors256_->setChecked(c.colors256);
    update_converter();
}

// Runs on a user click of the video, audio or 256-colour box. toggle_resets_type decides whether
// type_ falls back to kTypeDefault.
void ConvertOptionsDialog::toggled(ConvertToggle which) {
    if (toggle_resets_type(which, type_)) type_ = kTypeDefault;
    update_converter();
}

// Combines the output type with the video and audio boxes. The result drives the output name, the
// save filter and the request's kind.
int ConvertOptionsDialog::output_kind() const {
    return convert_output_kind(type_, video_->isChecked(), audio_->isChecked());
}

// The picture group and the 256-colour box follow video. The palette group needs both video and
// 256 colours. The palette file box and its button follow the File radio, and the sound group
// follows audio.
void ConvertOptionsDialog::update_converter() {
    const bool video = video_->isChecked();
    picture_->setEnabled(video);
    colors256_->setEnabled(video);
    palette_->setEnabled(video && colors256_->isChecked());
    palette_file_->setEnabled(palette_from_file_->isChecked());
    palette_browse_->setEnabled(palette_from_file_->isChecked());
    sound_->setEnabled(audio_->isChecked());
    // A batch output is a folder, and an empty box is left for close_with to reject, so neither is
    // renamed.
    if (batch() || output_edit()->text().trimmed().isEmpty()) return;
    // The output follows the kind: its own name part, the input's extension
    // as the starting point (so an unchanged kind gets "New_").
    QFileInfo out(output_edit()->text().trimmed());
    QString name = out.fileName();
    // The prefix is stripped case-insensitively so repeated renames do not stack "New_New_". For
    // example, input "in/clip.mpg" and output "out/New_clip.avi" give "out/clip.mpg", which
    // default_output_name then adjusts for the kind.
    if (name.startsWith("New_", Qt::CaseInsensitive)) name = name.mid(4);
    const QString suffix = QFileInfo(input_).suffix();
    // A name with no suffix is kept whole; otherwise only the last suffix is dropped, so "a.b.avi"
    // becomes "a.b".
    const QString base = QFileInfo(name).suffix().isEmpty() ? name : QFileInfo(name).completeBaseName();
    // A bare name such as "clip.avi" has path "." and no slash, so no directory is added and it
    // stays bare. "./clip.avi" keeps its "./".
    const QString dir =
        out.path() == "." && !output_edit()->text().contains('/') ? QString() : out.path() + '/';
    const QString renamed = dir + base + (suffix.isEmpty() ? QString() : '.' + suffix);
    output_edit()->setText(default_output_name(renamed, output_kind()));
}

// The numeric choices are mapped back to button indexes by undoing the offsets used in controls().
// update_converter runs last so enabling and the output name match the loaded values.
void ConvertOptionsDialog::set_controls(const ConvertControls& c) {
    overwrite_box()->setChecked(c.overwrite);
    force_->setText(c.force);
    adjust_->setText(c.adjust);
    start_->setText(c.start);
    end_->setText(c.end);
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
    video_->setChecked(c.video);
    input_start_->setText(c.input_start_ms);
    input_end_->setText(c.input_end_ms);
    input_skip_->setText(c.input_skip_bytes);
    convert_rate_->setText(c.convert_rate);
    check_index(convert_formats_, c.convert_format);
    override_rate_->setText(c.override_rate);
    check_index(override_formats_, c.override_format);
    audio_->setChecked(c.audio);
    track_->setText(c.track);
    palette_use_->setText(c.palette_use);
    palette_begin_->setText(c.palette_begin);
    palette_rotate_->setText(c.palette_rotate);
    palette_every_->setText(c.palette_every);
    (c.palette_from_file ? palette_from_file_ : palette_input_)->setChecked(true);
    palette_file_->setText(c.palette_file);
    check_index(system_colors_, c.system_colors - 1);
    colors256_->setChecked(c.colors256);
    check_index(halftoning_, c.halftoning - 1);
    // When 256 colours is off, the 8-bit choice is cleared; controls() then reads it back as 0.
    check_index(eight_bit_, c.colors256 ? c.eight_bit : -1);
    set_scaling_type(c.scaling_type);
    update_converter();
}

// Reads every widget and trims the text fields. The offsets here are the inverse of those in
// set_controls.
ConvertControls ConvertOptionsDialog::controls() const {
    ConvertControls c;
    c.overwrite = overwrite_box()->isChecked();
    c.force = force_->text().trimmed();
    c.adjust = adjust_->text().trimmed();
    c.start = start_->text().trimmed();
    c.end = end_->text().trimmed();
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
    // 0 means no de-interlacing, 1 even lines and 2 odd lines.
    c.deinterlace = {checked_index(lines_) + 1, blended_->isChecked()};
    c.video = video_->isChecked();
    c.input_start_ms = input_start_->text().trimmed();
    c.input_end_ms = input_end_->text().trimmed();
    c.input_skip_bytes = input_skip_->text().trimmed();
    c.convert_rate = convert_rate_->text().trimmed();
    c.convert_format = checked_index(convert_formats_);
    c.override_rate = override_rate_->text().trimmed();
    c.override_format = checked_index(override_formats_);
    c.audio = audio_->isChecked();
    c.track = track_->text().trimmed();
    c.palette_use = palette_use_->text().trimmed();
    c.palette_begin = palette_begin_->text().trimmed();
    c.palette_rotate = palette_rotate_->text().trimmed();
    c.palette_every = palette_every_->text().trimmed();
    c.palette_from_file = palette_from_file_->isChecked();
    c.palette_file = palette_file_->text().trimmed();
    c.system_colors = checked_index(system_colors_) + 1;
    c.colors256 = colors256_->isChecked();
    c.halftoning = checked_index(halftoning_) + 1;
    // 256 colours always name an 8-bit choice; the first is the usual one.
    c.eight_bit = std::max(0, checked_index(eight_bit_));
    c.scaling_type = scaling_type();
    return c;
}

// close_with calls this on every close, cancel included, so the saved string always reflects the
// last state of the controls.
QString ConvertOptionsDialog::build_options() const { return convert_options(controls()); }

// Resets the type and loads the controls parsed from an empty option string. This also resets the
// overwrite box and the scaling type.
void ConvertOptionsDialog::restore_defaults() {
    type_ = kTypeDefault;
    set_controls(read_convert_options({}));
}

// The filter follows the current output kind, so changing the type or the video and audio boxes
// changes what the save dialog offers.
QString ConvertOptionsDialog::browse_output(const QString& current) {
    return QFileDialog::getSaveFileName(this, "Choose the output filename...", current,
                                        save_dialog_filter(output_kind()));
}

}  // namespace kvt
