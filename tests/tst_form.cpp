// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"

#include "markingtranslator.h"
#include "messageboxwatcher.h"
#include "testhome.h"
#include "windowsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

#include <climits>

class tst_Form : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void widgets_data();
    void widgets();
    void window();
    void defaults();
    void kindBoxes_data();
    void kindBoxes();
    void monthValidator();
    void creditLink();
    void creditLinkOpened_data();
    void creditLinkOpened();
    void textsGoThroughTranslation();
    void tabChain();
    void icon_data();
    void icon();

private:
    QString m_startDir;
};

void tst_Form::initTestCase()
{
#ifdef Q_OS_WIN
    if (!TestSupport::underWine())
        QSKIP(TestSupport::kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
    m_startDir = QDir::currentPath();
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_Form::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

enum FontKind {
    DefaultFont,
    CaptionFont,
    CheckBoxFont,
    ButtonFont
};
Q_DECLARE_METATYPE(FontKind)

void tst_Form::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowSpan");
    QTest::addColumn<int>("columnSpan");
    QTest::addColumn<FontKind>("font");
    QTest::addColumn<QString>("text");

    auto row = [](const char *name, const char *cls, int r, int c, int rs, int cs, FontKind font, const char *text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << r << c << rs << cs << font
                            << QString::fromUtf8(text);
    };
    row("label", "QLabel", 0, 0, 1, 1, CaptionFont, "请输入微信文件的存储路径：");
    row("lineEdit", "QLineEdit", 0, 1, 1, 2, DefaultFont, "");
    row("label_5", "QLabel", 1, 1, 1, 2, DefaultFont, "微信左下角->设置->通用设置->打开文件夹->复制路径");
    row("label_2", "QLabel", 2, 0, 1, 1, CaptionFont, "需要删除多久以前的文件：");
    row("lineEdit_2", "QLineEdit", 2, 1, 1, 1, DefaultFont, "24");
    row("label_3", "QLabel", 2, 2, 1, 1, CaptionFont, "个月前");
    row("label_4", "QLabel", 3, 0, 1, 1, CaptionFont, "想要删除的文件类型：");
    row("checkBox", "QCheckBox", 3, 1, 1, 2, CheckBoxFont, "图片类缓存（来自小程序、公众号等）");
    row("checkBox_2", "QCheckBox", 4, 1, 1, 2, CheckBoxFont, "文件（PPT,Word,gif,PDF 等）");
    row("checkBox_3", "QCheckBox", 5, 1, 1, 2, CheckBoxFont, "图片（JPG 等）");
    row("checkBox_4", "QCheckBox", 6, 1, 1, 2, CheckBoxFont, "视频（视频文件和视频的封面图）");
    row("pushButton", "QPushButton", 7, 1, 1, 1, ButtonFont, "确定");
    row("label_7", "QLabel", 9, 0, 1, 1, DefaultFont, "");
    row("label_6", "QLabel", 10, 0, 1, 3, DefaultFont, nullptr);
}

static QString textOf(QWidget *widget)
{
    if (auto *l = qobject_cast<QLabel *>(widget))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(widget))
        return e->text();
    if (auto *b = qobject_cast<QAbstractButton *>(widget))
        return b->text();
    return QString();
}

void tst_Form::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, rowSpan);
    QFETCH(int, columnSpan);
    QFETCH(FontKind, font);
    QFETCH(QString, text);

    MyWindow window;
    auto *widget = window.centralwidget->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);

    const int index = window.gridLayout->indexOf(widget);
    QVERIFY(index >= 0);
    int r, c, rs, cs;
    window.gridLayout->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(QList<int>({r, c, rs, cs}), QList<int>({row, column, rowSpan, columnSpan}));

    const QFont f = widget->font();
    const QFont plain;
    switch (font) {
    case DefaultFont:
        QCOMPARE(f, plain);
        break;
    case CaptionFont:
        QCOMPARE(f.family(), QString::fromUtf8("宋体"));
        QCOMPARE(f.pointSize(), 11);
        QCOMPARE(f.weight(), 75);
        QVERIFY(f.bold());
        break;
    case CheckBoxFont:
    case ButtonFont:
        QCOMPARE(f.family(), plain.family());
        QCOMPARE(f.pointSize(), font == ButtonFont ? 12 : 11);
        QCOMPARE(f.weight(), 75);
        QVERIFY(f.bold());
        break;
    }
    if (font == CaptionFont)
        QCOMPARE(static_cast<QLabel *>(widget)->textFormat(), Qt::AutoText);
    if (!text.isNull())
        QCOMPARE(textOf(widget), text);
}

// What the window shows before any layout: its title, its size, and a gap
// in the grid between the button and the bottom rows.
void tst_Form::window()
{
    MyWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWin"));
    QCOMPARE(window.size(), QSize(427, 175));
    QCOMPARE(window.windowTitle(), QStringLiteral("Dusquill"));
    QCOMPARE(window.centralWidget()->layout(), window.gridLayout);
    QCOMPARE(window.gridLayout->rowCount(), 11);
    for (int column = 0; column < 3; ++column)
        QVERIFY2(!window.gridLayout->itemAtPosition(8, column), "row 8 stays empty");
}

void tst_Form::defaults()
{
    MyWindow window;
    QVERIFY(window.lineEdit->text().isEmpty());
    QCOMPARE(window.lineEdit->placeholderText(), QString::fromUtf8("类似C:\\Users\\xx\\Documents\\WeChat Files\\xx"));
    QCOMPARE(window.lineEdit_2->text(), QStringLiteral("24"));
    for (QCheckBox *box : {window.checkBox, window.checkBox_2, window.checkBox_3, window.checkBox_4})
        QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
}

void tst_Form::kindBoxes_data()
{
    using TestSupport::s;
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");

    QTest::newRow("picture cache") << QStringLiteral("piccache") << QStringLiteral("checkBox") << s("图片类缓存");
    QTest::newRow("files") << QStringLiteral("file") << QStringLiteral("checkBox_2") << s("文件");
    QTest::newRow("pictures") << QStringLiteral("pic") << QStringLiteral("checkBox_3") << s("图片");
    QTest::newRow("videos") << QStringLiteral("video") << QStringLiteral("checkBox_4") << s("视频");
}

// Each kind ticked by the box that bears its name, and no box by two kinds.
void tst_Form::kindBoxes()
{
    QFETCH(QString, key);
    QFETCH(QString, box);
    QFETCH(QString, name);
    using TestSupport::s;

    QCOMPARE(int(std::size(kCategories)), 4);
    const Category *kind = findCategory(key);
    QVERIFY(kind);
    QCOMPARE(kind->name(), name);
    MyWindow window;
    QCheckBox *ticking = kindBox(window, *kind);
    QVERIFY(ticking);
    QCOMPARE(ticking->objectName(), box);
    QVERIFY2(ticking->text().startsWith(name + s("（")), qPrintable(ticking->text()));
    for (const Category &other : kCategories) {
        if (&other != kind)
            QVERIFY2(kindBox(window, other) != ticking, other.key);
    }
}

void tst_Form::monthValidator()
{
    MyWindow window;
    auto *validator = qobject_cast<const QIntValidator *>(window.lineEdit_2->validator());
    QVERIFY(validator);
    QCOMPARE(validator->bottom(), INT_MIN);
    QCOMPARE(validator->top(), INT_MAX);

    QTest::keyClicks(window.lineEdit_2, QStringLiteral("abc"));
    QCOMPARE(window.lineEdit_2->text(), QStringLiteral("24"));

    window.lineEdit_2->clear();
    QTest::keyClicks(window.lineEdit_2, QStringLiteral("-"));
    QCOMPARE(window.lineEdit_2->text(), QStringLiteral("-"));
    QTest::keyClicks(window.lineEdit_2, QStringLiteral("5x"));
    QCOMPARE(window.lineEdit_2->text(), QStringLiteral("-5"));
}

void tst_Form::creditLink()
{
    MyWindow window;
    QLabel *link = window.label_6;
    QVERIFY(link->openExternalLinks());
    QCOMPARE(link->alignment(), Qt::AlignCenter);
    QVERIFY(Qt::mightBeRichText(link->text()));
    QVERIFY(link->text().contains(QStringLiteral("style=\"color:#000000;\"")));
    QCOMPARE(link->text().count(QStringLiteral("<a ")), 1);
    QVERIFY(link->text().contains(QString::fromUtf8(">Dusquill · 项目主页与使用说明</a>")));
    // It opens the usage page that lies beside the program, as installed.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    const QUrl target(href.match(link->text()).captured(1));
    QVERIFY2(target.isLocalFile(), qPrintable(target.toString()));
    QCOMPARE(QFileInfo(target.toLocalFile()).absoluteFilePath(),
             QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/usage.html")).absoluteFilePath());
    QFile page(target.toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(page.readAll()).contains(QString::fromUtf8("<title>Dusquill 使用说明</title>")));
    QVERIFY(window.label_7->text().isEmpty());
}

void tst_Form::creditLinkOpened_data()
{
    QTest::addColumn<bool>("browser"); // a program is registered for web pages
    QTest::newRow("a browser takes the usage page") << true;
    QTest::newRow("nothing can open the usage page") << false;
}

// A click on the credit link opens the usage page with the desktop's own
// program; where none can, a box says so and where the page is, rather
// than nothing happening.
void tst_Form::creditLinkOpened()
{
#ifdef Q_OS_WIN
    QSKIP("opens through the host's programs under Wine; the shell's own failure is told the same way");
#else
    using namespace TestSupport;
    QFETCH(bool, browser);
    if (!haveProgram("xdg-open"))
        QSKIP("xdg-open is not installed (xdg-utils; scripts/test installs it)");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The desktop's registrations of this test alone: a stand-in browser that
    // notes what it was asked to open, or none at all.
    const QString data = base.filePath(QStringLiteral("data"));
    const QString config = base.filePath(QStringLiteral("config"));
    const QString opened = base.filePath(QStringLiteral("opened"));
    QVERIFY(QDir().mkpath(data + QLatin1String("/applications")) && QDir().mkpath(config));
    if (browser) {
        const QString script = base.filePath(QStringLiteral("fakebrowser"));
        QVERIFY(TestHome::writeFile(script, QDateTime::currentDateTime(),
                                    "#!/bin/sh\necho \"$1\" > '" + QFile::encodeName(opened) + "'\n"));
        QVERIFY(
            QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QFile entry(data + QLatin1String("/applications/fakebrowser.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" + QFile::encodeName(script)
                    + " %u\nMimeType=text/html;\n");
        entry.close();
        QFile defaults(config + QLatin1String("/mimeapps.list"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\ntext/html=fakebrowser.desktop\n");
        defaults.close();
    }
    // The system's types of files, where a browser is registered; nothing of
    // the system's programs either way.
    const ScopedVariable dataDirs("XDG_DATA_DIRS", QFile::encodeName(data) + (browser ? ":/usr/share" : ""));
    const ScopedVariable configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
    const ScopedVariable configDirs("XDG_CONFIG_DIRS", QFile::encodeName(config));
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    // No browser of the machine's own is tried in its stead; xdg-open opens
    // with a desktop's programs only where it finds a display.
    const ScopedVariable browsers("BROWSER", "false");
    const ScopedVariable display("DISPLAY",
                                 qEnvironmentVariableIsEmpty("DISPLAY") ? QByteArray(":99") : qgetenv("DISPLAY"));

    MyWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.label_6, Qt::LeftButton, Qt::NoModifier, window.label_6->rect().center());
    const QString page = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/usage.html")).filePath();
    if (browser) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(opened), 30000);
        // Given as a path, or as a URL.
        auto openedPath = [&] {
            const QString text = QString::fromUtf8(TestHome::readAll(opened).trimmed());
            return text.startsWith(QLatin1String("file:")) ? QUrl(text).toLocalFile() : text;
        };
        QTRY_COMPARE_WITH_TIMEOUT(openedPath(), page, 10000);
        QVERIFY(watcher.boxes.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, 30000);
        QCOMPARE(watcher.boxes.constFirst().title, s("无法打开使用说明"));
        QCOMPARE(watcher.boxes.constFirst().icon, QMessageBox::Warning);
        QVERIFY2(watcher.boxes.constFirst().text.endsWith(page), qPrintable(watcher.boxes.constFirst().text));
    }
#endif
}

void tst_Form::textsGoThroughTranslation()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    MyWindow window;
    QCoreApplication::removeTranslator(&translator);

    QVERIFY(window.windowTitle().startsWith(QStringLiteral("T:")));
    QVERIFY(window.lineEdit->placeholderText().startsWith(QStringLiteral("T:")));
    for (QWidget *w : {static_cast<QWidget *>(window.label), static_cast<QWidget *>(window.label_2),
                       static_cast<QWidget *>(window.label_3), static_cast<QWidget *>(window.label_4),
                       static_cast<QWidget *>(window.label_5), static_cast<QWidget *>(window.checkBox),
                       static_cast<QWidget *>(window.checkBox_2), static_cast<QWidget *>(window.checkBox_3),
                       static_cast<QWidget *>(window.checkBox_4), static_cast<QWidget *>(window.pushButton)})
        QVERIFY2(textOf(w).startsWith(QStringLiteral("T:")), qPrintable(w->objectName()));
    QVERIFY2(!window.label_6->text().contains(QStringLiteral("T:")), "the credit link is not translated");
    QCOMPARE(window.lineEdit_2->text(), QStringLiteral("24"));
}

void tst_Form::tabChain()
{
    MyWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.checkBox_4->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.checkBox_4));

    QStringList visited;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({"lineEdit_2", "pushButton", "checkBox_2", "lineEdit", "checkBox", "checkBox_3",
                                   "checkBox_4"}));
}

void tst_Form::icon_data()
{
    QTest::addColumn<bool>("iconPresent");
    QTest::newRow("icon.ico in the working directory") << true;
    QTest::newRow("no icon.ico") << false;
}

void tst_Form::icon()
{
    QFETCH(bool, iconPresent);
    QTemporaryDir workDir;
    QVERIFY(workDir.isValid());
    if (iconPresent) {
        QVERIFY(QFile::copy(QStringLiteral(DUSQUILL_SOURCE_DIR "/resources/icon.ico"),
                            workDir.filePath(QStringLiteral("icon.ico"))));
    }
    QVERIFY(QDir::setCurrent(workDir.path()));

    QStringList messages;
    static QStringList *sink;
    sink = &messages;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            // The offscreen platform's own chatter is not the program's.
            if (!message.contains(QLatin1String("propagateSizeHints")))
                sink->append(message);
        });
    MessageBoxWatcher boxes;
    MyWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    qInstallMessageHandler(previous);
    QVERIFY(QDir::setCurrent(m_startDir));

    QCOMPARE(!window.windowIcon().availableSizes().isEmpty(), iconPresent);
    if (iconPresent)
        QCOMPARE(window.windowIcon().availableSizes(), QList<QSize>({QSize(256, 256)}));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    QVERIFY(boxes.boxes.isEmpty());
}

QTEST_MAIN(tst_Form)
#include "tst_form.moc"
