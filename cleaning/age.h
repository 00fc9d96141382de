#ifndef AGE_H
#define AGE_H

#include <QDateTime>

/// Whole months from `from` to `to`, both read as wall-clock date and time
/// (their time zones play no part). A month is whole once the same day and
/// time of day come again; where the later month has no such day, its last
/// day stands in. Negative when `to` is earlier, truncated toward zero.
int wholeMonthsBetween(const QDateTime &from, const QDateTime &to);

#endif
