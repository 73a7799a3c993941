// The scheduler's window: the queue and its controls.
#pragma once

#include <QWidget>

class QTableWidget;
class QPushButton;
class QSpinBox;
class QLabel;

namespace kvt {

class Scheduler;

// The window shows one row per queue entry and forwards start/pause, jobs at once, load, save and
// remove to the scheduler. It redraws on the scheduler's changed signal.
class BatchWindow : public QWidget {
    Q_OBJECT
public:
    explicit BatchWindow(Scheduler& scheduler, QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }

private:
    void refresh();
    void load_list();
    void save_list();
    void remove_selected();

    // This is held by reference, so the scheduler must outlive the window.
    Scheduler& scheduler_;
    QTableWidget* table_;
    QPushButton* start_;
    QSpinBox* parallel_;
    QLabel* note_;
};

}  // namespace kvt
