// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/monthcount.h"

#include <QtTest>

#include <climits>

// Gives readMonthCount() one text per row and checks that it returns the number for a plain
// decimal int with an optional sign, and no value for anything else.
class tst_MonthCount : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void tst_MonthCount::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("24") << "24" << true << 24;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("negative") << "-1" << true << -1;
    QTest::newRow("plus sign") << "+5" << true << 5;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("largest int") << "2147483647" << true << INT_MAX;
    QTest::newRow("smallest int") << "-2147483648" << true << INT_MIN;

    QTest::newRow("lone minus") << "-" << false << 0;
    QTest::newRow("lone plus") << "+" << false << 0;
    QTest::newRow("group separator") << "1,000" << false << 0;
    QTest::newRow("narrow space separator") << QString::fromUtf8("1\u202f000") << false << 0;
    QTest::newRow("leading blank") << " 24" << false << 0;
    QTest::newRow("trailing blank") << "24 " << false << 0;
    // One more than INT_MAX gives no value; it must neither wrap round nor be cut to the limit.
    QTest::newRow("beyond int") << "2147483648" << false << 0;
    // Refused here, although month folder names may be written with such digits.
    QTest::newRow("full-width digits") << QString::fromUtf8("２４") << false << 0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("double sign") << "--1" << false << 0;
}

void tst_MonthCount::read()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const std::optional<int> month = readMonthCount(text);
    QCOMPARE(month.has_value(), valid);
    // The 0 in the invalid rows is only a filler and isn't compared, as there is no value to read.
    if (valid)
        QCOMPARE(*month, value);
}

// Only text is read, so no application object is needed.
QTEST_APPLESS_MAIN(tst_MonthCount)
#include "tst_monthcount.moc"
