// SPDX-License-Identifier: GPL-3.0-or-later
// What the summary tells after a run: the counts, the space the moved items
// take until the bin is emptied, the items that stayed, and a root that is
// missing or is no storage folder.

#include "testsupport.h"

#include <QtTest>

#include <memory>

using namespace TestSupport;

namespace {

enum Tree { NothingOld, FilesAndFolders, LinkToLargeFile, SkippedItem, RootMissing, WeChatFilesItself, NoStorageFolders };

} // namespace

Q_DECLARE_METATYPE(Tree)

class tst_Summary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void summary_data();
    void summary();
};

void tst_Summary::initTestCase()
{
#ifdef Q_OS_WIN
    if (!underWine())
        QSKIP(kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_Summary::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

void tst_Summary::summary_data()
{
    QTest::addColumn<Tree>("tree");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("skipped");
    QTest::newRow("nothing old: the first line alone") << NothingOld << 0 << 0 << 0;
    QTest::newRow("files and folders moved") << FilesAndFolders << 2 << 1 << 0;
    QTest::newRow("a link to a large file counts as itself") << LinkToLargeFile << 0 << 1 << 0;
    QTest::newRow("an item that could not move") << SkippedItem << 1 << 0 << 1;
    QTest::newRow("root missing") << RootMissing << 0 << 0 << 0;
    QTest::newRow("root is WeChat Files itself") << WeChatFilesItself << 0 << 0 << 0;
    QTest::newRow("root holds none of the folders") << NoStorageFolders << 0 << 0 << 0;
}

void tst_Summary::summary()
{
    QFETCH(Tree, tree);
    QFETCH(int, files);
    QFETCH(int, folders);
    QFETCH(int, skipped);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QDateTime now = QDateTime::currentDateTime();
    QString root = base.filePath(QStringLiteral("wxid"));
    QStringList moving;  // what the run should move, to measure beforehand
    QString extraLines;  // what follows the counts and the size
    std::unique_ptr<Immovable> immovable;

    switch (tree) {
    case NothingOld:
        QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/new.pdf"), now));
        QVERIFY(QDir().mkpath(root + QLatin1String("/FileStorage/File/") + now.toString(QStringLiteral("yyyy-MM"))));
        break;
    case FilesAndFolders:
        moving << root + QLatin1String("/Files/report.pdf") << root + QLatin1String("/Video/clip.mp4")
               << root + QLatin1String("/FileStorage/Image/2019-05");
        QVERIFY(TestHome::writeFile(moving.at(0), ancient, QByteArray(10000, 'r')));
        QVERIFY(TestHome::writeFile(moving.at(1), ancient, QByteArray(70000, 'v')));
        QVERIFY(TestHome::writeFile(moving.at(2) + QLatin1String("/a.jpg"), ancient, QByteArray(5000, 'a')));
        QVERIFY(TestHome::writeFile(moving.at(2) + QLatin1String("/sub/b.jpg"), ancient, QByteArray(300, 'b')));
        QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/new.pdf"), now, QByteArray(9000, 'n')));
        break;
    case LinkToLargeFile: {
        const QString large = base.filePath(QStringLiteral("outside/large.mp4"));
        QVERIFY(TestHome::writeFile(large, ancient, QByteArray(4 * 1024 * 1024, 'L')));
        moving << root + QLatin1String("/FileStorage/Video/2019-05");
        QVERIFY(TestHome::writeFile(moving.at(0) + QLatin1String("/own.jpg"), ancient, "own"));
        if (!makeSymbolicLink(large, moving.at(0) + QLatin1String("/large.mp4")))
            QSKIP(kNoSymbolicLinks);
        break;
    }
    case SkippedItem: {
        const QString stuck = root + QLatin1String("/Files/stuck.pdf");
        QVERIFY(TestHome::writeFile(stuck, ancient, "stuck"));
        moving << root + QLatin1String("/Video/free.mp4");
        QVERIFY(TestHome::writeFile(moving.at(0), ancient, "free"));
        immovable.reset(new Immovable(stuck));
#ifndef Q_OS_WIN
        if (!immovable->isHeld() && ::geteuid() != 0) {
            // Without root: a folder it may not write to keeps what it holds.
            QVERIFY(QFile::setPermissions(root + QLatin1String("/Files"),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            break;
        }
#endif
        if (!immovable->isHeld())
            QSKIP(qPrintable(immovable->why()));
        break;
    }
    case RootMissing:
        root = base.filePath(QStringLiteral("WeChat Files/wxid_mistyped"));
        extraLines = missingRootLine(root);
        break;
    case WeChatFilesItself:
        root = base.filePath(QStringLiteral("WeChat Files"));
        QVERIFY(QDir().mkpath(root + QLatin1String("/All Users/config")));
        QVERIFY(QDir().mkpath(root + QLatin1String("/wxid_b/FileStorage/File")));
        QVERIFY(QDir().mkpath(root + QLatin1String("/wxid_c/Files")));
        extraLines = noStorageFoldersLine() + QLatin1Char('\n') + s("是否应为：%1").arg(root + QLatin1String("/wxid_b"));
        break;
    case NoStorageFolders:
        QVERIFY(TestHome::writeFile(root + QLatin1String("/notes.txt"), ancient));
        QVERIFY(QDir().mkpath(root + QLatin1String("/Pictures")));
        extraLines = noStorageFoldersLine();
        break;
    }
    const auto release = qScopeGuard([&] {
        QFile::setPermissions(root + QLatin1String("/Files"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    qint64 bytes = 0;
    for (const QString &path : qAsConst(moving))
        bytes += allocatedBytes(path);

    const RunResult run = runInWindow(root);

    QCOMPARE(run.fileNum, files);
    QCOMPARE(run.dirNum, folders);
    QCOMPARE(run.skipNum, skipped);
    QCOMPARE(run.movedBytes, bytes);
    for (const QString &path : qAsConst(moving))
        QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), qPrintable(path));
    QString expected = expectedSummary(files, folders, bytes, skipped);
    if (!extraLines.isEmpty())
        expected += QLatin1Char('\n') + extraLines;
    QCOMPARE(run.summary, expected);
    if (tree == LinkToLargeFile)
        QVERIFY2(bytes < 1024 * 1024, "the link's target was counted");
}

QTEST_MAIN(tst_Summary)
#include "tst_summary.moc"
