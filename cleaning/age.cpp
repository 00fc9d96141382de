#include "cleaning/age.h"

#include <tuple>

namespace {

bool isBefore(const WallClock &a, const WallClock &b)
{
    return std::tie(a.year, a.month, a.day, a.msecs) < std::tie(b.year, b.month, b.day, b.msecs);
}

bool isLeapYear(int year)
{
    // Proleptic Gregorian, as QDate counts.
    if (year < 1)
        ++year; // there is no year 0: 1 BC is year -1 and leap
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

/// Requires `from` not to lie after `to`.
int forwardWholeMonths(const WallClock &from, const WallClock &to)
{
    int months = (to.year - from.year) * 12 + to.month - from.month;
    if (months > 0) {
        // The same day `months` months on falls in the month of `to`, on
        // its last day where that month is shorter.
        const WallClock anniversary{to.year, to.month, qMin(from.day, daysInMonth(to.year, to.month)),
                                    from.msecs};
        if (isBefore(to, anniversary))
            --months;
    }
    return months;
}

} // namespace

int wholeMonthsBetween(const WallClock &from, const WallClock &to)
{
    if (isBefore(to, from))
        return -forwardWholeMonths(to, from);
    return forwardWholeMonths(from, to);
}
