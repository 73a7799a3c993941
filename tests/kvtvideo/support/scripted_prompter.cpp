/*
 * Records each notice and question raised by the code under test in shown, in call order, with
 * question telling the two apart. Questions are answered from the front of answers, and No is
 * returned once it is empty. It also provides the file writers the tests use to build their
 * inputs.
 */
#include "scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvttest {

void ScriptedPrompter::notice(const QString& caption, const QString& text, bool error,
                              const QString& detail) {
    shown << Shown{caption, text, error, detail, false};
}

kvt::Answer ScriptedPrompter::ask(const QString& caption, const QString& text, bool with_cancel) {
    (void)with_cancel;
    shown << Shown{caption, text, false, {}, true};
    // takeFirst consumes the answer, so each question uses the next scripted one.
    return answers.isEmpty() ? kvt::Answer::no : answers.takeFirst();
}

QStringList ScriptedPrompter::texts() const {
    QStringList out;
    for (const Shown& s : shown) out << s.text;
    return out;
}

void write_file(const QString& path, const QByteArray& bytes) {
    // Creates missing parent folders, so nested names such as sub/b.avi can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // If the file cannot be opened, nothing is written and nothing is reported.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void write_y4m(const QString& path, int width, int height, int frames) {
    QByteArray out = QString("YUV4MPEG2 W%1 H%2 F25:1 Ip A1:1 C420jpeg\n").arg(width).arg(height).toLatin1();
    for (int f = 0; f < frames; ++f) {
        out += "FRAME\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out += static_cast<char>((x * 4 + y * 2 + f * 8) & 0xFF);
        // Each chroma plane has width/2 x height/2 bytes, with U at 110 + f and V at 140 - f, so
        // the chroma also differs from frame to frame.
        out += QByteArray(width / 2 * (height / 2), static_cast<char>(110 + f));
        out += QByteArray(width / 2 * (height / 2), static_cast<char>(140 - f));
    }
    write_file(path, out);
}

}  // namespace kvttest
