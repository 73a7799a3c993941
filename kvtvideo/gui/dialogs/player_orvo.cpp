// The Orvo player dialog.
#include "kvtvideo/gui/dialogs/player_orvo.h"

#include <QAbstractItemView>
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

// The order must match the flag pointer lists in state and set_state, and the count must match the
// ten slots of flags_.
constexpr const char* kFlagLabels[] = {"Show a playback summary",
                                       "Show runtime playback statistics",
                                       "Don't skip frames",
                                       "Don't pause when focus is lost",
                                       "Preload the entire file into memory",
                                       "Don't use multi-threaded I/O",
                                       "Don't fill in open",
                                       "Clear outside window to black",
                                       "Hide Windows mouse cursor in the Orvo window",
                                       "Use waveOut for output"};

// Item indices follow array positions, so the indices stored in the state are positions in these
// lists.
template <size_t N>
QComboBox* combo(QWidget* parent, const std::array<const char*, N>& entries) {
    auto* c = new QComboBox(parent);
    for (const char* e : entries) c->addItem(e);
    return c;
}

}  // namespace

// The widgets are built first, and decode runs last because set_state touches every control.
// finish adds the shared buttons under the controls.
OrvoPlayerDialog::OrvoPlayerDialog(const QString& movies, const QString& options, Prompter& prompter,
                                   QWidget* parent)
    : PlayerDialogBase(false, movies, prompter, parent), style_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    loop_ = checked_edit(top, 0, "Loop the playback (blank for infinite):");
    rate_ = checked_edit(top, 1, "Use this frame rate (blank for fast):");
    layout->addLayout(top);

    auto* flags = new QGridLayout;
    for (size_t i = 0; i < flags_.size(); ++i) {
        flags_[i] = new QCheckBox(kFlagLabels[i], this);
        // Ten flags in two columns of five: i = 7 goes to row 2, column 1.
        flags->addWidget(flags_[i], static_cast<int>(i % 5), static_cast<int>(i / 5));
    }
    layout->addLayout(flags);

    auto* middle = new QHBoxLayout;
    auto* style_box = new QGroupBox(" Window St&yle: ", this);
    auto* style_layout = new QVBoxLayout(style_box);
    const char* styles[] = {"Title bar and border", "Thick border / no title bar", "No title bar or border"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(styles[i], style_box);
        // Button ids 0 to 2 are the values the state's style field holds.
        style_->addButton(b, i);
        style_layout->addWidget(b);
    }
    on_top_ = new QCheckBox("Always on top?", style_box);
    style_layout->addWidget(on_top_);
    middle->addWidget(style_box);

    auto* keys_box = new QGroupBox(" Dis&able: ", this);
    auto* keys_layout = new QVBoxLayout(keys_box);
    const char* keys[] = {"Pause (space bar)", "Skip to next (period)", "Cancel (escape)"};
    // keys_[i] maps to bit i of disabled_keys in state and set_state.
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
    scaling_ = combo(this, options::kOrvoScaling);
    planes_ = combo(this, options::kOrvoPlanes);
    fullscreen_ = combo(this, options::kOrvoFullScreen);
    depth_ = combo(this, options::kOrvoDepths);
    blit_ = combo(this, options::kOrvoBlitting);
    // The depth names are long: the drop-down is half as wide again as the box.
    depth_->view()->setMinimumWidth(depth_->sizeHint().width() * 3 / 2);
    int row = 0;
    // row is captured by reference, so each call fills the next row; a second widget goes to
    // column 2, which puts depth beside full-screen.
    auto add = [&](const char* label, QWidget* w, QWidget* second = nullptr) {
        auto* l = new QLabel(label, this);
        l->setBuddy(w);
        lists->addWidget(l, row, 0);
        lists->addWidget(w, row, 1);
        if (second) lists->addWidget(second, row, 2);
        ++row;
    };
    add("Decompression scaling options:", scaling_);
    add("Planes:", planes_);
    add("Full-screen:", fullscreen_, depth_);
    add("Blitting style:", blit_);
    layout->addLayout(lists);

    auto* numbers = new QGridLayout;
    read_ahead_ = labelled_edit(numbers, 0, 0, "Memory for read ahead buffer (in bytes):");
    read_speed_ =
        labelled_edit(numbers, 1, 0, "Simulate this read speed (bytes/sec - 300000 for 2x CD-ROM):");
    track_ = labelled_edit(numbers, 2, 0, "Play this sound track number:");
    layout->addLayout(numbers);
    finish(layout);

    // Connected before decode, so the depth box's enabling follows any later full-screen change.
    connect(fullscreen_, &QComboBox::currentIndexChanged, this, &OrvoPlayerDialog::update_depth);
    decode(options);
}

// Depth can be chosen only when full-screen is set to anything but its first entry.
void OrvoPlayerDialog::update_depth() { depth_->setEnabled(fullscreen_->currentIndex() != 0); }

options::OrvoPlayerState OrvoPlayerDialog::state() const {
    options::OrvoPlayerState s;
    s.loop = loop_.get();
    s.rate = rate_.get();
    // Same order as kFlagLabels, so flags_[i] writes into the matching field.
    bool* flags[] = {&s.summary,        &s.statistics, &s.no_skip,     &s.no_pause,    &s.preload,
                     &s.no_threaded_io, &s.no_fill,    &s.clear_black, &s.hide_cursor, &s.wave_out};
    for (size_t i = 0; i < flags_.size(); ++i) *flags[i] = flags_[i]->isChecked();
    // checkedId is -1 when no style is checked; the clamp stores style 0 in that case.
    s.style = std::max(0, style_->checkedId());
    s.on_top = on_top_->isChecked();
    s.left = left_->text().trimmed().toStdString();
    s.top = top_->text().trimmed().toStdString();
    s.width = width_->text().trimmed().toStdString();
    s.height = height_->text().trimmed().toStdString();
    s.scaling = scaling_->currentIndex();
    s.planes = planes_->currentIndex();
    s.read_ahead = read_ahead_->text().trimmed().toStdString();
    s.read_speed = read_speed_->text().trimmed().toStdString();
    s.track = track_->text().trimmed().toStdString();
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i]->isChecked()) s.disabled_keys |= 1 << i;
    s.fullscreen = fullscreen_->currentIndex();
    s.depth = depth_->currentIndex();
    s.blit = blit_->currentIndex();
    return s;
}

void OrvoPlayerDialog::set_state(const options::OrvoPlayerState& s) {
    loop_.set(s.loop);
    rate_.set(s.rate);
    const bool flags[] = {s.summary,        s.statistics, s.no_skip,     s.no_pause,    s.preload,
                          s.no_threaded_io, s.no_fill,    s.clear_black, s.hide_cursor, s.wave_out};
    for (size_t i = 0; i < flags_.size(); ++i) flags_[i]->setChecked(flags[i]);
    // Checking one button of the exclusive group unchecks the others.
    style_->button(s.style)->setChecked(true);
    on_top_->setChecked(s.on_top);
    left_->setText(QString::fromStdString(s.left));
    top_->setText(QString::fromStdString(s.top));
    width_->setText(QString::fromStdString(s.width));
    height_->setText(QString::fromStdString(s.height));
    scaling_->setCurrentIndex(s.scaling);
    planes_->setCurrentIndex(s.planes);
    read_ahead_->setText(QString::fromStdString(s.read_ahead));
    read_speed_->setText(QString::fromStdString(s.read_speed));
    track_->setText(QString::fromStdString(s.track));
    // Reads bit i back: 5 checks Pause and Cancel and leaves Skip clear.
    for (size_t i = 0; i < keys_.size(); ++i) keys_[i]->setChecked((s.disabled_keys >> i) & 1);
    fullscreen_->setCurrentIndex(s.fullscreen);
    depth_->setCurrentIndex(s.depth);
    blit_->setCurrentIndex(s.blit);
    // Called directly because setCurrentIndex signals nothing when the index does not change,
    // which would leave depth's enabling stale.
    update_depth();
}

// Serialises the current controls through the state value.
std::string OrvoPlayerDialog::rebuild() const { return options::write_orvo_player(state()); }

void OrvoPlayerDialog::show_options(const std::string& options) {
    set_state(options::read_orvo_player(options));
}

// An exclusive group will not let its checked button be unchecked, so exclusivity is turned off to
// clear buttons 1 and 2, then restored; button 0 keeps its state.
void OrvoPlayerDialog::clear_style_buttons() {
    style_->setExclusive(false);
    style_->button(1)->setChecked(false);
    style_->button(2)->setChecked(false);
    style_->setExclusive(true);
}

}  // namespace kvt
