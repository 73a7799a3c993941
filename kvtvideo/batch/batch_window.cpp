// The scheduler's window.
#include "kvtvideo/batch/batch_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kvtvideo/batch/scheduler.h"
#include "kvtvideo/core/batch_link.h"

namespace kvt {

namespace {
constexpr char kListFilter[] = "Job lists (*.rlst);;All files (*)";
}

// The four table columns match the four cells that refresh fills for each entry.
BatchWindow::BatchWindow(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      table_(new QTableWidget(0, 4, this)),
      start_(new QPushButton(this)),
      parallel_(new QSpinBox(this)),
      note_(new QLabel(this)) {
    setWindowTitle(kSchedulerTitle);
    table_->setHorizontalHeaderLabels({"State", "Folder", "Job", "Note"});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The spin box allows 1 to 32 and starts at the scheduler's current setting.
    parallel_->setRange(1, 32);
    parallel_->setValue(scheduler.parallel());
    parallel_->setPrefix("Jobs at once: ");

    auto* load = new QPushButton("&Load...", this);
    auto* save = new QPushButton("&Save...", this);
    auto* remove = new QPushButton("&Remove", this);
    auto* close = new QPushButton("Close", this);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{start_, parallel_, load, save, remove})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(note_);
    layout->addLayout(buttons);

    // set_running emits changed only if pump starts a job, so refresh is called here to keep the
    // Start/Pause label right.
    connect(start_, &QPushButton::clicked, this, [this] {
        scheduler_.set_running(!scheduler_.running());
        refresh();
    });
    // Each step goes straight to the scheduler, which keeps the value at least 1 and may start
    // more waiting jobs at once.
    connect(parallel_, &QSpinBox::valueChanged, this, [this](int n) { scheduler_.set_parallel(n); });
    connect(load, &QPushButton::clicked, this, &BatchWindow::load_list);
    connect(save, &QPushButton::clicked, this, &BatchWindow::save_list);
    connect(remove, &QPushButton::clicked, this, &BatchWindow::remove_selected);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The scheduler's changed signal drives every later redraw of the table and the note.
    connect(&scheduler_, &Scheduler::changed, this, &BatchWindow::refresh);
    resize(760, 360);
    refresh();
}

// The table is rebuilt in place: the row count follows the queue, existing items are reused and
// missing ones are created. The note shows the last autosave error, which is empty when the
// autosave succeeded or none is set.
void BatchWindow::refresh() {
    const auto& entries = scheduler_.entries();
    table_->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const QueueEntry& e = entries[row];
        const QString cells[] = {job_state_text(e.state), e.job.folder, e.job.line, e.note};
        for (int col = 0; col < 4; ++col) {
            auto* item = table_->item(row, col);
            if (!item) table_->setItem(row, col, item = new QTableWidgetItem);
            item->setText(cells[col]);
        }
    }
    start_->setText(scheduler_.running() ? "&Pause" : "&Start");
    note_->setText(scheduler_.autosave_error());
}

// Loaded jobs are appended to the queue rather than replacing it. A cancelled dialog gives an
// empty path and does nothing.
void BatchWindow::load_list() {
    const QString path = QFileDialog::getOpenFileName(this, "Load job list", {}, kListFilter);
    QString error;
    if (!path.isEmpty() && !scheduler_.load(path, error)) QMessageBox::critical(this, "Notice...", error);
}

// Only jobs not yet done are written, as Scheduler::save filters them.
void BatchWindow::save_list() {
    const QString path = QFileDialog::getSaveFileName(this, "Save job list", "jobs.rlst", kListFilter);
    QString error;
    if (!path.isEmpty() && !scheduler_.save(path, error)) QMessageBox::critical(this, "Notice...", error);
}

void BatchWindow::remove_selected() {
    // Rows are removed from the highest index down, so each removal leaves the indexes still to go
    // unchanged. Scheduler::remove refuses running entries, and those rows stay.
    const auto rows = table_->selectionModel()->selectedRows();
    QList<int> indexes;
    for (const auto& r : rows) indexes << r.row();
    std::sort(indexes.rbegin(), indexes.rend());
    for (int i : indexes) scheduler_.remove(i);
}

}  // namespace kvt
