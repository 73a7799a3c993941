// kvtana: the Orvo movie analyser. With --report it writes an HTML page and
// needs no display; otherwise it opens its window.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "kvtvideo/kvtana/analyser_window.h"
#include "kvtvideo/kvtana/options.h"
#include "kvtvideo/kvtana/report.h"

namespace {

using namespace kvtana;

// Holds both inputs so they stay alive through the analysis; only the movie is later handed over
// to the window.
struct Opened {
    std::unique_ptr<MovieScan> movie;
    std::unique_ptr<SourceClip> source;
};

// The source clip is opened at the movie's picture size, so the movie must be opened first. A
// movie error is prefixed with the given name, while a source error is passed up as the clip
// reports it.
bool open_inputs(const Options& o, Opened& in, std::string& error) {
    in.movie = MovieScan::open(o.movie.toStdString(), error);
    if (!in.movie) {
        error = o.movie.toStdString() + ": " + error;
        return false;
    }
    if (!o.source.isEmpty()) {
        in.source = SourceClip::open(o.source.toStdString(), in.movie->width(), in.movie->height(), error);
        if (!in.source) return false;
    }
    return true;
}

int write_page(const Options& o) {
    Opened in;
    std::string error;
    if (!open_inputs(o, in, error)) {
        std::fprintf(stderr, "kvtana: %s\n", error.c_str());
        return 1;
    }
    const MovieAnalysis a = analyse(*in.movie, in.source.get());
    for (const std::string& e : a.errors) std::fprintf(stderr, "kvtana: %s\n", e.c_str());
    // The requested frame is clamped to the last one. A movie always has at least one frame,
    // because load_tables refuses a movie with none.
    const auto frame = static_cast<uint32_t>(std::min<int64_t>(o.frame, in.movie->frames() - 1));
    if (!write_report(o.report, o.movie, *in.movie, a, frame, error)) {
        std::fprintf(stderr, "kvtana: %s\n", error.c_str());
        return 1;
    }
    // The page shows what could be read; a damaged movie still fails the run.
    return a.errors.empty() ? 0 : 1;
}

int open_window(int argc, char** argv, const Options& o) {
    // The application has to exist before the message box or the window is made.
    QApplication app(argc, argv);
    Opened in;
    std::string error;
    if (!open_inputs(o, in, error)) {
        std::fprintf(stderr, "kvtana: %s\n", error.c_str());
        QMessageBox::critical(nullptr, "kvtana", QString::fromStdString(error));
        return 1;
    }
    MovieAnalysis a = analyse(*in.movie, in.source.get());
    // Analysis errors are only printed here: the window still opens, and the exit code is whatever
    // the event loop returns.
    for (const std::string& e : a.errors) std::fprintf(stderr, "kvtana: %s\n", e.c_str());
    AnalyserWindow window(o.movie, std::move(in.movie), std::move(a));
    window.show_frame(o.frame);
    window.resize(960, 900);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    std::string error;
    // Bad arguments exit with 2, apart from the 1 used when inputs cannot be opened or the page
    // cannot be written.
    const std::optional<Options> o = parse_options(args, error);
    if (!o) {
        std::fprintf(stderr, "kvtana: %s\n", error.c_str());
        return 2;
    }
    if (o->help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (o->report.isEmpty()) return open_window(argc, argv, *o);
    // The page is drawn with QPainter only; fonts need a GUI application but
    // no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return write_page(*o);
}
