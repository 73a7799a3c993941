// Opening the compressor and converter dialogs for the main window.
#include "kvtvideo/gui/dialogs/compress_option_dialogs.h"

#include <cstring>

#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/options/compress_jobs.h"
#include "kvtvideo/core/prompter.h"
#include "kvtvideo/core/tool_command.h"
#include "kvtvideo/gui/dialogs/convert_options_dialog.h"
#include "kvtvideo/gui/dialogs/orvo_options_dialog.h"
#include "kvtvideo/gui/dialogs/zemb_options_dialog.h"

namespace kvt {

namespace {

// Compares the characters with strcmp, not the pointers, so any string equal to program::kOrvo
// counts as Orvo; every other program name takes the Zembra path in run_compressor and hint().
bool is_orvo(const char* program) { return std::strcmp(program, program::kOrvo) == 0; }

// Runs the dialog modally and turns the way it closed into a request. saved_options is overwritten
// even on cancel, because close_with rebuilds the option string for every action. The hint is
// copied back only for dialog types that offer hint(), and only when a target is given, so the
// converter passes nullptr.
template <class Dialog>
std::optional<CompressRequest> finish(Dialog& dialog, QString& saved_options, QString* hint) {
    dialog.exec();
    saved_options = dialog.options().trimmed();
    if constexpr (requires { dialog.hint(); }) {
        if (hint) *hint = dialog.hint();
    }
    // Cancel gives no request. The third field, the hint file, starts empty; run_compressor fills
    // it for single jobs. The last flag is true only when the dialog was closed with the Batch
    // button.
    if (dialog.action() == DialogAction::cancel) return std::nullopt;
    return CompressRequest{dialog.output(), saved_options, {}, dialog.action() == DialogAction::queue};
}

}  // namespace

// Returns a reference, so a caller can edit the stored hint for that program in place. The text
// stays in this object from one dialog to the next.
QString& CompressOptionDialogs::hint(const char* program) {
    return is_orvo(program) ? orvo_hint_ : zemb_hint_;
}

// input is not used here; the dialog gets selection for its title, and setup tells single mode
// from batch mode.
std::optional<CompressRequest> CompressOptionDialogs::run_compressor(const char* program,
                                                                     const QString& selection,
                                                                     const QString& input,
                                                                     const QString& output, bool batch,
                                                                     QString& saved_options) {
    (void)input;
    const bool orvo = is_orvo(program);
    // In single mode a typed name without a suffix gets ".orv" or ".zmb" added in close_with. In
    // batch mode output is the folder and gets no extension.
    const OutputBoxSetup setup{output, batch, "No output name chosen.", orvo ? ".orv" : ".zmb"};
    std::optional<CompressRequest> request;
    if (orvo) {
        // The dialog starts from the saved options and the stored hint. finish writes the hint
        // back into orvo_hint_ before the cancel check, so edits survive a cancel.
        OrvoOptionsDialog dialog(selection, setup, saved_options, orvo_hint_, *prompter_, owner_);
        dialog.help_dir = tool_dir_;
        request = finish(dialog, saved_options, &orvo_hint_);
    } else {
        ZembOptionsDialog dialog(selection, setup, saved_options, zemb_hint_, *prompter_, owner_);
        dialog.help_dir = tool_dir_;
        request = finish(dialog, saved_options, &zemb_hint_);
    }
    // Only a single run gets a hint file, written at this point. If writing fails, new_hint_file
    // has already told the user and the whole request is dropped, so nothing is started. Batch
    // requests carry no hint file.
    if (request && !batch) {
        const auto hint_file = new_hint_file(program);
        if (!hint_file) return std::nullopt;
        request->hint_file = *hint_file;
    }
    return request;
}

std::optional<CompressRequest> CompressOptionDialogs::compressor(const char* program, const QString& input,
                                                                 const QString& default_output,
                                                                 QString& saved_options) {
    // Single mode: the one input file serves as both the title text and the input.
    return run_compressor(program, input, input, default_output, false, saved_options);
}

std::optional<CompressRequest> CompressOptionDialogs::compressor_batch(const char* program,
                                                                       const QString& selection,
                                                                       const QString& folder,
                                                                       QString& saved_options) {
    // Batch mode: there is no single input, and the default output is the folder. build_frame
    // disables the run button, so only Batch can close with a request.
    return run_compressor(program, selection, {}, folder, true, saved_options);
}

std::optional<CompressRequest> CompressOptionDialogs::run_converter(const QString& selection,
                                                                    const QString& input,
                                                                    const QString& output, bool batch,
                                                                    QString& saved_options) {
    // A single converter output with no suffix, such as "clip", becomes "clip.avi".
    const OutputBoxSetup setup{output, batch, "No output filename chosen.", ".avi"};
    ConvertOptionsDialog dialog(selection, input, setup, saved_options, *prompter_, owner_);
    dialog.help_dir = tool_dir_;
    auto request = finish(dialog, saved_options, nullptr);
    // The kind comes from the dialog's output type and its video and audio boxes. It is read here
    // while the dialog object still exists.
    if (request) request->kind = dialog.output_kind();
    return request;
}

std::optional<CompressRequest> CompressOptionDialogs::converter(const QString& input,
                                                                const QString& default_output,
                                                                QString& saved_options) {
    return run_converter(input, input, default_output, false, saved_options);
}

std::optional<CompressRequest> CompressOptionDialogs::converter_batch(const QString& selection,
                                                                      const QString& folder,
                                                                      QString& saved_options) {
    return run_converter(selection, {}, folder, true, saved_options);
}

// An error counts as any non-empty error text from write_hint_file, whatever file name comes back.
// On error the user sees a notice with the error as detail and gets nullopt.
std::optional<QString> CompressOptionDialogs::new_hint_file(const char* program) {
    QString error;
    const QString file = write_hint_file(hint(program), error);
    if (!error.isEmpty()) {
        prompter_->notice(text::kNoticeCaption, "The hint file could not be written, so nothing was started.",
                          true, error);
        return std::nullopt;
    }
    return file;
}

}  // namespace kvt
