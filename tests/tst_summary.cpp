// SPDX-License-Identifier: GPL-3.0-or-later
// What the summary tells after a run: the counts, the space the moved items
// take until the bin is emptied, the items that stayed, and a root that is
// missing or is no storage folder.

#include "form/lookdialog.h"

#include "windowsupport.h"

#include <QtTest>
#include <QDialog>
#include <QLabel>
#include <QTreeWidget>

#include <memory>

using namespace TestSupport;

namespace {

// Chooses which tree summary() builds below its temporary folder. The value is needed once more
// after the run, for the check on the link's target.
enum Tree {
    NothingOld,
    FilesAndFolders,
    LinkToLargeFile,
    SkippedItem,
    RootMissing,
    WeChatFilesItself,
    NoStorageFolders
};

} // namespace

// Lets QVariant carry a Tree, which the test's data column and QFETCH need. The macro must stand
// at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Tree)

class tst_Summary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void summary_data();
    void summary();
    void sharedNames_data();
    void sharedNames();
    void spaceNotAllMeasured_data();
    void spaceNotAllMeasured();
    void orderAfterAStop_data();
    void orderAfterAStop();
};

void tst_Summary::initTestCase()
{
#ifdef Q_OS_WIN
    // A skip here skips every test of the class, so nothing is moved into a real account's recycle
    // bin.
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
    QTest::addColumn<QString>("expected"); // <SIZE>: what the moved items take; <ROOT>: the root typed

    // Every expected text starts with a line of counts, even when the root is unusable. With
    // nothing moved, no line about space follows.
    const QString nothing = s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。");
    const QString noFolders = s("这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 或 xwechat_files "
                                "里的账号文件夹（其中有 FileStorage 或 db_storage）。");
    QTest::newRow("nothing old: the first line alone") << NothingOld << nothing;
    QTest::newRow("files and folders moved") << FilesAndFolders
                                             << s("本次共清理文件2个，文件夹1个。请前往回收站检查并清空。\n这些文件和文"
                                                  "件夹共占用 <SIZE>，清空回收站后即可释放。");
    QTest::newRow("a link to a large file counts as itself")
        << LinkToLargeFile
        << s("本次共清理文件0个，文件夹1个。请前往回收站检查并清空。\n这些文件和文件夹共占用 "
             "<SIZE>，清空回收站后即可释放。");
    QTest::newRow("an item that could not move") << SkippedItem
                                                 << s("本次共清理文件1个，文件夹0个。请前往回收站检查并清空。\n这些文件"
                                                      "和文件夹共占用 <SIZE>，清空回收站后即可释放。\n"
                                                      "另有1项未能移入回收站，仍在原处。<HELD>");
    QTest::newRow("root missing") << RootMissing << nothing + s("\n找不到这个文件夹：<ROOT>");
    QTest::newRow("root is WeChat Files itself")
        << WeChatFilesItself << nothing + QLatin1Char('\n') + noFolders + s("\n是否应为：<ROOT>/wxid_b");
    QTest::newRow("root holds none of the folders") << NoStorageFolders << nothing + QLatin1Char('\n') + noFolders;
}

void tst_Summary::summary()
{
    QFETCH(Tree, tree);
    QFETCH(QString, expected);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // Read once, so that the new file's time and the month folder's name come from the same moment
    // even when a month ends during the test.
    const QDateTime now = QDateTime::currentDateTime();
    QString root = base.filePath(QStringLiteral("wxid"));
    QStringList moving; // what the run should move, to measure beforehand
    // Declared outside the switch so that the object outlives its case and is still there during
    // the run. Being declared after base, it is destroyed before the temporary folder is removed.
    std::unique_ptr<Immovable> immovable;

    switch (tree) {
    case NothingOld:
        QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/new.pdf"), now));
        QVERIFY(QDir().mkpath(root + QLatin1String("/FileStorage/File/") + now.toString(QStringLiteral("yyyy-MM"))));
        break;
    case FilesAndFolders:
        // Two loose files and one month folder, hence the counts 2 and 1: a.jpg and sub/b.jpg go
        // with their folder and are not counted as files.
        moving << root + QLatin1String("/Files/report.pdf") << root + QLatin1String("/Video/clip.mp4")
               << root + QLatin1String("/FileStorage/Image/2019-05");
        QVERIFY(TestHome::writeFile(moving.at(0), ancient, QByteArray(10000, 'r')));
        QVERIFY(TestHome::writeFile(moving.at(1), ancient, QByteArray(70000, 'v')));
        QVERIFY(TestHome::writeFile(moving.at(2) + QLatin1String("/a.jpg"), ancient, QByteArray(5000, 'a')));
        QVERIFY(TestHome::writeFile(moving.at(2) + QLatin1String("/sub/b.jpg"), ancient, QByteArray(300, 'b')));
        // Too new to move and therefore not in moving, so its space is not part of the expected
        // size.
        QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/new.pdf"), now, QByteArray(9000, 'n')));
        break;
    case LinkToLargeFile: {
        const QString large = base.filePath(QStringLiteral("outside/large.mp4"));
        // Four MiB lie outside the root, against 5000 bytes in the folder itself, so following the
        // link would show clearly in the total.
        QVERIFY(TestHome::writeFile(large, ancient, QByteArray(4 * 1024 * 1024, 'L')));
        moving << root + QLatin1String("/FileStorage/Video/2019-05");
        QVERIFY(TestHome::writeFile(moving.at(0) + QLatin1String("/own.jpg"), ancient, QByteArray(5000, 'o')));
        if (!makeSymbolicLink(large, moving.at(0) + QLatin1String("/large.mp4")))
            QSKIP(kNoSymbolicLinks);
        break;
    }
    case SkippedItem: {
        const QString stuck = root + QLatin1String("/Files/stuck.pdf");
        QVERIFY(TestHome::writeFile(stuck, ancient, "stuck"));
        moving << root + QLatin1String("/Video/free.mp4");
        QVERIFY(TestHome::writeFile(moving.at(0), ancient, QByteArray(5000, 'f')));
        immovable.reset(new Immovable(stuck));
#ifndef Q_OS_WIN
        // The fallback relies on permission bits, which root bypasses. Taking the write bit from
        // the folder, not the file, is what counts, since moving a file out changes the folder's
        // entries.
        if (!immovable->isHeld() && ::geteuid() != 0) {
            // Without root: a folder it may not write to keeps what it holds.
            QVERIFY(
                QFile::setPermissions(root + QLatin1String("/Files"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            break;
        }
#endif
        if (!immovable->isHeld())
            QSKIP(qPrintable(immovable->why()));
        break;
    }
    case RootMissing:
        root = base.filePath(QStringLiteral("WeChat Files/wxid_mistyped"));
        break;
    case WeChatFilesItself:
        root = base.filePath(QStringLiteral("WeChat Files"));
        QVERIFY(QDir().mkpath(root + QLatin1String("/All Users/config")));
        // Of the three subfolders only this one holds FileStorage, and it is the one the expected
        // text suggests. The others hold just config or Files.
        QVERIFY(QDir().mkpath(root + QLatin1String("/wxid_b/FileStorage/File")));
        QVERIFY(QDir().mkpath(root + QLatin1String("/wxid_c/Files")));
        break;
    case NoStorageFolders:
        // Old enough to move, yet the expected counts stay at zero because the root is no storage
        // folder.
        QVERIFY(TestHome::writeFile(root + QLatin1String("/notes.txt"), ancient));
        QVERIFY(QDir().mkpath(root + QLatin1String("/Pictures")));
        break;
    }
    // Gives back the write permission that the SkippedItem case may have taken, so that the
    // temporary folder can be deleted. The guard runs before base is destroyed, and also when a
    // failed check returns early. For a tree without a Files folder the call merely fails.
    const auto release = qScopeGuard([&] {
        QFile::setPermissions(root + QLatin1String("/Files"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    // Measured before the run, because afterwards these paths no longer exist.
    qint64 bytes = 0;
    for (const QString &path : qAsConst(moving))
        bytes += allocatedBytes(path);
    QVERIFY(moving.isEmpty() || bytes >= 1024);

    const RunReport run = runInWindow(root);

    // QFileInfo::exists follows links and reports a dangling one as absent, so a link left behind
    // needs the second test.
    for (const QString &path : qAsConst(moving))
        QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), qPrintable(path));
    expected.replace(QLatin1String("<SIZE>"), sizeText(bytes));
    expected.replace(QLatin1String("<HELD>"), heldInPlaceReasons(1));
    // The account folder it names is written the way this system writes paths.
    expected.replace(QLatin1String("<ROOT>/wxid_b"), QDir::toNativeSeparators(root + QLatin1String("/wxid_b")));
    // Must come after the longer placeholder: replaced first, it would leave no "<ROOT>/wxid_b" to
    // find, and the suggested path would keep its forward slashes on Windows.
    expected.replace(QLatin1String("<ROOT>"), root);
    QCOMPARE(run.summary, expected);
    // The comparison above takes its size from allocatedBytes. If that followed the link just as
    // the run did, both would agree on a wrong total, so a fixed bound is checked as well.
    if (tree == LinkToLargeFile)
        QVERIFY2(bytes < 1024 * 1024, "the link's target was counted");
}

void tst_Summary::sharedNames_data()
{
    QTest::addColumn<QString>("first");  // relative to the root: a file, under a month folder where it has one
    QTest::addColumn<QString>("second"); // another name of the same file, in another kind's folder
    QTest::addColumn<bool>("current");   // the root holds the current layout

    QTest::newRow("picture cache and files") << "Attachment/a.dat"
                                             << "Files/a.dat" << false;
    QTest::newRow("loose files and a month folder") << "Files/a.pdf"
                                                    << "FileStorage/File/2019-05/a.pdf" << false;
    QTest::newRow("current: cache and files") << "cache/2019-05/a.dat"
                                              << "msg/file/2019-05/a.dat" << true;
}

// A file with names in two kinds' folders takes its space once: the
// estimate and the summary both count it once, as emptying the bin frees it
// once.
void tst_Summary::sharedNames()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, current);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    if (current)
        QVERIFY(QDir().mkpath(root + QLatin1String("/db_storage")));
    QVERIFY(TestHome::writeFile(root + QLatin1Char('/') + first, ancient, QByteArray(1 << 20, 'x')));
    // Creating a hard link makes no folders, so the parent of the second name must exist first.
    QVERIFY(QDir().mkpath(QFileInfo(root + QLatin1Char('/') + second).absolutePath()));
#ifdef Q_OS_WIN
    // The two calls take their arguments in opposite order: CreateHardLinkW wants the new name
    // first, link() the existing one.
    QVERIFY(CreateHardLinkW(wide(root + QLatin1Char('/') + second).c_str(),
                            wide(root + QLatin1Char('/') + first).c_str(), nullptr));
#else
    QCOMPARE(::link(QFile::encodeName(root + QLatin1Char('/') + first).constData(),
                    QFile::encodeName(root + QLatin1Char('/') + second).constData()),
             0);
#endif
    // What both names take: the file once, and the month folders themselves.
    QSet<QPair<quint64, quint64>> seen;
    qint64 bytes = 0;
    for (const QString &name : {first, second}) {
        // More than one slash means the file lies in a month folder, which moves whole:
        // "FileStorage/File/2019-05/a.pdf" has three, so its folder is measured, while
        // "Files/a.pdf" has one and is measured itself.
        const QString moved = name.count(QLatin1Char('/')) > 1
                                  ? QFileInfo(root + QLatin1Char('/') + name).absolutePath()
                                  : root + QLatin1Char('/') + name;
        bytes += allocatedBytes(moved, &seen);
    }
    // The file holds 1 MiB, so counting it under both names would reach 2 MiB, which is 2 << 20.
    QVERIFY(bytes < 2 << 20);

    // The estimate has to come before the run, which moves away what it measures.
    QCOMPARE(estimateCleaning(everyKindRequest(root)).bytes, bytes);
    const RunReport run = runInWindow(root);
    // Each name moves one item, a file or a month folder. The mixed row gives one of each, so only
    // the sum is the same for all rows.
    QCOMPARE(run.fileNum + run.dirNum, 2);
    // Section 1 is the second line, after the line of counts.
    QCOMPARE(run.summary.section(QLatin1Char('\n'), 1, 1),
             s("这些文件和文件夹共占用 %1，清空回收站后即可释放。").arg(sizeText(bytes)));
}

void tst_Summary::spaceNotAllMeasured_data()
{
    QTest::addColumn<bool>("current");   // the root holds the current layout
    QTest::addColumn<QString>("folder"); // the old folder, relative to the root
    // The line's kind by kind, each with anything to move ending in its
    // link to a look; <SIZE>: what was measured of the folder.
    QTest::addColumn<QString>("kindLines");
    QTest::newRow("a month folder of files")
        << false << "FileStorage/File/2019-05"
        << s("· 图片类缓存：没有这么旧的\n· 文件：文件1个，文件夹1个，至少 <SIZE>　查看\n"
             "· 图片：没有这么旧的\n· 视频：没有这么旧的");
    QTest::newRow("a chat's month of pictures")
        << true << "msg/attach/0f3c/2019-05/Img"
        << s("· 图片类缓存：没有这么旧的\n· 文件：没有这么旧的\n"
             "· 图片：1个聊天月份的图片，至少 <SIZE>　查看\n· 视频：没有这么旧的");
}

// A moved folder with a folder inside that cannot be opened: the line before
// the press, the dialog while the run goes and the summary after it all tell
// the space as at least what could be measured, never as if the rest were
// nothing. The folder inside refuses through the walk's hook, as root would
// open it at any mode.
void tst_Summary::spaceNotAllMeasured()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows walk keeps an item whose inside cannot be opened in place, whole, so that no space is told "
          "in part there: tst_itemwalk holds that");
#else
    QFETCH(bool, current);
    QFETCH(QString, folder);
    QFETCH(QString, kindLines);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    if (current)
        QVERIFY(QDir().mkpath(root + QLatin1String("/db_storage")));
    const QString moving = root + QLatin1Char('/') + folder;
    QVERIFY(TestHome::writeFile(moving + QLatin1String("/a.dat"), ancient, QByteArray(20000, 'a')));
    QVERIFY(TestHome::writeFile(moving + QLatin1String("/hidden/b.dat"), ancient, QByteArray(300000, 'b')));
    // A loose file beside it, measured whole, where the layout keeps them.
    const QString loose = root + QLatin1String("/Files/report.pdf");
    if (!current)
        QVERIFY(TestHome::writeFile(loose, ancient, QByteArray(10000, 'r')));
    const qint64 folderMeasured = allocatedBytes(moving) - allocatedBytes(moving + QLatin1String("/hidden/b.dat"));
    const qint64 measured = folderMeasured + (current ? 0 : allocatedBytes(loose));
    const int refusal = EACCES;
    setSpaceWalkOpenForTesting([refusal](const QByteArray &inside, bool) { return inside == "hidden" ? refusal : 0; });
    const auto unhook = qScopeGuard([] { setSpaceWalkOpenForTesting({}); });
    const QString why = s("其中1项有部分内容无法读取，其大小未计在内。");

    MyWindow window;
    window.show();
    window.lineEdit->setText(root);
    const QString counts = current ? s("文件0个，文件夹1个") : s("文件1个，文件夹1个");
    kindLines.replace(QLatin1String("<SIZE>"), sizeText(current ? folderMeasured : measured));
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window),
                              s("按确定将移入回收站：%1，至少占用 %2\n").arg(counts, sizeText(measured)) + why
                                  + QLatin1Char('\n') + kindLines,
                              60000);

    // The look at the kind's largest items says so of the folder, and of
    // the kind.
    const RunResult estimate = estimateCleaning(everyKindRequest(root));
    const auto kind = std::find_if(estimate.kinds.cbegin(), estimate.kinds.cend(),
                                   [](const KindResult &k) { return k.folders == 1; });
    QVERIFY(kind != estimate.kinds.cend());
    QCOMPARE(kind->spaceIncomplete, 1);
    {
        LookDialog look(&window, *kind);
        const QLabel *heading = look.findChild<QLabel *>(QStringLiteral("lookHeading"));
        QVERIFY(heading);
        QVERIFY2(heading->text().contains(s("至少 %1").arg(sizeText(current ? folderMeasured : measured))),
                 qPrintable(heading->text()));
        const QTreeWidget *items = look.findChild<QTreeWidget *>(QStringLiteral("lookItems"));
        QVERIFY(items);
        QStringList sizes;
        for (int i = 0; i < items->topLevelItemCount(); ++i)
            sizes << items->topLevelItem(i)->text(1);
        const QStringList expectedSizes =
            current ? QStringList{s("至少 %1").arg(sizeText(folderMeasured))}
                    : QStringList{s("至少 %1").arg(sizeText(folderMeasured)), sizeText(allocatedBytes(loose))};
        QCOMPARE(sizes, expectedSizes);
    }

    // Held once the folder moved, until the dialog has shown it.
    RunHold hold([](const RunProgress &progress) { return progress.counts().folders >= 1; });
    QString shown;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        const QDialog *dialog = window.findChild<QDialog *>(QStringLiteral("runProgress"));
        const QLabel *moved = dialog ? dialog->findChild<QLabel *>(QStringLiteral("moved")) : nullptr;
        if (hold.isHeld() && moved && dialog->isVisible()) {
            shown = moved->text();
            hold.release();
        }
    });
    ticker.start(20);
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    ticker.stop();
    QVERIFY(hold.isHeld());
    QCOMPARE(shown, s("已移入回收站：%1，至少占用 %2").arg(counts, sizeText(measured)));
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes.constFirst().text,
             s("本次共清理%1。请前往回收站检查并清空。\n这些文件和文件夹至少占用 %2，清空回收站后即可释放。")
                     .arg(counts, sizeText(measured))
                 + why);
    QVERIFY(!QFileInfo::exists(moving));
#endif
}

void tst_Summary::orderAfterAStop_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("halt"); // TrashHalt::Why
    QTest::addColumn<QStringList>("lines");
    const QString first = s("本次共清理文件3个，文件夹1个。请前往回收站检查并清空。");
    const QString space = s("这些文件和文件夹共占用 8.0 kB，清空回收站后即可释放。");
    const QString stop = s("清理已停止，其余的文件和文件夹仍在原处。");
    const QString full = s("回收站已满：/home 的回收站这次放进了 8.0 kB，再放就会超出它的容量，其余的文件和文件夹仍在"
                           "原处。清空回收站后再按确定，即可清理其余的。");
    QTest::newRow("stopped") << true << int(TrashHalt::Why::None) << QStringList{first, stop, space};
    QTest::newRow("the trash full") << false << int(TrashHalt::Why::Full) << QStringList{first, full, space};
    QTest::newRow("stopped, the trash full meanwhile")
        << true << int(TrashHalt::Why::Full) << QStringList{first, stop, full, space};
}

// What moved, that the run was stopped with the rest in place, why it
// stopped, then the space; the advice to check and empty the trash once.
void tst_Summary::orderAfterAStop()
{
    QFETCH(bool, stopped);
    QFETCH(int, halt);
    QFETCH(QStringList, lines);
    RunResult result;
    result.files = 3;
    result.folders = 1;
    result.bytes = 8192;
    result.stopped = stopped;
    result.halt = {TrashHalt::Why(halt), QStringLiteral("/home"), 8192};
    result.rootCheck.verdict = StorageRootCheck::HasStorageFolders;
    const QString summary = runSummary(result);
    QCOMPARE(summary.split(QLatin1Char('\n')), lines);
    QCOMPARE(summary.count(s("请前往回收站检查")), 1);
}

// This main creates the application object that cleanup() asks for an open modal box.
QTEST_MAIN(tst_Summary)
#include "tst_summary.moc"
