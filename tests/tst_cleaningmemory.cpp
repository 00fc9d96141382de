// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning core against a disk in memory: the sweeps of both layouts,
// the age and month rules, the run's counts, the estimate against the
// press, the summary, a fault that leaves one item in place, and the
// put-back's accounting, each in a millisecond, whoever runs them. The
// client's folders are named here from their own literal names, never from
// the category table, so that a wrong table cannot pass its own test.

#include "cleaning/categories.h"
#include "cleaning/progress.h"
#include "cleaning/putbackrun.h"
#include "cleaning/run.h"
#include "cleaning/runledger.h"
#include "cleaning/summary.h"
#include "cleaning/sweep.h"

#include "agerulerows.h"
#include "memoryfs.h"

#include <QtTest>

// Declares these enums to Qt's meta-type system, through which addColumn, the row's << and QFETCH
// pass a value along. The macro has to stand at global scope, so these lines stay outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(ClientLayout)
Q_DECLARE_METATYPE(StayReason)
Q_DECLARE_METATYPE(KeptReason)

namespace {

// Local time, at ten in the morning unless a row asks for another hour, so the plain dates stay
// clear of the edges of a day. Only the month rows pass an hour, midnight of the first.
QDateTime at(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

/// The moment every run of this suite judges by, unless a row says.
const QDateTime kNow = at(2021, 6, 15);
// March 2018 lies 39 months before kNow and May 2021 one month before it, so the two fall on
// either side of the 24 months most tests use. Moving kNow or either date needs that checked
// again.
const QDateTime kOld = at(2018, 3, 1);
const QDateTime kYoung = at(2021, 5, 1);

// The two roots have different parents and names, so a path from one layout cannot match by chance
// in a test of the other.
const QString kRoot = QStringLiteral("/home/user/WeChat Files/wxid_k2m7q9x4ab12");
const QString kCurrentRoot = QStringLiteral("/home/user/xwechat_files/wxid_k2m7q9x4ab12_3f1c");

// Decodes the literal as UTF-8. The Chinese texts need it: QLatin1String, which serves for the
// paths, would turn each of their bytes into a character of its own.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Joins with a single slash, so root must not end in one and relative must not begin with one. The
// comparisons against disk.trashed() and disk.tree() are by exact string, and a doubled slash
// would fail them.
QString under(const QString &root, const QString &relative)
{
    return root + QLatin1Char('/') + relative;
}

/// A tree of one layout, with what a run of every kind at N = 24 moves of
/// it and what it leaves, each relative to the root.
struct Storage
{
    // The builders below fill this in as they add to the disk, so each path put on it to be moved
    // or kept is written down beside the call that made it. A folder listed as moved stands for
    // everything beneath it.
    QString root;
    QStringList movedFiles;   ///< by kind key, "key:path"
    QStringList movedFolders; ///< the same
    QStringList kept;
    qint64 movedBytes = 0;
};

// Splits "pic:msg/attach/..." at the first colon and gives "pic". It works because none of the
// keys holds a colon.
QString kindOf(const QString &entry)
{
    return entry.section(QLatin1Char(':'), 0, 0);
}

// Takes everything after the first colon, up to the end and not just the next field, so a path
// that held a colon itself would still come back whole.
QString pathOf(const QString &entry)
{
    return entry.section(QLatin1Char(':'), 1);
}

/// The classic layout (3.x): loose files of each kind, and month folders.
Storage classicStorage(MemoryDisk *disk)
{
    // Per kind, three entries move at N = 24: old.dat, .hidden-old and the month folder 2019-01.
    // Over the four kinds that makes 8 files and 4 folders, the numbers wholeRun and putBack
    // compare with. Anything added here must also go into movedFiles, movedFolders or kept, and
    // into movedBytes if it moves.
    Storage storage;
    storage.root = kRoot;
    const struct
    {
        const char *key;
        const char *loose;
        const char *months;
    } kinds[] = {
        {"piccache", "Attachment", "FileStorage/Cache"},
        {"file", "Files", "FileStorage/File"},
        {"pic", "Image/Image", "FileStorage/Image"},
        {"video", "Video", "FileStorage/Video"},
    };
    // Counts the kinds, so that the nominal file size is 1000 for the first and 4000 for the
    // fourth.
    int n = 0;
    for (const auto &kind : kinds) {
        const QString key = QLatin1String(kind.key);
        const QString loose = QLatin1String(kind.loose);
        const QString months = QLatin1String(kind.months);
        const qint64 size = 1000 * ++n;
        disk->addFile(under(kRoot, loose + QLatin1String("/old.dat")), kOld, size);
        disk->addFile(under(kRoot, loose + QLatin1String("/.hidden-old")), kOld, 10);
        disk->addFile(under(kRoot, loose + QLatin1String("/young.dat")), kYoung, size);
        // An old file one level down stays: the sweep of loose files does not go into subfolders.
        disk->addFile(under(kRoot, loose + QLatin1String("/sub/old-inside.dat")), kOld, size);
        // The files in 2019-01 are young by their own time, yet the folder moves: a month folder
        // is judged by its name. From January 2019 to June 2021 is 2 * 12 + 5 = 29 months, more
        // than 24.
        disk->addFile(under(kRoot, months + QLatin1String("/2019-01/a.dat")), kYoung, size);
        disk->addFile(under(kRoot, months + QLatin1String("/2019-01/b.dat")), kYoung, 5000);
        // Exactly 24 months before kNow. The rule asks for more than N, so this folder is the
        // nearest one that stays.
        disk->addFolder(under(kRoot, months + QLatin1String("/2019-06")));
        // The opposite of 2019-01: an old file in a folder 23 months back, which stays because its
        // name is too young.
        disk->addFile(under(kRoot, months + QLatin1String("/2019-07/c.dat")), kOld, size);
        // An old file directly among the month folders stays too, since that sweep takes up
        // entries named like a month and this is not one.
        disk->addFile(under(kRoot, months + QLatin1String("/loose-old.dat")), kOld, size);
        storage.movedFiles << key + QLatin1Char(':') + loose + QLatin1String("/old.dat")
                           << key + QLatin1Char(':') + loose + QLatin1String("/.hidden-old");
        storage.movedFolders << key + QLatin1Char(':') + months + QLatin1String("/2019-01");
        storage.kept << loose + QLatin1String("/young.dat") << loose + QLatin1String("/sub/old-inside.dat")
                     << months + QLatin1String("/2019-06") << months + QLatin1String("/2019-07/c.dat")
                     << months + QLatin1String("/loose-old.dat");
        // The month folder takes a block of its own beside its files'.
        storage.movedBytes += MemoryDisk::allocatedFor(size) + MemoryDisk::allocatedFor(10)
                              + MemoryDisk::allocatedFor(1) + MemoryDisk::allocatedFor(size)
                              + MemoryDisk::allocatedFor(5000);
    }
    // The messages' database belongs to none of the kinds. It is old on purpose, so that a sweep
    // reaching too far would take it and fail the checks on kept.
    disk->addFile(under(kRoot, QStringLiteral("Msg/MicroMsg.db")), kOld, 100);
    storage.kept << QStringLiteral("Msg/MicroMsg.db");
    return storage;
}

/// The current layout (4.x): month folders only, the pictures in each
/// chat's month folders.
Storage currentStorage(MemoryDisk *disk)
{
    Storage storage;
    storage.root = kCurrentRoot;
    const QString root = kCurrentRoot;
    // The old database stands for what no kind may touch, and db_storage is also the folder by
    // which this layout is recognised, as the row "4.x" of rootCheck shows.
    disk->addFile(under(root, QStringLiteral("db_storage/message/message_0.db")), kOld, 100);
    storage.kept << QStringLiteral("db_storage/message/message_0.db");
    const struct
    {
        const char *key;
        const char *months;
    } kinds[] = {
        {"piccache", "cache"},
        {"piccache", "temp/RWTemp"},
        {"file", "msg/file"},
        {"video", "msg/video"},
    };
    // The first two rows share the key piccache, so that kind is expected to move two folders
    // where file and video move one each. An entry therefore carries its path as well as its key.
    for (const auto &kind : kinds) {
        const QString months = QLatin1String(kind.months);
        disk->addFile(under(root, months + QLatin1String("/2019-01/a.dat")), kYoung, 3000);
        disk->addFolder(under(root, months + QLatin1String("/2019-06")));
        // The month of kNow itself with an old file in it: the difference is 0 months, so the
        // folder stays whatever the age of its contents.
        disk->addFile(under(root, months + QLatin1String("/2021-06/b.dat")), kOld, 3000);
        // The current layout keeps no loose files of these kinds.
        disk->addFile(under(root, months + QLatin1String("/loose-old.dat")), kOld, 3000);
        storage.movedFolders << QLatin1String(kind.key) + QLatin1Char(':') + months + QLatin1String("/2019-01");
        storage.kept << months + QLatin1String("/2019-06") << months + QLatin1String("/2021-06/b.dat")
                     << months + QLatin1String("/loose-old.dat");
        storage.movedBytes += MemoryDisk::allocatedFor(1) + MemoryDisk::allocatedFor(3000);
    }
    // Two chats, one named like a person's and one like a group's, so the sweep has to go through
    // the folders under msg/attach rather than look in one place.
    for (const char *chat : {"wxid_friend", "12345678@chatroom"}) {
        const QString chatFolder = QStringLiteral("msg/attach/") + QLatin1String(chat);
        disk->addFile(under(root, chatFolder + QLatin1String("/2019-01/Img/p.dat")), kYoung, 7000);
        // Rec is a sibling of Img in the same old month. It stays, so the sweep must move the Img
        // folder and not the month folder around it.
        disk->addFile(under(root, chatFolder + QLatin1String("/2019-01/Rec/r.dat")), kOld, 7000);
        disk->addFile(under(root, chatFolder + QLatin1String("/2021-06/Img/q.dat")), kOld, 7000);
        // An old month that has no Img at all. The sweep has nothing to take there and must leave
        // the folder as it is, empty Rec included.
        disk->addFolder(under(root, chatFolder + QLatin1String("/2018-11/Rec")));
        storage.movedFolders << QStringLiteral("pic:") + chatFolder + QLatin1String("/2019-01/Img");
        storage.kept << chatFolder + QLatin1String("/2019-01/Rec/r.dat")
                     << chatFolder + QLatin1String("/2021-06/Img/q.dat") << chatFolder + QLatin1String("/2018-11/Rec");
        // One folder and the one picture in it, for each chat. The folder is counted as the space
        // of a one-byte file, as in the other expected sums.
        storage.movedBytes += MemoryDisk::allocatedFor(1) + MemoryDisk::allocatedFor(7000);
    }
    return storage;
}

// Adds the tree to the disk as well as returning its lists, so call it once for a disk, before the
// run.
Storage storageOf(ClientLayout layout, MemoryDisk *disk)
{
    return layout == ClientLayout::Classic ? classicStorage(disk) : currentStorage(disk);
}

// An empty key list selects every category. A key that matches none is passed over silently, so a
// mistyped one gives a request with fewer kinds, or with none.
RunRequest requestFor(const QString &root, const QStringList &keys = {}, int month = 24, const QDateTime &now = kNow)
{
    RunRequest request;
    request.rootText = root;
    request.month = month;
    // The clock is a fixed moment captured by value. The lambda stays valid after this function
    // returns, and each run made from the request judges ages by the same instant.
    request.clock = [now] { return now; };
    // The kinds follow the table's order and not that of keys. The loop variable must stay a
    // reference, because the request keeps the address of the table's entry; the address of a copy
    // would dangle after each turn.
    for (const Category &category : kCategories) {
        if (keys.isEmpty() || keys.contains(QLatin1String(category.key)))
            request.kinds.append(&category);
    }
    return request;
}

// Both numbers appear even when they are 0, which is why the rows for a missing root and for
// nothing old build their first line here as well.
QString summaryFirstLine(int files, int folders)
{
    return s("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。").arg(files).arg(folders);
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs each test with the slot of the
// same name ending in _data. It calls init() before each row, so no row sees the ledgers of
// another. The disks are locals of the tests, which leaves the ledger folder as the only state in
// the object.
class tst_CleaningMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void ageRule_data();
    void ageRule();
    void looseEntries_data();
    void looseEntries();
    void monthRule_data();
    void monthRule();
    void chatMonthParts_data();
    void chatMonthParts();
    void fewFoldersHeldOpen();
    void wholeRun_data();
    void wholeRun();
    void estimateAgreesWithPress_data();
    void estimateAgreesWithPress();
    void faults_data();
    void faults();
    void stop();
    void rootCheck_data();
    void rootCheck();
    void summary_data();
    void summary();
    void putBack_data();
    void putBack();
    void putBackTwice();

private:
    // Owns the current test's ledger folder. A QTemporaryDir removes its folder when destroyed, so
    // each reset() in init() clears away the ledgers of the test before, and the last folder goes
    // with the suite object.
    std::unique_ptr<QTemporaryDir> m_ledgers;
};

void tst_CleaningMemory::initTestCase()
{
    // CTest names a temporary folder of this suite's own, which the suite
    // makes (Qt takes a TMPDIR that does not exist for none).
    const QString temporary = qEnvironmentVariable("TMPDIR");
    // With no TMPDIR set, the system's own default serves and nothing is made. mkpath also
    // succeeds when the folder is there already. A failure here keeps the tests from running at
    // all, which is clearer than each of them failing in init().
    QVERIFY(temporary.isEmpty() || QDir().mkpath(temporary));
}

void tst_CleaningMemory::init()
{
    // The runs keep their ledgers, as every run does, but here, a folder
    // for each test: a ledger is named by the millisecond its run began,
    // and these runs follow each other faster.
    m_ledgers.reset(new QTemporaryDir);
    // Checked before the path is handed on: a QTemporaryDir that could not make its folder has no
    // usable path for the ledgers.
    QVERIFY(m_ledgers->isValid());
    // This has to come before a test's first runCleaning, since the ledger is a real file even
    // though the swept disk is in memory. The tests look for it with QFile::exists and read it
    // with recordedRun.
    setRunLedgerFolderForTesting(m_ledgers->path());
}

void tst_CleaningMemory::ageRule_data()
{
    // The shared rows bring their own columns, which must be modified, now, month and moved, in
    // that order: the row below is added in it, and ageRule fetches them by these names.
    AgeRuleRows::add();
    // February to February is 12 calendar months, more than 11, so the file moves although the day
    // of the month, the 29th, has not been reached again.
    QTest::newRow("29 Feb to 28 Feb a year on, N 11") << at(2020, 2, 29) << at(2021, 2, 28) << 11 << true;
}

// Puts one file on an empty disk and sweeps its folder directly, without a request, a root check
// or a ledger. A wrong result therefore points at the age rule or the sweep itself.
void tst_CleaningMemory::ageRule()
{
    QFETCH(QDateTime, modified);
    QFETCH(QDateTime, now);
    QFETCH(int, month);
    QFETCH(bool, moved);

    MemoryDisk disk;
    const QString file = QStringLiteral("/s/Files/photo.jpg");
    QVERIFY(disk.addFile(file, modified, 5000));
    const std::unique_ptr<Trash> trash = disk.openTrash(TrashTuning());
    // The mover works on the trash by reference, so the trash is declared first and, locals being
    // destroyed in reverse, outlives it.
    MovedToTrash intoTrash(*trash);
    const SweepCounts counts = sweepLooseFiles(disk, QStringLiteral("/s/Files"), now, month, intoTrash);
    QCOMPARE(counts.moved, moved ? 1 : 0);
    QCOMPARE(counts.movedBytes, moved ? MemoryDisk::allocatedFor(5000) : 0);
    // Also 0 for a file that is too young: staying because of its age is the rule at work and not
    // a reason counted in stayed.
    QCOMPARE(counts.stayed.total(), 0);
    // The count alone would not show a file counted but left, or moved but not counted. The disk
    // and the trash are asked as well, here and in the tests that follow.
    QCOMPARE(disk.holds(file), !moved);
    QCOMPARE(disk.trashed(), moved ? QStringList{file} : QStringList());
}

enum LooseEntry {
    OldFile,
    HiddenOldFile,
    FileWithoutTime,
    OldSubfolder,
    OldFileInSubfolder,
    LinkToOldFile,
    LinkToFolder,
    DanglingLink,
};
Q_DECLARE_METATYPE(LooseEntry)

void tst_CleaningMemory::looseEntries_data()
{
    // Each row names one kind of entry, and the test builds it. The expected value is for N = 24
    // at kNow, where whatever carries kOld is past the limit.
    QTest::addColumn<LooseEntry>("what");
    QTest::addColumn<bool>("moved");
    QTest::newRow("an old file") << OldFile << true;
    QTest::newRow("a hidden old file") << HiddenOldFile << true;
    QTest::newRow("a file whose time cannot be read") << FileWithoutTime << false;
    QTest::newRow("an old subfolder") << OldSubfolder << false;
    QTest::newRow("an old file in a subfolder") << OldFileInSubfolder << false;
    QTest::newRow("a link to an old file: the link moves") << LinkToOldFile << true;
    QTest::newRow("a link to a folder") << LinkToFolder << false;
    QTest::newRow("a dangling link") << DanglingLink << false;
}

void tst_CleaningMemory::looseEntries()
{
    QFETCH(LooseEntry, what);
    QFETCH(bool, moved);

    MemoryDisk disk;
    const QString folder = QStringLiteral("/s/Files");
    const QString outside = QStringLiteral("/elsewhere/target.pdf");
    // Not const, since two cases point it at a different path. The checks at the end use entry, so
    // they follow the file that was really added.
    QString entry = folder + QLatin1String("/entry");
    // The links' target is itself old enough to move, so a sweep that followed a link and moved
    // what it leads to would be caught by the last check.
    QVERIFY(disk.addFile(outside, kOld));
    QVERIFY(disk.addFile(folder + QLatin1String("/young.pdf"), kYoung));
    switch (what) {
    case OldFile:
        QVERIFY(disk.addFile(entry, kOld));
        break;
    case HiddenOldFile:
        entry = folder + QLatin1String("/.entry");
        QVERIFY(disk.addFile(entry, kOld));
        break;
    case FileWithoutTime:
        // A default QDateTime is invalid and stands for a time that could not be read. Such a file
        // must stay: an invalid time compares as earlier than a valid one and could otherwise pass
        // for very old.
        QVERIFY(disk.addFile(entry, QDateTime()));
        break;
    case OldSubfolder:
        // The folder has an old time of its own, so it stays for being a folder and not for being
        // young.
        QVERIFY(disk.addFolder(entry, kOld));
        break;
    case OldFileInSubfolder:
        entry = folder + QLatin1String("/sub/old.pdf");
        QVERIFY(disk.addFile(entry, kOld));
        break;
    case LinkToOldFile:
        QVERIFY(disk.addLink(entry, outside));
        break;
    case LinkToFolder:
        // The target /elsewhere exists because the outside file was added beneath it. That sets
        // this case apart from the dangling link, whose target /gone was not added.
        QVERIFY(disk.addLink(entry, QStringLiteral("/elsewhere")));
        break;
    case DanglingLink:
        QVERIFY(disk.addLink(entry, QStringLiteral("/gone")));
        break;
    }
    const std::unique_ptr<Trash> trash = disk.openTrash(TrashTuning());
    MovedToTrash intoTrash(*trash);
    const SweepCounts counts = sweepLooseFiles(disk, folder, kNow, 24, intoTrash);
    QCOMPARE(counts.moved, moved ? 1 : 0);
    QCOMPARE(disk.trashed(), moved ? QStringList{entry} : QStringList());
    QCOMPARE(disk.holds(entry), !moved);
    QVERIFY(disk.holds(folder + QLatin1String("/young.pdf")));
    // What a link led to stays where it was.
    QVERIFY(disk.holds(outside));
}

enum MonthEntry {
    MonthFolder,
    FileNamedLikeAMonth,
    LinkToMonthFolder
};
Q_DECLARE_METATYPE(MonthEntry)

void tst_CleaningMemory::monthRule_data()
{
    // A row moves when the months from the name to now are more than N, counted as (year
    // difference) * 12 + (month difference), days left out. The name must be a year and month and
    // nothing else.
    QTest::addColumn<QString>("name");
    QTest::addColumn<MonthEntry>("what");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("moved");

    const QDateTime june = at(2021, 6, 15);
    QTest::newRow("29 months before, N 24") << "2019-01" << MonthFolder << june << 24 << true;
    QTest::newRow("25 months before, N 24") << "2019-05" << MonthFolder << june << 24 << true;
    QTest::newRow("exactly 24 months before, N 24") << "2019-06" << MonthFolder << june << 24 << false;
    // Midnight on 1 June against the 15th in the row for 2019-05 above: 25 months both times, so
    // the day within the month plays no part.
    QTest::newRow("the first of the month changes nothing")
        << "2019-05" << MonthFolder << at(2021, 6, 1, 0) << 24 << true;
    // With N = 0 the difference of 1 for May is enough and the 0 for June is not. With N = -1 the
    // limit shifts by one: June's 0 is more than -1 and moves, while July's -1 is not and stays.
    QTest::newRow("last month, N 0") << "2021-05" << MonthFolder << june << 0 << true;
    QTest::newRow("this month, N 0") << "2021-06" << MonthFolder << june << 0 << false;
    QTest::newRow("this month, N -1") << "2021-06" << MonthFolder << june << -1 << true;
    QTest::newRow("next month, N -1") << "2021-07" << MonthFolder << june << -1 << false;
    // The month number is carried on without a range check: (2021 - 2018) * 12 + (6 - 13) = 29,
    // more than 28. Turning such names down would leave the folder in place and fail this row.
    QTest::newRow("month 13 of 2018 is January 2019") << "2018-13" << MonthFolder << june << 28 << true;
    // (2021 - 2019) * 12 + (6 - 0) = 30, more than 29. N is chosen so that reading 00 as January,
    // which gives 29, would leave the folder and fail.
    QTest::newRow("month 00 of 2019 is December 2018") << "2019-00" << MonthFolder << june << 29 << true;
    // Digits of other scripts count as digits in the name. The literal is decoded explicitly
    // because it is not ASCII.
    QTest::newRow("full-width digits") << QString::fromUtf8("２０１９-０１") << MonthFolder << june << 24 << true;
    QTest::newRow("text after the month") << "2019-01x" << MonthFolder << june << 24 << false;
    QTest::newRow("a day after the month") << "2019-01-05" << MonthFolder << june << 24 << false;
    QTest::newRow("no month") << "Backup" << MonthFolder << june << 24 << false;
    // The file is given an old time as well in the test, so neither its name nor its age explains
    // its staying; it stays because it is no folder.
    QTest::newRow("a file named like an old month") << "2019-01" << FileNamedLikeAMonth << june << 24 << false;
    QTest::newRow("a link to a folder, named like an old month: the link moves")
        << "2019-01" << LinkToMonthFolder << june << 24 << true;
}

void tst_CleaningMemory::monthRule()
{
    QFETCH(QString, name);
    QFETCH(MonthEntry, what);
    QFETCH(QDateTime, now);
    QFETCH(int, month);
    QFETCH(bool, moved);

    MemoryDisk disk;
    const QString folder = QStringLiteral("/s/FileStorage/File");
    const QString entry = folder + QLatin1Char('/') + name;
    switch (what) {
    case MonthFolder:
        // The file inside carries the time of the run itself. If the sweep looked at the contents,
        // or at the newest time beneath the folder, no old month would move here.
        QVERIFY(disk.addFile(entry + QLatin1String("/inside.pdf"), now, 9000));
        break;
    case FileNamedLikeAMonth:
        QVERIFY(disk.addFile(entry, kOld, 9000));
        break;
    case LinkToMonthFolder:
        // The target lies outside the swept folder. The link is expected to go to the trash under
        // its own path, as the check on disk.trashed() shows.
        QVERIFY(disk.addFile(QStringLiteral("/elsewhere/inside.pdf"), now));
        QVERIFY(disk.addLink(entry, QStringLiteral("/elsewhere")));
        break;
    }
    const std::unique_ptr<Trash> trash = disk.openTrash(TrashTuning());
    MovedToTrash intoTrash(*trash);
    const SweepCounts counts = sweepMonthFolders(disk, folder, now, month, intoTrash);
    QCOMPARE(counts.moved, moved ? 1 : 0);
    QCOMPARE(disk.trashed(), moved ? QStringList{entry} : QStringList());
    QCOMPARE(disk.holds(entry), !moved);
    if (what == MonthFolder)
        QCOMPARE(counts.movedBytes, moved ? MemoryDisk::allocatedFor(1) + MemoryDisk::allocatedFor(9000) : 0);
    // The folder that holds the months stays, even in the rows where its single entry has just
    // left it empty.
    QVERIFY(disk.holds(folder));
}

enum ChatTree {
    OldMonthsPictures,
    YoungMonth,
    MonthWithoutPictures,
    PicturesAFile,
    ChatThroughALink,
    MonthThroughALink,
    UnreadableMonth,
    UnreadableChat,
};
Q_DECLARE_METATYPE(ChatTree)

void tst_CleaningMemory::chatMonthParts_data()
{
    // The month folder is 2019-01 except in the row for a young month, so apart from that row age
    // is no reason for anything to stay.
    QTest::addColumn<ChatTree>("tree");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("unreadable"); // the folder the sweep names as unreadable, from the chats' folder
    QTest::newRow("an old month's pictures") << OldMonthsPictures << true << QString();
    QTest::newRow("a young month's pictures") << YoungMonth << false << QString();
    QTest::newRow("an old month without pictures") << MonthWithoutPictures << false << QString();
    QTest::newRow("Img a file, not a folder") << PicturesAFile << false << QString();
    QTest::newRow("a chat through a link") << ChatThroughALink << false << QString();
    QTest::newRow("a month folder through a link") << MonthThroughALink << false << QString();
    QTest::newRow("a month folder that cannot be read") << UnreadableMonth << false << "chat/2019-01";
    QTest::newRow("a chat folder that cannot be read") << UnreadableChat << false << "chat";
}

void tst_CleaningMemory::chatMonthParts()
{
    QFETCH(ChatTree, tree);
    QFETCH(bool, moved);
    QFETCH(QString, unreadable);

    MemoryDisk disk;
    const QString chats = QStringLiteral("/s/msg/attach");
    const QString chat = chats + QLatin1String("/chat");
    // Not const, because the young case renames the month to 2021-06; what is added and checked
    // later follows it.
    QString month = chat + QLatin1String("/2019-01");
    const QString elsewhere = QStringLiteral("/elsewhere/2019-01");
    // This tree serves both link rows. Seen from /elsewhere it looks like a chat with an old
    // month, and seen from /elsewhere/2019-01 like a month with pictures, so a sweep that went
    // through either link would find an Img to take.
    QVERIFY(disk.addFile(elsewhere + QLatin1String("/Img/p.jpg"), kOld));
    QVERIFY(disk.addFile(elsewhere + QLatin1String("/Rec/r.dat"), kOld));
    switch (tree) {
    case OldMonthsPictures:
    case UnreadableMonth:
    case UnreadableChat:
        // A young picture in an old month, and in the next case an old picture in a young month:
        // as with the other month folders, it is the folder's name that decides.
        QVERIFY(disk.addFile(month + QLatin1String("/Img/p.jpg"), kYoung));
        break;
    case YoungMonth:
        month = chat + QLatin1String("/2021-06");
        QVERIFY(disk.addFile(month + QLatin1String("/Img/p.jpg"), kOld));
        break;
    case MonthWithoutPictures:
        QVERIFY(disk.addFile(month + QLatin1String("/Video/v.mp4"), kOld));
        break;
    case PicturesAFile:
        // Here Img is itself the file, old and with the right name. The sweep must check that what
        // it found is a folder before it moves it.
        QVERIFY(disk.addFile(month + QLatin1String("/Img"), kOld));
        break;
    case ChatThroughALink:
        QVERIFY(disk.addLink(chat, QStringLiteral("/elsewhere")));
        break;
    case MonthThroughALink:
        QVERIFY(disk.addLink(month, elsewhere));
        break;
    }
    // The link rows already have a Rec/r.dat behind the link, added with the tree elsewhere, so
    // the check near the end finds it through the link in those rows too.
    if (tree != ChatThroughALink && tree != MonthThroughALink)
        QVERIFY(disk.addFile(month + QLatin1String("/Rec/r.dat"), kOld));
    if (tree == UnreadableMonth)
        disk.setUnreadable(month);
    if (tree == UnreadableChat)
        disk.setUnreadable(chat);
    // Taken when the tree is finished and before the sweep, so that a row where nothing moves can
    // be compared entry by entry.
    const QStringList before = disk.tree();

    const std::unique_ptr<Trash> trash = disk.openTrash(TrashTuning());
    MovedToTrash intoTrash(*trash);
    const SweepCounts counts = sweepChatMonthParts(disk, chats, "Img", kNow, 24, intoTrash);
    QCOMPARE(counts.moved, moved ? 1 : 0);
    // The row names the folder from the chats' folder, while the sweep reports its full path. An
    // unreadable folder is reported once, at the level where reading failed, and the months below
    // an unreadable chat are not listed.
    QCOMPARE(counts.unreadableFolders,
             unreadable.isEmpty() ? QStringList() : QStringList{chats + QLatin1Char('/') + unreadable});
    if (moved) {
        QCOMPARE(disk.trashed(), QStringList{month + QLatin1String("/Img")});
        // The folder and its one picture. The picture was added without a size, and the sum counts
        // it as 1000 bytes.
        QCOMPARE(counts.movedBytes, MemoryDisk::allocatedFor(1) + MemoryDisk::allocatedFor(1000));
    } else {
        QCOMPARE(disk.trashed(), QStringList());
        QCOMPARE(disk.tree(), before);
    }
    // The month folder and what it holds beside its pictures stay.
    QVERIFY(disk.holds(month + QLatin1String("/Rec/r.dat")));
    QVERIFY(disk.holds(elsewhere + QLatin1String("/Img/p.jpg")));
}

// A sweep that may hold one month folder open at a time moves each chat's
// pictures all the same, a month at a time.
void tst_CleaningMemory::fewFoldersHeldOpen()
{
    // The limits 1 and 2 are below the three months of a single chat, and 256 is above the fifteen
    // of the whole tree. The outcome has to be the same, so a limit may change the order of the
    // work but not what moves.
    for (const int most : {1, 2, 256}) {
        MemoryDisk disk;
        disk.setMostHeldOpen(most);
        const QString chats = QStringLiteral("/s/msg/attach");
        QStringList expected;
        for (int c = 0; c < 5; ++c) {
            for (int m = 1; m <= 3; ++m) {
                const QString img = chats + QStringLiteral("/chat%1/2019-0%2/Img").arg(c).arg(m);
                QVERIFY(disk.addFile(img + QLatin1String("/p.jpg"), kOld));
                // Chats 0 to 4 and months 01 to 03 are made in rising order, so expected is sorted
                // as it stands and only the trash's list needs sorting before the comparison.
                expected << img;
            }
        }
        const std::unique_ptr<Trash> trash = disk.openTrash(TrashTuning());
        MovedToTrash intoTrash(*trash);
        const SweepCounts counts = sweepChatMonthParts(disk, chats, "Img", kNow, 24, intoTrash);
        QCOMPARE(counts.moved, 15);
        QStringList trashed = disk.trashed();
        trashed.sort();
        QCOMPARE(trashed, expected);
    }
}

void tst_CleaningMemory::wholeRun_data()
{
    QTest::addColumn<ClientLayout>("layout");
    QTest::addColumn<QString>("ticked"); // the key of the one kind ticked; empty: all four
    // Two layouts with five rows each: all kinds together, then each of the four alone. The single
    // rows show that a kind left unticked is not touched even though it has old items.
    for (const ClientLayout layout : {ClientLayout::Classic, ClientLayout::Current}) {
        const char *name = layout == ClientLayout::Classic ? "3.x" : "4.x";
        QTest::addRow("%s, every kind", name) << layout << QString();
        for (const char *key : {"piccache", "file", "pic", "video"})
            QTest::addRow("%s, %s alone", name, key) << layout << QString::fromLatin1(key);
    }
}

void tst_CleaningMemory::wholeRun()
{
    QFETCH(ClientLayout, layout);
    QFETCH(QString, ticked);

    MemoryDisk disk;
    const Storage storage = storageOf(layout, &disk);
    // Taken after the storage is built and before the run, as the base from which the expected
    // remaining tree is worked out below.
    const QStringList treeBefore = disk.tree();
    RunProgress progress;
    const RunResult result =
        runCleaning(requestFor(storage.root, ticked.isEmpty() ? QStringList() : QStringList{ticked}), TrashTuning(),
                    &progress, disk);

    QCOMPARE(result.rootCheck.verdict, StorageRootCheck::HasStorageFolders);
    QCOMPARE(result.rootCheck.layout, layout);
    QStringList expected;
    int files = 0, folders = 0;
    QHash<QString, int> byKind;
    // An entry counts as a file when movedFiles lists it and as a folder otherwise. For "3.x, file
    // alone" this gives 2 files and 1 folder; for "4.x, piccache alone" it gives 0 files and 2
    // folders.
    for (const QString &entry : storage.movedFiles + storage.movedFolders) {
        if (!ticked.isEmpty() && kindOf(entry) != ticked)
            continue;
        expected << under(storage.root, pathOf(entry));
        (storage.movedFiles.contains(entry) ? files : folders) += 1;
        byKind[kindOf(entry)] += 1;
    }
    // Guards the test itself: a key that matched no entry would leave both lists empty, and the
    // comparisons that follow would pass with nothing tested.
    QVERIFY(!expected.isEmpty());
    QStringList trashed = disk.trashed();
    // Both lists are sorted because the run moves kind by kind, whereas expected has all the files
    // before all the folders.
    trashed.sort();
    expected.sort();
    QCOMPARE(trashed, expected);
    QCOMPARE(result.files, files);
    QCOMPARE(result.folders, folders);
    // movedBytes is one sum over all the kinds, so there is no expected figure for a row with a
    // single kind. The kinds' own bytes are still added up and compared further down.
    if (ticked.isEmpty())
        QCOMPARE(result.bytes, storage.movedBytes);
    QCOMPARE(result.stayed.total(), 0);
    QCOMPARE(result.vanished, 0);
    QVERIFY(result.unreadableFolders.isEmpty());
    QVERIFY(!result.stopped);
    // Each kind counts its own; together they are the run's.
    QCOMPARE(result.kinds.size(), ticked.isEmpty() ? 4 : 1);
    int kindFiles = 0, kindFolders = 0;
    qint64 kindBytes = 0;
    // A kind is expected to have counted files and folders together, looked up by its key.
    for (const KindResult &kind : result.kinds) {
        QCOMPARE(kind.files + kind.folders, byKind.value(QLatin1String(kind.kind->key)));
        kindFiles += kind.files;
        kindFolders += kind.folders;
        kindBytes += kind.bytes;
    }
    QCOMPARE(kindFiles, result.files);
    QCOMPARE(kindFolders, result.folders);
    QCOMPARE(kindBytes, result.bytes);
    // The progress the window shows counted the same.
    const RunProgress::Counts counted = progress.counts();
    QCOMPARE(counted.files, result.files);
    QCOMPARE(counted.folders, result.folders);
    QCOMPARE(counted.bytes, result.bytes);
    // Everything else is where it was.
    for (const QString &kept : storage.kept)
        QVERIFY2(disk.holds(under(storage.root, kept)), qPrintable(kept));
    // Starts from the full list and strikes out each path that moved or lay beneath something that
    // moved. The order stays that of disk.tree(), so the two can be compared unsorted.
    QStringList left = treeBefore;
    for (const QString &path : treeBefore) {
        for (const QString &gone : expected) {
            // The added slash keeps the test to whole names: without it, striking out 2019-01
            // would also take a neighbour such as 2019-01x.
            if (path == gone || path.startsWith(gone + QLatin1Char('/')))
                left.removeOne(path);
        }
    }
    QCOMPARE(disk.tree(), left);
    // The run is kept, with what it moved, for a put-back.
    QVERIFY(result.canPutBack);
    QCOMPARE(result.recorded.files, result.files);
    QCOMPARE(result.recorded.folders, result.folders);
    // Reads the ledger back from its file, so this checks what was written and not the totals the
    // run kept in memory.
    QCOMPARE(recordedRun(result.recorded.ledger).files + recordedRun(result.recorded.ledger).folders,
             int(expected.size()));
    // One flush for the whole run, however many items and kinds it moved.
    QCOMPARE(disk.flushes(), 1);
}

enum Trouble {
    NoTrouble,
    UnreadableFolders,
    LinksInside,
    ItemLargerThanTrash,
};
Q_DECLARE_METATYPE(Trouble)

void tst_CleaningMemory::estimateAgreesWithPress_data()
{
    QTest::addColumn<ClientLayout>("layout");
    QTest::addColumn<int>("month");
    QTest::addColumn<Trouble>("trouble");
    for (const ClientLayout layout : {ClientLayout::Classic, ClientLayout::Current}) {
        const char *name = layout == ClientLayout::Classic ? "3.x" : "4.x";
        // The same tree judged by three limits. With 0 and -1 the later months come into reach as
        // well, so the two functions are compared on more than the lists in Storage.
        for (const int month : {24, 0, -1})
            QTest::addRow("%s, N %d", name, month) << layout << month << NoTrouble;
        QTest::addRow("%s, folders that cannot be read", name) << layout << 24 << UnreadableFolders;
        QTest::addRow("%s, links inside", name) << layout << 24 << LinksInside;
        QTest::addRow("%s, an item larger than the trash", name) << layout << 24 << ItemLargerThanTrash;
    }
}

// Runs the estimate and then the real run on one disk with one request, and expects the same
// figures. It does not use the lists of moved items; wholeRun checks those.
void tst_CleaningMemory::estimateAgreesWithPress()
{
    QFETCH(ClientLayout, layout);
    QFETCH(int, month);
    QFETCH(Trouble, trouble);

    MemoryDisk disk;
    const Storage storage = storageOf(layout, &disk);
    // One folder of the kind file takes the trouble. In both layouts it holds the old month
    // 2019-01, which the checks at the end rely on.
    const QString months = under(storage.root, layout == ClientLayout::Classic ? QStringLiteral("FileStorage/File")
                                                                               : QStringLiteral("msg/file"));
    switch (trouble) {
    case NoTrouble:
        break;
    case UnreadableFolders:
        disk.setUnreadable(months);
        break;
    case LinksInside:
        // A large file behind a link named like an old month, 27 months back. If either side
        // measured the target instead of the link, the bytes would differ by about a megabyte.
        QVERIFY(disk.addFile(QStringLiteral("/elsewhere/2019-03/big.mp4"), kOld, 1 << 20));
        QVERIFY(disk.addLink(months + QLatin1String("/2019-03"), QStringLiteral("/elsewhere/2019-03")));
        // A link to nothing, also named like an old month. Whatever the run makes of it, the
        // estimate must make the same.
        QVERIFY(disk.addLink(months + QLatin1String("/2019-04"), QStringLiteral("/nowhere")));
        break;
    case ItemLargerThanTrash:
        // 64 MiB in a month folder 40 months back, against a trash with room for 32 MiB. The
        // folder is old enough to move, so only its size keeps it. The qint64 keeps the shift in
        // 64 bits, as the parameter takes it.
        QVERIFY(disk.addFile(months + QLatin1String("/2018-02/huge.mp4"), kOld, qint64(64) << 20));
        disk.setTrashRoom(TrashRoom::limitedTo(qint64(32) << 20, 0, QStringLiteral("the memory trash")));
        break;
    }
    const RunRequest request = requestFor(storage.root, {}, month);
    const RunResult estimate = estimateCleaning(request, nullptr, disk);
    // The estimate must leave the disk alone. This stands before the run, since afterwards the
    // trash is no longer empty.
    QCOMPARE(disk.trashed(), QStringList());
    const RunResult run = runCleaning(request, TrashTuning(), nullptr, disk);

    // Without this, two functions that both found nothing would agree and the test would pass.
    QVERIFY(run.files + run.folders > 0);
    QCOMPARE(estimate.files, run.files);
    QCOMPARE(estimate.folders, run.folders);
    QCOMPARE(estimate.bytes, run.bytes);
    QCOMPARE(estimate.spaceIncomplete, run.spaceIncomplete);
    // Compares the counts reason by reason, so that the same total made up of other reasons does
    // not pass.
    QCOMPARE(estimate.stayed.byReason, run.stayed.byReason);
    QCOMPARE(estimate.unreadableFolders, run.unreadableFolders);
    QCOMPARE(estimate.kinds.size(), run.kinds.size());
    for (int i = 0; i < run.kinds.size(); ++i) {
        QCOMPARE(estimate.kinds.at(i).files, run.kinds.at(i).files);
        QCOMPARE(estimate.kinds.at(i).folders, run.kinds.at(i).folders);
        QCOMPARE(estimate.kinds.at(i).bytes, run.kinds.at(i).bytes);
    }
    // Ties the agreed figures to what really lies in the trash, in case both sides were wrong in
    // the same way.
    QCOMPARE(disk.trashed().size(), run.files + run.folders);
    switch (trouble) {
    case UnreadableFolders:
        QCOMPARE(run.unreadableFolders.size(), 1);
        QVERIFY(disk.holds(months + QLatin1String("/2019-01/a.dat")));
        break;
    case LinksInside:
        QVERIFY(disk.trashed().contains(months + QLatin1String("/2019-03")));
        QVERIFY(disk.holds(QStringLiteral("/elsewhere/2019-03/big.mp4")));
        break;
    case ItemLargerThanTrash:
        QCOMPARE(run.stayed.count(StayReason::LargerThanTrash), 1);
        QVERIFY(disk.holds(months + QLatin1String("/2018-02/huge.mp4")));
        break;
    case NoTrouble:
        QCOMPARE(run.stayed.total(), 0);
        break;
    }
    // What the line before the press tells of it, the summary tells after.
    QVERIFY(estimateText(estimate).contains(
        s("文件%1个，文件夹%2个，共占用 %3").arg(run.files).arg(run.folders).arg(spaceText(run.bytes))));
}

enum Fault {
    MoveFails,
    GoneBeforeItsTurn,
    ReplacedBeforeItsTurn,
};
Q_DECLARE_METATYPE(Fault)

void tst_CleaningMemory::faults_data()
{
    // The position matters as well as the fault: failing at the first, a middle or the last of the
    // five shows that the run neither ends early nor loses the count of what came before.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<StayReason>("reason");
    QTest::addColumn<int>("which"); // the item that fails, of the five old files in the listing's order
    QTest::newRow("the rename fails, first") << MoveFails << StayReason::RenameFailed << 0;
    QTest::newRow("the rename fails, in the middle") << MoveFails << StayReason::RenameFailed << 2;
    QTest::newRow("the rename fails, last") << MoveFails << StayReason::RenameFailed << 4;
    QTest::newRow("not permitted") << MoveFails << StayReason::NotPermitted << 1;
    QTest::newRow("in use") << MoveFails << StayReason::InUse << 3;
    QTest::newRow("its info file cannot be written") << MoveFails << StayReason::InfoFileNotWritten << 2;
    QTest::newRow("gone before its turn") << GoneBeforeItsTurn << StayReason::Gone << 2;
    QTest::newRow("replaced before its turn") << ReplacedBeforeItsTurn << StayReason::ChangedSinceListed << 2;
}

void tst_CleaningMemory::faults()
{
    QFETCH(Fault, fault);
    QFETCH(StayReason, reason);
    QFETCH(int, which);

    // Five old files and one old month folder of the same kind. Whatever happens to the one file,
    // 4 files and 1 folder must move.
    MemoryDisk disk;
    const QString files = under(kRoot, QStringLiteral("Files"));
    QStringList old;
    for (int i = 0; i < 5; ++i) {
        old << files + QStringLiteral("/old%1.pdf").arg(i);
        QVERIFY(disk.addFile(old.last(), kOld, 5000));
    }
    QVERIFY(disk.addFile(under(kRoot, QStringLiteral("FileStorage/File/2019-01/a.pdf")), kOld, 5000));
    const QString failing = old.at(which);
    if (fault == MoveFails) {
        disk.failMoveOf(failing, reason);
    } else {
        // The disk calls this with an item's path just before moving it, so the change falls
        // between the listing and the move. The captured locals outlive the run. A QVERIFY in here
        // returns from the lambda only, though its failure is still recorded.
        disk.setBeforeMove([&](const QString &path) {
            if (path != failing)
                return;
            // Both remaining faults take the file away. The replaced one then gets another of the
            // same name, younger and of 100 bytes, so the run finds something at the path that is
            // not what it listed.
            QVERIFY(disk.remove(path));
            if (fault == ReplacedBeforeItsTurn)
                QVERIFY(disk.addFile(path, kYoung, 100));
        });
    }

    const RunResult result = runCleaning(requestFor(kRoot, {QStringLiteral("file")}), TrashTuning(), nullptr, disk);

    // The rest moved, before and after it; it is counted nothing but why.
    QStringList moved = old;
    moved.removeOne(failing);
    moved << under(kRoot, QStringLiteral("FileStorage/File/2019-01"));
    // Compared without sorting, so the order is tested too: the loose files as they were listed,
    // then the month folder.
    QCOMPARE(disk.trashed(), moved);
    QCOMPARE(result.files, 4);
    QCOMPARE(result.folders, 1);
    // Five times 5000 bytes is the four loose files that moved and the one inside 2019-01; the
    // last term is that folder itself. The failing file adds nothing.
    QCOMPARE(result.bytes, 5 * MemoryDisk::allocatedFor(5000) + MemoryDisk::allocatedFor(1));
    QVERIFY(!result.stopped);
    // A file that has gone by itself is counted as vanished and not as stayed: there is nothing
    // left in place to tell of, so the summary's line about items left behind is missing too.
    if (fault == GoneBeforeItsTurn) {
        QCOMPARE(result.vanished, 1);
        QCOMPARE(result.stayed.total(), 0);
        QVERIFY(!disk.holds(failing));
    } else {
        QCOMPARE(result.vanished, 0);
        QCOMPARE(result.stayed.total(), 1);
        QCOMPARE(result.stayed.count(reason), 1);
        // In the replaced row this is the new file, which must still be there.
        QVERIFY(disk.holds(failing));
    }
    // The ledger lists only what really reached the trash, so that a put-back does not look for
    // the item that failed.
    QCOMPARE(recordedRun(result.recorded.ledger).files, 4);
    const QString summary = runSummary(result);
    QCOMPARE(summary.section(QLatin1Char('\n'), 0, 0), summaryFirstLine(4, 1));
    QCOMPARE(summary.contains(s("另有1项未能移入回收站，仍在原处。")), fault != GoneBeforeItsTurn);
}

// A stop asked while the run goes on: what had moved by then stays moved
// and counted, nothing after it moves, and the later kinds are not swept.
void tst_CleaningMemory::stop()
{
    // Six old files in the first kind swept and one in a kind after it, so the stop can be seen
    // both within a kind and between kinds.
    MemoryDisk disk;
    QStringList old;
    for (int i = 0; i < 6; ++i) {
        old << under(kRoot, QStringLiteral("Attachment/old%1.dat").arg(i));
        QVERIFY(disk.addFile(old.last(), kOld));
    }
    QVERIFY(disk.addFile(under(kRoot, QStringLiteral("Files/old.pdf")), kOld));
    RunProgress progress;
    // The stop is asked just before the third file moves. That move has begun and is finished, and
    // the run looks at the request again before the fourth, which is why three files and not two
    // are in the trash.
    disk.setBeforeMove([&](const QString &path) {
        if (path == old.at(2))
            progress.requestStop();
    });
    const RunResult result = runCleaning(requestFor(kRoot), TrashTuning(), &progress, disk);
    QCOMPARE(disk.trashed(), old.mid(0, 3));
    QCOMPARE(result.files, 3);
    QVERIFY(result.stopped);
    // What a stop leaves in place is not counted among the items that could not be moved.
    QCOMPARE(result.stayed.total(), 0);
    QVERIFY(disk.holds(under(kRoot, QStringLiteral("Files/old.pdf"))));
    QVERIFY(runSummary(result).contains(s("清理已停止，其余的文件和文件夹仍在原处。")));
}

enum RootTree {
    NoRoot,
    RootAFile,
    EmptyRoot,
    ClassicRoot,
    CurrentRoot,
    DbStorageBesideClassic,
    BackupBesideAccount,
    BackupAlone,
    ThroughALink,
};
Q_DECLARE_METATYPE(RootTree)

void tst_CleaningMemory::rootCheck_data()
{
    QTest::addColumn<RootTree>("tree");
    // The verdict travels as an int, which is why the rows and the comparison cast it and no
    // meta-type is declared for it.
    QTest::addColumn<int>("verdict");
    QTest::addColumn<ClientLayout>("layout");
    QTest::addColumn<QString>("likely"); // from the root
    const int has = StorageRootCheck::HasStorageFolders, none = StorageRootCheck::NoStorageFolders;
    QTest::newRow("missing") << NoRoot << int(StorageRootCheck::Missing) << ClientLayout::Classic << QString();
    QTest::newRow("a file") << RootAFile << none << ClientLayout::Classic << QString();
    QTest::newRow("an empty folder") << EmptyRoot << none << ClientLayout::Classic << QString();
    QTest::newRow("3.x") << ClassicRoot << has << ClientLayout::Classic << QString();
    QTest::newRow("4.x") << CurrentRoot << has << ClientLayout::Current << QString();
    QTest::newRow("db_storage beside a classic folder")
        << DbStorageBesideClassic << has << ClientLayout::Classic << QString();
    // Names sort by their characters, with "Backup" ahead of "wxid_abc". Taking the first folder
    // that has storage inside would suggest the backup; the account has to win.
    QTest::newRow("a backup that sorts first beside the account")
        << BackupBesideAccount << none << ClientLayout::Classic << "wxid_abc";
    QTest::newRow("a backup alone") << BackupAlone << none << ClientLayout::Classic << "Backup";
    QTest::newRow("a root through a link") << ThroughALink << has << ClientLayout::Current << QString();
}

void tst_CleaningMemory::rootCheck()
{
    QFETCH(RootTree, tree);
    QFETCH(int, verdict);
    QFETCH(ClientLayout, layout);
    QFETCH(QString, likely);

    MemoryDisk disk;
    const QString root = QStringLiteral("/home/user/storage");
    switch (tree) {
    case NoRoot:
        // Only the parent is made, so the root is missing from a disk that is not empty.
        QVERIFY(disk.addFolder(QStringLiteral("/home/user")));
        break;
    case RootAFile:
        QVERIFY(disk.addFile(root, kOld));
        break;
    case EmptyRoot:
        QVERIFY(disk.addFolder(root));
        break;
    case ClassicRoot:
        // One folder of a kind is enough for the classic layout to be recognised; FileStorage need
        // not be there.
        QVERIFY(disk.addFolder(root + QLatin1String("/Image/Image")));
        break;
    case CurrentRoot:
        QVERIFY(disk.addFolder(root + QLatin1String("/db_storage")));
        break;
    case DbStorageBesideClassic:
        // Both signs at once: the expected layout is the classic one, so db_storage decides only
        // where no classic folder is found.
        QVERIFY(disk.addFolder(root + QLatin1String("/db_storage")));
        QVERIFY(disk.addFolder(root + QLatin1String("/FileStorage/Video")));
        break;
    case BackupBesideAccount:
        // Adds the account and then falls into the next case, so this tree is the one of the
        // backup alone with one folder more. The pair shows that the account alone changes the
        // suggestion.
        QVERIFY(disk.addFolder(root + QLatin1String("/wxid_abc/db_storage")));
        Q_FALLTHROUGH();
    case BackupAlone:
        QVERIFY(disk.addFolder(root + QLatin1String("/Backup/FileStorage/File")));
        // A folder beside the others with no storage in it; it must not be what is suggested.
        QVERIFY(disk.addFolder(root + QLatin1String("/all_users/config")));
        break;
    case ThroughALink:
        QVERIFY(disk.addFolder(QStringLiteral("/mnt/d/account/db_storage")));
        // The root is a link and its target holds db_storage. Unlike the sweeps, which do not go
        // through links to chats or months, the check follows the root itself.
        QVERIFY(disk.addLink(root, QStringLiteral("/mnt/d/account")));
        break;
    }
    const StorageRootCheck check = checkStorageRoot(root, disk);
    QCOMPARE(int(check.verdict), verdict);
    QCOMPARE(check.layout, layout);
    // The suggestion is expected with the platform's own separators, hence the conversion, which
    // turns the slashes on Windows and changes nothing elsewhere.
    QCOMPARE(check.likelyRoot,
             likely.isEmpty() ? QString() : QDir::toNativeSeparators(root + QLatin1Char('/') + likely));
}

enum Outcome {
    NothingOld,
    FilesAndFolders,
    OneNotPermitted,
    OneFailed,
    UnreadableFolder,
    RootMissing,
    NoStorage,
};
Q_DECLARE_METATYPE(Outcome)

void tst_CleaningMemory::summary_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("expected"); // <SPACE>: what the moved items take
    // Shared by three rows, since an item that stays adds lines after this text without changing
    // its counts or its space.
    const QString moved = summaryFirstLine(2, 1) + s("\n这些文件和文件夹共占用 <SPACE>，清空回收站后即可释放。");
    QTest::newRow("nothing old") << NothingOld << summaryFirstLine(0, 0);
    QTest::newRow("files and folders") << FilesAndFolders << moved;
    QTest::newRow("one not permitted")
        << OneNotPermitted
        << moved + s("\n另有1项未能移入回收站，仍在原处。\n其中1项没有移动的权限（或所在的文件夹只读、被锁定）。");
    // A failed rename gets the general line and no line of its own, whereas a missing permission
    // adds one that explains it.
    QTest::newRow("one failed") << OneFailed << moved + s("\n另有1项未能移入回收站，仍在原处。");
    // The folder is named from the root and with the platform's separators; the list begins on the
    // same line, right after the colon.
    QTest::newRow("a folder that cannot be read")
        << UnreadableFolder
        << summaryFirstLine(0, 0) + s("\n有1个文件夹无法读取，其中的内容未能清理：")
               + QDir::toNativeSeparators(QStringLiteral("FileStorage/Video"));
    QTest::newRow("the root missing") << RootMissing << summaryFirstLine(0, 0) + s("\n找不到这个文件夹：") + kRoot;
    QTest::newRow("no storage folders")
        << NoStorage
        << summaryFirstLine(0, 0)
               + s("\n这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 或 xwechat_files "
                   "里的账号文件夹（其中有 FileStorage 或 db_storage）。");
}

void tst_CleaningMemory::summary()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, expected);

    MemoryDisk disk;
    // Stays 0 in the rows where nothing moves, so the last check covers those too.
    qint64 bytes = 0;
    if (outcome != RootMissing)
        QVERIFY(disk.addFolder(kRoot));
    if (outcome != RootMissing && outcome != NoStorage) {
        // Nothing here is old enough to move, but it gives the root a storage folder. Without it
        // the row "nothing old" would get the text of the one without storage folders.
        QVERIFY(disk.addFile(under(kRoot, QStringLiteral("Files/young.pdf")), kYoung, 9000));
        QVERIFY(disk.addFolder(under(kRoot, QStringLiteral("FileStorage/Video/2021-06"))));
    }
    if (outcome == UnreadableFolder)
        disk.setUnreadable(under(kRoot, QStringLiteral("FileStorage/Video")));
    if (outcome == FilesAndFolders || outcome == OneNotPermitted || outcome == OneFailed) {
        QVERIFY(disk.addFile(under(kRoot, QStringLiteral("Files/a.pdf")), kOld, 10000));
        QVERIFY(disk.addFile(under(kRoot, QStringLiteral("Video/b.mp4")), kOld, 20000));
        QVERIFY(disk.addFile(under(kRoot, QStringLiteral("FileStorage/File/2019-01/c.pdf")), kOld, 30000));
        // The two loose files, then the month folder and the file in it: the four parts of the
        // space that <SPACE> stands for.
        bytes = MemoryDisk::allocatedFor(10000) + MemoryDisk::allocatedFor(20000) + MemoryDisk::allocatedFor(1)
                + MemoryDisk::allocatedFor(30000);
    }
    // A fifth old item, in another kind, is set to fail. Its 40000 bytes are left out of the
    // expected space.
    if (outcome == OneNotPermitted || outcome == OneFailed) {
        const QString stays = under(kRoot, QStringLiteral("Image/Image/d.jpg"));
        QVERIFY(disk.addFile(stays, kOld, 40000));
        disk.failMoveOf(stays, outcome == OneNotPermitted ? StayReason::NotPermitted : StayReason::RenameFailed);
    }
    const RunResult result = runCleaning(requestFor(kRoot), TrashTuning(), nullptr, disk);
    // Filled in here because the sum is known only now. spaceText does the formatting on both
    // sides, so this checks which number is shown and not how it is written.
    expected.replace(QLatin1String("<SPACE>"), spaceText(bytes));
    QCOMPARE(runSummary(result), expected);
    QCOMPARE(result.bytes, bytes);
}

enum BackTrouble {
    AllBack,
    PlaceTaken,
    FolderGone,
    RestoreFails,
    EmptiedFromTrash,
};
Q_DECLARE_METATYPE(BackTrouble)

void tst_CleaningMemory::putBack_data()
{
    QTest::addColumn<BackTrouble>("trouble");
    QTest::addColumn<KeptReason>("reason");  // of the items that stay in the trash, or are gone from it
    QTest::addColumn<QStringList>("kept");   // those items, from the root
    QTest::addColumn<bool>("mayComeBack");   // whether the ledger keeps them for a later put-back
    QTest::addColumn<QString>("reasonLine"); // what the summary says of them
    QTest::newRow("all back") << AllBack << KeptReason::None << QStringList() << false << QString();
    // Each row breaks one thing between the run and the put-back. The first four troubles leave
    // nothing lost, while the last one takes the item out of the trash, so its record is of no use
    // and mayComeBack is false.
    QTest::newRow("a file's place taken")
        << PlaceTaken << KeptReason::PlaceTaken << QStringList{"Attachment/old.dat"} << true
        << s("· 1项的原处已有同名的文件或文件夹，仍在回收站里，原处的没有被覆盖。");
    // Two items, because both moved files of Attachment lose their folder together. They are
    // written in sorted order, as the comparisons with sorted lists need.
    QTest::newRow("the files' folder gone")
        << FolderGone << KeptReason::FolderGone << QStringList{"Attachment/.hidden-old", "Attachment/old.dat"} << true
        << s("· 2项原来所在的文件夹已不在，仍在回收站里。");
    QTest::newRow("the move back fails") << RestoreFails << KeptReason::RestoreFailed
                                         << QStringList{"Attachment/old.dat"} << true
                                         << s("· 1项移回时出错，仍在回收站里。");
    QTest::newRow("a folder emptied from the trash")
        << EmptiedFromTrash << KeptReason::NotInTrash << QStringList{"FileStorage/Cache/2019-01"} << false
        << s("· 1项已不在回收站里（已被还原、删除或回收站已清空）。");
}

void tst_CleaningMemory::putBack()
{
    QFETCH(BackTrouble, trouble);
    QFETCH(KeptReason, reason);
    QFETCH(QStringList, kept);
    QFETCH(bool, mayComeBack);
    QFETCH(QString, reasonLine);

    MemoryDisk disk;
    // With four kinds, 8 files and 4 folders are in the trash after the run. With a file's place
    // taken, for example, 7 files and 4 folders come back and 1 file is kept.
    const Storage storage = classicStorage(&disk);
    const QStringList before = disk.tree();
    const RunResult run = runCleaning(requestFor(kRoot), TrashTuning(), nullptr, disk);
    QVERIFY(run.canPutBack);
    QCOMPARE(run.recorded.files, storage.movedFiles.size());
    QCOMPARE(run.recorded.folders, storage.movedFolders.size());

    const QString file = under(kRoot, QStringLiteral("Attachment/old.dat"));
    switch (trouble) {
    case AllBack:
        break;
    case PlaceTaken:
        // A young file of one byte at the old place. The put-back must not overwrite it, so the
        // old one has to stay in the trash.
        QVERIFY(disk.addFile(file, kYoung, 1));
        break;
    case FolderGone:
        // Takes away the folder with the files still in it, so the two moved ones have nowhere to
        // return to.
        QVERIFY(disk.remove(under(kRoot, QStringLiteral("Attachment"))));
        break;
    case RestoreFails:
        disk.failPutBackOf(file);
        break;
    case EmptiedFromTrash:
        QVERIFY(disk.emptyFromTrash(under(kRoot, kept.constFirst())));
        break;
    }
    QStringList keptPaths;
    for (const QString &item : kept)
        keptPaths << under(kRoot, item);

    const PutBackResult result = putBackRun(run.recorded, nullptr, disk);
    // In these rows the kept items under FileStorage/ are month folders and the others are loose
    // files, so the prefix is enough to tell them apart.
    int keptFiles = 0, keptFolders = 0;
    for (const QString &item : kept)
        ++(item.startsWith(QLatin1String("FileStorage/")) ? keptFolders : keptFiles);
    QCOMPARE(result.back.files, run.files - keptFiles);
    QCOMPARE(result.back.folders, run.folders - keptFolders);
    QCOMPARE(result.keptTotal().files, keptFiles);
    QCOMPARE(result.keptTotal().folders, keptFolders);
    // The results are kept in an array indexed by the reason. Together with the totals above, this
    // shows that the kept items fall under the expected reason and no other.
    QCOMPARE(result.kept[size_t(reason)].total(), reason == KeptReason::None ? 0 : int(kept.size()));
    QStringList listed;
    for (const PutBackResult::KeptItem &item : result.keptItems) {
        listed << item.place;
        QCOMPARE(item.reason, reason);
    }
    listed.sort();
    QCOMPARE(listed, keptPaths);
    QVERIFY(!result.stopped);
    // Only what may come back later is still the run's in the trash, and
    // in its ledger; the rest of the ledger goes.
    QCOMPARE(result.stillInTrash.total(), mayComeBack ? int(kept.size()) : 0);
    // The kept files were made with 1000 and 10 bytes, and both are expected to take the same
    // space as one byte. Changing the sizes in classicStorage can break this sum.
    QCOMPARE(result.stillInTrashBytes, mayComeBack ? kept.size() * MemoryDisk::allocatedFor(1) : 0);
    // The ledger file lives exactly as long as something in the trash can still be put back from
    // it. An item gone from the trash does not keep it alive.
    QCOMPARE(QFile::exists(run.recorded.ledger), mayComeBack);
    QStringList trashed = disk.trashed();
    trashed.sort();
    QCOMPARE(trashed, mayComeBack ? keptPaths : QStringList());
    if (trouble == AllBack)
        QCOMPARE(disk.tree(), before);

    const QString summary = putBackSummary(result);
    // The first line counts what came back. The text from the third line on is the reasons, and is
    // empty when everything came back.
    QCOMPARE(summary.section(QLatin1Char('\n'), 0, 0),
             s("已放回原处：文件%1个，文件夹%2个。").arg(result.back.files).arg(result.back.folders));
    QCOMPARE(summary.section(QLatin1Char('\n'), 2), reasonLine);

    if (!mayComeBack)
        return;
    // What the ledger kept comes back once its place is free again.
    const RecordedRun still = checkedAgainstTrash(recordedRun(run.recorded.ledger), nullptr, disk);
    QCOMPARE(still.files, int(kept.size()));
    // Undoes whichever trouble the row made: frees the place, makes the folder again, or, by
    // passing None, has the disk stop failing this file.
    if (trouble == PlaceTaken)
        QVERIFY(disk.remove(file));
    if (trouble == FolderGone)
        QVERIFY(disk.addFolder(under(kRoot, QStringLiteral("Attachment"))));
    if (trouble == RestoreFails)
        disk.failPutBackOf(file, KeptReason::None);
    const PutBackResult again = putBackRun(still, nullptr, disk);
    QCOMPARE(again.back.files, int(kept.size()));
    QCOMPARE(again.keptTotal().total(), 0);
    QCOMPARE(disk.trashed(), QStringList());
    // With nothing left to put back the ledger goes at last, just as after a put-back that
    // succeeded at once.
    QVERIFY(!QFile::exists(run.recorded.ledger));
    // Asks for the paths themselves: an empty trash alone would not show that the files came back
    // to their old places.
    for (const QString &path : keptPaths)
        QVERIFY(disk.holds(path));
}

// A run put back a second time finds nothing left of it to put back.
void tst_CleaningMemory::putBackTwice()
{
    MemoryDisk disk;
    classicStorage(&disk);
    const QStringList before = disk.tree();
    const RunResult run = runCleaning(requestFor(kRoot), TrashTuning(), nullptr, disk);
    const PutBackResult first = putBackRun(run.recorded, nullptr, disk);
    QCOMPARE(first.back.total(), run.files + run.folders);
    // The first put-back used the ledger up. run.recorded still names the file and carries the old
    // counts, and it is passed on unchanged below.
    QVERIFY(!QFile::exists(run.recorded.ledger));
    const PutBackResult second = putBackRun(run.recorded, nullptr, disk);
    // Neither put back nor kept: items that came back the first time must not be reported as
    // missing from the trash.
    QCOMPARE(second.back.total(), 0);
    QCOMPARE(second.keptTotal().total(), 0);
    // The second call must not disturb the restored tree either, so the disk is compared with the
    // state before the run.
    QCOMPARE(disk.tree(), before);
}

// Runs on a QCoreApplication, so the suite needs no display. The .moc is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CleaningMemory)
#include "tst_cleaningmemory.moc"
