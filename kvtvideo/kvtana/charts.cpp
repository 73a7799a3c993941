// Chart and overlay drawing.
#include "kvtvideo/kvtana/charts.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include "common/plane/blocks.h"

namespace kvtana {
namespace {

// Pixel margins around the plot leave room for the value labels on the left, the title above, and
// the frame numbers and legend below.
constexpr int kLeft = 70, kRight = 12, kTop = 28, kBottom = 44;

// The part index follows part_name: 0 sound, 1 alpha, 2 Y, 3 Cr; 4 and any other value give Cb.
uint32_t part_bytes(const FrameBytes& b, int part) {
    switch (part) {
        case 0:
            return b.sound;
        case 1:
            return b.alpha;
        case 2:
            return b.luma;
        case 3:
            return b.cr;
        default:
            return b.cb;
    }
}

// Each side is kept at least 1 pixel wide, so the charts never divide by a zero plot width or
// height, even in a window smaller than the margins.
QRect plot_area(QSize size) {
    return QRect(kLeft, kTop, std::max(1, size.width() - kLeft - kRight),
                 std::max(1, size.height() - kTop - kBottom));
}

void frame_axis(QPainter& p, const QRect& plot, size_t frames) {
    p.setPen(Qt::black);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    // There is one tick per tenth of the frames, labelled 1-based at the centre of its bar. For
    // example, 250 frames give ticks at 1, 26, 51 and so on, and fewer than 10 frames give one
    // tick each. With no frames the loop never runs, so nothing is divided by zero.
    const size_t step = std::max<size_t>(1, frames / 10);
    for (size_t k = 0; k < frames; k += step) {
        const int x = plot.left() + static_cast<int>((k + 0.5) * plot.width() / frames);
        p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
        p.drawText(QRect(x - 30, plot.bottom() + 5, 60, 20), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(k + 1));
    }
}

}  // namespace

QColor part_colour(int part) {
    static const QColor colours[] = {QColor(230, 150, 40), QColor(140, 140, 140), QColor(50, 100, 200),
                                     QColor(200, 60, 60), QColor(40, 160, 150)};
    return colours[std::clamp(part, 0, 4)];
}

const char* part_name(int part) {
    static const char* const names[] = {"sound", "alpha", "Y", "Cr", "Cb"};
    return names[std::clamp(part, 0, 4)];
}

QColor block_colour(int type) {
    // Index 0 is fully transparent. Every other type is tinted at alpha 110 out of 255, so the
    // picture shows through.
    static const QColor colours[kBlockTypes] = {
        QColor(0, 0, 0, 0),         QColor(160, 60, 220, 110), QColor(40, 200, 60, 110),
        QColor(240, 220, 30, 110),  QColor(30, 210, 230, 110), QColor(230, 40, 40, 110),
        QColor(150, 150, 150, 110), QColor(40, 80, 240, 110),  QColor(250, 140, 20, 110),
        QColor(240, 40, 200, 110),
    };
    return type >= 0 && type < kBlockTypes ? colours[type] : QColor(0, 0, 0, 0);
}

QImage bytes_chart(const MovieAnalysis& a, int selected, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRect plot = plot_area(size);
    const size_t n = a.rows.size();
    // The maximum starts at 1 so a movie of empty packets still scales without dividing by zero;
    // the tallest total fills the plot.
    uint32_t most = 1;
    for (const FrameRow& r : a.rows) most = std::max(most, r.bytes.total);
    p.drawText(QRect(0, 0, size.width(), kTop - 6), Qt::AlignCenter, "Bytes per frame");
    for (int part = 0; part < 5; ++part) {
        const int x = kLeft + part * 80;
        p.fillRect(x, size.height() - 12, 10, 10, part_colour(part));
        p.drawText(x + 14, size.height() - 2, part_name(part));
    }
    p.fillRect(kLeft + 5 * 80, size.height() - 12, 10, 10, Qt::darkRed);
    p.drawText(kLeft + 5 * 80 + 14, size.height() - 2, "key frame");
    for (size_t k = 0; k < n; ++k) {
        // Integer edges spread the rounding across bars. A 788-pixel plot over 100 frames gives
        // bars 7 or 8 pixels apart, and a bar wider than 3 pixels gives up one pixel to leave a
        // gap.
        const int x0 = plot.left() + static_cast<int>(k * plot.width() / n);
        const int x1 = plot.left() + static_cast<int>((k + 1) * plot.width() / n);
        const int w = std::max(1, x1 - x0 - (x1 - x0 > 3 ? 1 : 0));
        double base = 0;
        // Parts stack upward from the bottom in sound, alpha, Y, Cr, Cb order. Each segment spans
        // from the running sum to the sum plus its bytes, and any nonzero part gets at least 1
        // pixel.
        for (int part = 0; part < 5; ++part) {
            const double v = part_bytes(a.rows[k].bytes, part);
            if (v <= 0) continue;
            const int top = plot.bottom() - static_cast<int>((base + v) * plot.height() / most);
            const int bottom = plot.bottom() - static_cast<int>(base * plot.height() / most);
            p.fillRect(x0, top, w, std::max(1, bottom - top), part_colour(part));
            base += v;
        }
        if (a.rows[k].bytes.key) p.fillRect(x0, plot.top() - 6, w, 5, Qt::darkRed);
        if (static_cast<int>(k) == selected) {
            p.setPen(QPen(Qt::black, 2));
            p.drawRect(x0 - 1, plot.top() - 8, w + 1, plot.height() + 8);
        }
    }
    frame_axis(p, plot, n);
    p.drawText(QRect(0, plot.top() - 6, kLeft - 6, 16), Qt::AlignRight, QString::number(most));
    p.drawText(QRect(0, plot.bottom() - 8, kLeft - 6, 16), Qt::AlignRight, "0");
    return img;
}

QImage psnr_chart(const MovieAnalysis& a, int selected, QSize size) {
    // The range covers only the finite Y and overall values of frames that have a PSNR; non-finite
    // values are later drawn on the top edge.
    double low = 1e9, high = -1e9;
    for (const FrameRow& r : a.rows) {
        if (!r.has_psnr) continue;
        for (double v : {r.psnr.y, r.psnr.overall}) {
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // With no finite value, low stays above high, and the empty image tells the caller there is no
    // chart.
    if (low > high) return {};
    // Rounding outward and adding 1 dB on each side keeps the lines off the edges, so 31.4 to 42.7
    // becomes 30 to 44. This also makes high - low at least 2.
    low = std::floor(low) - 1;
    high = std::ceil(high) + 1;
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect plot = plot_area(size);
    const size_t n = a.rows.size();
    p.drawText(QRect(0, 0, size.width(), kTop - 6), Qt::AlignCenter, "PSNR against the source (dB)");
    const QColor colours[2] = {QColor(50, 100, 200), QColor(30, 30, 30)};
    const char* const names[2] = {"Y", "overall"};
    for (int line = 0; line < 2; ++line) {
        QPainterPath path;
        bool started = false;
        for (size_t k = 0; k < n; ++k) {
            const FrameRow& r = a.rows[k];
            const double v = line == 0 ? r.psnr.y : r.psnr.overall;
            // A frame without a PSNR breaks the line, so the next frame that has one starts a new
            // subpath with moveTo.
            if (!r.has_psnr) {
                started = false;
                continue;
            }
            const double shown = std::isfinite(v) ? v : high;
            const QPointF pt(plot.left() + (k + 0.5) * plot.width() / n,
                             plot.bottom() - (shown - low) * plot.height() / (high - low));
            if (started)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            started = true;
        }
        p.setPen(QPen(colours[line], 2));
        p.drawPath(path);
        const int x = kLeft + line * 100;
        p.fillRect(x, size.height() - 12, 10, 10, colours[line]);
        p.drawText(x + 14, size.height() - 2, names[line]);
    }
    // Antialiasing is switched off again so the dashed marker and the axes stay one pixel sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (selected >= 0 && static_cast<size_t>(selected) < n) {
        const int x = plot.left() + static_cast<int>((selected + 0.5) * plot.width() / n);
        p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    frame_axis(p, plot, n);
    p.drawText(QRect(0, plot.top() - 6, kLeft - 6, 16), Qt::AlignRight, QString::number(high));
    p.drawText(QRect(0, plot.bottom() - 8, kLeft - 6, 16), Qt::AlignRight, QString::number(low));
    return img;
}

QImage block_overlay(const QImage& picture, const PlaneBlocks& luma, const OverlayChoice& c) {
    const int zoom = std::max(1, c.zoom);
    // Converting to RGB32 lets QPainter draw on the enlarged copy whatever format the picture came
    // in; blocks are 8 by 8 picture pixels, so a cell is 8 * zoom pixels here.
    QImage out = picture.scaled(picture.size() * zoom).convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    const int cell = 8 * zoom;
    for (int by = 0; by < luma.rows; ++by) {
        for (int bx = 0; bx < luma.columns; ++bx) {
            const fw::PlaneBlockInfo& b = luma.blocks[size_t(by) * luma.columns + bx];
            const QRect r(bx * cell, by * cell, cell, cell);
            if (c.types && b.type != fw::kBlockSkip) p.fillRect(r, block_colour(b.type));
            const bool moves =
                b.type == fw::kBlockMotion || b.type == fw::kBlockResidue || b.type == fw::kBlockInter;
            // Offsets are drawn only for the three copying types and only when nonzero, scaled by
            // zoom to stay in picture units. A 3-pixel white line under a 1-pixel black one shows
            // on both dark and light areas.
            if (c.motion && moves && (b.dx || b.dy)) {
                const QPointF centre = QRectF(r).center();
                const QPointF to = centre + QPointF(b.dx * zoom, b.dy * zoom);
                p.setPen(QPen(Qt::white, 3));
                p.drawLine(centre, to);
                p.setPen(QPen(Qt::black, 1));
                p.drawLine(centre, to);
                p.fillRect(QRectF(centre.x() - 1, centre.y() - 1, 3, 3), Qt::black);
            }
        }
    }
    return out;
}

}  // namespace kvtana

namespace kvtana {
// This uses the same plot_area as the charts, so a click maps back to the bar drawn there. For
// example, a chart 870 wide has a plot from 70 that is 788 wide, and x = 464 over 100 frames gives
// 394 * 100 / 788 = frame 50. The 64-bit product keeps long movies from overflowing.
int chart_frame_at(QSize size, int x, size_t frames) {
    const QRect plot = plot_area(size);
    if (frames == 0 || x < plot.left() || x > plot.right()) return -1;
    const auto k =
        static_cast<size_t>(int64_t{x - plot.left()} * static_cast<int64_t>(frames) / plot.width());
    return static_cast<int>(std::min(k, frames - 1));
}
}  // namespace kvtana
