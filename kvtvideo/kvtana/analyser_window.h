// The analyser's window: the byte chart (click a bar to choose its frame),
// the PSNR chart when a source clip was given, the frame picker and the
// chosen frame with its blocks drawn over it.
#pragma once

#include <QMainWindow>
#include <memory>

#include "kvtvideo/kvtana/analysis.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QSlider;

namespace kvtana {

class AnalyserWindow : public QMainWindow {
    Q_OBJECT
public:
    AnalyserWindow(const QString& name, std::unique_ptr<MovieScan> movie, MovieAnalysis analysis,
                   QWidget* parent = nullptr);

    void show_frame(int frame);  // 0-based
    int frame() const { return frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw_charts();
    void redraw_picture();

    std::unique_ptr<MovieScan> movie_;
    MovieAnalysis analysis_;
    int frame_ = -1;
    QLabel* bytes_chart_ = nullptr;
    QLabel* psnr_chart_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* facts_ = nullptr;
    QLabel* problems_ = nullptr;
    QSpinBox* picker_ = nullptr;
    QSlider* slider_ = nullptr;
    QSpinBox* zoom_ = nullptr;
    QCheckBox* types_ = nullptr;
    QCheckBox* motion_ = nullptr;
};

}  // namespace kvtana
