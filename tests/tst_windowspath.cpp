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
    QTest::addColumn<QString>("native");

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
    QFETCH(QString, native);
    // Windows reads either separator itself and keeps the text; elsewhere it
    // is rewritten with slashes. Read back with slashes, both must agree.
    QCOMPARE(QDir::fromNativeSeparators(nativePathFromWindowsText(text)), native);
}

QTEST_APPLESS_MAIN(tst_WindowsPath)
#include "tst_windowspath.moc"
