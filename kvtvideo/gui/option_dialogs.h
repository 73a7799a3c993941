// Where the tools' option dialogs plug in. Until a tool has its dialog, the
// saved options and the default output name are used as they are.
#pragma once

#include <QString>
#include <optional>

namespace kvt {

struct CompressRequest {
    QString output;
    QString options;
    QString hint_file;  // temporary file the compressor deletes after reading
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
