// SPDX-License-Identifier: GPL-3.0-or-later
// The account folders offered while the path field is empty: found in the
// places the client keeps them, both layouts, and where the 3.x client's
// settings file says; each with its size; a click puts one into the path
// field, as typing it would, and the estimate follows. Looking writes
// nothing.

#include "cleaning/accountsearch.h"
#include "platform/storageplaces.h"

#include "testsupport.h"

#include <QtTest>

using namespace TestSupport;

namespace {

const int kWaitMs = 60000;

/// The places of this test's home, as the client would make them there.
struct Home
{
    QString documents;    ///< the user's documents
    QString settingsFile; ///< the 3.x client's settings file
    /// For "MyDocument:": the documents of the settings file's user.
    QString settingsDocuments;
    QString elsewhere;          ///< a folder of the user's choice
    QString elsewhereAsWritten; ///< that folder as the settings file writes it
    QStringList made;           ///< what the test made, to remove again

    static Home ofThisTest()
    {
        Home home;
        const QString base = TestHome::hostFolder(TestHome::home());
#ifdef Q_OS_WIN
        // The prefix's profile, with the client's own folders.
        home.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        home.settingsFile = clientSettingsFile(QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")));
        home.settingsDocuments = home.documents;
        home.elsewhere = base + QStringLiteral("/drive-d/微信数据");
        home.elsewhereAsWritten = QDir::toNativeSeparators(home.elsewhere);
        home.made = QStringList{home.documents + QStringLiteral("/WeChat Files"),
                                home.documents + QStringLiteral("/xwechat_files"),
                                QFileInfo(home.settingsFile).absolutePath().section(QLatin1Char('/'), 0, -4),
                                base + QStringLiteral("/drive-d")};
#else
        // Linux, where the client runs under Wine: the home's documents, and
        // a prefix whose drive D: is a folder of the home.
        home.documents = base + QStringLiteral("/Documents");
        const QString prefix = base + QStringLiteral("/.wine");
        home.settingsFile = clientSettingsFile(prefix + QStringLiteral("/drive_c/users/me/AppData/Roaming"));
        home.settingsDocuments = prefix + QStringLiteral("/drive_c/users/me/Documents");
        home.elsewhere = base + QStringLiteral("/drive-d/微信数据");
        home.elsewhereAsWritten = QStringLiteral("D:\\微信数据");
        home.made = QStringList{home.documents, prefix, base + QStringLiteral("/drive-d")};
#endif
        return home;
    }

    bool prepare() const
    {
#ifndef Q_OS_WIN
        const QString devices = TestHome::home() + QStringLiteral("/.wine/dosdevices");
        return QDir().mkpath(devices) && QDir().mkpath(settingsDocuments) && QDir().mkpath(elsewhere)
               && QFile::link(QStringLiteral("../drive_c"), devices + QStringLiteral("/c:"))
               && QFile::link(TestHome::home() + QStringLiteral("/drive-d"), devices + QStringLiteral("/d:"));
#else
        return QDir().mkpath(documents) && QDir().mkpath(elsewhere);
#endif
    }

    void remove() const
    {
        for (const QString &folder : made)
            QDir(folder).removeRecursively();
    }
};

/// The size of the files under `folder`, added up folder by folder.
qint64 filesSize(const QString &folder)
{
    qint64 total = 0;
    const QDir dir(folder);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isSymLink())
            continue;
        total += info.isDir() ? filesSize(info.filePath()) : info.size();
    }
    return total;
}

} // namespace

class tst_AccountSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void settingsFile_data();
    void settingsFile();
    void found_data();
    void found();
};

void tst_AccountSearch::initTestCase()
{
#ifdef Q_OS_WIN
    if (!underWine())
        QSKIP("writes the client's folders into this Windows account's documents: runs under Wine only");
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

void tst_AccountSearch::cleanup()
{
    Home::ofThisTest().remove();
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

void tst_AccountSearch::settingsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // <DOCS>: the documents folder
    QTest::newRow("a folder") << QByteArray("D:\\WeChat") << "D:\\WeChat";
    QTest::newRow("a folder with a line end") << QByteArray("D:\\WeChat\r\n") << "D:\\WeChat";
    QTest::newRow("a folder in UTF-8 with a mark") << QByteArray("\xef\xbb\xbf"
                                                                 "E:\\微信")
                                                   << "E:\\微信";
    QTest::newRow("a folder in UTF-16") << QByteArray("\xff\xfe"
                                                      "F\0:\0\\\0x\0",
                                                      10)
                                        << "F:\\x";
    QTest::newRow("a share") << QByteArray("\\\\nas\\home") << "\\\\nas\\home";
    QTest::newRow("the documents folder") << QByteArray("MyDocument:") << "<DOCS>";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("not a folder") << QByteArray("WeChat") << "";
}

// The settings file's content, read as the client writes it.
void tst_AccountSearch::settingsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    expected.replace(QLatin1String("<DOCS>"), QStringLiteral("/docs"));
    QCOMPARE(folderOfClientSettings(content, QStringLiteral("/docs")), expected);
}

void tst_AccountSearch::found_data()
{
    QTest::addColumn<QString>("settings"); // what the 3.x client's settings file holds; none when empty
    // Where account folders are made, each <place>/<storage>/<account>:
    // DOCS the documents, SETDOCS the settings file's user's documents,
    // ELSEWHERE the folder the settings file names.
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<int>("expectedCount");

    QTest::newRow("the documents folder: both layouts")
        << QString() << QStringList{"DOCS/WeChat Files/wxid_classic", "DOCS/xwechat_files/wxid_k2m7q9x4ab12_3f1c"} << 2;
    QTest::newRow("a 3.x settings file naming another folder")
        << "<ELSEWHERE>" << QStringList{"ELSEWHERE/WeChat Files/wxid_elsewhere"} << 1;
    QTest::newRow("a 3.x settings file naming the documents folder")
        << "MyDocument:" << QStringList{"SETDOCS/WeChat Files/wxid_mine"} << 1;
    QTest::newRow("nothing where the client keeps it") << QString() << QStringList() << 0;
}

// The folders found in the test's home, each with its size; the line
// offers them while the path field is empty, and a click on one fills the
// field and brings its estimate. Nothing is written meanwhile.
void tst_AccountSearch::found()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, accounts);
    QFETCH(int, expectedCount);

    const Home home = Home::ofThisTest();
    QVERIFY(home.prepare());
    QStringList expected;
    for (const QString &account : qAsConst(accounts)) {
        QString path = account;
        path.replace(QLatin1String("SETDOCS"), home.settingsDocuments)
            .replace(QLatin1String("DOCS"), home.documents)
            .replace(QLatin1String("ELSEWHERE"), home.elsewhere);
        SampleOptions options;
        options.seed = quint32(expected.size() + 5);
        options.layout = path.contains(QLatin1String("xwechat_files")) ? ClientLayout::Current : ClientLayout::Classic;
        options.looseFiles = 20;
        options.monthFolders = 8;
        options.chats = 2;
        options.chatMonths = 4;
        SampleStorage storage;
        QString error;
        QVERIFY2(makeSampleStorage(path, options, &storage, &error), qPrintable(error));
        expected << QDir::toNativeSeparators(path);
    }
    // Beside the accounts, what is none: the client's shared folder.
    QVERIFY(QDir().mkpath(home.documents + QStringLiteral("/WeChat Files/All Users/config")));
    if (!settings.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile).absolutePath()));
        QVERIFY(TestHome::writeFile(home.settingsFile, QDateTime::currentDateTime(),
                                    settings == QLatin1String("<ELSEWHERE>") ? home.elsewhereAsWritten.toUtf8()
                                                                             : settings.toUtf8()));
    }
    QCOMPARE(expected.size(), expectedCount);
    const QStringList before = treeSnapshot(TestHome::hostFolder(TestHome::home()));

    const QVector<FoundAccount> found = findAccountFolders(storagePlaces());
    QStringList paths;
    for (const FoundAccount &account : found)
        paths << account.path;
    QCOMPARE(paths, expected);
    const std::atomic<bool> go{false};
    for (const FoundAccount &account : found)
        QCOMPARE(folderBytes(account.path, go), filesSize(account.path));

    MyWindow window;
    window.show();
    if (expected.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(
            lineText(window),
            s("在常见的位置没有找到微信的账号文件夹：请按上面的提示在微信里复制存储路径，粘贴到上面。"), kWaitMs);
        QCOMPARE(treeSnapshot(TestHome::hostFolder(TestHome::home())), before);
        return;
    }
    QStringList offered{s("找到了这些微信账号文件夹，点击一个即可填入路径：")};
    for (const QString &path : qAsConst(expected))
        offered << s("%1　%2").arg(path, spaceText(filesSize(path)));
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), offered.join(QLatin1Char('\n')), kWaitMs);
    QCOMPARE(linkTargets(window).size(), expected.size());
    QCOMPARE(treeSnapshot(TestHome::hostFolder(TestHome::home())), before);

    // The last one, clicked: into the path field as if typed, then its estimate.
    QSignalSpy edited(window.lineEdit, &QLineEdit::textEdited);
    clickLink(window, expected.size() - 1);
    QCOMPARE(window.lineEdit->text(), expected.constLast());
    QCOMPARE(edited.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(lineText(window).startsWith(s("按确定将移入回收站：")), kWaitMs);
    // Emptied again, the field brings the offer back.
    window.lineEdit->clear();
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), offered.join(QLatin1Char('\n')), kWaitMs);
}

QTEST_MAIN(tst_AccountSearch)
#include "tst_accountsearch.moc"
