// SPDX-License-Identifier: GPL-3.0-or-later
// The recycle bin layer on Windows: what the summary is told a moved item
// takes on disk, and what its bin counts of it beforehand. Under Wine only:
// on Windows it would fill the account's own recycle bin, while Wine's bin
// is the host trash in the harness's XDG_DATA_HOME.
#include "platform/systemdisk.h"

#include "testsupport.h"

#include <QtTest>

#include <windows.h>

using namespace TestSupport;

class tst_RecycleBin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void movedSize_data();
    void movedSize();
};

void tst_RecycleBin::initTestCase()
{
    if (!underWine())
        QSKIP(kWineOnly);
    QVERIFY2(TestHome::prepare(), "the test must run with a trash of its own (through ctest)");
}

void tst_RecycleBin::movedSize_data()
{
    QTest::addColumn<QStringList>("files");     // "path:bytes", relative to the item
    QTest::addColumn<QStringList>("hardLinks"); // "new:existing"
    QTest::addColumn<bool>("isFolder");

    QTest::newRow("one file") << QStringList{":70000"} << QStringList() << false;
    QTest::newRow("empty folder") << QStringList() << QStringList() << true;
    QTest::newRow("folder of small files")
        << QStringList{"a.jpg:1", "b.jpg:4095", "c.jpg:4097", "d.dat:0"} << QStringList() << true;
    QTest::newRow("nested folders") << QStringList{"a.jpg:5000", "sub/b.mp4:200000", "sub/deeper/c.txt:3",
                                                   "other/d.txt:9000"}
                                    << QStringList() << true;
    QTest::newRow("hard link counted once") << QStringList{"a.bin:300000", "sub/b.bin:100"}
                                            << QStringList{"sub/a-again.bin:a.bin", "twice.bin:a.bin"} << true;
    // More entries than one listing call returns.
    QStringList many;
    for (int i = 0; i < 1500; ++i)
        many << QStringLiteral("file-with-a-longish-name-%1.jpg:%2").arg(i).arg(i * 7);
    QTest::newRow("many entries") << many << QStringList() << true;
}

void tst_RecycleBin::movedSize()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, hardLinks);
    QFETCH(bool, isFolder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString item = dir.filePath(QStringLiteral("2019-05"));
    if (isFolder)
        QVERIFY(QDir().mkpath(item));
    // Every name of a file counts with its size, as the bin counts them.
    QHash<QString, qint64> sizeOf;
    qint64 sizes = 0;
    for (const QString &file : qAsConst(files)) {
        const QString relative = file.section(QLatin1Char(':'), 0, 0);
        const int bytes = file.section(QLatin1Char(':'), 1).toInt();
        QVERIFY(TestHome::writeFile(relative.isEmpty() ? item : item + QLatin1Char('/') + relative, ancient,
                                    QByteArray(bytes, 'x')));
        sizeOf.insert(relative, bytes);
        sizes += bytes;
    }
    for (const QString &link : qAsConst(hardLinks)) {
        const QString created = item + QLatin1Char('/') + link.section(QLatin1Char(':'), 0, 0);
        const QString existing = item + QLatin1Char('/') + link.section(QLatin1Char(':'), 1);
        QVERIFY2(CreateHardLinkW(wide(created).c_str(), wide(existing).c_str(), nullptr), qPrintable(created));
        sizes += sizeOf.value(link.section(QLatin1Char(':'), 1));
    }
    // Through a handle per entry: the route the listing-based walk must agree with.
    const qint64 expected = allocatedBytes(item);

    const QDir hostInfo(TestHome::trashDir() + QLatin1String("/info"));
    const int infoFilesBefore = hostInfo.entryList(QDir::Files).size();

    SystemFolder folder(dir.path());
    QVERIFY(folder.isOpen());
    // Measured where it lies, as a move measures it before its call.
    const std::optional<ItemSpace> space = SystemSpaceTally().spaceOf({&folder, folder.entry("2019-05")});
    QVERIFY(space);
    QCOMPARE(space->allocated, expected);
    QCOMPARE(space->sizes, sizes);
    SystemTrash trash;
    const QVector<MoveOutcome> outcomes = trash.moveToTrash({{&folder, folder.entry("2019-05")}});
    QCOMPARE(outcomes.size(), 1);
    QVERIFY2(outcomes.first().moved(), stayReasonKey(outcomes.first().stayed));
    QVERIFY(!QFileInfo::exists(item));
    QCOMPARE(hostInfo.entryList(QDir::Files).size(), infoFilesBefore + 1);
    QCOMPARE(outcomes.first().allocatedBytes, expected);
}

QTEST_GUILESS_MAIN(tst_RecycleBin)
#include "tst_recyclebin.moc"
