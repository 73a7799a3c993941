// Mixer inputs from the selection.
#include "kvtvideo/core/options/mixer_open.h"

#include <QFileInfo>

#include "kvtvideo/core/options/mixer_texts.h"

namespace kvt {

// An empty list or more than two names fails before identify is ever called.
MixerInputs choose_mixer_inputs(const QStringList& names, bool zembra, const Identify& identify) {
    MixerInputs in;
    if (names.isEmpty()) {
        in.error = mixer_text::kNoFile;
        return in;
    }
    if (names.size() > 2) {
        in.error = zembra ? mixer_text::kTooManyZembra : mixer_text::kTooManyOrvo;
        return in;
    }
    const FileKind wanted = zembra ? FileKind::zembra : FileKind::orvo;
    QString movie = names[0];
    QString sound = names.size() > 1 ? names[1] : QString();
    Identified id = identify(movie);
    if (id.kind != wanted) {
        // An empty second name is never passed to identify.
        const Identified second = sound.isEmpty() ? Identified{} : identify(sound);
        if (second.kind != wanted) {
            in.error = zembra ? mixer_text::kNoMovieZembra : mixer_text::kNoMovieOrvo;
            return in;
        }
        // After the swap the first name becomes the sound, and id describes the movie that was
        // second.
        std::swap(movie, sound);
        id = second;
    }
    in.movie_file = movie;
    // Only `movie` carries the offset, for example "demo.exe|4096"; movie_file keeps the plain
    // name for opening the file.
    in.movie = id.in_program ? QString("%1|%2").arg(movie).arg(id.offset) : movie;
    in.sound = sound;
    return in;
}

MixerOutput check_mixer_names(const QString& sound, const QString& output, bool zembra) {
    MixerOutput out;
    out.output = output.trimmed();
    // The sound name is only checked for being blank here; it is not returned.
    if (out.output.isEmpty() || sound.trimmed().isEmpty()) {
        out.error = zembra ? mixer_text::kNoNamesZembra : mixer_text::kNoNamesOrvo;
        return out;
    }
    // The extension is added only when there is none: "mix" becomes "mix.zmb" for Zembra, while
    // "mix.avi" stays as it is.
    if (QFileInfo(out.output).suffix().isEmpty()) out.output += zembra ? ".zmb" : ".orv";
    return out;
}

}  // namespace kvt
