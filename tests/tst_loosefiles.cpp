// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"
#include "cleaning/sweep.h"
#include "platform/folder.h"

#include "testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

class tst_LooseFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ageRule_data();
    void ageRule();
    void wholeRun();
    void secondPressCountsItsOwn();
    void folderThatIsAFile();
    void immovableFileIsSkipped();
};

void tst_LooseFiles::initTestCase()
{
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_LooseFiles::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

static QDateTime at(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

void tst_LooseFiles::ageRule_data()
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

void tst_LooseFiles::ageRule()
{
    QFETCH(QDateTime, modified);
    QFETCH(QDateTime, now);
    QFETCH(int, month);
    QFETCH(bool, moved);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(TestHome::writeFile(file, modified));

    Trash trash;
    const SweepCounts counts = sweepLooseFiles(folder.path(), now, month, trash);
    QCOMPARE(counts.moved, moved ? 1 : 0);
    QCOMPARE(counts.failed, 0);
    QCOMPARE(QFile::exists(file), !moved);
    QCOMPARE(TestHome::entries().contains(file), moved);
}

void tst_LooseFiles::wholeRun()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("WeChat Files/wxid_1"));
    const QDateTime old = QDateTime::currentDateTime().addMonths(-30);
    const QDateTime recent = QDateTime::currentDateTime().addMonths(-2);

    const QStringList movedNames = {
        QStringLiteral("Attachment/cache.dat"),
        QStringLiteral("Attachment/.hidden"),
        QStringLiteral("Files/report.pdf"),
        QStringLiteral("Files/报告 2019.docx"),
        QStringLiteral("Image/Image/photo.jpg"),
        QStringLiteral("Video/clip.mp4"),
    };
    const QStringList keptNames = {
        QStringLiteral("Attachment/new.dat"),
        QStringLiteral("Files/sub/old-inside-subfolder.pdf"),
        QStringLiteral("Image/old-outside-image-image.jpg"),
        QStringLiteral("Video/future.mp4"),
        QStringLiteral("FileStorage/File/loose-old.pdf"),
        QStringLiteral("Msg/old.db"),
    };
    QMap<QString, QByteArray> contents;
    for (const QString &name : movedNames + keptNames) {
        const QByteArray content = "bytes of " + name.toUtf8();
        contents.insert(name, content);
        const QDateTime time = name.contains(QLatin1String("new")) ? recent
                               : name.contains(QLatin1String("future")) ? QDateTime::currentDateTime().addYears(3)
                                                                         : old;
        QVERIFY(TestHome::writeFile(root + QLatin1Char('/') + name, time, content));
    }
    // An old file outside the storage, reached through a link inside it.
    const QString target = base.filePath(QStringLiteral("outside/target.txt"));
    QVERIFY(TestHome::writeFile(target, old, "target"));
    const QString link = root + QLatin1String("/Files/link-to-outside.txt");
    QVERIFY(QFile::link(target, link));
    // A link to a folder and a dangling link are no regular files.
    QVERIFY(QFile::link(base.filePath(QStringLiteral("outside")), root + QLatin1String("/Files/link-to-folder")));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("gone")), root + QLatin1String("/Files/dangling")));

    const QStringList trashedBefore = TestHome::entries().keys();
    bool listed = false;
    const QStringList listedBefore = TestHome::trashListPaths(&listed);

    MyWindow window;
    // Typed the Windows way: the backslashes separate components.
    const QString typed = QString(root).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, typed);

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.constFirst().title, QString::fromUtf8("清理完成"));
    QCOMPARE(TestSupport::firstLine(boxes.constFirst().text), TestSupport::countsLine(7, 0));
    QCOMPARE(window.fileNum, 7);

    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    QStringList expectedTrashed;
    for (const QString &name : movedNames) {
        const QString original = root + QLatin1Char('/') + name;
        expectedTrashed << original;
        QVERIFY2(!QFileInfo::exists(original), qPrintable(original));
        QVERIFY2(trash.contains(original), qPrintable(original));
        QCOMPARE(TestHome::readAll(TestHome::trashedFile(trash.value(original))), contents.value(name));
    }
    for (const QString &name : keptNames) {
        const QString path = root + QLatin1Char('/') + name;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(TestHome::readAll(path), contents.value(name));
    }

    // The link itself went to the trash; what it pointed to is untouched.
    expectedTrashed << link;
    QVERIFY(trash.contains(link));
    QVERIFY(QFileInfo(TestHome::trashedFile(trash.value(link))).isSymLink());
    QCOMPARE(TestHome::readAll(target), QByteArray("target"));
    QVERIFY(QFileInfo(root + QLatin1String("/Files/link-to-folder")).isSymLink());
    QVERIFY(QFileInfo(root + QLatin1String("/Files/dangling")).isSymLink());

    auto newSince = [](QStringList now, const QStringList &before) {
        for (const QString &path : before)
            now.removeOne(path);
        now.sort();
        return now;
    };
    expectedTrashed.sort();
    QCOMPARE(newSince(trash.keys(), trashedBefore), expectedTrashed);

    if (!listed)
        QSKIP("trash-list (trash-cli) is not installed; the trash contents above were checked directly");
    QCOMPARE(newSince(TestHome::trashListPaths(&listed), listedBefore), expectedTrashed);
}

void tst_LooseFiles::secondPressCountsItsOwn()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    QVERIFY(TestHome::writeFile(root.filePath(QStringLiteral("Files/a.pdf")), old));
    QVERIFY(TestHome::writeFile(root.filePath(QStringLiteral("Video/b.mp4")), old));

    MyWindow window;
    const QVector<MessageBoxWatcher::Box> first = TestSupport::pressButton(window, root.path());
    const QVector<MessageBoxWatcher::Box> second = TestSupport::pressButton(window, root.path());

    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QCOMPARE(TestSupport::firstLine(first.constFirst().text), TestSupport::countsLine(2, 0));
    QCOMPARE(second.constFirst().text, TestSupport::countsLine(0, 0));
}

void tst_LooseFiles::folderThatIsAFile()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString notAFolder = root.filePath(QStringLiteral("Files"));
    QVERIFY(TestHome::writeFile(notAFolder, QDateTime::currentDateTime().addYears(-3)));

    Trash trash;
    const SweepCounts counts = sweepLooseFiles(notAFolder, QDateTime::currentDateTime(), 24, trash);
    QCOMPARE(counts.moved, 0);
    QCOMPARE(counts.failed, 0);
    QVERIFY(QFileInfo(notAFolder).isFile());
}

void tst_LooseFiles::immovableFileIsSkipped()
{
    if (geteuid() != 0)
        QSKIP("needs root to make a file immutable with chattr +i");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    const QString stuck = root.filePath(QStringLiteral("Files/stuck.pdf"));
    const QString free = root.filePath(QStringLiteral("Files/free.pdf"));
    QVERIFY(TestHome::writeFile(stuck, old, "stuck"));
    QVERIFY(TestHome::writeFile(free, old));
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuck}) != 0)
        QSKIP("chattr +i is not supported on the file system of the test folder");
    const auto release = qScopeGuard([&] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuck}); });
    const int infoFilesBefore = TestHome::entries().size();

    MyWindow window;
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, root.path());

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.constFirst().text, TestSupport::expectedSummary(1, 0, window.movedBytes, 1));
    QVERIFY(window.movedBytes > 0);
    QCOMPARE(window.fileNum, 1);
    QCOMPARE(TestHome::readAll(stuck), QByteArray("stuck"));
    QVERIFY(!QFileInfo::exists(free));
    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    QVERIFY(!trash.contains(stuck));
    QCOMPARE(trash.size(), infoFilesBefore + 1);
}

QTEST_MAIN(tst_LooseFiles)
#include "tst_loosefiles.moc"
