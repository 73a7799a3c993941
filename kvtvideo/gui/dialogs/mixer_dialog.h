// "Orvo Audio Mixer" and "Zembra Audio Mixer": add or replace a movie's
// sound track.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "kvtvideo/core/options/mixer_options.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kvt {

class Prompter;

class MixerDialog : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { cancelled, mix, batch };

    MixerDialog(bool zembra, const QString& movie, const QString& sound, const QString& output,
                const QString& options, Prompter& prompter, QWidget* parent = nullptr);

    options::MixerState state() const;
    void set_state(const options::MixerState& s);
    // The option string rebuilt from the controls.
    QString options() const;
    void decode(const QString& options);

    Outcome outcome() const { return outcome_; }
    QString sound() const;
    // The checked output name (extension added) after "&Mix" or "Ba&tch".
    QString output() const { return output_; }
    QLineEdit* sound_box() const { return sound_; }
    QLineEdit* output_box() const { return output_box_; }
    QPushButton* button(const QString& label) const;

    std::function<void(const char* topic)> help;

private:
    void close_with(Outcome outcome);
    void browse_sound();
    void browse_output();

    bool zembra_;
    Prompter& prompter_;
    Outcome outcome_ = Outcome::cancelled;
    QString output_;
    QLineEdit *sound_, *output_box_;
    QCheckBox *overwrite_, *loop_, *orvo_audio_ = nullptr;
    QLineEdit *level_, *track_, *frame_rate_, *start_frame_, *out_rate_, *in_rate_, *start_ms_, *end_ms_,
        *in_track_, *skip_;
    std::array<QCheckBox*, 4> formats_{};
    std::array<QCheckBox*, 5> treat_{};
    QList<QPushButton*> buttons_;
};

}  // namespace kvt
