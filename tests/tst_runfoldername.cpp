// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runfoldername_freedesktop.h"

#include <QtTest>

using namespace Freedesktop;

// A run takes back what a dead run left only in folders named as a run
// names its own, and only the files in them named as a run names its
// unfinished info files: a name that passes here by mistake exposes a
// user's folder or file to removal.
class tst_RunFolderName : public QObject
{
    Q_OBJECT

private slots:
    void runFolderName_data();
    void runFolderName();
    void plainNumber_data();
    void plainNumber();
};

void tst_RunFolderName::runFolderName_data()
{
    // Each row is a bare name, not a path, with the verdict it must get. The refusals matter most,
    // since a wrong yes opens a user's folder to removal.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("isRunFolder");

    QTest::newRow("process") << QByteArray(".dusquill-run-4242") << true;
    QTest::newRow("process and number") << QByteArray(".dusquill-run-4242-1") << true;
    QTest::newRow("process and number 99") << QByteArray(".dusquill-run-1-99") << true;
    QTest::newRow("largest process number written") << QByteArray(".dusquill-run-4194304") << true;
    QTest::newRow("no process") << QByteArray(".dusquill-run-") << false;
    QTest::newRow("trailing hyphen") << QByteArray(".dusquill-run-4242-") << false;
    QTest::newRow("two numbers after the process") << QByteArray(".dusquill-run-4242-1-2") << false;
    // A number turned into text never starts with a zero, so such a name was not written by a run,
    // although it would parse as 4242.
    QTest::newRow("leading zero") << QByteArray(".dusquill-run-04242") << false;
    QTest::newRow("zero") << QByteArray(".dusquill-run-0") << false;
    QTest::newRow("number with a leading zero") << QByteArray(".dusquill-run-4242-01") << false;
    // After the prefix and its hyphen, "-1" is left, which begins with a sign and not a digit.
    QTest::newRow("negative") << QByteArray(".dusquill-run--1") << false;
    QTest::newRow("letters") << QByteArray(".dusquill-run-abc") << false;
    QTest::newRow("a user's copy") << QByteArray(".dusquill-run-4242 (copy)") << false;
    QTest::newRow("without the dot") << QByteArray("dusquill-run-4242") << false;
    QTest::newRow("other case") << QByteArray(".Dusquill-run-4242") << false;
    QTest::newRow("trash folders") << QByteArray("files") << false;
    // The same bound on length as in plainNumber_data: eighteen digits pass there and nineteen do
    // not.
    QTest::newRow("nineteen digits") << QByteArray(".dusquill-run-1234567890123456789") << false;
}

void tst_RunFolderName::runFolderName()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, isRunFolder);
    QCOMPARE(isRunFolderName(name), isRunFolder);
}

void tst_RunFolderName::plainNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("plain");

    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("written by QByteArray::number") << QByteArray::number(qlonglong(123456789)) << true;
    // The longest text accepted. Any eighteen digits stay below 9223372036854775807, the largest
    // signed 64-bit value, while some numbers of nineteen digits exceed it.
    QTest::newRow("eighteen digits") << QByteArray("123456789012345678") << true;
    QTest::newRow("nineteen digits") << QByteArray("1234567890123456789") << false;
    // A check that only looks for a wrong character would find none here and say yes, so empty
    // text needs a refusal of its own.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("zero") << QByteArray("0") << false;
    QTest::newRow("leading zero") << QByteArray("012") << false;
    // QByteArray's own number parsing accepts this sign and yields 12, so a successful conversion
    // is not proof enough.
    QTest::newRow("plus sign") << QByteArray("+12") << false;
    QTest::newRow("minus sign") << QByteArray("-12") << false;
    QTest::newRow("blank") << QByteArray("1 2") << false;
    QTest::newRow("info file suffix") << QByteArray("12.trashinfo") << false;
    // These are digits to Unicode, but in UTF-8 each takes three bytes, none of them an ASCII
    // digit.
    QTest::newRow("full-width digits") << QByteArray("１２") << false;
    QTest::newRow("the batch record") << QByteArray("batch") << false;
}

void tst_RunFolderName::plainNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, plain);
    QCOMPARE(isPlainNumber(text), plain);
}

QTEST_APPLESS_MAIN(tst_RunFolderName)
#include "tst_runfoldername.moc"
