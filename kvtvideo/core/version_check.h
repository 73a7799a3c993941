// The dates of the version-check offer. This build offers no online check:
// when an offer would be due, only its date is recorded.
#pragma once

#include <QDate>
#include <QString>

namespace kvt {

// "%04i-%02i-%02i" of the same day two months earlier (January and
// February go to November and December of the year before).
QString two_months_before(const QDate& today);
// A week earlier: day - 7, or day + 23 of the month before for days 1 to 7.
QString week_before(const QDate& today);
QString date_text(const QDate& day);

// Whether the offer is due today, given the last recorded date.
bool version_check_due(const QDate& today, const QString& last_check);

}  // namespace kvt
