#ifndef AGE_H
#define AGE_H

#include <QDate>
#include <QDateTime>
#include <QTime>

/// Whole months from the first date and time to the second, both read as
/// wall-clock values. A month is whole once the same day and time of day
/// come again; where the later month has no such day, its last day stands
/// in. Negative when the second is earlier, truncated toward zero.
int wholeMonthsBetween(const QDate &fromDate, const QTime &fromTime, const QDate &toDate,
                       const QTime &toTime);

/// The same for two date-times, whose time zones play no part.
inline int wholeMonthsBetween(const QDateTime &from, const QDateTime &to)
{
    return wholeMonthsBetween(from.date(), from.time(), to.date(), to.time());
}

#endif
