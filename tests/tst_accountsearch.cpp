// SPDX-License-Identifier: GPL-3.0-or-later
// The account folders offered while the path field is empty: found in the
// places the client keeps them, both layouts, and where the 3.x client's
// settings file says; each with its size; a click puts one into the path
// field, as typing it would, and the estimate follows. Looking writes
// nothing. What is found is offered as it is found, thousands of folders
// without holding the window; a place that does not answer (held on its
// thread, or a FUSE mount whose daemon stopped) is named while the others
// are offered, and closing the window ends the program all the same; a
// folder named with any bytes is offered, filled in and cleaned as it is.

#include "cleaning/accountsearch.h"
#include "form/runestimate.h"
#include "platform/storageplaces.h"

#include "windowsupport.h"

#include <QtTest>

#include <memory>
#ifndef Q_OS_WIN
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace TestSupport;

namespace {

const int kWaitMs = 60000;

QString offerHeading()
{
    return s("找到了这些微信账号文件夹，点击一个即可填入路径：");
}

/// The mark of a place still being looked at.
QString lookingAt(const QString &place)
{
    return s("正在查找 %1 …").arg(place);
}

/// The line that offers `folders` (each with its size as the test measures
/// it, or as still being measured), below the marks of the places in
/// `looking`.
QString offerText(const QStringList &folders, const QStringList &looking = {}, bool measured = true);

/// Holds the account search on its thread right before the first step that
/// `holdsAt` picks, until released; every other step passes, and each is
/// counted. What the threads call outlives the hold: a thread may still be
/// on its way to it when the test ends.
class SearchHold
{
public:
    explicit SearchHold(std::function<bool(SearchStep, const QString &)> holdsAt) : m_state(std::make_shared<State>())
    {
        m_state->holdsAt = std::move(holdsAt);
        setSearchPauseForTesting([state = m_state](SearchStep step, const QString &what) {
            ++state->steps[int(step)];
            if (!state->holdsAt(step, what) || state->taken.exchange(true))
                return;
            state->held = true;
            while (!state->released)
                QThread::msleep(5);
            state->held = false;
        });
    }
    ~SearchHold()
    {
        release();
        setSearchPauseForTesting({});
    }
    SearchHold(const SearchHold &) = delete;
    SearchHold &operator=(const SearchHold &) = delete;

    bool isHeld() const { return m_state->held; }
    int steps(SearchStep step) const { return m_state->steps[int(step)]; }
    void release() { m_state->released = true; }

private:
    struct State
    {
        std::function<bool(SearchStep, const QString &)> holdsAt;
        std::atomic<int> steps[2] = {{0}, {0}};
        std::atomic<bool> taken{false};
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> m_state;
};

/// A small account folder of the 3.x layout at `path`: one file of
/// `kilobytes` KiB in its files' folder.
bool makeAccount(const QString &path, int kilobytes = 4)
{
    return TestHome::writeFile(path + QStringLiteral("/FileStorage/File/2023-05/f.dat"), QDateTime::currentDateTime(),
                               QByteArray(kilobytes * 1024, 'x'));
}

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

QString offerText(const QStringList &folders, const QStringList &looking, bool measured)
{
    QStringList lines{folders.isEmpty() ? s("正在查找这台电脑上的微信账号文件夹…") : offerHeading()};
    for (const QString &place : looking)
        lines << lookingAt(place);
    for (const QString &folder : folders)
        lines << s("%1　%2").arg(folder, measured ? spaceText(filesSize(folder)) : s("正在计算大小…"));
    return lines.join(QLatin1Char('\n'));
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
    void offer_data();
    void offer();
    void places();
    void manyFolders();
    void placeNotAnswering_data();
    void placeNotAnswering();
#ifndef Q_OS_WIN
    void closedWhileLooking_data();
    void closedWhileLooking();
#endif
    void anyBytes_data();
    void anyBytes();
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

void tst_AccountSearch::offer_data()
{
    // Each place's folders by name, "name=where" for one that leads where
    // another does; the order the places tell them; what is on offer after
    // each, by name ("-": nothing).
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("told in order") << QStringList{"a b", "c"} << "0 1" << QStringList{"a b", "a b c"};
    QTest::newRow("a later place told first")
        << QStringList{"a b", "c", "d"} << "2 0 1" << QStringList{"d", "a b d", "a b c d"};
    QTest::newRow("one folder through two places")
        << QStringList{"a x", "y=x b"} << "0 1" << QStringList{"a x", "a x b"};
    QTest::newRow("one folder through two places, the later told first")
        << QStringList{"a x", "y=x b"} << "1 0" << QStringList{"y b", "a x b"};
    QTest::newRow("a place that holds none") << QStringList{"", "a"} << "0 1" << QStringList{"-", "a"};
}

// The places' folders merged as their looks tell them, in whatever order:
// in the order of the places, each folder once, at the first place that
// leads to it; a size told lands on its own folder.
void tst_AccountSearch::offer()
{
    QFETCH(QStringList, places);
    QFETCH(QString, order);
    QFETCH(QStringList, offered);

    AccountOffer offer(places.size());
    const QStringList sequence = order.split(QLatin1Char(' '));
    for (int step = 0; step < sequence.size(); ++step) {
        const int place = sequence.at(step).toInt();
        QVector<FoundAccount> accounts;
        for (const QString &folder : places.at(place).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString name = folder.section(QLatin1Char('='), 0, 0);
            accounts.append({name, ClientLayout::Classic, -1, folder.section(QLatin1Char('='), -1)});
        }
        QVERIFY(!offer.isTold(place));
        offer.tell(place, accounts);
        QVERIFY(offer.isTold(place));
        QStringList names;
        for (int i = 0; i < offer.size(); ++i)
            names << offer.at(i).path;
        QCOMPARE(names.isEmpty() ? QStringLiteral("-") : names.join(QLatin1Char(' ')), offered.at(step));
        for (int index = 0; index < accounts.size(); ++index) {
            const int at = offer.offeredAt(place, index);
            if (at < 0) {
                QVERIFY2(names.contains(accounts.at(index).leadsTo), "a folder left out that is offered nowhere");
                continue;
            }
            QCOMPARE(offer.at(at).path, accounts.at(index).path);
            offer.tellBytes(place, index, 1000 + index);
            QCOMPARE(offer.at(at).bytes, qint64(1000 + index));
        }
    }
}

// The places are listed without reading any of them: each drive by its
// letter, the settings file's folder as written, each as the user knows
// it; reading one (through its prefix) is the place's own look.
void tst_AccountSearch::places()
{
    const Home home = Home::ofThisTest();
    QVERIFY(home.prepare());
    QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile).absolutePath()));
    QVERIFY(TestHome::writeFile(home.settingsFile, QDateTime::currentDateTime(), home.elsewhereAsWritten.toUtf8()));
    QStringList expected;
#ifdef Q_OS_WIN
    expected << QDir::toNativeSeparators(home.documents) << home.elsewhereAsWritten;
#else
    // Beside the prefix's c: and d:, a drive whose link leads nowhere and
    // an entry that is no drive.
    const QString prefix = TestHome::home() + QStringLiteral("/.wine");
    QVERIFY(QFile::link(QStringLiteral("/nonexistent-drive"), prefix + QStringLiteral("/dosdevices/z:")));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), prefix + QStringLiteral("/dosdevices/com1")));
    const QString profile = prefix + QStringLiteral("/drive_c/users/me");
    expected << home.documents << profile + QStringLiteral("/Documents") << profile + QStringLiteral("/My Documents")
             << home.elsewhereAsWritten << "C:"
             << "D:"
             << "Z:";
#endif
    const QVector<StoragePlace> places = storagePlaces();
    QStringList names;
    for (const StoragePlace &place : places)
        names << place.name;
#ifdef Q_OS_WIN
    // Then the drives, C: among them.
    QCOMPARE(names.mid(0, 2), expected);
    QVERIFY2(names.contains(QStringLiteral("C:")), qPrintable(names.join(QLatin1String(", "))));
#else
    QCOMPARE(names, expected);
    QCOMPARE(placeFolder(places.at(names.indexOf(QStringLiteral("Z:")))), QString());
    QCOMPARE(placeFolder(places.at(names.indexOf(QStringLiteral("D:")))),
             QFileInfo(TestHome::home() + QStringLiteral("/drive-d")).canonicalFilePath());
#endif
    QCOMPARE(QFileInfo(placeFolder(places.at(names.indexOf(home.elsewhereAsWritten)))).canonicalFilePath(),
             QFileInfo(home.elsewhere).canonicalFilePath());
}

// Thousands of account folders: offered as soon as they are listed, before
// any size is known; then the sizes, told as the threads measure them,
// are drawn together, however many come at once, each into its own line.
void tst_AccountSearch::manyFolders()
{
#ifdef Q_OS_WIN
    const int count = 600; // every call is emulated
#else
    const int count = 3000;
#endif
    const Home home = Home::ofThisTest();
    QVERIFY(home.prepare());
    QStringList folders;
    for (int i = 0; i < count; ++i) {
        const QString folder =
            home.documents + QStringLiteral("/WeChat Files/wxid_many%1").arg(i, 5, 10, QLatin1Char('0'));
        QVERIFY(makeAccount(folder, 1 + i % 7));
        folders << QDir::toNativeSeparators(folder);
    }
    SearchHold hold([](SearchStep step, const QString &) { return step == SearchStep::Size; });

    MyWindow window;
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(linkTargets(window).size(), count, kWaitMs);
    QVERIFY(hold.isHeld());
    QCOMPARE(lineText(window), offerText(folders, {}, false));

    // Every size measured while the window's thread does not look: all of
    // them wait for it at once, as they do when the window is busy.
    const int drawnBefore = RunEstimate::offersDrawn();
    hold.release();
    QElapsedTimer waited;
    waited.start();
    while (RunEstimate::searchThreadsLive() > 0 && waited.elapsed() < 5 * kWaitMs)
        QThread::msleep(10);
    QCOMPARE(RunEstimate::searchThreadsLive(), 0);
    QCOMPARE(hold.steps(SearchStep::Size), count);
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), offerText(folders), kWaitMs);
    const int drawn = RunEstimate::offersDrawn() - drawnBefore;
    QVERIFY2(drawn <= 2, qPrintable(QStringLiteral("%1 sizes drawn in %2 drawings").arg(count).arg(drawn)));
    // The last one, clicked, is the one in the path field.
    clickLink(window, count - 1);
    QCOMPARE(window.lineEdit->text(), folders.constLast());
}

void tst_AccountSearch::placeNotAnswering_data()
{
    QTest::addColumn<bool>("hungMount"); // else the place held on its thread
    QTest::newRow("a place held on its thread") << false;
#ifndef Q_OS_WIN
    QTest::newRow("a drive on a FUSE mount whose daemon stopped") << true;
#endif
}

// A place that does not answer holds back its own folders only: the others
// are offered, with their sizes, and the line names it; once it answers,
// its folders join the offer in the places' order, and the mark goes.
void tst_AccountSearch::placeNotAnswering()
{
    QFETCH(bool, hungMount);
    const Home home = Home::ofThisTest();
#ifndef Q_OS_WIN
    LoopMount mount;
    qint64 daemon = 0;
    auto resume = qScopeGuard([&daemon] {
        if (daemon > 0)
            ::kill(pid_t(daemon), SIGCONT);
    });
    if (hungMount) {
        if (::geteuid() != 0)
            QSKIP("mounting a file system image needs root");
        // The prefix's drive D: is the mount, where the settings file's
        // folder lies too.
        QString why;
        if (!mount.mount(TestHome::home() + QStringLiteral("/drive-d"), &why, QStringLiteral("exfat")))
            QSKIP(qPrintable(why));
        daemon = fuseDaemonOf(TestHome::home() + QStringLiteral("/drive-d"));
        QVERIFY2(daemon > 0, "the mount's daemon was not found");
    }
    auto image = qScopeGuard([&mount] {
        if (!mount.image().isEmpty())
            QFile::remove(mount.image());
    });
#endif
    QVERIFY(home.prepare());
    QStringList inDocuments;
    for (const char *name : {"wxid_one", "wxid_two", "wxid_three"}) {
        inDocuments << QDir::toNativeSeparators(home.documents + QStringLiteral("/WeChat Files/")
                                                + QLatin1String(name));
        QVERIFY(makeAccount(inDocuments.constLast()));
    }
    std::sort(inDocuments.begin(), inDocuments.end());
    const QString named = QDir::toNativeSeparators(home.elsewhere + QStringLiteral("/WeChat Files/wxid_far"));
    QVERIFY(makeAccount(named));
    QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile).absolutePath()));
    QVERIFY(TestHome::writeFile(home.settingsFile, QDateTime::currentDateTime(), home.elsewhereAsWritten.toUtf8()));
    const qint64 namedSize = filesSize(named);

    std::unique_ptr<SearchHold> hold;
    QStringList looking{home.elsewhereAsWritten};
    if (hungMount) {
#ifndef Q_OS_WIN
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        looking << QStringLiteral("D:");
#endif
    } else {
        hold.reset(new SearchHold([&home](SearchStep step, const QString &what) {
            return step == SearchStep::Place && what == home.elsewhereAsWritten;
        }));
    }

    MyWindow window;
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), offerText(inDocuments, looking), kWaitMs);
    QCOMPARE(linkTargets(window).size(), inDocuments.size());
    // What is offered is clicked as ever.
    clickLink(window, 0);
    QCOMPARE(window.lineEdit->text(), inDocuments.constFirst());
    // Looked for afresh once the field is empty again, where what still
    // does not answer is not read a second time: its one thread is all.
    window.lineEdit->clear();
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), offerText(inDocuments, looking), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(RunEstimate::searchThreadsLive(), looking.size(), kWaitMs);

    if (hold)
        hold->release();
#ifndef Q_OS_WIN
    if (hungMount) {
        QCOMPARE(::kill(pid_t(daemon), SIGCONT), 0);
        daemon = 0;
    }
#endif
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), offerText(inDocuments + QStringList{named}), kWaitMs);
    QCOMPARE(filesSize(named), namedSize);
    QTRY_COMPARE_WITH_TIMEOUT(RunEstimate::searchThreadsLive(), 0, kWaitMs);
}

#ifndef Q_OS_WIN
void tst_AccountSearch::closedWhileLooking_data()
{
    QTest::addColumn<int>("folders");  // in the documents
    QTest::addColumn<QString>("hold"); // what windowrun holds its search at: a place, "sizes", or nothing
    QTest::addColumn<bool>("hungMount");
    QTest::newRow("a place held on its thread") << 3 << "D:\\微信数据" << false;
    QTest::newRow("a drive on a FUSE mount whose daemon stopped") << 3 << "" << true;
    QTest::newRow("3,000 folders, their sizes still being measured") << 3000 << "sizes" << false;
}

// Closing the window ends the program at once, whatever the search is
// still reading: windowrun waits for the line to offer the folders beside
// what does not answer, closes its window and must end by itself.
void tst_AccountSearch::closedWhileLooking()
{
    QFETCH(int, folders);
    QFETCH(QString, hold);
    QFETCH(bool, hungMount);
    const Home home = Home::ofThisTest();
    LoopMount mount;
    qint64 daemon = 0;
    auto resume = qScopeGuard([&daemon] {
        if (daemon > 0)
            ::kill(pid_t(daemon), SIGCONT);
    });
    if (hungMount) {
        if (::geteuid() != 0)
            QSKIP("mounting a file system image needs root");
        QString why;
        if (!mount.mount(TestHome::home() + QStringLiteral("/drive-d"), &why, QStringLiteral("exfat")))
            QSKIP(qPrintable(why));
        daemon = fuseDaemonOf(TestHome::home() + QStringLiteral("/drive-d"));
        QVERIFY2(daemon > 0, "the mount's daemon was not found");
    }
    auto image = qScopeGuard([&mount] {
        if (!mount.image().isEmpty())
            QFile::remove(mount.image());
    });
    QVERIFY(home.prepare());
    QStringList offered;
    for (int i = 0; i < folders; ++i) {
        offered << home.documents + QStringLiteral("/WeChat Files/wxid_near%1").arg(i, 5, 10, QLatin1Char('0'));
        QVERIFY(makeAccount(offered.constLast()));
    }
    // Where the settings file leads, a folder that does not answer, unless
    // it is the sizes that are held.
    if (hold != QLatin1String("sizes")) {
        QVERIFY(makeAccount(home.elsewhere + QStringLiteral("/WeChat Files/wxid_far")));
        QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile).absolutePath()));
        QVERIFY(TestHome::writeFile(home.settingsFile, QDateTime::currentDateTime(), home.elsewhereAsWritten.toUtf8()));
    }
    if (hungMount)
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
    const QString mark = hold == QLatin1String("sizes") ? s("%1　正在计算大小…").arg(offered.constFirst())
                         : hungMount                    ? lookingAt(QStringLiteral("D:"))
                                                        : lookingAt(hold);

    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (hungMount) {
        // Built with the sanitizers, LeakSanitizer's check at exit stops
        // every thread through ptrace, and the search's thread waits on the
        // stopped daemon where nothing can stop it: the check would wait for
        // ever. The other rows end through the same code with the check.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), options.isEmpty()
                                                               ? QStringLiteral("detect_leaks=0")
                                                               : options + QStringLiteral(":detect_leaks=0"));
        run.setProcessEnvironment(environment);
    }
    run.start(QStringLiteral(WINDOWRUN), {QStringLiteral("--offer"), QString::number(folders), mark, hold});
    QVERIFY2(run.waitForFinished(kWaitMs), "the program did not end once its window closed");
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    const QStringList shown = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(shown.value(0), offerHeading());
    QVERIFY2(shown.contains(mark), qPrintable(shown.join(QLatin1Char('\n'))));
    QVERIFY(!shown.join(QLatin1Char('\n')).contains(QStringLiteral("wxid_far")));
    for (const QString &folder : qAsConst(offered))
        QVERIFY2(shown.join(QLatin1Char('\n')).contains(folder + s("　")), qPrintable(folder));
}
#endif

void tst_AccountSearch::anyBytes_data()
{
    QTest::addColumn<QByteArray>("name"); // the account folder's name, as the file system holds it
    QTest::addColumn<QString>("shown");   // as it is offered: each byte outside UTF-8 as U+DC80 + the byte
    QTest::newRow("the byte 0xff") << QByteArray("wxid_\xff") << QStringLiteral("wxid_") + QChar(0xdcff);
    QTest::newRow("a sequence cut at the end")
        << QByteArray("wxid_\xe5\x9b") << QStringLiteral("wxid_") + QChar(0xdce5) + QChar(0xdc9b);
    QTest::newRow("a sequence cut short")
        << QByteArray("\xe5\x9b wxid_cut") << QString(QChar(0xdce5)) + QChar(0xdc9b) + QStringLiteral(" wxid_cut");
    QTest::newRow("a surrogate written in UTF-8")
        << QByteArray("wxid_\xed\xb2\x80") << QStringLiteral("wxid_") + QChar(0xdced) + QChar(0xdcb2) + QChar(0xdc80);
    QTest::newRow("a byte beside Chinese")
        << QByteArray("wxid_\xe5\xa4\x87\xff\xe4\xbb\xbd") << s("wxid_备") + QChar(0xdcff) + s("份");
}

// An account folder whose name is not UTF-8 is offered, and clicked, fills
// the path field with a path that leads to it, so that a press cleans that
// very folder: its old items in the trash, each recorded by its own bytes.
void tst_AccountSearch::anyBytes()
{
#ifdef Q_OS_WIN
    QSKIP("names on Windows are UTF-16, which Qt reads as they are");
#else
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const Home home = Home::ofThisTest();
    QVERIFY(home.prepare());
    // Made under a name of its own, then given its name by its bytes.
    const QString made = home.documents + QStringLiteral("/WeChat Files/wxid_made");
    SampleOptions options;
    options.seed = 7;
    options.looseFiles = 12;
    options.monthFolders = 6;
    options.filesPerFolder = 1;
    SampleStorage storage;
    QString error;
    QVERIFY2(makeSampleStorage(made, options, &storage, &error), qPrintable(error));
    const QByteArray storageBytes = QFile::encodeName(home.documents) + "/WeChat Files/";
    const QByteArray rootBytes = storageBytes + name;
    QCOMPARE(::rename(QFile::encodeName(made).constData(), rootBytes.constData()), 0);
    const QString root = home.documents + QStringLiteral("/WeChat Files/") + shown;

    MyWindow window;
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), offerText({root}), kWaitMs);
    clickLink(window, 0);
    QCOMPARE(window.lineEdit->text(), root);
    QTRY_VERIFY_WITH_TIMEOUT(lineText(window).startsWith(s("按确定将移入回收站：")), kWaitMs);

    int files = 0, folders = 0;
    QStringList moved;
    for (const SampleItem &item : qAsConst(storage.items)) {
        if (item.ageMonths <= 24)
            continue;
        ++(item.isFolder ? folders : files);
        moved << item.path;
    }
    QVERIFY(files > 0 && folders > 0);
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(window.fileNum, files);
    QCOMPARE(window.dirNum, folders);
    // Each moved item is gone from that folder and in the trash under the
    // path of its bytes; what stays is where it was.
    QByteArray infos;
    const QDir info(TestHome::trashDir() + QStringLiteral("/info"));
    for (const QString &entry : info.entryList(QDir::Files))
        infos += TestHome::readAll(info.filePath(entry));
    struct stat st;
    for (const QString &item : qAsConst(moved)) {
        const QByteArray itemBytes = rootBytes + '/' + item.toUtf8();
        QVERIFY2(::lstat(itemBytes.constData(), &st) != 0, qPrintable(item));
        QVERIFY2(infos.contains("\nPath=" + itemBytes.toPercentEncoding("/") + '\n'), qPrintable(item));
    }
    for (const QString &kept : qAsConst(storage.untouchable))
        QVERIFY2(::lstat((rootBytes + '/' + kept.toUtf8()).constData(), &st) == 0, qPrintable(kept));
    QVERIFY(QProcess::execute(QStringLiteral("rm"),
                              {QStringLiteral("-rf"), QStringLiteral("--"), QFile::decodeName(rootBytes)})
            == 0);
#endif
}

QTEST_MAIN(tst_AccountSearch)
#include "tst_accountsearch.moc"
