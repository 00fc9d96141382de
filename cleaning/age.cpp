#include "cleaning/age.h"

namespace {

bool isBefore(const QDate &aDate, const QTime &aTime, const QDate &bDate, const QTime &bTime)
{
    return aDate < bDate || (aDate == bDate && aTime < bTime);
}

/// Requires the start not to lie after the end.
int forwardWholeMonths(const QDate &fromDate, const QTime &fromTime,
                       const QDate &toDate, const QTime &toTime)
{
    int months = (toDate.year() - fromDate.year()) * 12 + toDate.month() - fromDate.month();
    // QDate::addMonths clamps to the last day of a shorter month, which is
    // exactly when a month counts as whole there.
    if (months > 0 && isBefore(toDate, toTime, fromDate.addMonths(months), fromTime))
        --months;
    return months;
}

} // namespace

int wholeMonthsBetween(const QDate &fromDate, const QTime &fromTime, const QDate &toDate,
                       const QTime &toTime)
{
    if (isBefore(toDate, toTime, fromDate, fromTime))
        return -forwardWholeMonths(toDate, toTime, fromDate, fromTime);
    return forwardWholeMonths(fromDate, fromTime, toDate, toTime);
}
