// The converter's option dialog.
#pragma once

#include <QList>

#include "kvtvideo/core/options/convert_options.h"
#include "kvtvideo/gui/dialogs/compress_parts.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace kvt {

// The dialog overrides three hooks of CompressDialogBase: build_options, restore_defaults and
// browse_output.
class ConvertOptionsDialog : public CompressDialogBase {
    Q_OBJECT
public:
    // `input` is the (single) input name the output name follows.
    ConvertOptionsDialog(const QString& selection, const QString& input, const OutputBoxSetup& output,
                         const QString& options, Prompter& prompter, QWidget* parent = nullptr);

    // set_controls and controls move a whole ConvertControls snapshot into and out of the widgets,
    // so callers never touch the controls one by one.
    void set_controls(const ConvertControls& c);
    ConvertControls controls() const;
    // Until choose_output_type changes it, type_ holds kTypeDefault, which is what this returns.
    int output_type() const { return type_; }
    // As choosing the entry from the "Output type..." menu.
    void choose_output_type(int type);
    // The kind-table index the output is written as.
    int output_kind() const;
    // These accessors hand out the widgets themselves, so callers can read or drive them directly.
    QCheckBox* video_box() const { return video_; }
    QCheckBox* audio_box() const { return audio_; }
    QCheckBox* colors256_box() const { return colors256_; }
    QGroupBox* palette_group() const { return palette_; }
    QLineEdit* palette_file_box() const { return palette_file_; }
    QRadioButton* palette_file_button() const { return palette_from_file_; }

private:
    QString build_options() const override;
    void restore_defaults() override;
    QString browse_output(const QString& current) override;
    // The ConvertToggle value names which control changed, so one handler can serve several check
    // boxes.
    void toggled(ConvertToggle which);
    void update_converter();
    void show_type_menu();

    QString input_;
    // Starts at kTypeDefault, so output_type() has a value before any menu choice.
    int type_ = kTypeDefault;
    bool updating_ = false;
    QCheckBox* video_;
    QGroupBox *picture_, *palette_, *sound_;
    QLineEdit *force_, *adjust_, *start_, *end_;
    QLineEdit *crop_left_, *crop_top_, *crop_width_, *crop_height_, *scaled_width_, *scaled_height_;
    QLineEdit *contrast_, *black_clamp_, *brightness_, *gamma_, *smooth_;
    QCheckBox* denoise_;
    // Held as QAbstractButton lists rather than named members, so a group's choice can be handled
    // as a position in its list.
    QList<QAbstractButton*> lines_;
    QCheckBox* blended_;
    QCheckBox* audio_;
    QLineEdit *track_, *input_start_, *input_end_, *input_skip_, *convert_rate_, *override_rate_;
    QList<QAbstractButton*> convert_formats_, override_formats_;
    QCheckBox* colors256_;
    QLineEdit *palette_use_, *palette_begin_, *palette_rotate_, *palette_every_;
    QRadioButton *palette_input_, *palette_from_file_;
    QLineEdit* palette_file_;
    QPushButton* palette_browse_;
    QList<QAbstractButton*> system_colors_, halftoning_, eight_bit_;
};

}  // namespace kvt
