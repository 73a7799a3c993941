// A prompter for tests: records every notice and question, and answers
// questions from a script (No when the script runs out).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "kvtvideo/core/prompter.h"

namespace kvttest {

struct Shown {
    QString caption;
    QString text;
    bool error = false;
    QString detail;
    bool question = false;
};

class ScriptedPrompter : public kvt::Prompter {
public:
    void notice(const QString& caption, const QString& text, bool error, const QString& detail) override;
    kvt::Answer ask(const QString& caption, const QString& text, bool with_cancel) override;

    QList<kvt::Answer> answers;
    QList<Shown> shown;
    // The texts shown, in order.
    QStringList texts() const;
};

// Writes a tiny 4:2:0 YUV4MPEG2 clip (frames of a moving ramp).
void write_y4m(const QString& path, int width, int height, int frames);
// Writes bytes to a file.
void write_file(const QString& path, const QByteArray& bytes);

}  // namespace kvttest
