// The Zembra player dialog.
#include "kvtvideo/gui/dialogs/player_zembra.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "kvtvideo/core/options/player_lists.h"

namespace kvt {

namespace {

// Order must match the flag pointer lists in state and set_state and the eight slots of flags_.
constexpr const char* kFlagLabels[] = {"Show a playback summary",
                                       "Show frame numbers in caption",
                                       "Don't skip frames",
                                       "Don't pause when focus is lost",
                                       "Use DirectSound",
                                       "Sound only",
                                       "Preload the entire file into memory",
                                       "Fill read ahead on file open"};

// Item indices follow array positions, which is what the state's index fields store.
template <size_t N>
QComboBox* entries(QWidget* parent, const std::array<const char*, N>& items) {
    auto* c = new QComboBox(parent);
    for (const char* e : items) c->addItem(e);
    return c;
}

}  // namespace

// The widgets are built first, and decode runs last because set_state touches every control;
// finish adds the shared buttons below.
ZembraPlayerDialog::ZembraPlayerDialog(const QString& movies, const QString& options, Prompter& prompter,
                                       QWidget* parent)
    : PlayerDialogBase(true, movies, prompter, parent), style_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    loop_ = checked_edit(top, 0, "Loop the playback (blank for infinite):");
    rate_ = checked_edit(top, 1, "Use this frame rate (blank for fast):");
    layout->addLayout(top);

    auto* flags = new QGridLayout;
    for (size_t i = 0; i < flags_.size(); ++i) {
        flags_[i] = new QCheckBox(kFlagLabels[i], this);
        // Eight flags in two columns of four: i = 5 goes to row 1, column 1.
        flags->addWidget(flags_[i], static_cast<int>(i % 4), static_cast<int>(i / 4));
    }
    layout->addLayout(flags);

    auto* middle = new QHBoxLayout;
    auto* style_box = new QGroupBox(" Window St&yle: ", this);
    auto* style_layout = new QVBoxLayout(style_box);
    const char* styles[] = {"Title bar and border", "Thin border / no title bar",
                            "Thick border / no title bar", "No title bar or border"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(styles[i], style_box);
        // Ids 0 to 3 are the state's style values; this dialog has one more style than the Orvo
        // one.
        style_->addButton(b, i);
        style_layout->addWidget(b);
    }
    on_top_ = new QCheckBox("Always on top?", style_box);
    hide_cursor_ = new QCheckBox("Hide Windows mouse cursor in the Zembra window", style_box);
    style_layout->addWidget(on_top_);
    style_layout->addWidget(hide_cursor_);
    middle->addWidget(style_box);

    auto* keys_box = new QGroupBox(" Dis&able: ", this);
    auto* keys_layout = new QVBoxLayout(keys_box);
    const char* keys[] = {"Pause (space bar)", "Skip to next (period)", "Cancel (escape)"};
    // keys_[i] maps to bit i of disabled_keys.
    for (size_t i = 0; i < keys_.size(); ++i) {
        keys_[i] = new QCheckBox(keys[i], keys_box);
        keys_layout->addWidget(keys_[i]);
    }
    middle->addWidget(keys_box);

    auto* place = new QGridLayout;
    left_ = labelled_edit(place, 0, 0, "Left:");
    top_ = labelled_edit(place, 0, 2, "Top:");
    width_ = labelled_edit(place, 1, 0, "Width:");
    height_ = labelled_edit(place, 1, 2, "Height:");
    middle->addLayout(place);
    layout->addLayout(middle);

    auto* lists = new QGridLayout;
    resolution_ = entries(this, options::kZembraResolutions);
    palette_ = entries(this, options::kZembraPalette);
    height_scale_ = entries(this, options::kZembraHeightScale);
    blit_ = entries(this, options::kZembraBlitting);
    zoom_ = entries(this, options::kZembraZoom);
    no_acceleration_ = new QCheckBox("No blit acceleration", this);
    int row = 0;
    // row is captured by reference, so each call takes the next row; the check box after the list
    // uses the row left over.
    auto add = [&](const char* label, QWidget* w) {
        auto* l = new QLabel(label, this);
        l->setBuddy(w);
        lists->addWidget(l, row, 0);
        lists->addWidget(w, row, 1);
        ++row;
    };
    add("Resolution:", resolution_);
    add("Palette control:", palette_);
    add("Height scale:", height_scale_);
    add("Blitting style:", blit_);
    add("On 2x zoom:", zoom_);
    // Sits under the drop-downs in their column, with no label.
    lists->addWidget(no_acceleration_, row, 1);
    layout->addLayout(lists);

    auto* numbers = new QGridLayout;
    read_ahead_ = labelled_edit(numbers, 0, 0, "Total memory to use for the read ahead buffer (in bytes):");
    read_speed_ =
        labelled_edit(numbers, 1, 0, "Simulate this read speed (bytes/sec - 300000 for 2x CD-ROM):");
    tracks_ = labelled_edit(numbers, 2, 0, "Play tracks (masked):");
    layout->addLayout(numbers);
    finish(layout);
    // Unlike the Orvo dialog, no control here is enabled or disabled by another besides the loop
    // and rate edits.
    decode(options);
}

options::ZembraPlayerState ZembraPlayerDialog::state() const {
    options::ZembraPlayerState s;
    s.loop = loop_.get();
    s.rate = rate_.get();
    // Same order as kFlagLabels, so flags_[i] writes into the matching field.
    bool* flags[] = {&s.summary,      &s.frame_numbers, &s.no_skip, &s.no_pause,
                     &s.direct_sound, &s.sound_only,    &s.preload, &s.fill_read_ahead};
    for (size_t i = 0; i < flags_.size(); ++i) *flags[i] = flags_[i]->isChecked();
    // checkedId is -1 when no style is checked; the clamp stores 0.
    s.style = std::max(0, style_->checkedId());
    s.on_top = on_top_->isChecked();
    s.hide_cursor = hide_cursor_->isChecked();
    s.left = left_->text().trimmed().toStdString();
    s.top = top_->text().trimmed().toStdString();
    s.width = width_->text().trimmed().toStdString();
    s.height = height_->text().trimmed().toStdString();
    s.read_ahead = read_ahead_->text().trimmed().toStdString();
    s.read_speed = read_speed_->text().trimmed().toStdString();
    s.tracks = tracks_->text().trimmed().toStdString();
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i]->isChecked()) s.disabled_keys |= 1 << i;
    s.resolution = resolution_->currentIndex();
    s.palette = palette_->currentIndex();
    s.height_scale = height_scale_->currentIndex();
    s.blit = blit_->currentIndex();
    s.zoom = zoom_->currentIndex();
    s.no_acceleration = no_acceleration_->isChecked();
    return s;
}

void ZembraPlayerDialog::set_state(const options::ZembraPlayerState& s) {
    loop_.set(s.loop);
    rate_.set(s.rate);
    const bool flags[] = {s.summary,      s.frame_numbers, s.no_skip, s.no_pause,
                          s.direct_sound, s.sound_only,    s.preload, s.fill_read_ahead};
    for (size_t i = 0; i < flags_.size(); ++i) flags_[i]->setChecked(flags[i]);
    // Checking one button of the exclusive group unchecks the others.
    style_->button(s.style)->setChecked(true);
    on_top_->setChecked(s.on_top);
    hide_cursor_->setChecked(s.hide_cursor);
    left_->setText(QString::fromStdString(s.left));
    top_->setText(QString::fromStdString(s.top));
    width_->setText(QString::fromStdString(s.width));
    height_->setText(QString::fromStdString(s.height));
    read_ahead_->setText(QString::fromStdString(s.read_ahead));
    read_speed_->setText(QString::fromStdString(s.read_speed));
    tracks_->setText(QString::fromStdString(s.tracks));
    // Reads bit i back into keys_[i].
    for (size_t i = 0; i < keys_.size(); ++i) keys_[i]->setChecked((s.disabled_keys >> i) & 1);
    resolution_->setCurrentIndex(s.resolution);
    palette_->setCurrentIndex(s.palette);
    height_scale_->setCurrentIndex(s.height_scale);
    blit_->setCurrentIndex(s.blit);
    zoom_->setCurrentIndex(s.zoom);
    no_acceleration_->setChecked(s.no_acceleration);
}

// Serialises the controls through the state value.
std::string ZembraPlayerDialog::rebuild() const { return options::write_zembra_player(state()); }

void ZembraPlayerDialog::show_options(const std::string& options) {
    set_state(options::read_zembra_player(options));
}

// Exclusivity is dropped so buttons 1 to 3 can be unchecked, then restored; button 0 keeps its
// state.
void ZembraPlayerDialog::clear_style_buttons() {
    style_->setExclusive(false);
    for (int i = 1; i < 4; ++i) style_->button(i)->setChecked(false);
    style_->setExclusive(true);
}

}  // namespace kvt
