// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"
#include "cleaning/monthfolder.h"
#include "cleaning/sweep.h"
#include "platform/systemdisk.h"

#include "windowsupport.h"

#include <QtTest>
#include <QLineEdit>
#include <QPushButton>

// Checks which folders named after a month go to the trash whole, and how they are counted.
// nameRule tries a name as plain text and then in a sweep on disk, sweepPerCategory goes through
// MyWindow::deleteFile one category at a time, and summaryCountsFolders presses the button and
// reads the message. The files inside are ten years older than the moment used, so a folder that
// stays does so for its name or place and not for its content. The tests share one trash, so they
// look up their own paths or compare the number of entries before and after.
class tst_MonthFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nameRule_data();
    void nameRule();
    void sweepPerCategory_data();
    void sweepPerCategory();
    void summaryCountsFolders();
};

// A skip or failure here stops the tests that follow, which would otherwise sweep without a
// prepared home.
void tst_MonthFolders::initTestCase()
{
#ifdef Q_OS_WIN
    if (!TestSupport::underWine())
        QSKIP(TestSupport::kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

// As in Qt's own message box tests: no box may outlive the test that opened it.
void tst_MonthFolders::cleanup()
{
    // Qt Test calls this after each data row too, so the row that left a box open is the one that
    // fails.
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

// Stands for "not a month folder" in the diff column. Zero and negative differences are real
// results, such as -106 for 2030-01, so the mark has to lie far outside them.
static const qint64 noMatch = LLONG_MIN;

void tst_MonthFolders::nameRule_data()
{
    // The columns are filled by position and read by name: their order must match the stream in
    // the row helper, and their names and types the QFETCH lines in nameRule.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("month");
    QTest::addColumn<qint64>("diff");
    QTest::addColumn<bool>("moved");

    const QDateTime march(QDate(2021, 3, 15), QTime(10, 0));
    const QDateTime firstOfMarch(QDate(2021, 3, 1), QTime(0, 0));
    // Takes "now" last, unlike the column order, so that the fixed moment stands at the end of
    // each row; the stream puts it back in second place.
    auto row = [&](const char *tag, const QString &name, int month, qint64 diff, bool moved, const QDateTime &now) {
        QTest::newRow(tag) << name << now << month << diff << moved;
    };
    auto s = [](const char *utf8) { return QString::fromUtf8(utf8); };

    // The difference is counted in whole months: from 2019-02 to 2021-03 is 2 * 12 + (3 - 2) = 25.
    // A folder moves only when this is greater than N, so 25 moves and the 24 of the next row
    // stays.
    row("25 months back, N 24", s("2019-02"), 24, 25, true, march);
    row("24 months back, N 24", s("2019-03"), 24, 24, false, march);
    // Day and hour play no part: at midnight on 1 March the February folder is already as many
    // months back as on the 15th.
    row("first minute of the month", s("2019-02"), 24, 25, true, firstOfMarch);
    row("current month, N 0", s("2021-03"), 0, 0, false, march);
    // With N at -1 even the current month goes, since 0 > -1, while next month's folder at -1
    // still stays.
    row("current month, N -1", s("2021-03"), -1, 0, true, march);
    row("next month, N -1", s("2021-04"), -1, -1, false, march);
    row("future year, N 0", s("2030-01"), 0, -106, false, march);
    // The month is not held to 1 to 12 but enters the sum as it is: 24 + 3 - 13 = 14 here, and 24
    // + 3 - 0 = 27 in the next row.
    row("month 13", s("2019-13"), 0, 14, true, march);
    row("month 00", s("2019-00"), 0, 27, true, march);
    // More than two month digits are read as one number, giving 24 + 3 - 123 = -96, which lands in
    // the future and so stays.
    row("three month digits", s("2019-123"), 0, -96, false, march);
    // Decimal digits of other scripts count by their value, so these rows all read as 2019-05 and
    // give 24 + 3 - 5 = 22.
    row("full-width digits", s("２０１９-０５"), 0, 22, true, march);
    row("Arabic-Indic digits", s("٢٠١٩-٠٥"), 0, 22, true, march);
    // Each of these digits takes two UTF-16 units in a QString, so a reader that went unit by unit
    // would not see them as digits.
    row("digits beyond the BMP", s("𝟐𝟎𝟏𝟗-𝟎𝟓"), 0, 22, true, march);
    row("mixed scripts", s("20１9-0５"), 0, 22, true, march);

    // From here on the name is refused as a whole. N is 0, so if one of these were read as an old
    // month, the sweep below would move it.
    row("tail not a number", s("2019-05x"), 0, noMatch, false, march);
    row("second hyphen", s("2019-05-1"), 0, noMatch, false, march);
    row("copy suffix", s("2019-05 (1)"), 0, noMatch, false, march);
    row("superscript is no decimal digit", s("2019-0²"), 0, noMatch, false, march);
    // Longer than two digits is allowed, but the number has to fit an int; this one is refused and
    // does not wrap round to some other month.
    row("month beyond int", s("2019-99999999999"), 0, noMatch, false, march);
    row("prefix before the year", s("x2019-05"), 0, noMatch, false, march);
    row("two-digit year", s("19-05"), 0, noMatch, false, march);
    row("one month digit", s("2019-5"), 0, noMatch, false, march);
    row("underscore", s("2019_05"), 0, noMatch, false, march);
    row("no separator", s("201905"), 0, noMatch, false, march);
    row("other folder", s("Backup"), 0, noMatch, false, march);
    // Only the digits may come from other scripts; the separator has to be the plain hyphen.
    row("full-width hyphen", s("2019－05"), 0, noMatch, false, march);
}

void tst_MonthFolders::nameRule()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, now);
    QFETCH(int, month);
    QFETCH(qint64, diff);
    QFETCH(bool, moved);

    const std::optional<MonthFolderName> folder = readMonthFolderName(name);
    // Checked before the difference, so that a wrongly refused name fails here and is not passed
    // over by the condition below.
    QCOMPARE(folder.has_value(), diff != noMatch);
    if (folder)
        QCOMPARE(monthFolderDiff(*folder, now), diff);

    // The same name through a real sweep and the real trash.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(name);
    // Writing the file also creates the folder under test. Its age is the same in every row, so
    // only the name can decide the outcome.
    QVERIFY(TestHome::writeFile(path + QLatin1String("/inside.jpg"), now.addYears(-10)));
    SystemTrash trash;
    MovedToTrash intoTrash(trash);
    // The sweep gets the parent folder and the row's own "now", so fixed dates such as March 2021
    // keep their meaning whenever the tests run.
    const SweepCounts counts = sweepMonthFolders(systemDisk(), root.path(), now, month, intoTrash);
    QCOMPARE(counts.moved, moved ? 1 : 0);
    // A refused name or a recent month is not reported as left behind; that count is for moves
    // that failed.
    QCOMPARE(counts.stayed.total(), 0);
    QCOMPARE(QFileInfo(path).isDir(), !moved);
    QCOMPARE(TestHome::entries().contains(TestHome::recordedPath(path)), moved);
}

void tst_MonthFolders::sweepPerCategory_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("pathTwo");
    // Pairs the type string that deleteFile is given with the folder it is expected to sweep below
    // the root.
    QTest::newRow("piccache") << "piccache"
                              << "FileStorage/Cache";
    QTest::newRow("file") << "file"
                          << "FileStorage/File";
    QTest::newRow("pic") << "pic"
                         << "FileStorage/Image";
    QTest::newRow("video") << "video"
                           << "FileStorage/Video";
}

// Callers step back with addMonths, which shortens the day where needed: 31 March 2021 less 40
// months is 30 November 2017, so the name never slips into a neighbouring month.
static QString monthName(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

void tst_MonthFolders::sweepPerCategory()
{
    QFETCH(QString, type);
    QFETCH(QString, pathTwo);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_1"));
    const QString folder = root + QLatin1Char('/') + pathTwo + QLatin1Char('/');
    // One moment for every name and time below, and the run is checked to
    // have seen the same month: two readings could straddle a month's end.
    const QDateTime moment = QDateTime::currentDateTime();
    const QDate today = moment.date();
    const QDateTime ancient = moment.addYears(-10);

    const QString old = folder + monthName(today.addMonths(-30));
    const QString many = folder + monthName(today.addMonths(-40));
    // Exactly 24 months back with a limit of 24: the last month that is still kept.
    const QString edge = folder + monthName(today.addMonths(-24));
    const QString current = folder + monthName(today);
    // Older than the two folders that move, so only the added "x" can keep it.
    const QString oddTail = folder + monthName(today.addMonths(-50)) + QLatin1String("x");
    const QString backup = folder + QLatin1String("Backup");
    // A regular file, though its name is that of an old month; the sweep is to take folders only.
    const QString fileLikeMonth = folder + QLatin1String("2001-01");
    QVERIFY(TestHome::writeFile(old + QLatin1String("/a.jpg"), ancient, "a"));
    QVERIFY(TestHome::writeFile(old + QLatin1String("/sub/b.jpg"), ancient, "b"));
    // A large folder still has to move as one entry and count as one folder, with nothing lost on
    // the way.
    for (int i = 0; i < 2000; ++i)
        QVERIFY(TestHome::writeFile(many + QStringLiteral("/%1.dat").arg(i), ancient));
    for (const QString &kept : {edge, current, oddTail, backup})
        QVERIFY(TestHome::writeFile(kept + QLatin1String("/kept.jpg"), ancient));
    QVERIFY(TestHome::writeFile(fileLikeMonth, ancient));

    // A link named like an old month, to a folder outside the storage.
    const QString outside = base.filePath(QStringLiteral("outside"));
    QVERIFY(TestHome::writeFile(outside + QLatin1String("/precious.jpg"), ancient, "precious"));
    const QString link = folder + QLatin1String("2002-02");
    // Where no link can be made, the rest of the sweep is still checked.
    const bool haveLink = TestSupport::makeSymbolicLink(outside, link, true);

    // Other categories' month folders stay when only this one is swept.
    const QString otherCategory =
        root
        + QLatin1String(type == QLatin1String("video") ? "/FileStorage/Cache/2001-01" : "/FileStorage/Video/2001-01");
    QVERIFY(TestHome::writeFile(otherCategory + QLatin1String("/x.mp4"), ancient));

    const int entriesBefore = TestHome::entries().size();
    MyWindow window;
    // deleteFile is called without the button here, so the counters are set to a known start by
    // hand.
    window.fileNum = window.dirNum = 0;
    window.deleteFile(root, 24, type);
    // If a month ended in between, the edge folder would be 25 months back and rightly move, and
    // the checks below would fail for no fault of the sweep.
    if (QDate::currentDate().month() != today.month())
        QSKIP("the month changed between naming the folders and the sweep");
    // The two old folders, and the link where there is one: a link to a folder with a month's name
    // counts as a folder.
    QCOMPARE(window.dirNum, haveLink ? 3 : 2);
    // The more than 2000 files inside the moved folders are not counted one by one.
    QCOMPARE(window.fileNum, 0);

    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    QStringList movedFolders{old, many};
    if (haveLink)
        movedFolders << link;
    for (const QString &moved : qAsConst(movedFolders)) {
        // exists() follows a link and is also false for one whose target is gone, so isSymLink is
        // asked as well to be sure the link itself has left.
        QVERIFY2(!QFileInfo::exists(moved) && !QFileInfo(moved).isSymLink(), qPrintable(moved));
        QVERIFY2(trash.contains(TestHome::recordedPath(moved)), qPrintable(moved));
    }
    const QString trashedOld = TestHome::trashedFile(trash.value(TestHome::recordedPath(old)));
    QCOMPARE(TestHome::readAll(trashedOld + QLatin1String("/a.jpg")), QByteArray("a"));
    QCOMPARE(TestHome::readAll(trashedOld + QLatin1String("/sub/b.jpg")), QByteArray("b"));
    QCOMPARE(QDir(TestHome::trashedFile(trash.value(TestHome::recordedPath(many)))).entryList(QDir::Files).size(),
             2000);
    // The trash must hold the link and not a copy of the folder behind it; the line below checks
    // that folder's content in its old place.
    if (haveLink)
        QVERIFY(QFileInfo(TestHome::trashedFile(trash.value(TestHome::recordedPath(link)))).isSymLink());
    QCOMPARE(TestHome::readAll(outside + QLatin1String("/precious.jpg")), QByteArray("precious"));

    for (const QString &kept : {edge, current, oddTail, backup, otherCategory})
        QVERIFY2(QFileInfo(kept).isDir(), qPrintable(kept));
    // One entry for each moved folder and no more, which also rules out that something unexpected
    // was taken along.
    QCOMPARE(trash.size(), entriesBefore + movedFolders.size());
    QVERIFY(QFileInfo(fileLikeMonth).isFile());
    if (!haveLink)
        QSKIP(qPrintable(QStringLiteral("the link: %1; the rest was checked").arg(TestSupport::kNoSymbolicLinks)));
}

void tst_MonthFolders::summaryCountsFolders()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDateTime ancient = QDateTime::currentDateTime().addYears(-10);
    // A loose file and folders of two categories, so that the summary has to add up the results of
    // several sweeps.
    const QStringList moving = {root.filePath(QStringLiteral("Files/old.pdf")),
                                root.filePath(QStringLiteral("FileStorage/File/2001-01")),
                                root.filePath(QStringLiteral("FileStorage/Video/2001-02"))};
    QVERIFY(TestHome::writeFile(moving.at(0), ancient, QByteArray(6000, 'p')));
    QVERIFY(TestHome::writeFile(moving.at(1) + QLatin1String("/a.pdf"), ancient, QByteArray(7000, 'a')));
    QVERIFY(TestHome::writeFile(moving.at(2) + QLatin1String("/b.mp4"), ancient, QByteArray(9000, 'b')));
    const QString stuck = root.filePath(QStringLiteral("FileStorage/Image/2001-03"));
    QVERIFY(TestHome::writeFile(stuck + QLatin1String("/c.jpg"), ancient));
    // Added up before the press, since these paths are gone once the button has done its work.
    qint64 bytes = 0;
    for (const QString &path : moving)
        bytes += TestSupport::allocatedBytes(path);

    // One month folder is made immovable where that can be done: it stays and is reported.
    const TestSupport::Immovable immovable(stuck);
    // Decides which of two outcomes is expected: held, the folder stays and two are counted; not
    // held, it moves as the third and its size belongs in the total.
    const bool immutable = immovable.isHeld();
    if (!immutable)
        bytes += TestSupport::allocatedBytes(stuck);

    MyWindow window;
    const QVector<MessageBoxWatcher::Box> boxes = TestSupport::pressButton(window, root.path());

    QCOMPARE(boxes.size(), 1);
    const QString size = TestSupport::sizeText(bytes);
    // The whole message is compared, so the line about items left behind has to be absent when
    // everything moved.
    QCOMPARE(boxes.constFirst().text, immutable
                                          ? TestSupport::s("本次共清理文件1个，文件夹2个。请前往回收站检查并清空。\n"
                                                           "这些文件和文件夹共占用 %1，清空回收站后即可释放。\n"
                                                           "另有1项未能移入回收站，仍在原处。")
                                                    .arg(size)
                                                + TestSupport::heldInPlaceReasons(1)
                                          : TestSupport::s("本次共清理文件1个，文件夹3个。请前往回收站检查并清空。\n"
                                                           "这些文件和文件夹共占用 %1，清空回收站后即可释放。")
                                                .arg(size));
    QCOMPARE(QFileInfo(stuck).isDir(), immutable);
    // By now the other counts have been checked; the skip only records that the case of a folder
    // left behind was not.
    if (!immutable)
        QSKIP(qPrintable(
            QStringLiteral("the immovable month folder %1; the counts were checked without it").arg(immovable.why())));
}

// The class is declared in this .cpp, so its moc output is included right below; without it the
// program would not link.
QTEST_MAIN(tst_MonthFolders)
#include "tst_monthfolders.moc"
