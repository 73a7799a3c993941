// The Zembra compressor's option dialog.
#pragma once

#include <QList>

#include "kvtvideo/core/options/zemb_options.h"
#include "kvtvideo/gui/dialogs/compress_parts.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kvt {

// The option dialog for the Zembra compressor. It maps a `ZembControls` record onto its widgets
// and back, and turns that record into an option string for the base dialog.
class ZembOptionsDialog : public CompressDialogBase {
    Q_OBJECT
public:
    // `options` is parsed to fill the controls; `hint` fills the hint box as given. `selection`
    // appears in the window title.
    ZembOptionsDialog(const QString& selection, const OutputBoxSetup& output, const QString& options,
                      const QString& hint, Prompter& prompter, QWidget* parent = nullptr);

    // Replaces every control's state with `c` and refreshes which controls are enabled.
    void set_controls(const ZembControls& c);
    // Collects the current control state, with all texts trimmed.
    ZembControls controls() const;
    QString hint() const;
    // These accessors expose single widgets, so outside code can read or drive them without going
    // through `controls()`.
    QPlainTextEdit* hint_box() const { return hint_; }
    QCheckBox* audio_box() const { return audio_; }
    QCheckBox* orvo_audio_box() const { return orvo_audio_; }
    QLineEdit* audio_level_box() const { return level_; }
    QLineEdit* rate_bytes_box() const { return rate_bytes_; }
    QLineEdit* rate_percent_box() const { return rate_percent_; }
    QRadioButton* lossless_button() const { return lossless_; }
    QLineEdit* palette_file_box() const { return palette_file_; }

private:
    // These are the hooks the base dialog calls to build the options, reset to the defaults and
    // choose the output file.
    QString build_options() const override;
    void restore_defaults() override;
    QString browse_output(const QString& current) override;
    // Connected to the toggles of the rate, peak, audio and palette-source controls.
    void update_enabling();

    QRadioButton *by_bytes_, *by_percent_, *lossless_, *peak_multiple_, *peak_bytes_;
    QLineEdit *rate_bytes_, *rate_percent_, *peak_multiple_text_, *peak_bytes_text_;
    QCheckBox *audio_, *orvo_audio_;
    QLineEdit* level_;
    QLineEdit* preview_;
    QLineEdit *force_, *adjust_, *key_changed_, *key_every_;
    // Check boxes read by index. The stored value is one above the index, so the first box is
    // stored as 1.
    QList<QAbstractButton*> scaling_compression_;
    QLineEdit *crop_left_, *crop_top_, *crop_width_, *crop_height_, *scaled_width_, *scaled_height_;
    QLineEdit *contrast_, *black_clamp_, *brightness_, *gamma_, *smooth_;
    QCheckBox* denoise_;
    QList<QAbstractButton*> lines_;
    QCheckBox* blended_;
    QLineEdit *start_, *end_, *sound_rate_;
    // Read by index with no offset.
    QList<QAbstractButton*> sound_formats_;
    QLineEdit *palette_use_, *palette_begin_, *palette_rotate_, *palette_every_;
    QRadioButton *palette_input_, *palette_from_file_;
    QLineEdit* palette_file_;
    QPushButton* palette_browse_;
    // Each list is one exclusive button group made by `add_option_buttons`, and each stored value
    // indexes it directly.
    QList<QAbstractButton*> system_colors_, halftoning_, eight_bit_;
    QPlainTextEdit* hint_;
};

// A group of option buttons with the labels, one always chosen.
QList<QAbstractButton*> add_option_buttons(QWidget* parent, QGridLayout* grid, int row, const QString& label,
                                           const QStringList& choices);

}  // namespace kvt
