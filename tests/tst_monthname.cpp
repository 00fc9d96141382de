// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/monthfolder.h"

#include <QtTest>

// The month folder's name rule on its own, without a sweep. tst_monthfolders
// runs its table of names through real sweeps and the trash; this adds the
// edges of the reading, and holds the fast reading of ASCII names to the
// general one, which any other name takes.
class tst_MonthName : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its rows by name: read() runs once for each row of read_data().
    // Renaming one without the other leaves QFETCH with no data.
    void read_data();
    void read();
    void asciiReadAsAnyScript_data();
    void asciiReadAsAnyScript();
    void monthsBack_data();
    void monthsBack();
};

void tst_MonthName::read_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");

    QTest::newRow("2019-05") << "2019-05" << true << 2019 << 5;
    QTest::newRow("year 0000") << "0000-01" << true << 0 << 1;
    QTest::newRow("year 9999") << "9999-12" << true << 9999 << 12;
    // Ten digits that come to 5: the limit lies on the value, not on the number of digits.
    QTest::newRow("leading zeros in the month") << "2019-0000000005" << true << 2019 << 5;
    QTest::newRow("largest month") << "2019-2147483647" << true << 2019 << 2147483647;
    // One more than the largest 32-bit int, so the reading must give no value rather than wrap to
    // a negative month.
    QTest::newRow("month beyond int") << "2019-2147483648" << false << 0 << 0;
    // The first digit after the hyphen is full-width, so the same limit is tried on the general
    // reading.
    QTest::newRow("non-ASCII month beyond int") << QString::fromUtf8("2019-２147483648") << false << 0 << 0;
    QTest::newRow("five-digit year") << "20190-05" << false << 0 << 0;
    QTest::newRow("hyphen at the end") << "2019-" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
    QTest::newRow("leading hyphen") << "-2019-05" << false << 0 << 0;
    QTest::newRow("blank before") << " 2019-05" << false << 0 << 0;
    QTest::newRow("blank after") << "2019-05 " << false << 0 << 0;
    QTest::newRow("sign in the month") << "2019-+5" << false << 0 << 0;
    QTest::newRow("letter after a full-width month") << QString::fromUtf8("2019-０５é") << false << 0 << 0;
    QTest::newRow("minus sign of Unicode") << QString::fromUtf8("2019−05") << false << 0 << 0;
}

void tst_MonthName::read()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(int, year);
    QFETCH(int, month);
    const std::optional<MonthFolderName> folder = readMonthFolderName(name);
    // QCOMPARE returns from the test on a mismatch, so below it a true valid means that folder
    // holds a value to dereference.
    QCOMPARE(folder.has_value(), valid);
    if (valid) {
        QCOMPARE(folder->year, year);
        QCOMPARE(folder->month, month);
    }
}

void tst_MonthName::asciiReadAsAnyScript_data()
{
    QTest::addColumn<QString>("name");

    // No results are listed, as the two readings are only held against each other. Each name needs
    // an ASCII digit to replace.
    for (const char *name : {"2019-05", "2019-5", "2019-123", "0000-00", "2019-0000000005", "2019-2147483647",
                             "2019-2147483648", "2019-99999999999", "2019-05x", "2019-05-1", "2019_05", "201905",
                             "19-05", "x2019-05", "2019-", "2019-05 (1)"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The same name with its digits written full-width leaves the ASCII
// reading: both readings must agree.
void tst_MonthName::asciiReadAsAnyScript()
{
    QFETCH(QString, name);
    QString fullWidth = name;
    for (QChar &c : fullWidth) {
        // '0' to '9' move to U+FF10 to U+FF19, so '5' becomes 0xFF10 + 5 = U+FF15. Hyphens,
        // letters and blanks stay as they are.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(0xFF10 + (c.unicode() - '0'));
    }
    QVERIFY(fullWidth != name);
    const std::optional<MonthFolderName> ascii = readMonthFolderName(name);
    const std::optional<MonthFolderName> other = readMonthFolderName(fullWidth);
    QCOMPARE(ascii.has_value(), other.has_value());
    if (ascii) {
        QCOMPARE(ascii->year, other->year);
        QCOMPARE(ascii->month, other->month);
    }
}

// diff counts calendar months from the folder to now: (now's year - year) * 12 + now's month -
// month. March 2011 seen from March 2021 gives 10 * 12 + 0 = 120.
void tst_MonthName::monthsBack_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<qint64>("diff");

    const QDateTime march(QDate(2021, 3, 15), QTime(10, 0));
    QTest::newRow("same month") << 2021 << 3 << march << qint64(0);
    // With the next row this takes the last and the first millisecond of March: both are one month
    // after February, as day and time do not count.
    QTest::newRow("last day of the month")
        << 2021 << 2 << QDateTime(QDate(2021, 3, 31), QTime(23, 59, 59, 999)) << qint64(1);
    QTest::newRow("first moment of the month") << 2021 << 2 << QDateTime(QDate(2021, 3, 1), QTime(0, 0)) << qint64(1);
    QTest::newRow("December before January") << 2020 << 12 << QDateTime(QDate(2021, 1, 1), QTime(0, 0)) << qint64(1);
    QTest::newRow("ten years") << 2011 << 3 << march << qint64(120);
    QTest::newRow("year 0") << 0 << 1 << march << qint64(2021 * 12 + 2);
    QTest::newRow("future") << 2030 << 1 << march << qint64(-106);
    // 27 - 2147483647 = -2147483620. Adding 2019 * 12 to this month in int would overflow, so the
    // sum needs 64 bits.
    QTest::newRow("largest month, no overflow") << 2019 << 2147483647 << march << qint64(2 * 12 + 3) - 2147483647;
    QTest::newRow("month 0 is December before") << 2021 << 0 << march << qint64(3);
}

void tst_MonthName::monthsBack()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QDateTime, now);
    QFETCH(qint64, diff);
    QCOMPARE(monthFolderDiff(MonthFolderName{year, month}, now), diff);
}

QTEST_APPLESS_MAIN(tst_MonthName)
#include "tst_monthname.moc"
