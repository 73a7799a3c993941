// Pictures of an analysis: the frame byte chart, the PSNR chart and a decoded
// frame with its block types and motion drawn over it. Plain QImage and
// QPainter, so they render without a display.
#pragma once

#include <QColor>
#include <QImage>

#include "kvtvideo/kvtana/analysis.h"

namespace kvtana {

// Bars stacked by part (sound, alpha, Y, Cr, Cb), key frames marked; the
// selected frame (0-based, -1 for none) is outlined.
QImage bytes_chart(const MovieAnalysis& a, int selected, QSize size);
// Y and overall PSNR per frame; an empty image when there is none.
QImage psnr_chart(const MovieAnalysis& a, int selected, QSize size);

struct OverlayChoice {
    int zoom = 2;
    bool types = true;
    bool motion = true;
};
// The picture enlarged by zoom with the luma blocks' types tinted and motion
// offsets drawn as lines from each block to where it was copied from.
QImage block_overlay(const QImage& picture, const PlaneBlocks& luma, const OverlayChoice& choice);

QColor block_colour(int type);
QColor part_colour(int part);  // 0 sound, 1 alpha, 2 Y, 3 Cr, 4 Cb
const char* part_name(int part);

}  // namespace kvtana

namespace kvtana {
// The 0-based frame under x in a chart of `size` over `frames` frames; -1
// outside the plot.
int chart_frame_at(QSize size, int x, size_t frames);
}  // namespace kvtana
