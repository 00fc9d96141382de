// SPDX-License-Identifier: GPL-3.0-or-later
// The line under the form that tells what a press would do, through the real
// window: it follows what is typed and ticked, names the account folder to
// paste, moves nothing and makes no file, and counts exactly what the press
// that follows moves. A slow estimate is held on its thread at a chosen
// point, never hoped to be slow enough.

#include "form/runestimate.h"

#include "windowsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include <memory>
#ifndef Q_OS_WIN
#include <csignal>
#include <unistd.h>
#endif

using namespace TestSupport;

namespace {

// Generous: under an emulated CPU a short estimate takes seconds.
const int kWaitMs = 60000;

/// The line for what the items of `storage` of the kinds in `kinds`, older
/// than `month`, take, as the test measures them itself: the total, with its
/// warning where N is 0 or less, then each kind's share in the boxes' order.
QString movesLine(const QString &root, const SampleStorage &storage, const QStringList &kinds, int month,
                  ClientLayout layout, int *files = nullptr, int *folders = nullptr)
{
    int f = 0, d = 0;
    qint64 bytes = 0;
    QSet<QPair<quint64, quint64>> seen;
    QStringList kindLines;
    for (const Category &kind : kCategories) {
        const QString key = QLatin1String(kind.key);
        if (!kinds.contains(key))
            continue;
        int kf = 0, kd = 0;
        qint64 kb = 0;
        for (const SampleItem &item : storage.items) {
            if (item.kind != key || item.ageMonths <= month)
                continue;
            ++(item.isFolder ? kd : kf);
            kb += allocatedBytes(root + QLatin1Char('/') + item.path, &seen);
        }
        f += kf;
        d += kd;
        bytes += kb;
        const QString words = key == QLatin1String("piccache") ? s("图片类缓存")
                              : key == QLatin1String("file")   ? s("文件")
                              : key == QLatin1String("pic")    ? s("图片")
                                                               : s("视频");
        const QString what = kf + kd == 0 ? s("没有这么旧的")
                             : layout == ClientLayout::Current && key == QLatin1String("pic")
                                 ? s("%1个聊天月份的图片，%2").arg(kd).arg(sizeText(kb))
                             : layout == ClientLayout::Current
                                 ? s("月份文件夹%1个，%2").arg(kd).arg(sizeText(kb))
                                 : s("文件%1个，文件夹%2个，%3").arg(kf).arg(kd).arg(sizeText(kb));
        // A kind with anything to move can be looked at.
        kindLines << s("· %1：%2").arg(words, what) + (kf + kd > 0 ? s("　查看") : QString());
    }
    if (files)
        *files = f;
    if (folders)
        *folders = d;
    const QString counts = s("文件%1个，文件夹%2个，共占用 %3").arg(f).arg(d).arg(sizeText(bytes));
    const QString total =
        month < 0 ? s("注意：月份为%1，按确定将把所选类型的全部文件和文件夹移入回收站，本月的也不例外：%2")
                        .arg(month)
                        .arg(counts)
        : month == 0
            ? s("注意：月份为0，按确定将把所选类型里满一个月的文件和本月以前的文件夹全部移入回收站：%1").arg(counts)
            : s("按确定将移入回收站：") + counts;
    return (QStringList{total} + kindLines).join(QLatin1Char('\n'));
}

enum Input {
    AccountFolder,
    ParentFolder,
    MissingFolder,
    EmptyPath
};

} // namespace

Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(ClientLayout)

class tst_Estimate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void line_data();
    void line();
    void cancelled_data();
    void cancelled();
    void neverPilesUp_data();
    void neverPilesUp();
    void largestOfEachKind();
    void lookBeforePress_data();
    void lookBeforePress();
};

void tst_Estimate::initTestCase()
{
#ifdef Q_OS_WIN
    if (!underWine())
        QSKIP(kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

void tst_Estimate::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

void tst_Estimate::line_data()
{
    QTest::addColumn<ClientLayout>("layout");
    QTest::addColumn<Input>("input");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("unticked"); // a kind's key: ticked first, then unticked
    // <MOVES>: the line for the tree's old items, as the test counts them;
    // <ACCOUNT>, <PATH>: the account folder and the typed path.
    QTest::addColumn<QString>("expected");

    const QString nothing = s("按确定不会移动任何文件。");
    const QString noneOld = s("按确定不会移动任何文件：所选类型里没有这么旧的文件或文件夹。");
    QTest::newRow("classic account folder") << ClientLayout::Classic << AccountFolder << "24" << QString() << "<MOVES>";
    QTest::newRow("current account folder") << ClientLayout::Current << AccountFolder << "24" << QString() << "<MOVES>";
    QTest::newRow("current account folder, pictures unticked") << ClientLayout::Current << AccountFolder << "24"
                                                               << "pic"
                                                               << "<MOVES>";
    QTest::newRow("current account folder, all but pictures unticked") << ClientLayout::Current << AccountFolder << "24"
                                                                       << "piccache,file,video"
                                                                       << "<MOVES>";
    QTest::newRow("classic account folder, files unticked") << ClientLayout::Classic << AccountFolder << "24"
                                                            << "file"
                                                            << "<MOVES>";
    QTest::newRow("classic account folder, a month of 0")
        << ClientLayout::Classic << AccountFolder << "0" << QString() << "<MOVES>";
    QTest::newRow("current account folder, a month of 0")
        << ClientLayout::Current << AccountFolder << "0" << QString() << "<MOVES>";
    QTest::newRow("classic account folder, a month of -1")
        << ClientLayout::Classic << AccountFolder << "-1" << QString() << "<MOVES>";
    QTest::newRow("current account folder, a month of -1")
        << ClientLayout::Current << AccountFolder << "-1" << QString() << "<MOVES>";
    QTest::newRow("no kind ticked") << ClientLayout::Classic << AccountFolder << "24"
                                    << "piccache,file,pic,video" << s("没有勾选任何文件类型：按确定不会移动任何文件。");
    QTest::newRow("nothing that old") << ClientLayout::Classic << AccountFolder << "1000" << QString() << noneOld;
    QTest::newRow("xwechat_files itself: the account folder is named, a click puts it in")
        << ClientLayout::Current << ParentFolder << "24" << QString()
        << nothing
               + s("\n这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 或 xwechat_files 里的账号文件夹（其中有 "
                   "FileStorage 或 db_storage）。"
                   "\n是否应为：<ACCOUNT>");
    QTest::newRow("a folder that does not exist")
        << ClientLayout::Classic << MissingFolder << "24" << QString() << nothing + s("\n找不到这个文件夹：<PATH>");
    QTest::newRow("no month") << ClientLayout::Classic << AccountFolder << "" << QString()
                              << s("请输入需要删除多久以前的文件");
    QTest::newRow("a lone minus sign") << ClientLayout::Classic << AccountFolder << "-" << QString()
                                       << s("月份须为整数，例如 24");
    // In a home with no account folder where the client keeps them.
    QTest::newRow("no path: nothing found to offer")
        << ClientLayout::Classic << EmptyPath << "24" << QString()
        << s("在常见的位置没有找到微信的账号文件夹：请按上面的提示在微信里复制存储路径，粘贴到上面。");
}

// The line for what is typed and ticked; where it counts items, nothing has
// moved and no trash folder or file was made, and the press that follows
// moves exactly that.
void tst_Estimate::line()
{
    QFETCH(ClientLayout, layout);
    QFETCH(Input, input);
    QFETCH(QString, month);
    QFETCH(QString, unticked);
    QFETCH(QString, expected);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString account = base.filePath(QStringLiteral("xwechat_files/wxid_k2m7q9x4ab12_3f1c"));
    SampleOptions options;
    options.seed = 11;
    options.layout = layout;
    options.looseFiles = 60;
    options.monthFolders = 24;
    options.chats = 4;
    options.chatMonths = 10;
    options.filesPerFolder = 2;
    options.fileBytes = 3000;
    SampleStorage storage;
    QString error;
    QVERIFY2(makeSampleStorage(account, options, &storage, &error), qPrintable(error));
    QString path = input == ParentFolder    ? base.filePath(QStringLiteral("xwechat_files"))
                   : input == MissingFolder ? base.filePath(QStringLiteral("xwechat_files/wxid_mistyped"))
                   : input == EmptyPath     ? QString()
                                            : account;
    QStringList kinds;
    for (const Category &kind : kCategories)
        kinds << QLatin1String(kind.key);
    expected.replace(QLatin1String("<ACCOUNT>"), QDir::toNativeSeparators(account));
    expected.replace(QLatin1String("<PATH>"), path);

    const QStringList treeBefore = treeSnapshot(base.path());
    const QStringList trashBefore = treeSnapshot(TestHome::trashDir());
    MyWindow window;
    window.show();
    QTextBrowser *line = estimateLine(window);
    QVERIFY(line);
    QTRY_VERIFY_WITH_TIMEOUT(!lineText(window).startsWith(s("正在查找")), kWaitMs);
    // The runs of this suite still in the trash are offered below the line
    // once checked: the window takes its size with them.
    QVERIFY(waitForOfferChecks());
    const QSize shown = window.size();
    window.lineEdit_2->setText(month);
    window.lineEdit->setText(path);
    if (!unticked.isEmpty()) {
        // Ticked first, then unticked: the line follows.
        QTRY_COMPARE_WITH_TIMEOUT(lineText(window), movesLine(account, storage, kinds, month.toInt(), layout), kWaitMs);
        for (const QString &key : unticked.split(QLatin1Char(','))) {
            checkBoxOf(window, key)->setChecked(false);
            kinds.removeOne(key);
        }
    }
    int files = 0, folders = 0;
    if (expected == QLatin1String("<MOVES>"))
        expected = movesLine(account, storage, kinds, month.toInt(), layout, &files, &folders);
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), expected, kWaitMs);
    // However many lines it holds, the window keeps its size; its text can
    // be selected and copied.
    QCOMPARE(window.size(), shown);
    QVERIFY(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTextCursor selection(line->document());
    selection.setPosition(4, QTextCursor::KeepAnchor);
    line->setTextCursor(selection);
    QCOMPARE(line->textCursor().selectedText(), expected.left(4));
    if (QDate::currentDate().month() != options.now.date().month())
        QSKIP("the month changed between making the tree and the estimate");
    QCOMPARE(treeSnapshot(base.path()), treeBefore);
    QCOMPARE(treeSnapshot(TestHome::trashDir()), trashBefore);
    if (input == ParentFolder) {
        // The folder the hint names, clicked, goes into the path field as
        // if typed, and the estimate follows.
        QCOMPARE(linkTargets(window).size(), 1);
        clickLink(window, 0);
        QCOMPARE(window.lineEdit->text(), QDir::toNativeSeparators(account));
        QTRY_COMPARE_WITH_TIMEOUT(lineText(window), movesLine(account, storage, kinds, 24, layout), kWaitMs);
        return;
    }
    if (files + folders == 0)
        return;

    // The press moves what the line said, and its space is the line's.
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(window.fileNum, files);
    QCOMPARE(window.dirNum, folders);
    const QStringList summary = watcher.boxes.constFirst().text.split(QLatin1Char('\n'));
    const QString space = expected.section(QLatin1Char('\n'), 0, 0).section(s("共占用 "), 1);
    QCOMPARE(summary.value(1), s("这些文件和文件夹共占用 %1，清空回收站后即可释放。").arg(space));
    // And once the run is done, the line tells what is left: nothing.
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), s("按确定不会移动任何文件：所选类型里没有这么旧的文件或文件夹。"),
                              kWaitMs);
}

void tst_Estimate::cancelled_data()
{
    QTest::addColumn<bool>("byPress"); // else by a newer change of the path
    QTest::newRow("by a newer change") << false;
    QTest::newRow("by a press of the button") << true;
}

// An estimate held on its thread is cancelled by a change or a press: the
// newer estimate, or the run, goes ahead at once without waiting for it, and
// once released the old one never shows.
void tst_Estimate::cancelled()
{
    QFETCH(bool, byPress);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString first = base.filePath(QStringLiteral("first/wxid_a"));
    const QString second = base.filePath(QStringLiteral("second/wxid_b"));
    SampleOptions options;
    options.seed = 3;
    options.filesPerFolder = 1;
    options.fileBytes = 3000;
    options.looseFiles = 30;
    options.monthFolders = 8;
    SampleStorage firstTree, secondTree;
    QString error;
    QVERIFY2(makeSampleStorage(first, options, &firstTree, &error), qPrintable(error));
    options.seed = 4;
    options.looseFiles = 50;
    options.monthFolders = 12;
    QVERIFY2(makeSampleStorage(second, options, &secondTree, &error), qPrintable(error));
    QStringList kinds;
    for (const Category &kind : kCategories)
        kinds << QLatin1String(kind.key);

    MyWindow window;
    window.show();
    // The first estimate, held where it first asks whether to stop.
    RunHold hold([](const RunProgress &) { return true; });
    window.lineEdit->setText(first);
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), kWaitMs);
    const QString stillEstimating = lineText(window);
    QVERIFY2(stillEstimating.startsWith(s("正在估算")), qPrintable(stillEstimating));

    QString expected;
    if (byPress) {
        int files = 0, folders = 0;
        movesLine(first, firstTree, kinds, 24, ClientLayout::Classic, &files, &folders);
        MessageBoxWatcher watcher;
        QTest::mouseClick(window.pushButton, Qt::LeftButton);
        QCOMPARE(window.fileNum, files);
        QCOMPARE(window.dirNum, folders);
        QCOMPARE(watcher.boxes.size(), 1);
        QVERIFY2(hold.isHeld(), "the run waited for the estimate");
        // What the run left is worked out once the held estimate has stopped.
        expected = s("按确定不会移动任何文件：所选类型里没有这么旧的文件或文件夹。");
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(lineText(window), expected, kWaitMs);
    } else {
        // One estimate reads at a time: the newer one waits for the held
        // one, which stops once it may, and then goes ahead.
        expected = movesLine(second, secondTree, kinds, 24, ClientLayout::Classic);
        window.lineEdit->setText(second);
        QTest::qWait(3 * RunEstimate::kQuietMs);
        QCOMPARE(RunEstimate::estimatesLive(), 1);
        QVERIFY(lineText(window).startsWith(s("正在估算")));
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(lineText(window), expected, kWaitMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(RunEstimate::estimatesLive(), 0, kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(lineText(window), expected);
}

void tst_Estimate::neverPilesUp_data()
{
    QTest::addColumn<bool>("hungMount"); // else an estimate held where it asks whether to stop
    QTest::newRow("an estimate held on its thread") << false;
    QTest::newRow("a FUSE mount whose daemon stopped") << true;
}

// While an estimate cannot go on (a folder that does not answer), ten edits
// start no thread more, and closing the window waits for none: the program
// may end at once. Once the folder answers, the estimate ends by itself.
void tst_Estimate::neverPilesUp()
{
    QFETCH(bool, hungMount);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    std::unique_ptr<RunHold> hold;
#ifdef Q_OS_WIN
    if (hungMount)
        QSKIP("a FUSE mount is Linux's");
#else
    LoopMount mount;
    qint64 daemon = 0;
    auto resume = qScopeGuard([&daemon] {
        if (daemon > 0)
            ::kill(pid_t(daemon), SIGCONT);
    });
#endif
    QString top = base.path();
    if (hungMount) {
#ifndef Q_OS_WIN
        if (::geteuid() != 0)
            QSKIP("mounting a file system image needs root");
        QString why;
        top = base.filePath(QStringLiteral("mnt"));
        if (!mount.mount(top, &why, QStringLiteral("exfat")))
            QSKIP(qPrintable(why));
        daemon = fuseDaemonOf(top);
        QVERIFY2(daemon > 0, "the mount's daemon was not found");
#endif
    } else {
        hold.reset(new RunHold([](const RunProgress &) { return true; }));
    }
    const QString root = top + QLatin1String("/wxid_hung");
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/old.pdf"), ancient));
#ifndef Q_OS_WIN
    if (hungMount)
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
#endif
    QCOMPARE(RunEstimate::estimatesLive(), 0);

    auto *window = new MyWindow;
    window->show();
    window->lineEdit->setText(root);
    if (hold)
        QTRY_VERIFY_WITH_TIMEOUT(hold->isHeld(), kWaitMs);
    else
        QTRY_COMPARE_WITH_TIMEOUT(RunEstimate::estimatesLive(), 1, kWaitMs);
    for (int edit = 0; edit < 10; ++edit) {
        window->lineEdit->setText(root + (edit % 2 ? QStringLiteral("/") : QString()));
        QTest::qWait(RunEstimate::kQuietMs + 100);
        QCOMPARE(RunEstimate::estimatesLive(), 1);
    }
    // Closing the window waits for nothing: were it to wait, this would
    // never return.
    delete window;
    QCOMPARE(RunEstimate::estimatesLive(), 1);
    if (hold)
        hold->release();
#ifndef Q_OS_WIN
    if (hungMount) {
        QCOMPARE(::kill(pid_t(daemon), SIGCONT), 0);
        daemon = 0;
    }
#endif
    QTRY_COMPARE_WITH_TIMEOUT(RunEstimate::estimatesLive(), 0, kWaitMs);
    QCoreApplication::processEvents();
}

// The estimate keeps what the look before the press shows of each kind: the
// largest of what a press would move, the largest first, each with where it
// lies, the space it takes as the line counts it, and a file's time.
void tst_Estimate::largestOfEachKind()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    // More old files than are shown, twenty of them far larger than the rest,
    // each of its own size; and two old month folders.
    const int small = CountedOnly::kMostLargest + 5, large = 20;
    QStringList largeFiles;
    for (int i = 0; i < small + large; ++i) {
        const QString path = root + QStringLiteral("/Files/f%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        const QByteArray content = i < large ? QByteArray((i + 2) * 16384, 'x') : QByteArray("small");
        QVERIFY(TestHome::writeFile(path, ancient.addDays(i), content));
        if (i < large)
            largeFiles.prepend(path); // the largest first
    }
    const QString month = root + QLatin1String("/FileStorage/File/2018-03");
    QVERIFY(TestHome::writeFile(month + QLatin1String("/a.pdf"), ancient, QByteArray(600000, 'm')));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/FileStorage/File/2018-04/b.pdf"), ancient, "b"));

    const RunResult estimate = estimateCleaning(everyKindRequest(root));
    const KindResult *files = nullptr;
    for (const KindResult &kind : estimate.kinds) {
        if (QLatin1String(kind.kind->key) == QLatin1String("file"))
            files = &kind;
        else
            QCOMPARE(kind.largest.size(), 0);
    }
    QVERIFY(files);
    QCOMPARE(files->files, small + large);
    QCOMPARE(files->folders, 2);
    QCOMPARE(files->largest.size(), CountedOnly::kMostLargest);
    // The month folder of 600,000 bytes first, then the large files.
    QCOMPARE(QDir::fromNativeSeparators(files->largest.at(0).place), month);
    QVERIFY(files->largest.at(0).isFolder);
    for (int i = 0; i < large; ++i)
        QCOMPARE(QDir::fromNativeSeparators(files->largest.at(i + 1).place), largeFiles.at(i));
    qint64 before = std::numeric_limits<qint64>::max();
    for (const ChosenItem &item : files->largest) {
        QVERIFY2(item.bytes <= before, qPrintable(item.place));
        before = item.bytes;
        QCOMPARE(item.bytes, allocatedBytes(item.place));
        if (!item.isFolder)
            QCOMPARE(item.modified, QFileInfo(item.place).lastModified());
    }
}

void tst_Estimate::lookBeforePress_data()
{
    QTest::addColumn<bool>("fileManager"); // one is registered for folders
    QTest::newRow("a file manager opens the folder") << true;
    QTest::newRow("nothing can open the folder") << false;
}

// From the line, each kind a press would move anything of can be looked at:
// a dialog lists its items, the largest first, with the counts the line
// gives, and opens the folder one lies in with the desktop's file manager,
// or says so where none can. Looking changes nothing.
void tst_Estimate::lookBeforePress()
{
    QFETCH(bool, fileManager);
#ifdef Q_OS_WIN
    // Under Wine a folder opens through the host's programs: only the list.
    if (fileManager)
        QSKIP("opens folders through the host's programs under Wine");
    const bool opening = false;
#else
    const bool opening = true;
    if (!haveProgram("xdg-open"))
        QSKIP("xdg-open is not installed (xdg-utils; scripts/test installs it)");
#endif
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/big.pdf"), ancient, QByteArray(300000, 'b')));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/small.pdf"), ancient, "s"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/FileStorage/Video/2018-03/v.mp4"), ancient, "v"));
    // The desktop's registrations of this test alone: a stand-in file
    // manager that notes what it was asked to open, or none at all.
    const QString data = base.filePath(QStringLiteral("desktop/data"));
    const QString config = base.filePath(QStringLiteral("desktop/config"));
    const QString opened = base.filePath(QStringLiteral("desktop/opened"));
    QVERIFY(QDir().mkpath(data + QLatin1String("/applications")) && QDir().mkpath(config));
    if (fileManager) {
        const QString script = base.filePath(QStringLiteral("desktop/fakefm"));
        QVERIFY(TestHome::writeFile(script, QDateTime::currentDateTime(),
                                    "#!/bin/sh\necho \"$1\" > '" + QFile::encodeName(opened) + "'\n"));
        QVERIFY(
            QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QFile entry(data + QLatin1String("/applications/fakefm.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Fake file manager\nExec=" + QFile::encodeName(script)
                    + " %u\nMimeType=inode/directory;\n");
        entry.close();
        QFile defaults(config + QLatin1String("/mimeapps.list"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\ninode/directory=fakefm.desktop\n");
        defaults.close();
    }
    const ScopedVariable dataDirs("XDG_DATA_DIRS", QFile::encodeName(data) + (fileManager ? ":/usr/share" : ""));
    const ScopedVariable configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
    const ScopedVariable configDirs("XDG_CONFIG_DIRS", QFile::encodeName(config));
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    const ScopedVariable browsers("BROWSER", "false");
    const ScopedVariable display("DISPLAY",
                                 qEnvironmentVariableIsEmpty("DISPLAY") ? QByteArray(":99") : qgetenv("DISPLAY"));
    const QStringList treeBefore = treeSnapshot(root);

    MyWindow window;
    window.show();
    QVERIFY(waitForOfferChecks());
    window.lineEdit->setText(root);
    QTRY_VERIFY_WITH_TIMEOUT(lineText(window).startsWith(s("按确定将移入回收站：")), kWaitMs);
    // A look for each kind with anything to move: files and videos.
    const QStringList looks = linkTargets(window).filter(QRegularExpression(QStringLiteral("^look:")));
    QCOMPARE(looks.size(), 2);
    QVERIFY2(lineText(window).contains(s("· 文件：文件2个，文件夹0个，")), qPrintable(lineText(window)));

    bool shown = false;
    QString heading;
    QStringList rows;
    MessageBoxWatcher watcher;
    const QString files = QDir::toNativeSeparators(root + QLatin1String("/Files"));
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        shown = dialog && dialog->objectName() == QLatin1String("lookBeforePress");
        if (!shown)
            return;
        heading = dialog->findChild<QLabel *>(QStringLiteral("lookHeading"))->text();
        QTreeWidget *items = dialog->findChild<QTreeWidget *>(QStringLiteral("lookItems"));
        for (int i = 0; i < items->topLevelItemCount(); ++i)
            rows << items->topLevelItem(i)->text(0) + QLatin1Char('|') + items->topLevelItem(i)->text(3);
        // The largest one's folder, opened as a double click opens it.
        items->setCurrentItem(items->topLevelItem(0));
        if (opening) {
            dialog->findChild<QPushButton *>(QStringLiteral("openFolder"))->click();
            if (fileManager)
                QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(opened), 30000);
            else
                QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, 30000);
        }
        dialog->reject();
    });
    clickLink(window, int(linkTargets(window).indexOf(looks.first())));
    QVERIFY2(shown, "no dialog showed what a press would move");
    QVERIFY2(heading.startsWith(s("共2项：文件2个，文件夹0个，")), qPrintable(heading));
    QCOMPARE(rows, QStringList({s("big.pdf|") + files, s("small.pdf|") + files}));
    if (!opening) {
        QVERIFY(watcher.boxes.isEmpty());
    } else if (fileManager) {
        QCOMPARE(QString::fromUtf8(TestHome::readAll(opened).trimmed()).remove(QStringLiteral("file://")), files);
    } else {
        QCOMPARE(watcher.boxes.size(), 1);
        QCOMPARE(watcher.boxes.constFirst().title, s("无法打开文件夹"));
        QVERIFY2(watcher.boxes.constFirst().text.endsWith(files), qPrintable(watcher.boxes.constFirst().text));
    }
    QCOMPARE(treeSnapshot(root), treeBefore);
}

QTEST_MAIN(tst_Estimate)
#include "tst_estimate.moc"
