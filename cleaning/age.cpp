// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/age.h"

#include <tuple>

namespace {

bool isBefore(const WallClock &a, const WallClock &b)
{
    return std::tie(a.year, a.month, a.day, a.msecs) < std::tie(b.year, b.month, b.day, b.msecs);
}

int daysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

/// Requires `from` not to lie after `to`.
int forwardWholeMonths(const WallClock &from, const WallClock &to)
{
    int months = (to.year - from.year) * 12 + to.month - from.month;
    if (months > 0) {
        // The same day `months` months on falls in the month of `to`, on
        // its last day where that month is shorter.
        const WallClock anniversary{to.year, to.month, qMin(from.day, daysInMonth(to.year, to.month)), from.msecs};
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
