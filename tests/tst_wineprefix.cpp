// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"
#include "platform/windowspath.h"
#include "platform/wineprefix.h"

#include "windowsupport.h"

#include <QtTest>

#include <memory>
#include <QLineEdit>
#include <QPushButton>

class tst_WinePrefix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lookup_data();
    void lookup();
    void wholeRunThroughPrefix();

private:
    // Made once the test's temporary folder exists: a QTemporaryDir made
    // before then would land in whatever folder TMPDIR names, or in "/".
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_home;
    QString m_elsewhere;
};

static bool makeDir(const QString &path)
{
    return QDir().mkpath(path);
}

void tst_WinePrefix::initTestCase()
{
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid());
    QVERIFY(m_base->path().startsWith(TestHome::home()));
    m_home = m_base->filePath(QStringLiteral("home"));
    m_elsewhere = m_base->filePath(QStringLiteral("data"));

    // ~/.wine: c: relative to the prefix, d: to an absolute folder, e: broken.
    const QString wine = m_home + QLatin1String("/.wine");
    QVERIFY(makeDir(wine + QLatin1String("/drive_c/users/me/Documents/WeChat Files/wxid_a")));
    QVERIFY(makeDir(wine + QLatin1String("/drive_c/users/me/Documents/WeChat Files/wxid_both")));
    QVERIFY(makeDir(wine + QLatin1String("/dosdevices")));
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), wine + QLatin1String("/dosdevices/c:")));
    QVERIFY(makeDir(m_elsewhere + QLatin1String("/WeChat Files/wxid_d")));
    QVERIFY(QFile::link(m_elsewhere, wine + QLatin1String("/dosdevices/d:")));
    QVERIFY(QFile::link(m_base->filePath(QStringLiteral("gone")), wine + QLatin1String("/dosdevices/e:")));

    // A deepin-wine prefix holding one path of its own and one that ~/.wine has too.
    const QString deepin = m_home + QLatin1String("/.deepinwine/Deepin-WeChat");
    QVERIFY(makeDir(deepin + QLatin1String("/drive_c/users/me/Documents/WeChat Files/wxid_deepin")));
    QVERIFY(makeDir(deepin + QLatin1String("/drive_c/users/me/Documents/WeChat Files/wxid_both")));
    QVERIFY(makeDir(deepin + QLatin1String("/dosdevices")));
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), deepin + QLatin1String("/dosdevices/c:")));

    // A prefix under ~/.local/share/wineprefixes whose d: leads to the same
    // folder as the d: of ~/.wine: one folder, so no doubt.
    const QString shared = m_home + QLatin1String("/.local/share/wineprefixes/wechat");
    QVERIFY(makeDir(shared + QLatin1String("/drive_c/users/you/WeChat Files/wxid_s")));
    QVERIFY(makeDir(shared + QLatin1String("/dosdevices")));
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), shared + QLatin1String("/dosdevices/c:")));
    QVERIFY(QFile::link(m_elsewhere, shared + QLatin1String("/dosdevices/d:")));
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_WinePrefix::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

void tst_WinePrefix::lookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // relative to the fixture base; empty: the plain reading

    QTest::newRow("c: through ../drive_c") << "C:\\users\\me\\Documents\\WeChat Files\\wxid_a"
                                           << "home/.wine/drive_c/users/me/Documents/WeChat Files/wxid_a";
    QTest::newRow("lower-case letter") << "c:\\users\\me\\Documents\\WeChat Files\\wxid_a"
                                       << "home/.wine/drive_c/users/me/Documents/WeChat Files/wxid_a";
    QTest::newRow("names in another case") << "C:\\Users\\Me\\documents\\WeChat Files\\wxid_a"
                                           << "home/.wine/drive_c/users/me/Documents/WeChat Files/wxid_a";
    QTest::newRow("trailing separator") << "C:\\users\\me\\Documents\\WeChat Files\\wxid_a\\"
                                        << "home/.wine/drive_c/users/me/Documents/WeChat Files/wxid_a";
    QTest::newRow("only in the deepin-wine prefix")
        << "C:\\users\\me\\Documents\\WeChat Files\\wxid_deepin"
        << "home/.deepinwine/Deepin-WeChat/drive_c/users/me/Documents/WeChat Files/wxid_deepin";
    QTest::newRow("only in wineprefixes")
        << "C:/users/you/WeChat Files/wxid_s"
        << "home/.local/share/wineprefixes/wechat/drive_c/users/you/WeChat Files/wxid_s";
    QTest::newRow("d: to an absolute folder, in two prefixes") << "D:\\WeChat Files\\wxid_d"
                                                               << "data/WeChat Files/wxid_d";
    QTest::newRow("the drive alone") << "D:"
                                     << "data";
    QTest::newRow("two prefixes hold the path") << "C:\\users\\me\\Documents\\WeChat Files\\wxid_both"
                                                << "";
    QTest::newRow("broken link") << "E:\\WeChat Files\\wxid_e"
                                 << "";
    QTest::newRow("no such folder") << "C:\\users\\me\\Documents\\WeChat Files\\wxid_none"
                                    << "";
    QTest::newRow("letter without a prefix") << "F:\\WeChat Files"
                                             << "";
    QTest::newRow("drive-relative text") << "C:users\\me"
                                         << "";
    QTest::newRow("network share") << "\\\\server\\share\\wxid_a"
                                   << "";
    QTest::newRow("relative text") << "users\\me\\Documents"
                                   << "";
    QTest::newRow("native path") << "/home/me/WeChat Files"
                                 << "";
}

void tst_WinePrefix::lookup()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString native = folderThroughWinePrefixes(path, m_home);
    if (expected.isEmpty())
        QCOMPARE(native, QString());
    else
        QCOMPARE(native, QFileInfo(m_base->filePath(expected)).canonicalFilePath());
}

void tst_WinePrefix::wholeRunThroughPrefix()
{
    // The run reads prefixes under the home the process has: this test's own.
    const QString home = QDir::homePath();
    const QString prefix = home + QLatin1String("/.wine");
    const QString storage = prefix + QLatin1String("/drive_c/users/me/Documents/WeChat Files/wxid_run");
    QVERIFY(makeDir(prefix + QLatin1String("/dosdevices")));
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix + QLatin1String("/dosdevices/c:")));
    const QDateTime ancient = QDateTime::currentDateTime().addYears(-4);
    QVERIFY(TestHome::writeFile(storage + QLatin1String("/Files/old.pdf"), ancient, "old"));
    QVERIFY(TestHome::writeFile(storage + QLatin1String("/FileStorage/Image/2019-05/a.jpg"), ancient));
    QVERIFY(TestHome::writeFile(storage + QLatin1String("/Files/new.pdf"), QDateTime::currentDateTime()));

    const QString shown = QStringLiteral("C:\\users\\me\\Documents\\WeChat Files\\wxid_run");
    QCOMPARE(nativePathFromWindowsText(shown), QFileInfo(storage).canonicalFilePath());

    MyWindow window;
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, shown);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(TestSupport::firstLine(boxes.constFirst().text),
             TestSupport::s("本次共清理文件1个，文件夹1个。请前往回收站检查并清空。"));
    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    const QString real = QFileInfo(storage).canonicalFilePath();
    QVERIFY(trash.contains(real + QLatin1String("/Files/old.pdf")));
    QVERIFY(trash.contains(real + QLatin1String("/FileStorage/Image/2019-05")));
    QVERIFY(QFileInfo::exists(storage + QLatin1String("/Files/new.pdf")));
}

QTEST_MAIN(tst_WinePrefix)
#include "tst_wineprefix.moc"
