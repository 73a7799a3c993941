// "Advanced Zembra Player": the Zembra player's options.
#pragma once

#include <array>

#include "kvtvideo/gui/dialogs/player_base.h"

// Forward declarations suffice for the pointer members.
class QButtonGroup;
class QComboBox;

namespace kvt {

// The Zembra player dialog: state and set_state move a ZembraPlayerState between the controls and
// the options, and the base calls rebuild and show_options through them.
class ZembraPlayerDialog : public PlayerDialogBase {
    Q_OBJECT
public:
    ZembraPlayerDialog(const QString& movies, const QString& options, Prompter& prompter,
                       QWidget* parent = nullptr);

    options::ZembraPlayerState state() const;
    void set_state(const options::ZembraPlayerState& s);

protected:
    std::string rebuild() const override;
    void show_options(const std::string& options) override;
    void clear_style_buttons() override;

private:
    CheckedEdit loop_, rate_;
    // Eight flags in kFlagLabels order; null until the constructor fills them.
    std::array<QCheckBox*, 8> flags_{};
    QButtonGroup* style_;
    // hide_cursor_ sits in the style box here, while the Orvo dialog keeps it among its flags.
    QCheckBox *on_top_, *hide_cursor_, *no_acceleration_;
    QLineEdit *left_, *top_, *width_, *height_, *read_ahead_, *read_speed_, *tracks_;
    QComboBox *resolution_, *palette_, *height_scale_, *blit_, *zoom_;
    // Bit i of disabled_keys is keys_[i].
    std::array<QCheckBox*, 3> keys_{};
};

}  // namespace kvt
