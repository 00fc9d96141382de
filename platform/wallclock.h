// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WALLCLOCK_H
#define WALLCLOCK_H

#include <QDateTime>

/// A date and time of day on the local wall clock, without a time zone.
struct WallClock
{
    int year;
    int month; ///< 1 to 12
    int day;   ///< 1 to the length of the month
    int msecs; ///< since midnight

    static WallClock of(const QDateTime &dateTime)
    {
        const QDate d = dateTime.date();
        return {d.year(), d.month(), d.day(), dateTime.time().msecsSinceStartOfDay()};
    }
};

#endif
