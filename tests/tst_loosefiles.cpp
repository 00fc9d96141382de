// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"
#include "cleaning/sweep.h"
#include "platform/systemdisk.h"

#include "agerulerows.h"
#include "windowsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

// Drives the clearing of single old files, partly through the window's button and partly by
// calling sweepLooseFiles directly, and checks the result on the real disk and in the real trash.
// A window test writes dated files into a temporary folder, presses the button with that path,
// then compares the message box, the files left behind and the trash entries. The tests of this
// program share one trash, so they look up their own paths or compare with a snapshot taken before
// the press. initTestCase has to succeed first, as it prepares the home that trash lives in.
class tst_LooseFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void firstStartInAFreshHome();
    void ageRule_data();
    void ageRule();
    void wholeRun();
    void secondPressCountsItsOwn();
    void folderThatIsAFile();
    void immovableFileIsSkipped();
};

// Qt Test runs this before the other slots, and a skip or failure here keeps all of them from
// running, so no sweep starts outside the prepared home.
void tst_LooseFiles::initTestCase()
{
#ifdef Q_OS_WIN
    if (!TestSupport::underWine())
        QSKIP(TestSupport::kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_LooseFiles::cleanup()
{
    // Runs after each test function and after each data row, so a box left open is blamed on the
    // row that opened it.
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

// A first start in a home where no program has used the trash yet (under
// Wine, from the installer: not even the data folder is there) moves as any
// other, making the trash's folders as a trash client makes them; nothing
// may ask the bin before that and find it missing.
void tst_LooseFiles::firstStartInAFreshHome()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Must come before the removal: QDir takes an empty path as the current directory, and
    // removeRecursively would then empty that.
    QVERIFY(!dataHome.isEmpty());
    QVERIFY(QDir(dataHome).removeRecursively());
    // Proves the starting state. If the trash lay outside the removed folder, the test would pass
    // without having tried a first start.
    QVERIFY(!QFileInfo::exists(TestHome::trashDir()));
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString file = base.filePath(QStringLiteral("wxid_1/Files/old.pdf"));
    QVERIFY(TestHome::writeFile(file, QDateTime::currentDateTime().addMonths(-30), "old"));

    MyWindow window;
    window.show();
    const QVector<MessageBoxWatcher::Box> boxes =
        TestSupport::pressButton(window, base.filePath(QStringLiteral("wxid_1")));
    QCOMPARE(boxes.size(), 1);
    // Only the first line is compared, because a run that moved something adds a line with the
    // space taken, which depends on the file system.
    QCOMPARE(TestSupport::firstLine(boxes.constFirst().text),
             TestSupport::s("本次共清理文件1个，文件夹0个。请前往回收站检查并清空。"));
    QVERIFY(!QFileInfo::exists(file));
    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    // The trash is keyed by the path as it records it, so the file's own path has to go through
    // recordedPath before any lookup.
    const QString recorded = TestHome::recordedPath(file);
    QVERIFY2(trash.contains(recorded), qPrintable(recorded));
    QCOMPARE(TestHome::readAll(TestHome::trashedFile(trash.value(recorded))), QByteArray("old"));
    bool listed = false;
    // The flag tells a listing that could not be run from one that is empty; without it, a machine
    // lacking the tool would look like a lost file.
    const QStringList listedPaths = TestHome::trashListPaths(&listed);
    if (!listed)
        QSKIP("trash-list (trash-cli) cannot be run from here; the trash contents above were checked directly");
    QVERIFY2(listedPaths.contains(recorded), qPrintable(listedPaths.join(QLatin1Char('\n'))));
}

void tst_LooseFiles::ageRule_data()
{
    // The rows come from a shared table. They have to provide the columns modified, now, month and
    // moved with the types fetched in ageRule, since QFETCH finds them by name.
    AgeRuleRows::add();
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

    // The trash is declared before the object that refers to it, and so outlives it.
    SystemTrash trash;
    MovedToTrash intoTrash(trash);
    // The row's own "now" is passed in place of the clock, so a row at the very edge of the limit
    // gives the same answer on any day.
    const SweepCounts counts = sweepLooseFiles(systemDisk(), folder.path(), now, month, intoTrash);
    QCOMPARE(counts.moved, moved ? 1 : 0);
    // A file that is too young is not counted as stayed; that count is for items that should have
    // moved and could not. It is therefore zero in rows of both kinds.
    QCOMPARE(counts.stayed.total(), 0);
    QCOMPARE(QFile::exists(file), !moved);
    // Each row has a new temporary folder, so an entry left by an earlier row cannot be mistaken
    // for this one.
    QCOMPARE(TestHome::entries().contains(TestHome::recordedPath(file)), moved);
}

void tst_LooseFiles::wholeRun()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The space in the folder name is part of the check, as the whole path is later typed into the
    // window.
    const QString root = base.filePath(QStringLiteral("WeChat Files/wxid_1"));
    // 30 and 2 months lie well to either side of the limit the window applies, so the run does not
    // depend on the day it is made.
    const QDateTime old = QDateTime::currentDateTime().addMonths(-30);
    const QDateTime recent = QDateTime::currentDateTime().addMonths(-2);

    // Covers a hidden file, a name with a space and Chinese characters, and Image/Image, where the
    // photos are looked for one level deeper than in the other folders.
    const QStringList movedNames = {
        QStringLiteral("Attachment/cache.dat"),  QStringLiteral("Attachment/.hidden"),
        QStringLiteral("Files/report.pdf"),      QStringLiteral("Files/报告 2019.docx"),
        QStringLiteral("Image/Image/photo.jpg"), QStringLiteral("Video/clip.mp4"),
    };
    // Apart from the "new" and "future" names, these are as old as the moved ones: it is their
    // place that keeps them, such as a subfolder of Files, Image itself, or a folder the loose
    // file sweep does not cover.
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
        // The name is part of the content, so a file that ended up under another file's entry
        // would be noticed.
        const QByteArray content = "bytes of " + name.toUtf8();
        contents.insert(name, content);
        // The time is chosen by a word in the name. A new entry in either list that happens to
        // contain "new" or "future" would silently get another age.
        const QDateTime time = name.contains(QLatin1String("new"))      ? recent
                               : name.contains(QLatin1String("future")) ? QDateTime::currentDateTime().addYears(3)
                                                                        : old;
        QVERIFY(TestHome::writeFile(root + QLatin1Char('/') + name, time, content));
    }
    // An old file outside the storage, reached through a link inside it.
    const QString target = base.filePath(QStringLiteral("outside/target.txt"));
    QVERIFY(TestHome::writeFile(target, old, "target"));
    const QString link = root + QLatin1String("/Files/link-to-outside.txt");
    // Where no link can be made, the rest of the run is still checked.
    const bool haveLinks = TestSupport::makeSymbolicLink(target, link);
    if (haveLinks) {
        // A link to a folder and a dangling link are no regular files.
        QVERIFY(TestSupport::makeSymbolicLink(base.filePath(QStringLiteral("outside")),
                                              root + QLatin1String("/Files/link-to-folder"), true));
        QVERIFY(TestSupport::makeSymbolicLink(base.filePath(QStringLiteral("gone")),
                                              root + QLatin1String("/Files/dangling")));
    }
    // Six names from movedNames, plus the link to a file where links can be made: 6 + 1 = 7. The
    // link to a folder and the dangling one add nothing.
    const int expectedFiles = haveLinks ? 7 : 6;

    // Earlier tests have left entries in the same trash, so what this run added can only be told
    // by comparing with the state before the press.
    const QStringList trashedBefore = TestHome::entries().keys();
    bool listed = false;
    const QStringList listedBefore = TestHome::trashListPaths(&listed);

    MyWindow window;
    // Typed the Windows way: the backslashes separate components.
    const QString typed = QString(root).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, typed);

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.constFirst().title, QString::fromUtf8("清理完成"));
    QCOMPARE(TestSupport::firstLine(boxes.constFirst().text),
             TestSupport::s("本次共清理文件%1个，文件夹0个。请前往回收站检查并清空。").arg(expectedFiles));
    QCOMPARE(window.fileNum, expectedFiles);

    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    QStringList expectedTrashed;
    for (const QString &name : movedNames) {
        const QString original = root + QLatin1Char('/') + name;
        const QString recorded = TestHome::recordedPath(original);
        expectedTrashed << recorded;
        QVERIFY2(!QFileInfo::exists(original), qPrintable(original));
        QVERIFY2(trash.contains(recorded), qPrintable(recorded));
        // Comparing the bytes shows that the entry belongs to this file and that the move did not
        // damage it.
        QCOMPARE(TestHome::readAll(TestHome::trashedFile(trash.value(recorded))), contents.value(name));
    }
    for (const QString &name : keptNames) {
        const QString path = root + QLatin1Char('/') + name;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(TestHome::readAll(path), contents.value(name));
    }

    // The link itself went to the trash; what it pointed to is untouched.
    if (haveLinks) {
        const QString recordedLink = TestHome::recordedPath(link);
        expectedTrashed << recordedLink;
        QVERIFY(trash.contains(recordedLink));
        QVERIFY(QFileInfo(TestHome::trashedFile(trash.value(recordedLink))).isSymLink());
        // isSymLink looks at the link itself. QFileInfo::exists would follow it and report the
        // dangling link as missing although it is still there.
        QVERIFY(QFileInfo(root + QLatin1String("/Files/link-to-folder")).isSymLink());
        QVERIFY(QFileInfo(root + QLatin1String("/Files/dangling")).isSymLink());
    }
    QCOMPARE(TestHome::readAll(target), QByteArray("target"));

    // Works on its own copy of the list and takes out one occurrence for each earlier path, so a
    // path trashed again still shows: [a, a, b] after [a] leaves [a, b].
    auto newSince = [](QStringList now, const QStringList &before) {
        for (const QString &path : before)
            now.removeOne(path);
        now.sort();
        return now;
    };
    // QCOMPARE on lists also compares the order, and newSince returns its result sorted.
    expectedTrashed.sort();
    QCOMPARE(newSince(trash.keys(), trashedBefore), expectedTrashed);

    if (listed) {
        // trash-list lists the trash of every mounted file system, where the
        // suites running beside this one (as root, on mounts of their own)
        // put theirs: only what came from this test's own folder is compared.
        const QString own = TestHome::recordedPath(base.path()) + QLatin1Char('/');
        QStringList listedOwn;
        for (const QString &path : newSince(TestHome::trashListPaths(&listed), listedBefore)) {
            if (path.startsWith(own))
                listedOwn << path;
        }
        QCOMPARE(listedOwn, expectedTrashed);
    }
    // The skips stand at the end because QSKIP leaves the function at once; any earlier, and the
    // checks that can be made would be lost.
    if (!haveLinks)
        QSKIP(qPrintable(QStringLiteral("the links: %1; the rest was checked").arg(TestSupport::kNoSymbolicLinks)));
    if (!listed)
        QSKIP("trash-list (trash-cli) cannot be run from here; the trash contents above were checked directly");
}

void tst_LooseFiles::secondPressCountsItsOwn()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    QVERIFY(TestHome::writeFile(root.filePath(QStringLiteral("Files/a.pdf")), old));
    QVERIFY(TestHome::writeFile(root.filePath(QStringLiteral("Video/b.mp4")), old));

    // One window serves both presses, so a counter carried over from the first would show 2 in
    // place of 0 in the second.
    MyWindow window;
    const QVector<MessageBoxWatcher::Box> first = TestSupport::pressButton(window, root.path());
    const QVector<MessageBoxWatcher::Box> second = TestSupport::pressButton(window, root.path());

    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QCOMPARE(TestSupport::firstLine(first.constFirst().text),
             TestSupport::s("本次共清理文件2个，文件夹0个。请前往回收站检查并清空。"));
    // The whole text is compared here: when nothing has moved, no line about occupied space
    // follows the first.
    QCOMPARE(second.constFirst().text, TestSupport::s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。"));
}

void tst_LooseFiles::folderThatIsAFile()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString notAFolder = root.filePath(QStringLiteral("Files"));
    // The file is three years old, past the 24 months used below, so it is not its age that keeps
    // it in place.
    QVERIFY(TestHome::writeFile(notAFolder, QDateTime::currentDateTime().addYears(-3)));

    SystemTrash trash;
    MovedToTrash intoTrash(trash);
    const SweepCounts counts = sweepLooseFiles(systemDisk(), notAFolder, QDateTime::currentDateTime(), 24, intoTrash);
    // A path that is no folder is swept like an empty one: nothing moved, and nothing reported as
    // left behind either.
    QCOMPARE(counts.moved, 0);
    QCOMPARE(counts.stayed.total(), 0);
    QVERIFY(QFileInfo(notAFolder).isFile());
}

void tst_LooseFiles::immovableFileIsSkipped()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    const QString stuck = root.filePath(QStringLiteral("Files/stuck.pdf"));
    const QString free = root.filePath(QStringLiteral("Files/free.pdf"));
    QVERIFY(TestHome::writeFile(stuck, old, "stuck"));
    QVERIFY(TestHome::writeFile(free, old, QByteArray(5000, 'f')));
    // Declared after root and so destroyed before it: the temporary folder is removed only once
    // this object is gone.
    const TestSupport::Immovable immovable(stuck);
    if (!immovable.isHeld())
        QSKIP(qPrintable(immovable.why()));
    const int infoFilesBefore = TestHome::entries().size();
    // Measured before the press, as the file is no longer at this path afterwards.
    const qint64 freeBytes = TestSupport::allocatedBytes(free);
    QVERIFY(freeBytes >= 1024);

    MyWindow window;
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, root.path());

    QCOMPARE(boxes.size(), 1);
    // The size covers the moved file alone; the stuck one appears only as the one item left in
    // place, with its reason at the end.
    QCOMPARE(boxes.constFirst().text, TestSupport::s("本次共清理文件1个，文件夹0个。请前往回收站检查并清空。\n"
                                                     "这些文件和文件夹共占用 %1，清空回收站后即可释放。\n"
                                                     "另有1项未能移入回收站，仍在原处。")
                                              .arg(TestSupport::sizeText(freeBytes))
                                          + TestSupport::heldInPlaceReasons(1));
    QCOMPARE(window.fileNum, 1);
    QCOMPARE(TestHome::readAll(stuck), QByteArray("stuck"));
    QVERIFY(!QFileInfo::exists(free));
    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    QVERIFY(!trash.contains(TestHome::recordedPath(stuck)));
    // Exactly one entry more: the attempt on the stuck file must not leave a record in the trash
    // for something that never got there.
    QCOMPARE(trash.size(), infoFilesBefore + 1);
}

// Q_OBJECT is used in a .cpp file, so the moc output has to be included below for the slots to be
// known to Qt Test.
QTEST_MAIN(tst_LooseFiles)
#include "tst_loosefiles.moc"
