// SPDX-License-Identifier: GPL-3.0-or-later
// The line under the form that tells what a press would do, through the real
// window: it follows what is typed and ticked, names the account folder to
// paste, moves nothing and makes no file, and counts exactly what the press
// that follows moves. A slow estimate is held on its thread at a chosen
// point, never hoped to be slow enough.

#include "form/runestimate.h"

#include "testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLabel>

using namespace TestSupport;

namespace {

// Generous: under an emulated CPU a short estimate takes seconds.
const int kWaitMs = 60000;

QLabel *estimateLine(const MyWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("estimate"));
}

/// Every path under `folder` with its size and time, and its own entry: what
/// must not change while nothing is pressed.
QStringList snapshot(const QString &folder)
{
    QStringList seen;
    const QFileInfo top(folder);
    if (!top.exists())
        return {QStringLiteral("(none)")};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        seen << QStringLiteral("%1 %2 %3").arg(it.filePath()).arg(it.fileInfo().size()).arg(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    seen.sort();
    return seen;
}

/// The line for what the items of `storage` of the kinds in `kinds`, older
/// than `month`, take, as the test measures them itself.
QString movesLine(const QString &root, const SampleStorage &storage, const QStringList &kinds, int month,
                  int *files = nullptr, int *folders = nullptr)
{
    int f = 0, d = 0;
    qint64 bytes = 0;
    QSet<QPair<quint64, quint64>> seen;
    for (const SampleItem &item : storage.items) {
        if (!kinds.contains(item.kind) || item.ageMonths <= month)
            continue;
        ++(item.isFolder ? d : f);
        bytes += allocatedBytes(root + QLatin1Char('/') + item.path, &seen);
    }
    if (files)
        *files = f;
    if (folders)
        *folders = d;
    return s("按确定将移入回收站：文件%1个，文件夹%2个，共占用 %3").arg(f).arg(d).arg(sizeText(bytes));
}

enum Input { AccountFolder, ParentFolder, MissingFolder, EmptyPath };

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
    QTest::newRow("classic account folder") << ClientLayout::Classic << AccountFolder << "24" << QString() << "<MOVES>";
    QTest::newRow("current account folder") << ClientLayout::Current << AccountFolder << "24" << QString() << "<MOVES>";
    QTest::newRow("current account folder, pictures unticked")
        << ClientLayout::Current << AccountFolder << "24" << "pic" << "<MOVES>";
    QTest::newRow("classic account folder, files unticked")
        << ClientLayout::Classic << AccountFolder << "24" << "file" << "<MOVES>";
    QTest::newRow("nothing that old") << ClientLayout::Classic << AccountFolder << "1000" << QString()
                                      << s("按确定不会移动任何文件：所选类型里没有这么旧的文件或文件夹。");
    QTest::newRow("xwechat_files itself: the account folder is named")
        << ClientLayout::Current << ParentFolder << "24" << QString()
        << nothing + s("\n这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 或 xwechat_files 里的账号文件夹（其中有 FileStorage 或 db_storage）。"
                       "\n是否应为：<ACCOUNT>");
    QTest::newRow("a folder that does not exist")
        << ClientLayout::Classic << MissingFolder << "24" << QString() << nothing + s("\n找不到这个文件夹：<PATH>");
    QTest::newRow("no month") << ClientLayout::Classic << AccountFolder << "" << QString() << s("请输入需要删除多久以前的文件");
    QTest::newRow("a lone minus sign") << ClientLayout::Classic << AccountFolder << "-" << QString() << s("月份须为整数，例如 24");
    QTest::newRow("no path: no line") << ClientLayout::Classic << EmptyPath << "24" << QString() << QString();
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

    const QStringList treeBefore = snapshot(base.path());
    const QStringList trashBefore = snapshot(TestHome::trashDir());
    MyWindow window;
    window.show();
    QLabel *line = estimateLine(window);
    QVERIFY(line);
    QCOMPARE(line->text(), QString());
    window.lineEdit_2->setText(month);
    window.lineEdit->setText(path);
    if (!unticked.isEmpty()) {
        // Ticked first, then unticked: the line follows.
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), movesLine(account, storage, kinds, 24), kWaitMs);
        checkBoxOf(window, unticked)->setChecked(false);
        kinds.removeOne(unticked);
    }
    int files = 0, folders = 0;
    if (expected == QLatin1String("<MOVES>"))
        expected = movesLine(account, storage, kinds, month.toInt(), &files, &folders);
    if (expected.isEmpty()) {
        // Nothing to wait for but the time an estimate would take to begin.
        QTest::qWait(3 * RunEstimate::kQuietMs);
        QCOMPARE(line->text(), QString());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), expected, kWaitMs);
    if (QDate::currentDate().month() != options.now.date().month())
        QSKIP("the month changed between making the tree and the estimate");
    QCOMPARE(snapshot(base.path()), treeBefore);
    QCOMPARE(snapshot(TestHome::trashDir()), trashBefore);
    if (files + folders == 0)
        return;

    // The press moves what the line said, and its space is the line's.
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(window.fileNum, files);
    QCOMPARE(window.dirNum, folders);
    const QStringList summary = watcher.boxes.constFirst().text.split(QLatin1Char('\n'));
    const QString space = expected.section(s("共占用 "), 1);
    QCOMPARE(summary.value(1), s("这些文件和文件夹共占用 %1，清空回收站后即可释放。").arg(space));
    // And once the run is done, the line tells what is left: nothing.
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), s("按确定不会移动任何文件：所选类型里没有这么旧的文件或文件夹。"), kWaitMs);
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
    QLabel *line = estimateLine(window);
    // The first estimate, held where it first asks whether to stop.
    RunHold hold([](const RunProgress &) { return true; });
    window.lineEdit->setText(first);
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), kWaitMs);
    const QString stillEstimating = line->text();
    QVERIFY2(stillEstimating.startsWith(s("正在估算")), qPrintable(stillEstimating));

    QString expected;
    if (byPress) {
        int files = 0, folders = 0;
        movesLine(first, firstTree, kinds, 24, &files, &folders);
        MessageBoxWatcher watcher;
        QTest::mouseClick(window.pushButton, Qt::LeftButton);
        QCOMPARE(window.fileNum, files);
        QCOMPARE(window.dirNum, folders);
        QCOMPARE(watcher.boxes.size(), 1);
        QVERIFY2(hold.isHeld(), "the run waited for the estimate");
        expected = s("按确定不会移动任何文件：所选类型里没有这么旧的文件或文件夹。");
    } else {
        expected = movesLine(second, secondTree, kinds, 24);
        window.lineEdit->setText(second);
    }
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), expected, kWaitMs);
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<QThread *>().isEmpty(), kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(line->text(), expected);
}

QTEST_MAIN(tst_Estimate)
#include "tst_estimate.moc"
