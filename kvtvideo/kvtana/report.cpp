// HTML report writing.
#include "kvtvideo/kvtana/report.h"

#include <QBuffer>
#include <QSaveFile>
#include <QTextStream>
#include <cmath>

#include "kvtvideo/kvtana/charts.h"

namespace kvtana {
namespace {

// Encodes the picture as PNG in memory and wraps it as a data URI, so the page carries its images
// inline and needs no files beside it.
QString png_uri(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

// Prints three decimals for finite values. Identical pictures give infinite PSNR, which prints as
// "inf".
QString db(double v) { return std::isfinite(v) ? QString::number(v, 'f', 3) : QString("inf"); }

// The data-key attribute names the column for programs reading the table. The value is
// HTML-escaped, but the key is inserted as given.
QString cell(const char* key, const QString& value) {
    return QString("<td data-key=\"%1\">%2</td>").arg(key, value.toHtmlEscaped());
}

// Wraps the decoded pixels as an RGB32 image with a stride of four bytes per pixel. copy() is
// needed because the image only borrows the local vector, which is freed on return. A failed
// decode gives a null image, with the reason in error.
QImage frame_picture(MovieScan& movie, uint32_t frame, std::string& error) {
    if (!movie.decode(frame, error)) return {};
    std::vector<uint32_t> pixels;
    movie.picture(pixels);
    QImage img(reinterpret_cast<const uchar*>(pixels.data()), static_cast<int>(movie.width()),
               static_cast<int>(movie.height()), static_cast<qsizetype>(movie.width()) * 4,
               QImage::Format_RGB32);
    return img.copy();
}

}  // namespace

// Builds the whole page in a string first and writes it in one step at the end, so nothing reaches
// the file until the page is complete.
bool write_report(const QString& path, const QString& movie_name, MovieScan& movie, const MovieAnalysis& a,
                  uint32_t frame, std::string& error) {
    QString html;
    QTextStream out(&html);
    const fw::OrvoHeader& h = movie.header();
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>kvtana: "
        << movie_name.toHtmlEscaped()
        << "</title>\n<style>body{font-family:sans-serif}table{border-collapse:collapse}"
           "td,th{border:1px solid #bbb;padding:2px 6px;text-align:right}tr.key{background:#fde}</style>"
           "</head><body>\n";
    out << "<h1>" << movie_name.toHtmlEscaped() << "</h1>\n<p id=\"facts\">" << h.width() << " x "
        << h.height() << ", " << h.frames() << " frames at " << h.rate_num() << "/" << h.rate_den()
        << " per second, revision '" << QChar(h.revision()) << "', " << h.tracks() << " sound tracks"
        << (movie.has_alpha() ? ", alpha" : "") << (movie.grayscale() ? ", grayscale" : "") << ".</p>\n";
    // The Problems list appears only when the analysis recorded errors.
    if (!a.errors.empty()) {
        out << "<h2>Problems</h2><ul id=\"errors\">\n";
        for (const std::string& e : a.errors)
            out << "<li>" << QString::fromStdString(e).toHtmlEscaped() << "</li>\n";
        out << "</ul>\n";
    }
    out << "<h2>Bytes per frame</h2>\n<img alt=\"bytes per frame\" src=\""
        << png_uri(bytes_chart(a, static_cast<int>(frame), QSize(960, 300))) << "\">\n";
    // A null chart image leaves out the whole quality section, heading included.
    const QImage quality = psnr_chart(a, static_cast<int>(frame), QSize(960, 260));
    if (!quality.isNull())
        out << "<h2>Picture quality</h2>\n<img alt=\"PSNR\" src=\"" << png_uri(quality) << "\">\n";

    // The frame's own decode failure goes into why, not error, so a damaged frame is explained on
    // the page and the report is still written.
    std::string why;
    const QImage picture = frame_picture(movie, frame, why);
    out << "<h2>Frame " << frame + 1 << ": block types and motion (Y plane)</h2>\n";
    if (picture.isNull()) {
        out << "<p>" << QString::fromStdString(why).toHtmlEscaped() << "</p>\n";
    } else {
        out << "<img alt=\"blocks of frame " << frame + 1 << "\" src=\""
            << png_uri(block_overlay(picture, movie.luma_blocks(), OverlayChoice{})) << "\">\n<p>";
        // The legend starts at type 1, so type 0 gets no colour swatch, while the table below has
        // a column for every type from 0.
        for (int t = 1; t < kBlockTypes; ++t)
            out << "<span style=\"background:" << block_colour(t).name() << "\">&nbsp;&nbsp;&nbsp;</span> "
                << block_type_name(t) << " &nbsp; ";
        out << "</p>\n";
    }

    out << "<h2>Frames</h2>\n<table id=\"frames\">\n<tr><th>frame</th><th>key</th><th>bytes</th>";
    // The five part headers line up with the five byte cells written for each row below: sound,
    // alpha, y, cr, cb.
    for (int part = 0; part < 5; ++part) out << "<th>" << part_name(part) << "</th>";
    for (int t = 0; t < kBlockTypes; ++t) out << "<th>" << block_type_name(t) << "</th>";
    if (a.with_source) out << "<th>PSNR Y</th><th>PSNR overall</th>";
    out << "</tr>\n";
    // Frames are numbered from 1 in the table (k + 1), though rows are stored from 0. Key frames
    // get class key, which the style sheet shades.
    for (size_t k = 0; k < a.rows.size(); ++k) {
        const FrameRow& r = a.rows[k];
        out << "<tr class=\"" << (r.bytes.key ? "key" : "delta") << "\">"
            << cell("frame", QString::number(k + 1)) << cell("key", r.bytes.key ? "yes" : "no")
            << cell("bytes", QString::number(r.bytes.total)) << cell("sound", QString::number(r.bytes.sound))
            << cell("alpha", QString::number(r.bytes.alpha)) << cell("y", QString::number(r.bytes.luma))
            << cell("cr", QString::number(r.bytes.cr)) << cell("cb", QString::number(r.bytes.cb));
        // Block counts appear only for frames the analysis decoded. Other frames show "-" in every
        // type column, so the row keeps its width.
        for (int t = 0; t < kBlockTypes; ++t)
            out << cell(block_type_name(t), r.decoded ? QString::number(r.luma_counts[t]) : QString("-"));
        // The PSNR columns exist only with a source clip. A row without a measurement shows "-" in
        // both.
        if (a.with_source)
            out << cell("psnr_y", r.has_psnr ? db(r.psnr.y) : "-")
                << cell("psnr", r.has_psnr ? db(r.psnr.overall) : "-");
        out << "</tr>\n";
    }
    out << "</table>\n</body></html>\n";
    out.flush();

    QSaveFile file(path);
    // A failure in open, write or commit reports the file's own error text. Because QSaveFile
    // replaces the target only on commit, an earlier failure leaves any existing file at path as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit()) {
        error = "Can't write " + path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace kvtana
