// Where the tools' option dialogs plug in. Until a tool has its dialog, the
// saved options and the default output name are used as they are.
#pragma once

#include <QString>
#include <optional>

namespace kvt {

struct CompressRequest {
    QString output;
    QString options;
    QString hint_file;   // temporary file the compressor deletes after reading
    bool queue = false;  // "Ba&tch": queue the job(s) instead of running
    int kind = -1;       // batch converter: the kind-table index of the outputs
};

class OptionDialogs {
public:
    virtual ~OptionDialogs() = default;
    // The compressor's settings for one input (program: "orvo" or "zemb");
    // nothing when the user cancelled.
    virtual std::optional<CompressRequest> compressor(const char* program, const QString& input,
                                                      const QString& default_output, QString& saved_options) {
        (void)program;
        (void)input;
        return CompressRequest{default_output, saved_options, {}};
    }
    virtual std::optional<CompressRequest> converter(const QString& input, const QString& default_output,
                                                     QString& saved_options) {
        (void)input;
        return CompressRequest{default_output, saved_options, {}};
    }
    // The settings for a batch of inputs (`selection` names them): the output
    // folder in `output`; the jobs are always queued.
    virtual std::optional<CompressRequest> compressor_batch(const char* program, const QString& selection,
                                                            const QString& folder, QString& saved_options) {
        (void)program;
        (void)selection;
        return CompressRequest{folder, saved_options, {}, true};
    }
    virtual std::optional<CompressRequest> converter_batch(const QString& selection, const QString& folder,
                                                           QString& saved_options) {
        (void)selection;
        return CompressRequest{folder, saved_options, {}, true};
    }
    // A new hint file with the compressor's remembered hint text, for one
    // more queued job (each job's compressor deletes its own); empty for none,
    // nothing when it could not be written (the user was told).
    virtual std::optional<QString> new_hint_file(const char* program) {
        (void)program;
        return QString();
    }
    // Player options for the movies; nothing when cancelled.
    virtual std::optional<QString> player(const char* program, const QString& movies,
                                          QString& saved_options) {
        (void)program;
        (void)movies;
        return saved_options;
    }
    // Whether the mixer, list editor and compiler dialogs exist yet.
    virtual bool has_mixer() const { return false; }
};

}  // namespace kvt
