// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"
#include "app/qttranslation.h"

#include "markingtranslator.h"
#include "windowsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

// Drives the real main window as a user would, by button, Enter key or a direct call of confirm,
// and checks the one message box each press brings up. The table in boxes_data feeds boxes with
// path and month texts, covering refused input and runs over a folder that does not exist. The
// remaining tests use a real old file to tell a run that moves something from one that does not,
// and a marking translator to show that the messages are translated. Expected texts are Chinese
// literals, so a changed wording fails here.
class tst_Confirm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void boxes_data();
    void boxes();
    void noCategoryTicked();
    void enterPresses_data();
    void enterPresses();
    void messagesGoThroughTranslation();
};

void tst_Confirm::initTestCase()
{
#ifdef Q_OS_WIN
    // A skip here, in initTestCase, skips every test of the class, not just this function.
    if (!TestSupport::underWine())
        QSKIP(TestSupport::kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
    // As the program does at start: Qt's own texts in Chinese.
    QVERIFY2(installQtTranslation(qApp), "Qt's qtbase_zh_CN.qm is not at hand");
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_Confirm::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

using namespace TestSupport;

/// What a run over a root that does not exist says: nothing moved, and which folder was not found.
static QString missingRootSummary(const QString &root)
{
    // The path is appended as given, so a row must pass it in the form the message shows, not
    // always the form typed.
    return s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。\n找不到这个文件夹：") + root;
}

// The rows also fix the order of the checks: an empty month is reported before an empty path, and
// an empty path before a malformed month. So with both empty the box asks for the month, while "-"
// with no path asks for the path.
void tst_Confirm::boxes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString missing = QStringLiteral("/nonexistent/WeChat Files/wxid_x");
    auto row = [](const char *name, const QString &path, const char *month, QMessageBox::Icon icon, const char *title,
                  const QString &text) {
        // The values must be streamed in the order of the addColumn calls above.
        QTest::newRow(name) << path << QString::fromUtf8(month) << icon << QString::fromUtf8(title) << text;
    };
    const auto critical = QMessageBox::Critical;
    const auto information = QMessageBox::Information;
    row("both empty", QString(), "", critical, "缺少月份", "请输入需要删除多久以前的文件");
    row("month empty", missing, "", critical, "缺少月份", "请输入需要删除多久以前的文件");
    row("path empty", QString(), "24", critical, "缺失路径", "请输入微信文件的存储路径");
    row("lone minus, path empty", QString(), "-", critical, "缺失路径", "请输入微信文件的存储路径");
    row("lone minus", missing, "-", critical, "月份无效", "月份须为整数，例如 24");
    row("lone plus", missing, "+", critical, "月份无效", "月份须为整数，例如 24");
    row("group separator", missing, "1,000", critical, "月份无效", "月份须为整数，例如 24");
    // 99999999999 is above 2147483647, the largest 32-bit int, and must be refused rather than
    // wrapped.
    row("beyond int", missing, "99999999999", critical, "月份无效", "月份须为整数，例如 24");
    row("missing root", missing, "24", information, "清理完成", missingRootSummary(missing));
    // A single space is not empty, so it passes the path check, and the message ends in that
    // space.
    row("blank path counts as given", QStringLiteral(" "), "24", information, "清理完成", missingRootSummary(s(" ")));
    // The folder not found is named as the system reads it: on Windows as
    // typed, elsewhere with the backslashes read as separators.
#ifdef Q_OS_WIN
    const QString quotedAsRead = s("\"C:\\x\"");
#else
    const QString quotedAsRead = s("\"C:/x\"");
#endif
    row("quoted path counts as given", QStringLiteral("\"C:\\x\""), "24", information, "清理完成",
        missingRootSummary(quotedAsRead));
    // Zero and negative months are valid input and reach the run; the missing folder keeps the
    // counts at 0.
    row("month zero", missing, "0", information, "清理完成", missingRootSummary(missing));
    row("negative month", missing, "-3", information, "清理完成", missingRootSummary(missing));
}

void tst_Confirm::boxes()
{
    QFETCH(QString, path);
    QFETCH(QString, month);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);

    MyWindow window;
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, path, month);

    // A failed QCOMPARE returns from the test, so constFirst below never meets an empty list.
    QCOMPARE(boxes.size(), 1);
    const MessageBoxWatcher::Box &box = boxes.constFirst();
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    // The cast is needed because QCOMPARE takes both sides as the same type.
    QCOMPARE(box.parent, static_cast<QWidget *>(&window));
    // Its one button in the window's language, as Qt's translation has it.
    QCOMPARE(box.buttons, QStringList{s("确定")});
    QVERIFY(box.modal);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(window.fileNum, 0);
    QCOMPARE(window.dirNum, 0);
}

void tst_Confirm::noCategoryTicked()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString old = root.filePath(QStringLiteral("Files/old.pdf"));
    QVERIFY(TestHome::writeFile(old, QDateTime::currentDateTime().addYears(-5)));

    MyWindow window;
    for (QCheckBox *box : {window.checkBox, window.checkBox_2, window.checkBox_3, window.checkBox_4})
        box->setChecked(false);
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, root.path());

    QCOMPARE(boxes.size(), 1);
    // The folder exists, so the summary has no line about one not found.
    QCOMPARE(boxes.constFirst().text, s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。"));
    QVERIFY(QFile::exists(old));
}

void tst_Confirm::enterPresses_data()
{
    QTest::addColumn<bool>("inMonth"); // Enter in the month field, else in the path field
    QTest::newRow("in the path field") << false;
    QTest::newRow("in the month field") << true;
}

// Enter in either field runs the press, as the button would.
void tst_Confirm::enterPresses()
{
    QFETCH(bool, inMonth);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString old = root.filePath(QStringLiteral("Files/old.pdf"));
    // Five years is 60 months. The month field is not filled in here, so the window's own starting
    // month must stay below that.
    QVERIFY(TestHome::writeFile(old, QDateTime::currentDateTime().addYears(-5)));
    MyWindow window;
    window.show();
    window.lineEdit->setText(root.path());
    QLineEdit *field = inMonth ? window.lineEdit_2 : window.lineEdit;
    field->setFocus();
    MessageBoxWatcher watcher;
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes.constFirst().title, s("清理完成"));
    QCOMPARE(window.fileNum, 1);
    QVERIFY(!QFile::exists(old));
}

void tst_Confirm::messagesGoThroughTranslation()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // QVERIFY and QCOMPARE return early on failure; the guard still takes the translator out,
    // before the local object is destroyed.
    const auto remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    MyWindow window;
    MessageBoxWatcher watcher;
    // Four calls, one for each outcome: no month, no path, a malformed month, and a finished run.
    window.lineEdit_2->clear();
    window.confirm();
    window.lineEdit_2->setText(QStringLiteral("24"));
    window.confirm();
    window.lineEdit_2->setText(QStringLiteral("-"));
    window.lineEdit->setText(QStringLiteral("/nonexistent"));
    window.confirm();
    window.lineEdit_2->setText(QStringLiteral("24"));
    window.confirm();
    QCOMPARE(watcher.boxes.size(), 4);
    for (const MessageBoxWatcher::Box &box : qAsConst(watcher.boxes)) {
        QVERIFY2(box.title.startsWith(QStringLiteral("T:")), qPrintable(box.title));
        QVERIFY2(box.text.startsWith(QStringLiteral("T:")), qPrintable(box.text));
    }
    // Each T: marks a separately translated piece: the summary is joined from three around its two
    // counts, and the not-found line is a fourth. The numbers and the path stay unmarked.
    QCOMPARE(watcher.boxes.last().text,
             s("T:本次共清理文件0T:个，文件夹0T:个。请前往回收站检查并清空。\nT:找不到这个文件夹：/nonexistent"));
}

QTEST_MAIN(tst_Confirm)
#include "tst_confirm.moc"
