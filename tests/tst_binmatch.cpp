// SPDX-License-Identifier: GPL-3.0-or-later
// Which item of the Windows recycle bin is the one a run moved: the run's
// record against the bin's items as its folder shows them, on every
// platform, in whatever zone the test runs (the suite also runs at UTC+8
// and at UTC-8); and the bin's VT_DATE times read as they are.

#include "platform/binmatch.h"

#include "testsupport.h"

#include <QtTest>

#include <cmath>

namespace {

const QString kFolder = QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\wxid_k2m7q9x4ab12\\Files");
const QString kBin = QStringLiteral("C:\\$Recycle.Bin\\S-1-5-21-1004336348-1177238915-682003330-1001\\");

quint64 ticksAt(const QDateTime &utc)
{
    return quint64(utc.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
}

const quint64 kSecond = 10000000;
// A file's own times, to the tick, and when a run's call moved it, all UTC.
const quint64 kCreated = ticksAt(QDateTime(QDate(2019, 5, 3), QTime(9, 58, 1, 250), Qt::UTC)) + 4567;
const quint64 kWritten = ticksAt(QDateTime(QDate(2019, 5, 3), QTime(10, 0, 0, 123), Qt::UTC)) + 4567;
const quint64 kCallBegan = ticksAt(QDateTime(QDate(2024, 1, 3), QTime(11, 47, 0, 400), Qt::UTC));
const quint64 kCallEnded = kCallBegan + 3 * kSecond / 10;
const quint64 kHour = 3600 * kSecond;

/// A time as the bin's folder gives it: in whole seconds.
quint64 wholeSeconds(quint64 ticks)
{
    return ticks - ticks % kSecond;
}

/// What a run recorded of `name` in kFolder.
BinRecord recorded(const QString &name, qint64 size = 1234, const QString &binItem = QString())
{
    BinRecord record;
    record.originalPath = kFolder + QLatin1Char('\\') + name;
    record.binItem = binItem;
    record.size = size;
    record.created = kCreated;
    record.written = kWritten;
    record.movedAfter = kCallBegan;
    record.movedBefore = kCallEnded;
    return record;
}

/// An item as Windows' bin shows it: its own file $R… in the bin, deleted
/// from kFolder, the name shown (here without its extension), and its size
/// and times in whole seconds.
BinListing onWindows(const QString &binFile, const QString &shown, qint64 size = 1234)
{
    BinListing item;
    item.parsingName = kBin + binFile;
    item.folder = kFolder;
    item.names = QStringList{QString(), binFile, shown};
    item.size = size;
    item.created = wholeSeconds(kCreated);
    item.written = wholeSeconds(kWritten);
    item.deleted = wholeSeconds(kCallBegan + kSecond / 10);
    return item;
}

/// An item as Wine's bin shows it: its folder and its name, nothing else.
BinListing underWine(const QString &name)
{
    BinListing item;
    item.parsingName = name;
    item.folder = kFolder;
    item.names = QStringList{QString(), name, name};
    return item;
}

} // namespace

Q_DECLARE_METATYPE(BinRecord)
Q_DECLARE_METATYPE(QVector<BinListing>)
Q_DECLARE_METATYPE(KeptReason)

class tst_BinMatch : public QObject
{
    Q_OBJECT

private slots:
    void zoneAsSet();
    void itemOf_data();
    void itemOf();
    void oleDate_data();
    void oleDate();
};

// The zone the suite was started in, where the harness set one, is the one
// in effect: at UTC+8 an hour of the local clock is eight hours ahead.
void tst_BinMatch::zoneAsSet()
{
    int expected = 0, inEffect = 0;
    if (!TestSupport::zoneOfHarness(&expected, &inEffect))
        QSKIP("runs in the machine's own zone; the harness also runs it at UTC+8 and UTC-8");
    QCOMPARE(inEffect, expected);
}

void tst_BinMatch::itemOf_data()
{
    QTest::addColumn<QVector<BinListing>>("bin");
    QTest::addColumn<BinRecord>("record");
    QTest::addColumn<int>("expected");
    QTest::addColumn<KeptReason>("why"); // where none is found

    const KeptReason found = KeptReason::None;
    BinListing item;

    QTest::newRow("a .pdf shown without its extension: its own file in the bin keeps it")
        << QVector<BinListing>{onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("scan"))}
        << recorded(QStringLiteral("scan.pdf")) << 0 << found;
    QTest::newRow("a .docx shown with its extension (Explorer showing them)")
        << QVector<BinListing>{onWindows(QStringLiteral("$R0Z81LM.docx"), QStringLiteral("聊天记录 备份.docx"))}
        << recorded(QStringLiteral("聊天记录 备份.docx")) << 0 << found;
    QTest::newRow("a name with two dots, the last extension hidden")
        << QVector<BinListing>{onWindows(QStringLiteral("$RQ2W7DE.pdf"), QStringLiteral("报告 v1.2.final"))}
        << recorded(QStringLiteral("报告 v1.2.final.pdf")) << 0 << found;
    QTest::newRow("archive.tar.gz shown as archive.tar")
        << QVector<BinListing>{onWindows(QStringLiteral("$RAB12CD.gz"), QStringLiteral("archive.tar"))}
        << recorded(QStringLiteral("archive.tar.gz")) << 0 << found;
    QTest::newRow("the name with its extension from the file name property alone") << QVector<BinListing>{[] {
        BinListing shown = onWindows(QStringLiteral("$RK3F9QX.pdf"), QString());
        shown.names = QStringList{QStringLiteral("scan.pdf")};
        return shown;
    }()} << recorded(QStringLiteral("scan.pdf")) << 0 << found;
    QTest::newRow("a.pdf.pdf shown as a.pdf")
        << QVector<BinListing>{onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("a.pdf"))}
        << recorded(QStringLiteral("a.pdf.pdf")) << 0 << found;
    item = onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("a.pdf"));
    item.written += 30 * kSecond;
    QTest::newRow("a.pdf.pdf shown as a.pdf, a file of its own times, is not a.pdf")
        << QVector<BinListing>{item} << recorded(QStringLiteral("a.pdf")) << -1 << KeptReason::NotInTrash;
    QTest::newRow("a name without an extension is not a.pdf shown as a")
        << QVector<BinListing>{onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("a"))}
        << recorded(QStringLiteral("a")) << -1 << KeptReason::NotInTrash;
    QTest::newRow("a .pdf is not a .docx of the same shown name")
        << QVector<BinListing>{onWindows(QStringLiteral("$R0Z81LM.docx"), QStringLiteral("scan"))}
        << recorded(QStringLiteral("scan.pdf")) << -1 << KeptReason::NotInTrash;
    item = onWindows(QStringLiteral("$R7YH2KC"), QStringLiteral("2019-05"), -1);
    item.size = 88000;
    QTest::newRow("a month folder, its own file in the bin without an extension")
        << QVector<BinListing>{item} << recorded(QStringLiteral("2019-05"), -1) << 0 << found;
    QTest::newRow("a folder named with a dot, its own file taking the extension")
        << QVector<BinListing>{onWindows(QStringLiteral("$R7YH2KC.old"), QStringLiteral("backup.old"), 9000)}
        << recorded(QStringLiteral("backup.old"), -1) << 0 << found;
    item = onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("Scan"));
    item.folder = kFolder.toLower().replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/');
    QTest::newRow("case and separators as Windows ignores them")
        << QVector<BinListing>{item} << recorded(QStringLiteral("scan.PDF")) << 0 << found;
    item = onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("scan"));
    item.folder = QStringLiteral("D:\\");
    QTest::newRow("the root of a drive") << QVector<BinListing>{item} << [] {
        BinRecord record = recorded(QStringLiteral("scan.pdf"));
        record.originalPath = QStringLiteral("D:\\scan.pdf");
        return record;
    }() << 0 << found;
    item = onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("scan"));
    item.folder = kFolder + QLatin1String("\\2019-05");
    QTest::newRow("deleted from another folder: not it")
        << QVector<BinListing>{item} << recorded(QStringLiteral("scan.pdf")) << -1 << KeptReason::NotInTrash;
    QTest::newRow("an empty bin") << QVector<BinListing>() << recorded(QStringLiteral("scan.pdf")) << -1
                                  << KeptReason::NotInTrash;

    // The item the shell said it became.
    const QVector<BinListing> twice = {onWindows(QStringLiteral("$RAAAAAA.pdf"), QStringLiteral("scan")),
                                       onWindows(QStringLiteral("$RBBBBBB.pdf"), QStringLiteral("scan"))};
    QTest::newRow("the bin item the shell told, among two alike of one path")
        << twice << recorded(QStringLiteral("scan.pdf"), 1234, kBin + QLatin1String("$RBBBBBB.pdf")) << 1 << found;
    QTest::newRow("the bin item told in another form: its own file's name decides")
        << twice
        << recorded(QStringLiteral("scan.pdf"), 1234,
                    QLatin1String("\\\\?\\c:\\$recycle.bin\\s-1-5-21-1004336348\\$raaaaaa.pdf"))
        << 0 << found;
    QTest::newRow("the bin item told is gone; the other of its path is another's")
        << QVector<BinListing>{twice.at(0)}
        << recorded(QStringLiteral("scan.pdf"), 1234, kBin + QLatin1String("$RBBBBBB.pdf")) << -1
        << KeptReason::NotInTrash;
    item = twice.at(1);
    item.written = wholeSeconds(kWritten) + kHour;
    QTest::newRow("the bin item told, written to since")
        << QVector<BinListing>{twice.at(0), item}
        << recorded(QStringLiteral("scan.pdf"), 1234, kBin + QLatin1String("$RBBBBBB.pdf")) << -1
        << KeptReason::ChangedInTrash;
    QTest::newRow("a bin item told where the bin names its items otherwise: the rest decides")
        << QVector<BinListing>{underWine(QStringLiteral("scan.pdf"))}
        << recorded(QStringLiteral("scan.pdf"), 1234, kBin + QLatin1String("$RBBBBBB.pdf")) << 0 << found;

    // Its own size and times.
    item = onWindows(QStringLiteral("$RBBBBBB.pdf"), QStringLiteral("scan"));
    item.written = wholeSeconds(kWritten) - 40 * kSecond;
    QTest::newRow("two of one path, told apart by their write times")
        << QVector<BinListing>{item, twice.at(0)} << recorded(QStringLiteral("scan.pdf")) << 1 << found;
    item = onWindows(QStringLiteral("$RBBBBBB.pdf"), QStringLiteral("scan"));
    item.created = wholeSeconds(kCreated) + 3 * kSecond;
    QTest::newRow("two of one path, told apart by their creation times")
        << QVector<BinListing>{item, twice.at(0)} << recorded(QStringLiteral("scan.pdf")) << 1 << found;
    QTest::newRow("two of one path, told apart by their sizes")
        << QVector<BinListing>{onWindows(QStringLiteral("$RBBBBBB.pdf"), QStringLiteral("scan"), 1235), twice.at(0)}
        << recorded(QStringLiteral("scan.pdf")) << 1 << found;
    item = onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("scan"));
    item.created = kCreated;
    item.written = kWritten;
    QTest::newRow("its times to the tick")
        << QVector<BinListing>{item} << recorded(QStringLiteral("scan.pdf")) << 0 << found;
    item.written = kWritten + kSecond + 1;
    QTest::newRow("a write time more than a second off: another file")
        << QVector<BinListing>{item} << recorded(QStringLiteral("scan.pdf")) << -1 << KeptReason::NotInTrash;
    QTest::newRow("a file of another size at its path: not it")
        << QVector<BinListing>{onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("scan"), 99)}
        << recorded(QStringLiteral("scan.pdf")) << -1 << KeptReason::NotInTrash;
    QTest::newRow("a recorded file size, a bin that gives none")
        << QVector<BinListing>{onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("scan"), -1)}
        << recorded(QStringLiteral("scan.pdf")) << 0 << found;

    // The moment of the call: a tie-breaker only, read in UTC.
    item = onWindows(QStringLiteral("$RK3F9QX.pdf"), QStringLiteral("scan"));
    item.deleted += 8 * kHour;
    QTest::newRow("a deletion time eight hours off (local time at UTC+8 read as UTC) hides nothing")
        << QVector<BinListing>{item} << recorded(QStringLiteral("scan.pdf")) << 0 << found;
    item.deleted -= 16 * kHour;
    QTest::newRow("nor eight hours the other way (UTC-8)")
        << QVector<BinListing>{item} << recorded(QStringLiteral("scan.pdf")) << 0 << found;
    QTest::newRow("two alike, told apart by the deletion time alone")
        << QVector<BinListing>{item, twice.at(1)} << recorded(QStringLiteral("scan.pdf")) << 1 << found;
    item = twice.at(1);
    item.deleted = kCallEnded + kSecond;
    QTest::newRow("two alike, both deleted within the call: not to be told apart")
        << QVector<BinListing>{twice.at(0), item} << recorded(QStringLiteral("scan.pdf")) << -1
        << KeptReason::ChangedInTrash;
    item.deleted = 0;
    QTest::newRow("two alike, one deleted in the call, the other of no time: the one deleted in the call")
        << QVector<BinListing>{twice.at(0), item} << recorded(QStringLiteral("scan.pdf")) << 0 << found;
    item = twice.at(0);
    item.deleted = kCallBegan - kHour;
    BinListing other = twice.at(1);
    other.deleted = kCallEnded + kHour;
    QTest::newRow("two alike, neither deleted in the call")
        << QVector<BinListing>{item, other} << recorded(QStringLiteral("scan.pdf")) << -1 << KeptReason::ChangedInTrash;

    // What Wine's bin gives: the folder and the name.
    QTest::newRow("under Wine: its folder and name alone")
        << QVector<BinListing>{underWine(QStringLiteral("报告 v1.2.final.pdf"))}
        << recorded(QStringLiteral("报告 v1.2.final.pdf")) << 0 << found;
    QTest::newRow("under Wine: another name in its folder")
        << QVector<BinListing>{underWine(QStringLiteral("报告 v1.2.pdf"))}
        << recorded(QStringLiteral("报告 v1.2.final.pdf")) << -1 << KeptReason::NotInTrash;
    QTest::newRow("under Wine: its path twice, nothing to tell them apart")
        << QVector<BinListing>{underWine(QStringLiteral("scan.pdf")), underWine(QStringLiteral("scan.pdf"))}
        << recorded(QStringLiteral("scan.pdf")) << -1 << KeptReason::ChangedInTrash;
}

void tst_BinMatch::itemOf()
{
    QFETCH(QVector<BinListing>, bin);
    QFETCH(BinRecord, record);
    QFETCH(int, expected);
    QFETCH(KeptReason, why);

    KeptReason reason = KeptReason::None;
    QCOMPARE(BinMatcher(bin).itemOf(record, &reason), expected);
    QCOMPARE(QString::fromLatin1(keptReasonKey(reason)), QString::fromLatin1(keptReasonKey(why)));
}

void tst_BinMatch::oleDate_data()
{
    QTest::addColumn<double>("date");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("expected");

    const QDate epoch(1899, 12, 30);
    const auto at = [&epoch](const QDateTime &utc) {
        const qint64 milliseconds = utc.time().msecsSinceStartOfDay();
        return double(epoch.daysTo(utc.date())) + double(milliseconds) / 86400000.0;
    };
    const QDateTime deleted(QDate(2024, 1, 3), QTime(11, 47), Qt::UTC);
    QTest::newRow("3 January 2024 11:47 UTC") << at(deleted) << true << ticksAt(deleted);
    const QDateTime written(QDate(2019, 5, 3), QTime(10, 0, 0, 123), Qt::UTC);
    QTest::newRow("to the millisecond") << at(written) << true << ticksAt(written);
    QTest::newRow("its epoch, 30 December 1899") << 0.0 << true << ticksAt(QDateTime(epoch, QTime(0, 0), Qt::UTC));
    QTest::newRow("before its epoch the fraction counts forward: -1.25 is 29 December 1899 06:00")
        << -1.25 << true << ticksAt(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    QTest::newRow("1 January 1601, where FILETIME begins") << -109205.0 << true << quint64(0);
    QTest::newRow("before 1601: no FILETIME") << -109206.0 << false << quint64(0);
    QTest::newRow("beyond the year 30828: no FILETIME") << 1.2e7 << false << quint64(0);
    QTest::newRow("not a number") << std::nan("") << false << quint64(0);
    QTest::newRow("infinite") << HUGE_VAL << false << quint64(0);
}

void tst_BinMatch::oleDate()
{
    QFETCH(double, date);
    QFETCH(bool, valid);
    QFETCH(quint64, expected);

    quint64 ticks = 0;
    QCOMPARE(ticksOfOleDate(date, &ticks), valid);
    if (valid)
        QCOMPARE(ticks, expected);
}

QTEST_APPLESS_MAIN(tst_BinMatch)
#include "tst_binmatch.moc"
