// SPDX-License-Identifier: GPL-3.0-or-later
// A long run through the window: the window answers while the run goes on,
// a progress dialog counts what moves, and the dialog's button, Escape or
// closing the window stop the run at its next item, with everything it
// counts in the trash and everything else in its place. The run is held at
// a chosen point on its own thread, never hoped to be slow enough.

#include "form/progressdialog.h"

#include "windowsupport.h"

#include <QtTest>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>

using namespace TestSupport;

namespace {

/// Old loose files under `root`, each with its own content.
QStringList makeOldFiles(const QString &root, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << root + QStringLiteral("/Files/f%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
        if (!TestHome::writeFile(paths.last(), ancient, "old " + QByteArray::number(i)))
            return {};
    }
    return paths;
}

QDialog *progressDialog(const MyWindow &window)
{
    return window.findChild<QDialog *>(QStringLiteral("runProgress"));
}

/// The files moved that a dialog's text tells; -1 when it tells none.
int filesShown(const QDialog *dialog)
{
    const QLabel *moved = dialog->findChild<QLabel *>(QStringLiteral("moved"));
    static const QRegularExpression count(QStringLiteral("文件(\\d+)个"));
    const QRegularExpressionMatch match = count.match(moved ? moved->text() : QString());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

enum StopBy {
    StopButton,
    EscapeKey,
    ClosingTheWindow
};

} // namespace

Q_DECLARE_METATYPE(StopBy)

class tst_Progress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowAnswersWhileHeld();
    void wholeRun();
    void timeLeft_data();
    void timeLeft();
    void stop_data();
    void stop();
    void shortRunShowsNoDialog();
    void firstItemsMoveSoon();
};

void tst_Progress::initTestCase()
{
#ifdef Q_OS_WIN
    if (!underWine())
        QSKIP(kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
    // A window closed during a run must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_Progress::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

// While the run is held on its own thread, the window's event loop goes on
// (a timer of the window's thread keeps firing), and the dialog shows the
// files moved so far, rising. The run is held twice: once something has
// moved, until the dialog shows it, and once 200 have, for a second and a
// half; so the dialog has two counts to show however fast the run goes in
// between (the recycle bin takes the items in a few calls).
void tst_Progress::windowAnswersWhileHeld()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(!makeOldFiles(root, 300).isEmpty());
    MyWindow window;
    window.show();
    enum Stage {
        BeforeFirst,
        HeldFirst,
        BeforeSecond,
        HeldSecond,
        Released
    };
    std::atomic<int> stage{BeforeFirst};
    RunProgress::setPauseForTesting([&](const RunProgress &progress) {
        const int at = stage;
        const int files = progress.counts().files;
        if ((at == BeforeFirst && files >= 1) || (at == BeforeSecond && files >= 200)) {
            stage = at + 1;
            while (stage == at + 1)
                QThread::msleep(5);
        }
    });
    const auto unhook = qScopeGuard([&] {
        stage = Released;
        RunProgress::setPauseForTesting({});
    });

    QElapsedTimer sinceTick, held;
    sinceTick.start();
    qint64 longestGapWhileHeld = 0;
    QVector<int> shown;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 gap = sinceTick.restart();
        const int at = stage;
        if (at == HeldFirst || at == HeldSecond) {
            if (!held.isValid())
                held.start();
            else
                longestGapWhileHeld = qMax(longestGapWhileHeld, gap);
        }
        if (const QDialog *dialog = progressDialog(window)) {
            const int files = dialog->isVisible() ? filesShown(dialog) : -1;
            if (files >= 0 && (shown.isEmpty() || shown.constLast() != files))
                shown << files;
        }
        if (at == HeldFirst && (!shown.isEmpty() || held.elapsed() > 20000)) {
            held.invalidate();
            stage = BeforeSecond;
        } else if (at == HeldSecond && held.elapsed() > 1500) {
            stage = Released;
        }
    });
    ticker.start(20);
    const QVector<MessageBoxWatcher::Box> boxes = pressButton(window, root);
    ticker.stop();

    QVERIFY2(stage == Released, "the run was not held twice");
    QVERIFY2(longestGapWhileHeld < 1000,
             qPrintable(QStringLiteral("the window's thread stood still for %1 ms").arg(longestGapWhileHeld)));
    QVERIFY2(shown.size() >= 2, qPrintable(QStringLiteral("the dialog showed %1 counts").arg(shown.size())));
    QVERIFY(std::is_sorted(shown.cbegin(), shown.cend()));
    QVERIFY2(shown.constLast() >= 200, qPrintable(QString::number(shown.constLast())));
    QCOMPARE(window.fileNum, 300);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(!progressDialog(window), "the dialog outlived the run");
}

// With the estimate of the press at hand, the dialog's bar runs over the
// whole run, and it tells what is left and, once it can, the time left.
void tst_Progress::wholeRun()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(!makeOldFiles(root, 300).isEmpty());
    MyWindow window;
    window.show();
    window.lineEdit->setText(root);
    QTRY_VERIFY_WITH_TIMEOUT(lineText(window).startsWith(s("按确定将移入回收站：文件300个，文件夹0个")), 60000);
    RunHold hold([](const RunProgress &progress) { return progress.counts().files >= 150; }, 2);

    QString left;
    int barMaximum = -1, barValue = -1, moved = -1;
    QElapsedTimer held;
    QTimer ticker;
    // Read while the run is held only: once released it goes on, and on a
    // busy machine the dialog may still show it for a tick or two.
    bool released = false;
    connect(&ticker, &QTimer::timeout, this, [&] {
        const QDialog *dialog = progressDialog(window);
        if (!hold.isHeld() || released || !dialog || !dialog->isVisible())
            return;
        if (!held.isValid())
            held.start();
        const QLabel *leftLabel = dialog->findChild<QLabel *>(QStringLiteral("left"));
        const QLabel *timeLabel = dialog->findChild<QLabel *>(QStringLiteral("timeLeft"));
        const QProgressBar *bar = dialog->findChild<QProgressBar *>();
        left = (leftLabel ? leftLabel->text() : QStringLiteral("(none)")) + QLatin1Char('\n')
               + (timeLabel ? timeLabel->text() : QStringLiteral("(none)"));
        barMaximum = bar ? bar->maximum() : -1;
        barValue = bar ? bar->value() : -1;
        moved = filesShown(dialog);
        if ((held.elapsed() > 2500 && left.contains(s("预计还需"))) || held.elapsed() > 20000) {
            released = true;
            hold.release();
        }
    });
    ticker.start(50);
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    ticker.stop();

    // Held once 150 had moved (the recycle bin takes them in batches, so a
    // few more may have): the bar stands at what moved, of all 300.
    QCOMPARE(barMaximum, 300);
    QVERIFY2(moved >= 150 && moved < 300, qPrintable(QString::number(moved)));
    QCOMPARE(barValue, moved);
    const QRegularExpression leftText(
        QStringLiteral("^还剩：文件%1个，文件夹0个，约 .+\n预计还需约\\d+(秒|分钟)$").arg(300 - moved));
    QVERIFY2(leftText.match(left).hasMatch(), qPrintable(left));
    QCOMPARE(window.fileNum, 300);
    QCOMPARE(watcher.boxes.size(), 1);
}

void tst_Progress::timeLeft_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("expected"); // empty: not yet told
    QTest::newRow("too early") << qint64(1000) << 50 << 100 << QString();
    QTest::newRow("too little done") << qint64(5000) << 4 << 100 << QString();
    QTest::newRow("nothing done") << qint64(5000) << 0 << 100 << QString();
    QTest::newRow("all done") << qint64(5000) << 100 << 100 << QString();
    QTest::newRow("half in 2 s") << qint64(2000) << 50 << 100 << s("约2秒");
    QTest::newRow("a tenth in 10 s") << qint64(10000) << 10 << 100 << s("约2分钟");
    QTest::newRow("a twentieth in 10 min") << qint64(600000) << 5 << 100 << s("约3小时10分钟");
}

// The time left as the dialog tells it: from the pace so far, once enough
// of the run is done.
void tst_Progress::timeLeft()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, expected);
    const std::optional<qint64> ms = RunProgressDialog::msLeft(elapsedMs, done, total);
    QCOMPARE(ms ? RunProgressDialog::durationText(*ms) : QString(), expected);
}

void tst_Progress::stop_data()
{
    QTest::addColumn<StopBy>("by");
    QTest::newRow("the dialog's button") << StopButton;
    QTest::newRow("Escape") << EscapeKey;
    QTest::newRow("closing the window") << ClosingTheWindow;
}

// Stopped while held, the run moves nothing more: the trash holds exactly
// what the run counts, each with its info file, and everything else is in
// its place. Closing the window ends the run without a summary.
void tst_Progress::stop()
{
    QFETCH(StopBy, by);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QStringList files = makeOldFiles(root, 300);
    QVERIFY(!files.isEmpty());
    MyWindow window;
    window.show();
    RunHold hold([](const RunProgress &progress) { return progress.counts().files >= 100; }, 2);

    bool stopped = false;
    QTimer acting;
    connect(&acting, &QTimer::timeout, this, [&] {
        QDialog *dialog = progressDialog(window);
        // The button and Escape need the dialog, which shows after half a second.
        if (stopped || !hold.isHeld() || (by != ClosingTheWindow && !(dialog && dialog->isVisible())))
            return;
        stopped = true;
        switch (by) {
        case StopButton:
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("stop")), Qt::LeftButton);
            break;
        case EscapeKey:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case ClosingTheWindow:
            window.close();
            break;
        }
        hold.release();
    });
    acting.start(20);
    const QVector<MessageBoxWatcher::Box> boxes = pressButton(window, root);
    acting.stop();
    QVERIFY2(stopped, "the run was not stopped");

    const int moved = window.fileNum;
    QVERIFY2(moved >= 100 && moved < files.size(), qPrintable(QString::number(moved)));
#ifndef Q_OS_WIN
    // Here the run asks before each item, and stops right at the one held.
    QCOMPARE(moved, 100);
#endif
    if (by == ClosingTheWindow) {
        QVERIFY(boxes.isEmpty());
        QVERIFY(!window.isVisible());
    } else {
        QCOMPARE(boxes.size(), 1);
        const QStringList lines = boxes.constFirst().text.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), s("本次共清理文件%1个，文件夹0个。请前往回收站检查并清空。").arg(moved));
        QCOMPARE(lines.value(1), s("清理已停止，其余的文件和文件夹仍在原处。"));
        QVERIFY(window.isVisible());
    }

    QStringList trashed, inPlace;
    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    for (const QString &file : files) {
        const QString recorded = TestHome::recordedPath(file);
        if (trash.contains(recorded)) {
            QVERIFY(isCompleteInfo(trash.value(recorded).infoContent));
            QVERIFY(TestHome::readAll(TestHome::trashedFile(trash.value(recorded))).startsWith("old "));
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
            trashed << recorded;
        } else {
            QVERIFY2(TestHome::readAll(file).startsWith("old "), qPrintable(file));
            inPlace << file;
        }
    }
    QCOMPARE(trashed.size(), moved);
    QCOMPARE(inPlace.size(), files.size() - moved);
    QCOMPARE(itemsWithoutCompleteInfo(TestHome::trashDir()), QStringList());
    bool listed = false;
    QStringList listing;
    for (const QString &path : TestHome::trashListPaths(&listed)) {
        if (path.startsWith(TestHome::recordedPath(root) + QLatin1Char('/')))
            listing << path;
    }
    if (!listed)
        QSKIP("trash-list cannot be run from here; the trash was checked directly");
    listing.sort();
    trashed.sort();
    QCOMPARE(listing, trashed);
}

// A run over a tree with nothing old ends before half a second: no dialog.
void tst_Progress::shortRunShowsNoDialog()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/new.pdf"), QDateTime::currentDateTime()));
    QVERIFY(QDir().mkpath(root + QLatin1String("/FileStorage/File/")
                          + QDate::currentDate().toString(QStringLiteral("yyyy-MM"))));
    MyWindow window;
    window.show();
    int dialogsShown = 0;
    struct ShowCounter : QObject
    {
        int *count;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("runProgress"))
                ++*count;
            return false;
        }
    } counter;
    counter.count = &dialogsShown;
    qApp->installEventFilter(&counter);
    const QVector<MessageBoxWatcher::Box> boxes = pressButton(window, root);
    qApp->removeEventFilter(&counter);

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(firstLine(boxes.constFirst().text), s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。"));
    QCOMPARE(dialogsShown, 0);
}

// The run's first batch is small, so that the first items move a moment
// after the press: once the first has moved, the info files of no more than
// the first batch's items have their names (on Windows, the items of the
// first call of the shell, which under Wine writes them into the host's
// trash). Meanwhile the dialog tells what the run is
// doing, so that it is seen to go on while info files are written and
// flushed.
void tst_Progress::firstItemsMoveSoon()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(!makeOldFiles(root, 300).isEmpty());
    const QString info = TestHome::trashDir() + QLatin1String("/info");
    const int infoBefore = QDir(info).entryList({QStringLiteral("*.trashinfo")}, QDir::Files).size();
    MyWindow window;
    window.show();
    RunHold hold([](const RunProgress &progress) { return progress.counts().files >= 1; });

    // The run is held where it first asks whether to stop once something
    // has moved: after its first item here, after the shell's first call
    // on Windows.
#ifdef Q_OS_WIN
    const int firstBatch = 16;
    const int settledAtHold = firstBatch;
#else
    const int firstBatch = 64;
    const int settledAtHold = 1;
#endif
    const QString expectedWork = s("已查看300项，正在把%1项移入回收站…").arg(300 - settledAtHold);
    int named = -1;
    QString work;
    bool released = false;
    QElapsedTimer sinceHeld;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        const QDialog *dialog = progressDialog(window);
        if (!hold.isHeld() || released || !dialog || !dialog->isVisible())
            return;
        if (named < 0) {
            named = QDir(info).entryList({QStringLiteral("*.trashinfo")}, QDir::Files).size() - infoBefore;
            sinceHeld.start();
        }
        // The dialog reads the run's counts on a timer of its own: what it
        // showed when the hold began may be from before the first move.
        const QLabel *label = dialog->findChild<QLabel *>(QStringLiteral("work"));
        work = label ? label->text() : QStringLiteral("(none)");
        if (work != expectedWork && sinceHeld.elapsed() < 10000)
            return;
        released = true;
        hold.release();
    });
    ticker.start(20);
    const QVector<MessageBoxWatcher::Box> boxes = pressButton(window, root);
    ticker.stop();

    QCOMPARE(named, firstBatch);
    QCOMPARE(work, expectedWork);
    QCOMPARE(window.fileNum, 300);
    QCOMPARE(boxes.size(), 1);
}

QTEST_MAIN(tst_Progress)
#include "tst_progress.moc"
