// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs over generated storage trees: exactly the items older than N
// go to the trash, counted in the summary; nothing else moves.

#include "samplestorage.h"

#include "testsupport.h"

#include <QtTest>

class tst_Sample : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();
};

void tst_Sample::initTestCase()
{
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

void tst_Sample::run_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("month");
    QTest::newRow("seed 1, N 24") << 1u << 24;
    QTest::newRow("seed 2, N 0") << 2u << 0;
    QTest::newRow("seed 3, N -1") << 3u << -1;
    QTest::newRow("seed 4, N 60") << 4u << 60;
}

void tst_Sample::run()
{
    QFETCH(quint32, seed);
    QFETCH(int, month);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_sample"));
    SampleOptions options;
    options.seed = seed;
    options.looseFiles = 400;
    options.monthFolders = 60;
    options.filesPerFolder = 2;
    SampleStorage storage;
    QString error;
    QVERIFY2(makeSampleStorage(root, options, &storage, &error), qPrintable(error));
    // Contents differ from file to file, so that a restore compared byte for
    // byte tells which file came back.
    QSet<QByteArray> contents;
    int looseFiles = 0;
    for (const SampleItem &item : qAsConst(storage.items)) {
        if (!item.isFolder) {
            contents.insert(TestHome::readAll(root + QLatin1Char('/') + item.path));
            ++looseFiles;
        }
    }
    QCOMPARE(contents.size(), looseFiles);

    // The run judges at the moment the tree was made for.
    const TestSupport::RunReport run = TestSupport::runCore(root, month, options.now);

    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    int files = 0, folders = 0;
    for (const SampleItem &item : storage.items) {
        const QString path = root + QLatin1Char('/') + item.path;
        const bool moved = item.ageMonths > month;
        QVERIFY2(QFileInfo::exists(path) != moved,
                 qPrintable(QStringLiteral("%1 (age %2)").arg(path).arg(item.ageMonths)));
        QCOMPARE(trash.contains(path), moved);
        (item.isFolder ? folders : files) += moved;
    }
    for (const QString &kept : storage.untouchable)
        QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + kept), qPrintable(kept));
    QVERIFY2(files > 0 && folders > 0, "the tree should hold items to move");

    QCOMPARE(run.fileNum, files);
    QCOMPARE(run.dirNum, folders);
    QCOMPARE(run.skipNum, 0);
    QCOMPARE(TestSupport::firstLine(run.summary),
             TestSupport::s("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。").arg(files).arg(folders));
}

QTEST_MAIN(tst_Sample)
#include "tst_sample.moc"
