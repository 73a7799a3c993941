// "Advanced Orvo Player": the Orvo player's options.
#pragma once

#include <array>

#include "kvtvideo/gui/dialogs/player_base.h"

// Forward declarations suffice for the pointer members.
class QButtonGroup;
class QComboBox;

namespace kvt {

// The Orvo player dialog: state and set_state move an OrvoPlayerState between the options value
// and the controls, and the base calls rebuild and show_options through them.
class OrvoPlayerDialog : public PlayerDialogBase {
    Q_OBJECT
public:
    OrvoPlayerDialog(const QString& movies, const QString& options, Prompter& prompter,
                     QWidget* parent = nullptr);

    options::OrvoPlayerState state() const;
    void set_state(const options::OrvoPlayerState& s);

protected:
    std::string rebuild() const override;
    void show_options(const std::string& options) override;
    void clear_style_buttons() override;

private:
    void update_depth();

    CheckedEdit loop_, rate_;
    // Ten flags in kFlagLabels order; null until the constructor creates them.
    std::array<QCheckBox*, 10> flags_{};
    QButtonGroup* style_;
    QCheckBox* on_top_;
    QLineEdit *left_, *top_, *width_, *height_, *read_ahead_, *read_speed_, *track_;
    QComboBox *scaling_, *planes_, *fullscreen_, *depth_, *blit_;
    // Bit i of disabled_keys is keys_[i].
    std::array<QCheckBox*, 3> keys_{};
};

}  // namespace kvt
