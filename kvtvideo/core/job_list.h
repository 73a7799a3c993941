// Scheduler jobs: a job line ("Orvo "in.y4m" "out.orv" /d300000") run in the
// folder named by the "cd" line before it. Job lists (.rlst) hold the same
// lines, one a line.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "kvtvideo/core/tool_command.h"

namespace kvt {

struct Job {
    QString folder;
    QString line;
    bool operator==(const Job&) const = default;
};

// Feeds lines one at a time: "cd folder" lines change the folder for the
// jobs after them; blank lines and lines starting with ';' are skipped.
class JobReader {
public:
    explicit JobReader(QString folder = {}) : folder_(std::move(folder)) {}
    // The job a line makes, or nothing for a cd, blank or comment line.
    std::optional<Job> take(const QString& line);
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

QList<Job> parse_job_list(const QString& text);
// The list as text: a cd line whenever the folder changes, then the job.
QString job_list_text(const QList<Job>& jobs);

// The command a job line runs: its first word names the tool (any case),
// the rest are its arguments. Nothing, with `error` set, for an unknown tool.
std::optional<ToolCommand> job_command(const QString& line, const QString& tool_dir, qint64 owner,
                                       QString& error);

}  // namespace kvt
