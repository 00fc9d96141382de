// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AGERULEROWS_H
#define AGERULEROWS_H

// The age rule's cases, shared by the suites that hold it: through the
// core against a disk in memory, and through the window and the real trash.

#include <QDateTime>
#include <QtTest>

namespace AgeRuleRows {

inline QDateTime at(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

/// The columns modified, now, month and moved, and a row for each case
/// around a whole number of months.
inline void add()
{
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("moved");

    const QDateTime now = at(2021, 2, 15);
    QTest::newRow("25 whole months, N 24") << at(2019, 1, 15) << now << 24 << true;
    QTest::newRow("24 whole months at 09:59, N 24") << at(2019, 1, 15) << at(2021, 2, 15, 9, 59) << 24 << false;
    QTest::newRow("exactly N") << at(2019, 2, 15) << now << 24 << false;
    QTest::newRow("one whole month, N 0") << at(2021, 1, 15) << now << 0 << true;
    QTest::newRow("a day short of a month, N 0") << at(2021, 1, 16) << now << 0 << false;
    QTest::newRow("a moment ago, N -1") << now.addSecs(-1) << now << -1 << true;
    QTest::newRow("ten days ahead, N -1") << now.addDays(10) << now << -1 << true;
    QTest::newRow("a month ahead, N -1") << now.addMonths(1) << now << -1 << false;
    QTest::newRow("years ahead, N 0") << at(2030, 1, 1) << now << 0 << false;
    QTest::newRow("31 Jan to 28 Feb, N 0") << at(2021, 1, 31) << at(2021, 2, 28) << 0 << true;
}

} // namespace AgeRuleRows

#endif
