// The Orvo compressor's option dialog.
#pragma once

#include <QList>

#include "kvtvideo/core/options/orvo_options.h"
#include "kvtvideo/gui/dialogs/compress_parts.h"

// The dialog's controls are held only as pointers; these forward declarations are enough for the
// members and accessors below.
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kvt {

// A compression options dialog built on CompressDialogBase: the three overrides supply its option
// string, its defaults and its output browsing, while set_controls and controls move an
// OrvoControls value into and out of the widgets.
class OrvoOptionsDialog : public CompressDialogBase {
    Q_OBJECT
public:
    // `selection` names the input(s) in the title; `options` is the saved
    // string; `hint` the remembered hint text.
    OrvoOptionsDialog(const QString& selection, const OutputBoxSetup& output, const QString& options,
                      const QString& hint, Prompter& prompter, QWidget* parent = nullptr);

    // Fills the widgets from a whole OrvoControls value; controls() reads the same value back from
    // them.
    void set_controls(const OrvoControls& c);
    OrvoControls controls() const;
    // The hint text, trimmed, as taken when the dialog closed.
    QString hint() const;
    // Direct access to single widgets, so callers can read or drive one control without going
    // through OrvoControls.
    QPlainTextEdit* hint_box() const { return hint_; }
    QCheckBox* audio_box() const { return audio_; }
    QLineEdit* audio_level_box() const { return level_; }
    QLineEdit* rate_bytes_box() const { return rate_bytes_; }
    QLineEdit* rate_percent_box() const { return rate_percent_; }
    QRadioButton* rate_percent_button() const { return by_percent_; }

private:
    // Hooks the base class calls; the base decides when each one runs.
    QString build_options() const override;
    void restore_defaults() override;
    QString browse_output(const QString& current) override;
    void update_enabling();

    // The four radio buttons and the four text boxes on the next line are separate members, so
    // each choice and its text are read one by one.
    QRadioButton *by_bytes_, *by_percent_, *peak_multiple_, *peak_bytes_;
    QLineEdit *rate_bytes_, *rate_percent_, *peak_multiple_text_, *peak_bytes_text_;
    QCheckBox* audio_;
    QLineEdit* level_;
    QLineEdit* preview_;
    QLineEdit *contrast_, *black_clamp_, *brightness_, *gamma_, *smooth_;
    QCheckBox* denoise_;
    // Groups of buttons kept as lists rather than as named members, so code that handles them
    // walks the list by position.
    QList<QAbstractButton*> lines_;
    QCheckBox* blended_;
    QLineEdit *force_, *adjust_, *key_changed_, *key_every_;
    QCheckBox* alpha_;
    QComboBox* scaling_compression_;
    QCheckBox* grayscale_;
    QLineEdit *crop_left_, *crop_top_, *crop_width_, *crop_height_, *scaled_width_, *scaled_height_;
    QLineEdit *start_, *end_, *sound_rate_;
    QList<QAbstractButton*> sound_formats_;
    QPlainTextEdit* hint_;
};

}  // namespace kvt
