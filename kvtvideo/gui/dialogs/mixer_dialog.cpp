// The mixer dialogs.
#include "kvtvideo/gui/dialogs/mixer_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/options/mixer_open.h"
#include "kvtvideo/core/options/mixer_texts.h"
#include "kvtvideo/core/prompter.h"

namespace kvt {

namespace {

// Check boxes that act as one group: checking one clears the others and
// clicking the checked one again leaves none checked.
template <size_t N>
void make_group(const std::array<QCheckBox*, N>& boxes) {
    // Each box's handler captures a copy of the array and reacts only when its box turns on.
    // Unchecking the others sends them toggled(false), which returns at once, so nothing recurses.
    // Because the boxes are plain check boxes, unchecking the checked one leaves none set.
    for (QCheckBox* box : boxes)
        QObject::connect(box, &QCheckBox::toggled, box, [boxes, box](bool on) {
            if (!on) return;
            for (QCheckBox* other : boxes)
                if (other != box) other->setChecked(false);
        });
}

// Returns the 1-based position of the first checked box, or 0 when none is checked. For example,
// with "Treat as 16-bit/mono" checked in treat_, the result is 3.
template <size_t N>
int checked_number(const std::array<QCheckBox*, N>& boxes) {
    for (size_t i = 0; i < N; ++i)
        if (boxes[i]->isChecked()) return static_cast<int>(i) + 1;
    return 0;
}

// Checks only the box at 1-based position number and clears the rest. A number of 0, or one past
// N, leaves every box clear.
template <size_t N>
void check_number(const std::array<QCheckBox*, N>& boxes, int number) {
    for (size_t i = 0; i < N; ++i) boxes[i]->setChecked(static_cast<int>(i) + 1 == number);
}

// Text is trimmed before use, so surrounding spaces never reach the option writers or the browse
// dialogs.
QString text_of(const QLineEdit* e) { return e->text().trimmed(); }
std::string std_text(const QLineEdit* e) { return text_of(e).toStdString(); }

}  // namespace

// The layout is built top to bottom: file names, the numbered edits, the two format groups, then
// the buttons. decode(options) runs last, once every control that set_state writes exists.
MixerDialog::MixerDialog(bool zembra, const QString& movie, const QString& sound, const QString& output,
                         const QString& options, Prompter& prompter, QWidget* parent)
    : QDialog(parent), zembra_(zembra), prompter_(prompter) {
    // The title template for the chosen kind gets the movie name in place of %1.
    setWindowTitle(QString(zembra ? mixer_text::kZembraTitle : mixer_text::kOrvoTitle).arg(movie));
    auto* layout = new QVBoxLayout(this);
    auto* names = new QGridLayout;
    sound_ = new QLineEdit(sound, this);
    output_box_ = new QLineEdit(output, this);
    auto* sound_browse = new QPushButton("Browse...", this);
    auto* output_browse = new QPushButton("Browse...", this);
    names->addWidget(new QLabel("Input sound filename:", this), 0, 0);
    names->addWidget(sound_, 0, 1);
    names->addWidget(sound_browse, 0, 2);
    names->addWidget(new QLabel(mixer_text::kSoundNote, this), 1, 1);
    names->addWidget(new QLabel(zembra ? "Output Zembra filename:" : "Output Orvo filename:", this), 2, 0);
    names->addWidget(output_box_, 2, 1);
    names->addWidget(output_browse, 2, 2);
    layout->addLayout(names);

    auto* grid = new QGridLayout;
    int row = 0;
    // The lambda shares row with the direct row++ uses below, so the order of these calls decides
    // the grid rows.
    auto edit = [&](const char* label) {
        auto* e = new QLineEdit(this);
        auto* l = new QLabel(label, this);
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        ++row;
        return e;
    };
    overwrite_ = new QCheckBox("Automatic overwrite?", this);
    loop_ = new QCheckBox("Loop input audio", this);
    grid->addWidget(overwrite_, row, 0);
    grid->addWidget(loop_, row++, 1);
    level_ = edit("Sound compression level (0=perceptually lossless, 4=barely lossy, 99=very lossy):");
    // Only the Zembra mixer has this box. For Orvo, orvo_audio_ stays nullptr, and state() and
    // set_state() check for that.
    if (zembra) {
        orvo_audio_ = new QCheckBox("Use Orvo Audio compression", this);
        grid->addWidget(orvo_audio_, row++, 1);
    }
    track_ = edit(zembra ? "Mix into what track number (1 to 7 - replaces existing track):"
                         : "Mix into what Orvo track number (replaces existing track data):");
    frame_rate_ = edit("Force frame rate (fractional frame rates ok):");
    start_frame_ = edit("Start mixing at what frame (use minus to specify milliseconds):");
    layout->addLayout(grid);

    auto* formats = new QHBoxLayout;
    auto* out_box = new QGroupBox(" O&utput sound format: ", this);
    auto* out_layout = new QGridLayout(out_box);
    out_rate_ = new QLineEdit(out_box);
    out_layout->addWidget(new QLabel("Rate (11025, etc):", out_box), 0, 0);
    out_layout->addWidget(out_rate_, 0, 1);
    const char* out_labels[] = {"Convert to 8-bit/mono", "Convert to 8-bit/stereo", "Convert to 16-bit/mono",
                                "Convert to 16-bit/stereo"};
    // Four labels for the four entries of formats_, placed from row 1 because the rate edit holds
    // row 0.
    for (size_t i = 0; i < formats_.size(); ++i) {
        formats_[i] = new QCheckBox(out_labels[i], out_box);
        out_layout->addWidget(formats_[i], static_cast<int>(i) + 1, 0, 1, 2);
    }
    formats->addWidget(out_box);

    auto* in_box = new QGroupBox(" O&verride input format: ", this);
    auto* in_layout = new QGridLayout(in_box);
    int in_row = 0;
    auto in_edit = [&](const char* label) {
        auto* e = new QLineEdit(in_box);
        in_layout->addWidget(new QLabel(label, in_box), in_row, 0);
        in_layout->addWidget(e, in_row++, 1);
        return e;
    };
    in_rate_ = in_edit("Rate (11025, etc):");
    start_ms_ = in_edit("Start input at (ms):");
    end_ms_ = in_edit("End input at (ms):");
    in_track_ = in_edit("Input from track:");
    skip_ = in_edit("Skip into (bytes):");
    const char* treat_labels[] = {"Treat as 8-bit/mono", "Treat as 8-bit/stereo", "Treat as 16-bit/mono",
                                  "Treat as 16-bit/stereo", "Mix as non-sound"};
    // Five labels for the five entries of treat_, placed below the five input edits and continuing
    // in_row.
    for (size_t i = 0; i < treat_.size(); ++i) {
        treat_[i] = new QCheckBox(treat_labels[i], in_box);
        in_layout->addWidget(treat_[i], in_row++, 0, 1, 2);
    }
    formats->addWidget(in_box);
    layout->addLayout(formats);
    // Grouping waits until both arrays are filled, because each handler iterates over the whole
    // array.
    make_group(formats_);
    make_group(treat_);

    auto* row_buttons = new QHBoxLayout;
    for (const char* label : {"&Mix", "Ba&tch", "&Cancel", "&Defaults", "&Help"}) {
        auto* b = new QPushButton(label, this);
        b->setAutoDefault(false);
        buttons_ << b;
        row_buttons->addWidget(b);
    }
    layout->addLayout(row_buttons);
    // Mix is the only default button, so Enter mixes; the loop above turned auto-default off for
    // all of them.
    button("&Mix")->setDefault(true);
    connect(button("&Mix"), &QPushButton::clicked, this, [this] { close_with(Outcome::mix); });
    connect(button("Ba&tch"), &QPushButton::clicked, this, [this] { close_with(Outcome::batch); });
    connect(button("&Cancel"), &QPushButton::clicked, this, &QDialog::reject);
    // Defaults clears the output format, then decodes the kind's default string: the Zembra
    // default text, or an empty string for Orvo.
    connect(button("&Defaults"), &QPushButton::clicked, this, [this] {
        check_number(formats_, 0);
        decode(zembra_ ? options::kZembraMixerDefaults : "");
    });
    connect(button("&Help"), &QPushButton::clicked, this, [this] {
        if (help) help(zembra_ ? "mas" : "mab");
    });
    connect(sound_browse, &QPushButton::clicked, this, &MixerDialog::browse_sound);
    connect(output_browse, &QPushButton::clicked, this, &MixerDialog::browse_output);
    decode(options);
}

QPushButton* MixerDialog::button(const QString& label) const {
    for (QPushButton* b : buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

// Snapshots every control. Edit texts are trimmed, each format group becomes a 1-based number with
// 0 meaning none, and orvo_audio is false when the box does not exist.
options::MixerState MixerDialog::state() const {
    options::MixerState s;
    s.overwrite = overwrite_->isChecked();
    s.loop = loop_->isChecked();
    s.level = std_text(level_);
    s.orvo_audio = orvo_audio_ && orvo_audio_->isChecked();
    s.track = std_text(track_);
    s.frame_rate = std_text(frame_rate_);
    s.start_frame = std_text(start_frame_);
    s.out_rate = std_text(out_rate_);
    s.out_format = checked_number(formats_);
    s.in_rate = std_text(in_rate_);
    s.start_ms = std_text(start_ms_);
    s.end_ms = std_text(end_ms_);
    s.in_track = std_text(in_track_);
    s.skip = std_text(skip_);
    s.treat_as = checked_number(treat_);
    return s;
}

// The inverse of state(). Format numbers go through check_number, so an out-of-range value clears
// the group. orvo_audio is dropped for Orvo.
void MixerDialog::set_state(const options::MixerState& s) {
    overwrite_->setChecked(s.overwrite);
    loop_->setChecked(s.loop);
    level_->setText(QString::fromStdString(s.level));
    if (orvo_audio_) orvo_audio_->setChecked(s.orvo_audio);
    track_->setText(QString::fromStdString(s.track));
    frame_rate_->setText(QString::fromStdString(s.frame_rate));
    start_frame_->setText(QString::fromStdString(s.start_frame));
    out_rate_->setText(QString::fromStdString(s.out_rate));
    check_number(formats_, s.out_format);
    in_rate_->setText(QString::fromStdString(s.in_rate));
    start_ms_->setText(QString::fromStdString(s.start_ms));
    end_ms_->setText(QString::fromStdString(s.end_ms));
    in_track_->setText(QString::fromStdString(s.in_track));
    skip_->setText(QString::fromStdString(s.skip));
    check_number(treat_, s.treat_as);
}

// Writes the snapshot with the writer for this dialog's kind and trims the result, so
// decode(options()) round-trips through the same pair of functions.
QString MixerDialog::options() const {
    const options::MixerState s = state();
    return QString::fromStdString(zembra_ ? options::write_zembra_mixer(s) : options::write_orvo_mixer(s))
        .trimmed();
}

void MixerDialog::decode(const QString& text) {
    const std::string line = text.toStdString();
    set_state(zembra_ ? options::read_zembra_mixer(line) : options::read_orvo_mixer(line));
}

QString MixerDialog::sound() const { return text_of(sound_); }

// The raw box texts are checked by check_mixer_names. On an error, a notice is shown and the
// dialog stays open with the outcome unchanged. On success, the checked output name and the
// outcome are stored before accept(), so the caller can read both after exec returns.
void MixerDialog::close_with(Outcome outcome) {
    const MixerOutput checked = check_mixer_names(sound_->text(), output_box_->text(), zembra_);
    if (!checked.error.isEmpty()) {
        prompter_.notice(text::kNoticeCaption, checked.error, true);
        return;
    }
    output_ = checked.output;
    outcome_ = outcome;
    accept();
}

// Starts in the folder of the current sound name and filters on the WAV entry of the kind table. A
// cancelled dialog returns an empty name, which leaves the box as it was.
void MixerDialog::browse_sound() {
    const QString name = QFileDialog::getOpenFileName(
        this, "Choose the input sound filename...", QFileInfo(sound()).absolutePath(),
        qt_filter(kind_table()[kKindWav].filter_text, kind_table()[kKindWav].filter_patterns));
    if (!name.isEmpty()) sound_->setText(name);
}

// The output kind entry, Zembra or Orvo, supplies both the caption and the filter. The dialog
// starts at the current trimmed output name.
void MixerDialog::browse_output() {
    const auto& kind = kind_table()[zembra_ ? kKindZmb : kKindOrv];
    const QString name = QFileDialog::getSaveFileName(
        this, zembra_ ? "Choose the output Zembra filename..." : "Choose the output Orvo filename...",
        text_of(output_box_), qt_filter(kind.filter_text, kind.filter_patterns));
    if (!name.isEmpty()) output_box_->setText(name);
}

}  // namespace kvt
