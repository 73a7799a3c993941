// Version-check dates, compared as text like the profile stores them.
#include "kvtvideo/core/version_check.h"

#include "kvtvideo/core/settings.h"

namespace kvt {

namespace {

// Zero-padding to widths 4, 2 and 2 makes plain text comparison order the dates by time; month 2,
// day 5 becomes "-02-05".
QString ymd(int y, int m, int d) {
    return QString("%1-%2-%3").arg(y, 4, 10, QChar('0')).arg(m, 2, 10, QChar('0')).arg(d, 2, 10, QChar('0'));
}

}  // namespace

QString date_text(const QDate& day) { return ymd(day.year(), day.month(), day.day()); }

QString two_months_before(const QDate& today) {
    const int m = today.month() - 2;
    // January gives m = -1 and so month 11 of the year before; the day is carried over unchanged.
    return m >= 1 ? ymd(today.year(), m, today.day()) : ymd(today.year() - 1, m + 12, today.day());
}

QString week_before(const QDate& today) {
    if (today.day() > 7) return ymd(today.year(), today.month(), today.day() - 7);
    if (today.month() == 1) return ymd(today.year() - 1, 12, today.day() + 23);
    return ymd(today.year(), today.month() - 1, today.day() + 23);
}

bool version_check_due(const QDate& today, const QString& last_check) {
    // The check is due only once two months before today lies past the build date and the last
    // recorded check is older than week_before(today).
    if (!(two_months_before(today) > QString(kBuildDate))) return false;
    return last_check < week_before(today);
}

}  // namespace kvt
