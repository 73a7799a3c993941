// The compressor and converter option dialogs behind the main window's
// buttons. The hint texts live here for the life of the front end.
#pragma once

#include "kvtvideo/gui/option_dialogs.h"

class QWidget;

namespace kvt {

class Prompter;

// Opens modal option dialogs parented to owner_ and turns the way each one closed into a
// CompressRequest. It keeps one hint text per compressor, so a hint edited in one dialog is
// offered again in the next.
class CompressOptionDialogs : public OptionDialogs {
public:
    // The prompter is held as a pointer so set_prompter can replace it later. The Prompter must
    // outlive every dialog call made through this object.
    CompressOptionDialogs(QWidget* owner, Prompter& prompter, QString tool_dir)
        : owner_(owner), prompter_(&prompter), tool_dir_(std::move(tool_dir)) {}

    void set_prompter(Prompter& prompter) { prompter_ = &prompter; }

    std::optional<CompressRequest> compressor(const char* program, const QString& input,
                                              const QString& default_output, QString& saved_options) override;
    std::optional<CompressRequest> converter(const QString& input, const QString& default_output,
                                             QString& saved_options) override;
    std::optional<CompressRequest> compressor_batch(const char* program, const QString& selection,
                                                    const QString& folder, QString& saved_options) override;
    std::optional<CompressRequest> converter_batch(const QString& selection, const QString& folder,
                                                   QString& saved_options) override;
    std::optional<QString> new_hint_file(const char* program) override;

    // Names equal to the Orvo program pick orvo_hint_; every other name picks zemb_hint_.
    QString& hint(const char* program);

private:
    std::optional<CompressRequest> run_compressor(const char* program, const QString& selection,
                                                  const QString& input, const QString& output, bool batch,
                                                  QString& saved_options);
    std::optional<CompressRequest> run_converter(const QString& selection, const QString& input,
                                                 const QString& output, bool batch, QString& saved_options);

    QWidget* owner_;
    Prompter* prompter_;
    // Passed as help_dir to each dialog, where it is joined by plain concatenation with the help
    // and FAQ page names.
    QString tool_dir_;
    QString orvo_hint_;
    QString zemb_hint_;
};

}  // namespace kvt
