// Choosing the movie and the sound a mixer works on from the selection.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "kvtvideo/core/file_kind.h"

namespace kvt {

struct MixerInputs {
    QString error;  // set when the mixer can't open
    QString movie;  // a movie inside a program as "name|offset"
    QString movie_file;
    QString sound;
};

using Identify = std::function<Identified(const QString&)>;

// The first name is the movie and the second the sound; they are swapped
// when only the second is a movie of the mixer's kind.
MixerInputs choose_mixer_inputs(const QStringList& names, bool zembra, const Identify& identify);

// "No input sound filename ..." when either is empty after trimming; else the
// output with the kind's extension added when it has none.
struct MixerOutput {
    QString error;
    QString output;
};
MixerOutput check_mixer_names(const QString& sound, const QString& output, bool zembra);

}  // namespace kvt
