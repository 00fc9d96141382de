// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windowspath.h"

#include <QtTest>

class tst_WindowsPath : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void tst_WindowsPath::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("native"); // as a POSIX system reads it

    QTest::newRow("drive path") << "C:\\Users\\xx\\Documents\\WeChat Files\\wxid_1"
                                << "C:/Users/xx/Documents/WeChat Files/wxid_1";
    QTest::newRow("mixed separators") << "D:/data\\WeChat Files/wxid_1\\"
                                      << "D:/data/WeChat Files/wxid_1/";
    QTest::newRow("network share") << "\\\\server\\share\\wxid_1"
                                   << "//server/share/wxid_1";
    QTest::newRow("native absolute") << "/home/u/WeChat Files/wxid_1"
                                     << "/home/u/WeChat Files/wxid_1";
    QTest::newRow("blank kept") << " "
                                << " ";
    QTest::newRow("quotes kept") << "\"C:\\x\""
                                 << "\"C:/x\"";
    QTest::newRow("chinese") << QString::fromUtf8("C:\\用户\\文档") << QString::fromUtf8("C:/用户/文档");
}

void tst_WindowsPath::read()
{
    QFETCH(QString, text);
    // Windows reads either separator itself: the text is kept as typed, not
    // a character changed. Elsewhere each backslash becomes a slash and
    // nothing else changes.
#ifdef Q_OS_WIN
    QCOMPARE(nativePathFromWindowsText(text), text);
#else
    QFETCH(QString, native);
    QCOMPARE(nativePathFromWindowsText(text), native);
#endif
}

QTEST_APPLESS_MAIN(tst_WindowsPath)
#include "tst_windowspath.moc"
