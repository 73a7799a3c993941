// Job lines and job lists.
#include "kvtvideo/core/job_list.h"

#include <array>

namespace kvt {

std::optional<Job> JobReader::take(const QString& raw) {
    const QString line = raw.trimmed();
    // The line is trimmed first, so indented comments and blank-only lines are skipped too.
    if (line.isEmpty() || line.startsWith(';')) return std::nullopt;
    // Requiring a blank after "cd" keeps a line such as "cdrip x" a job. A bare "cd" sets an empty
    // folder.
    if (line.compare("cd", Qt::CaseInsensitive) == 0 || line.startsWith("cd ", Qt::CaseInsensitive)) {
        QString folder = line.mid(2).trimmed();
        // Quotes are removed only when they enclose the whole folder; a lone '"' stays as it is.
        if (folder.size() >= 2 && folder.startsWith('"') && folder.endsWith('"'))
            folder = folder.mid(1, folder.size() - 2);
        folder_ = folder;
        return std::nullopt;
    }
    // The job keeps the folder that was current when its line was read, so later cd lines do not
    // affect it.
    return Job{folder_, line};
}

QList<Job> parse_job_list(const QString& text) {
    QList<Job> jobs;
    JobReader reader;
    for (const QString& line : text.split('\n'))
        if (auto job = reader.take(line)) jobs << *job;
    return jobs;
}

QString job_list_text(const QList<Job>& jobs) {
    QString out;
    QString folder;
    bool first = true;
    for (const Job& job : jobs) {
        // The first job always gets a cd line, even for an empty folder, so a reader with a
        // different starting folder still uses the job's own folder.
        if (first || job.folder != folder) out += job_cd_line(job.folder) + '\n';
        first = false;
        folder = job.folder;
        out += job.line + '\n';
    }
    return out;
}

std::optional<ToolCommand> job_command(const QString& line, const QString& tool_dir, qint64 owner,
                                       QString& error) {
    struct ToolName {
        const char* job_name;
        const char* program;
    };
    static constexpr std::array<ToolName, 6> kTools = {{
        {"Orvo", program::kOrvo},
        {"Zemb", program::kZemb},
        {"OrvoConv", program::kOrvoConv},
        {"OrvoMix", program::kOrvoMix},
        {"ZembMix", program::kZembMix},
        {"Kvt2Exe", program::kKvt2Exe},
    }};
    const QString trimmed = line.trimmed();
    const qsizetype blank = trimmed.indexOf(' ');
    const QString name = blank < 0 ? trimmed : trimmed.left(blank);
    for (const ToolName& t : kTools) {
        // Matching is on the whole first word, so "OrvoConv" never selects "Orvo".
        if (name.compare(t.job_name, Qt::CaseInsensitive) != 0) continue;
        ToolCommand c{tool_dir + t.program, option_arguments(blank < 0 ? QString() : trimmed.mid(blank + 1))};
        // The owner is always appended as the last argument; owner 42 adds "/#42".
        c.arguments << QString("/#%1").arg(owner);
        return c;
    }
    // `error` is written only on this path.
    error = QString("Unknown program in job line: %1").arg(name);
    return std::nullopt;
}

}  // namespace kvt
