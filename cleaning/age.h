// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AGE_H
#define AGE_H

#include "platform/wallclock.h"

#include <QDateTime>

/// Whole months from `from` to `to`. A month is whole once the same day and
/// time of day come again; where the later month has no such day, its last
/// day stands in. Negative when `to` is earlier, truncated toward zero.
int wholeMonthsBetween(const WallClock &from, const WallClock &to);

/// The same for two date-times read on their own wall clocks: their time
/// zones play no part.
inline int wholeMonthsBetween(const QDateTime &from, const QDateTime &to)
{
    return wholeMonthsBetween(WallClock::of(from), WallClock::of(to));
}

#endif
