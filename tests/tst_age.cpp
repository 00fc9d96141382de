// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/age.h"

#include <QtTest>

class tst_Age : public QObject
{
    Q_OBJECT

private slots:
    void wholeMonths_data();
    void wholeMonths();
    void wallClockIgnoresOffsetChange();
};

static QDateTime at(int y, int m, int d, int h = 10, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

void tst_Age::wholeMonths_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("months");

    QTest::newRow("25 months on the minute") << at(2019, 1, 15) << at(2021, 2, 15) << 25;
    QTest::newRow("one minute short of 25") << at(2019, 1, 15) << at(2021, 2, 15, 9, 59) << 24;
    QTest::newRow("later that day") << at(2019, 1, 15) << at(2021, 2, 15, 23, 59) << 25;
    QTest::newRow("exactly 24") << at(2019, 1, 15) << at(2021, 1, 15) << 24;
    QTest::newRow("one millisecond short") << at(2021, 1, 15, 10, 0, 0, 500) << at(2021, 2, 15, 10, 0, 0, 499) << 0;
    QTest::newRow("same moment") << at(2021, 1, 15) << at(2021, 1, 15) << 0;
    QTest::newRow("a moment ago") << at(2021, 1, 15, 9, 59, 59) << at(2021, 1, 15) << 0;
    QTest::newRow("across new year") << at(2020, 12, 15) << at(2021, 1, 15) << 1;
    QTest::newRow("one day short across new year") << at(2020, 12, 15) << at(2021, 1, 14) << 0;

    QTest::newRow("31 Jan to 28 Feb") << at(2021, 1, 31) << at(2021, 2, 28) << 1;
    QTest::newRow("31 Jan to 28 Feb, a minute early") << at(2021, 1, 31) << at(2021, 2, 28, 9, 59) << 0;
    QTest::newRow("31 Jan to 27 Feb") << at(2021, 1, 31) << at(2021, 2, 27) << 0;
    QTest::newRow("30 Jan to 28 Feb") << at(2021, 1, 30) << at(2021, 2, 28) << 1;
    QTest::newRow("31 Jan to 28 Feb, leap year") << at(2020, 1, 31) << at(2020, 2, 28) << 0;
    QTest::newRow("31 Jan to 29 Feb, leap year") << at(2020, 1, 31) << at(2020, 2, 29) << 1;
    QTest::newRow("31 Jan to 28 Feb 1900, no leap century") << at(1900, 1, 31) << at(1900, 2, 28) << 1;
    QTest::newRow("31 Jan to 28 Feb 2000, leap century") << at(2000, 1, 31) << at(2000, 2, 28) << 0;
    QTest::newRow("29 Feb to 28 Feb") << at(2020, 2, 29) << at(2021, 2, 28) << 12;
    QTest::newRow("29 Feb to 27 Feb") << at(2020, 2, 29) << at(2021, 2, 27) << 11;
    QTest::newRow("31 Mar to 30 Apr") << at(2021, 3, 31) << at(2021, 4, 30) << 1;
    QTest::newRow("31 Jan to 30 Mar") << at(2021, 1, 31) << at(2021, 3, 30) << 1;
    QTest::newRow("31 Jan to 31 Mar") << at(2021, 1, 31) << at(2021, 3, 31) << 2;
    QTest::newRow("28 Feb to 28 Mar") << at(2021, 2, 28) << at(2021, 3, 28) << 1;
    QTest::newRow("28 Feb to 27 Mar") << at(2021, 2, 28) << at(2021, 3, 27) << 0;
    QTest::newRow("31 Jan at the day's last millisecond to 28 Feb")
        << at(2021, 1, 31, 23, 59, 59, 999) << at(2021, 2, 28, 23, 59, 59, 999) << 1;
    QTest::newRow("31 Jan at the day's last millisecond to 28 Feb, a millisecond short")
        << at(2021, 1, 31, 23, 59, 59, 999) << at(2021, 2, 28, 23, 59, 59, 998) << 0;
    QTest::newRow("31 years") << at(1990, 1, 1) << at(2021, 1, 1) << 372;

    QTest::newRow("future by ten days") << at(2021, 2, 25) << at(2021, 2, 15) << 0;
    QTest::newRow("future by a month") << at(2021, 3, 15) << at(2021, 2, 15) << -1;
    QTest::newRow("future by a month less a minute") << at(2021, 3, 15, 9, 59) << at(2021, 2, 15) << 0;
    QTest::newRow("future by 25 months") << at(2023, 3, 15) << at(2021, 2, 15) << -25;
    QTest::newRow("future 28 Feb to 31 Jan") << at(2021, 2, 28) << at(2021, 1, 31) << -1;
}

void tst_Age::wholeMonths()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, months);
    QCOMPARE(wholeMonthsBetween(from, to), months);
}

// Summer time moves the UTC offset between the two moments; the count reads
// the wall clock, so an offset change neither adds nor takes an hour.
void tst_Age::wallClockIgnoresOffsetChange()
{
    const QDateTime winter(QDate(2021, 3, 15), QTime(10, 0), Qt::OffsetFromUTC, 3600);
    const QDateTime summer(QDate(2021, 4, 15), QTime(10, 0), Qt::OffsetFromUTC, 7200);
    QVERIFY(summer.toUTC() < winter.toUTC().addMonths(1)); // an instant count would say 0
    QCOMPARE(wholeMonthsBetween(winter, summer), 1);
    QCOMPARE(wholeMonthsBetween(summer.addSecs(-60), winter.addMonths(2)), 1);
}

QTEST_APPLESS_MAIN(tst_Age)
#include "tst_age.moc"
