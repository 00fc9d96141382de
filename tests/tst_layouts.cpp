// SPDX-License-Identifier: GPL-3.0-or-later
// Both storage layouts of the chat client through real cleaning runs, one
// check box at a time and all of them: exactly the old items of the ticked
// kinds go to the trash; the databases, the other folders, loose files where
// the current layout keeps none, young months and what a chat's month folder
// holds beside its pictures stay. And which layout a root is read by.

#include "samplestorage.h"

#include "windowsupport.h"

#include <QtTest>
#include <QCheckBox>

using namespace TestSupport;

// Data-driven tests build a storage tree in a temporary directory, run the cleaner's window on it,
// then compare the disk, the trash and the message text with what the tree's own description
// predicts. QtTest calls each _data function first and then its partner once per row, so the
// column names and types must match the QFETCH lines. One test drives a generated tree through the
// check boxes. The other writes small trees by hand to pin down how the chosen root is recognised.
// Both rely on the test home that is prepared before any row runs.
Q_DECLARE_METATYPE(ClientLayout)

class tst_Layouts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void run_data();
    void run();
    void rootLayout_data();
    void rootLayout();
};

void tst_Layouts::initTestCase()
{
#ifdef Q_OS_WIN
    // A skip or failure here in initTestCase keeps every test function from running, so no
    // cleaning run starts without the prepared home.
    if (!underWine())
        QSKIP(kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_Layouts::cleanup()
{
    // QtTest calls this after every data row, so a box left open is reported against the row that
    // opened it.
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

void tst_Layouts::run_data()
{
    QTest::addColumn<ClientLayout>("layout");
    QTest::addColumn<QString>("ticked"); // the key of the one box ticked; empty: all four
    // Two layouts times five choices (all boxes, or one of four keys) give ten rows.
    for (const ClientLayout layout : {ClientLayout::Classic, ClientLayout::Current}) {
        const char *name = layout == ClientLayout::Classic ? "WeChat Files" : "xwechat_files";
        QTest::addRow("%s, all boxes", name) << layout << QString();
        for (const char *key : {"piccache", "file", "pic", "video"})
            QTest::addRow("%s, %s alone", name, key) << layout << QString::fromLatin1(key);
    }
}

void tst_Layouts::run()
{
    QFETCH(ClientLayout, layout);
    QFETCH(QString, ticked);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The root is a folder that does not exist yet inside the temporary directory, which deletes
    // whatever is left in it when the function returns.
    const QString root = base.filePath(QStringLiteral("wxid_k2m7q9x4ab12_3f1c"));
    SampleOptions options;
    options.seed = 7;
    options.layout = layout;
    options.looseFiles = 40;
    options.monthFolders = 16;
    options.chats = 3;
    options.chatMonths = 8;
    options.filesPerFolder = 2;
    options.fileBytes = 64;
    SampleStorage storage;
    QString error;
    QVERIFY2(makeSampleStorage(root, options, &storage, &error), qPrintable(error));

    MyWindow window;
    // Every box is set explicitly, on or off, so the state the window starts with cannot leak into
    // the row. With "pic" ticked, all four are cleared here and the next step turns on just that
    // one.
    for (QCheckBox *box : {window.checkBox, window.checkBox_2, window.checkBox_3, window.checkBox_4})
        box->setChecked(ticked.isEmpty());
    if (!ticked.isEmpty())
        checkBoxOf(window, ticked)->setChecked(true);
    const QVector<MessageBoxWatcher::Box> boxes = pressButton(window, root);
    // Ages are counted in months, so a month change in between could shift an item from 24 to 25
    // and make the expectations below wrong.
    if (QDate::currentDate().month() != options.now.date().month())
        QSKIP("the month changed between making the tree and the run");

    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    int files = 0, folders = 0;
    for (const SampleItem &item : qAsConst(storage.items)) {
        const QString path = root + QLatin1Char('/') + item.path;
        // The limit is strict: an item aged 24 months stays and one aged 25 goes, provided its
        // kind is ticked.
        const bool moves = (ticked.isEmpty() || item.kind == ticked) && item.ageMonths > 24;
        QVERIFY2(QFileInfo::exists(path) != moves,
                 qPrintable(QStringLiteral("%1 (age %2)").arg(path).arg(item.ageMonths)));
        // Checked in both directions: a moved item must be recorded in the trash, and a kept one
        // must not be.
        QCOMPARE(trash.contains(TestHome::recordedPath(path)), moves);
        if (moves)
            (item.isFolder ? folders : files) += 1;
        // A chat's month folder stays when its pictures go.
        if (item.path.endsWith(QLatin1String("/Img")))
            QVERIFY2(QFileInfo(path.chopped(4)).isDir(), qPrintable(path.chopped(4)));
    }
    for (const QString &kept : qAsConst(storage.untouchable))
        QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + kept), qPrintable(kept));
    // Without this, a tree holding nothing to clean would pass with all counts at zero.
    QVERIFY2(files + folders > 0, "the tree should hold old items of the ticked kinds");
    if (layout == ClientLayout::Current)
        QCOMPARE(files, 0);

    // The window's own counters and the message must both agree with the tally made from the tree,
    // where a folder counts once whatever it holds.
    QCOMPARE(window.fileNum, files);
    QCOMPARE(window.dirNum, folders);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(firstLine(boxes.constFirst().text),
             s("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。").arg(files).arg(folders));
}

enum RootTree {
    XwechatFilesItself,
    BackupBesideAccount,
    CurrentAccount,
    DbStorageBesideClassic
};
// QtTest stores column values by meta type, so the enum has to be declared before addColumn and
// QFETCH use it.
Q_DECLARE_METATYPE(RootTree)

void tst_Layouts::rootLayout_data()
{
    QTest::addColumn<RootTree>("tree");
    QTest::addColumn<QString>(
        "expected"); // <ACCOUNT>: the account folder, as the system writes paths; <SIZE>: what moved takes

    const QString nothing = s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。");
    const QString accountHint = nothing
                                + s("\n这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 或 xwechat_files "
                                    "里的账号文件夹（其中有 FileStorage 或 db_storage）。"
                                    "\n是否应为：<ACCOUNT>");
    QTest::newRow("xwechat_files itself: the account folder is named") << XwechatFilesItself << accountHint;
    QTest::newRow("xwechat_files with a backup that sorts first: the account folder is named")
        << BackupBesideAccount << accountHint;
    QTest::newRow("an account folder of the current layout needs no hint") << CurrentAccount << nothing;
    QTest::newRow("db_storage beside a classic folder: read as classic")
        << DbStorageBesideClassic
        << s("本次共清理文件0个，文件夹1个。请前往回收站检查并清空。\n这些文件和文件夹共占用 "
             "<SIZE>，清空回收站后即可释放。");
}

void tst_Layouts::rootLayout()
{
    QFETCH(RootTree, tree);
    QFETCH(QString, expected);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString account = base.filePath(QStringLiteral("xwechat_files/wxid_k2m7q9x4ab12_3f1c"));
    QString root = account;
    QString moving;
    switch (tree) {
    case BackupBesideAccount:
        QVERIFY(TestHome::writeFile(
            base.filePath(QStringLiteral("xwechat_files/Backup/db_storage/message/message_0.db")), ancient));
        // The backup case differs only by its extra folder, "Backup", which sorts before "wxid_";
        // it needs the rest of the tree below as well.
        Q_FALLTHROUGH();
    case XwechatFilesItself:
        root = base.filePath(QStringLiteral("xwechat_files"));
        QVERIFY(QDir().mkpath(root + QLatin1String("/all_users/config")));
        QVERIFY(TestHome::writeFile(account + QLatin1String("/db_storage/message/message_0.db"), ancient));
        QVERIFY(TestHome::writeFile(account + QLatin1String("/msg/file/2019-05/old.pdf"), ancient));
        break;
    // The only month folder is the present one, so nothing is old enough to move and the expected
    // text is the plain zero count.
    case CurrentAccount:
        QVERIFY(TestHome::writeFile(account + QLatin1String("/db_storage/message/message_0.db"), ancient));
        QVERIFY(QDir().mkpath(account + QLatin1String("/msg/file/")
                              + QDate::currentDate().toString(QStringLiteral("yyyy-MM"))));
        break;
    // The same old month exists in both layouts. Only the one under FileStorage may go, which
    // gives the row's count of 0 files and 1 folder.
    case DbStorageBesideClassic:
        moving = account + QLatin1String("/FileStorage/File/2019-05");
        QVERIFY(TestHome::writeFile(moving + QLatin1String("/old.pdf"), ancient, QByteArray(6000, 'o')));
        QVERIFY(TestHome::writeFile(account + QLatin1String("/db_storage/message/message_0.db"), ancient));
        QVERIFY(TestHome::writeFile(account + QLatin1String("/msg/file/2019-05/old.pdf"), ancient));
        break;
    }
    // Measured before the run, because the folder is no longer at this path afterwards.
    const qint64 bytes = moving.isEmpty() ? 0 : allocatedBytes(moving);
    QVERIFY(moving.isEmpty() || bytes >= 1024);

    const RunReport run = runInWindow(root);

    // The placeholders are filled in here since the temporary path and the disk usage are unknown
    // when the rows are made; rows without them are unchanged.
    expected.replace(QLatin1String("<SIZE>"), bytes ? sizeText(bytes) : QString());
    expected.replace(QLatin1String("<ACCOUNT>"), QDir::toNativeSeparators(account));
    QCOMPARE(run.summary, expected);
    QVERIFY(QFileInfo::exists(account + QLatin1String("/db_storage/message/message_0.db")));
    if (tree != CurrentAccount)
        QVERIFY2(QFileInfo(account + QLatin1String("/msg/file/2019-05")).isDir(),
                 "a current-layout folder was read in a classic root");
    if (!moving.isEmpty())
        QVERIFY(!QFileInfo::exists(moving));
}

// The window needs a QApplication, which this macro creates when Qt Widgets is in use. The moc
// include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_Layouts)
#include "tst_layouts.moc"
