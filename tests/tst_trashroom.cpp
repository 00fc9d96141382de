// SPDX-License-Identifier: GPL-3.0-or-later
// A trash that keeps a size limit (KDE's ktrashrc) is never taken past it:
// the settings read as KDE reads them, the line before the press telling
// what the trash cannot take, the press moving only what fits and saying
// so, an item larger than the whole trash staying, and the next press after
// emptying the trash taking the rest. Through the real window and the real
// trash; a mount's own trash on a loop-mounted file system needs root.

#include "platform/trashroom_freedesktop.h"

#include "windowsupport.h"

#include <QtTest>
#include <QStorageInfo>

#include <sys/statvfs.h>
#include <unistd.h>

using namespace TestSupport;
using Freedesktop::TrashSettings;

namespace {

const int kWaitMs = 60000;
const char kTrash[] = "/home/u/.local/share/Trash";

/// What a trash counts of the item at `path` against its limit, read
/// independently of the code under test: the larger of its files' sizes,
/// every name counted, and what the disk allocates.
qint64 countedBytes(const QString &path)
{
    qint64 sizes = 0;
    const QFileInfo top(path);
    if (top.isFile() && !top.isSymLink())
        sizes = top.size();
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sizes += it.fileInfo().size();
    }
    return qMax(sizes, allocatedBytes(path));
}

/// What the trash folder `trash` holds as KDE counts it: each file's own
/// size, folders by what they hold.
qint64 heldByTrash(const QString &trash)
{
    qint64 held = 0;
    QDirIterator it(trash + QLatin1String("/files"), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        held += it.fileInfo().size();
    }
    return held;
}

/// Empties the trash folder `trash`, as the user would.
void emptyTrash(const QString &trash)
{
    for (const char *part : {"/files", "/info"}) {
        QDir dir(trash + QLatin1String(part));
        dir.removeRecursively();
        QDir().mkpath(dir.path());
    }
}

/// The size of the file system of `folder`, as KDE reckons a limit in
/// percent of it.
qint64 fileSystemBytes(const QString &folder)
{
    struct statvfs fs;
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0
               ? qint64(double(fs.f_blocks) * double(fs.f_frsize))
               : -1;
}

enum Where {
    HomeTrash,
    MountTrash
};

} // namespace

Q_DECLARE_METATYPE(Where)

class tst_TrashRoom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void settings_data();
    void settings();
    void fullTrash_data();
    void fullTrash();
    void othersFillItMeanwhile_data();
    void othersFillItMeanwhile();
};

void tst_TrashRoom::initTestCase()
{
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
    QVERIFY2(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(TestHome::home()),
             "the test must read the settings of its own home (through ctest)");
}

void tst_TrashRoom::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1String("/ktrashrc"));
}

void tst_TrashRoom::settings_data()
{
    QTest::addColumn<QString>("user");   // the user's ktrashrc
    QTest::addColumn<QString>("system"); // the system's
    QTest::addColumn<bool>("kde");
    QTest::addColumn<double>("percent"); // -1: no limit

    const QString group = QStringLiteral("[%1]\n").arg(QLatin1String(kTrash));
    QTest::newRow("no settings outside KDE: no limit") << QString() << QString() << false << -1.0;
    QTest::newRow("no settings on KDE: its default") << QString() << QString() << true << 10.0;
    QTest::newRow("a group for another trash outside KDE") << "[/mnt/x/.Trash-1000]\nPercent=1\n"
                                                           << QString() << false << -1.0;
    QTest::newRow("a group for another trash on KDE") << "[/mnt/x/.Trash-1000]\nPercent=1\n"
                                                      << QString() << true << 10.0;
    QTest::newRow("the trash's group outside KDE, KDE's defaults") << group + "Days=7\n" << QString() << false << 10.0;
    QTest::newRow("its percent") << group + "Percent=2.5\nUseSizeLimit=true\n" << QString() << false << 2.5;
    QTest::newRow("the limit turned off") << group + "Percent=2.5\nUseSizeLimit=false\n" << QString() << true << -1.0;
    QTest::newRow("blanks, comments, another group after it")
        << "# kept by KDE\n" + group + "  Percent = 4 \n\n[other]\nPercent=9\n"
        << QString() << false << 4.0;
    QTest::newRow("an immutable key") << group + "Percent[$i]=3\n" << QString() << false << 3.0;
    QTest::newRow("a key for one language says nothing") << group + "Percent[de]=3\n" << QString() << false << 10.0;
    QTest::newRow("a nested group is another group") << "[" + QLatin1String(kTrash) + "][sub]\nPercent=3\n"
                                                     << QString() << false << -1.0;
    QTest::newRow("the system's percent, the user's group") << group + "UseSizeLimit=true\n"
                                                            << group + "Percent=5\n"
                                                            << false << 5.0;
    QTest::newRow("the user's word over the system's") << group + "UseSizeLimit=false\n"
                                                       << group + "Percent=5\nUseSizeLimit=true\n"
                                                       << false << -1.0;
    QTest::newRow("a value that is no number keeps the default") << group + "Percent=lots\n"
                                                                 << QString() << false << 10.0;
    QTest::newRow("all of the disk") << group + "Percent=100\n" << QString() << false << 100.0;
    QTest::newRow("more than all of the disk: no limit") << group + "Percent=150\n" << QString() << false << -1.0;
    QTest::newRow("a percentage past any number of bytes: no limit") << group + "Percent=1e20\n"
                                                                     << QString() << true << -1.0;
    QTest::newRow("an infinite one: no limit") << group + "Percent=inf\n" << QString() << true << -1.0;
    QTest::newRow("less than nothing, infinitely: no limit") << group + "Percent=-inf\n" << QString() << true << -1.0;
    QTest::newRow("not a number, as KDE reads nan: no limit") << group + "Percent=nan\n" << QString() << true << -1.0;
    QTest::newRow("less than nothing: nothing fits, as KDE finds") << group + "Percent=-5\n"
                                                                   << QString() << true << 0.0;
    QTest::newRow("the user's nan over the system's percent: no limit") << group + "Percent=nan\n"
                                                                        << group + "Percent=5\n"
                                                                        << false << -1.0;
    QTest::newRow("the user's word that is no number over the system's percent: the default")
        << group + "Percent=lots\n"
        << group + "Percent=5\n"
        << false << 10.0;
    QTest::newRow("a truth that is no word for false: the limit holds") << group + "UseSizeLimit=sometimes\n"
                                                                        << group + "Percent=5\nUseSizeLimit=false\n"
                                                                        << false << 5.0;
    QTest::newRow("escapes in a group's name") << "[/home/u/.local/share/Trash\\x5b1\\x5d]\nPercent=6\n"
                                               << QString() << false << -1.0;
}

// The limit on a trash folder, as KDE reads its settings: the group named
// after the trash folder, KDE's defaults for what it does not say, the
// user's file over the system's.
void tst_TrashRoom::settings()
{
    QFETCH(QString, user);
    QFETCH(QString, system);
    QFETCH(bool, kde);
    QFETCH(double, percent);
    TrashSettings settings;
    settings.configs = {user.toUtf8(), system.toUtf8()};
    settings.kdeDesktop = kde;
    const std::optional<Freedesktop::TrashSizeLimit> limit = settings.limitOf(QByteArray(kTrash));
    QCOMPARE(limit.has_value(), percent >= 0);
    if (limit)
        QCOMPARE(limit->percent, percent);
    if (QTest::currentDataTag() == QByteArray("escapes in a group's name")) {
        const std::optional<Freedesktop::TrashSizeLimit> escaped = settings.limitOf("/home/u/.local/share/Trash[1]");
        QVERIFY(escaped);
        QCOMPARE(escaped->percent, 6.0);
    }
}

void tst_TrashRoom::fullTrash_data()
{
    QTest::addColumn<Where>("where");
    // The trash's limit, and what it holds before the press, as shares of
    // what the press would move.
    QTest::addColumn<double>("capacityShare");
    QTest::addColumn<double>("heldShare");
    QTest::addColumn<bool>("limited");        // else UseSizeLimit=false
    QTest::addColumn<bool>("oneTooLarge");    // a file larger than the trash's whole limit
    QTest::addColumn<QString>("percentText"); // Percent as written; empty: the share above

    QTest::newRow("room for part of a run, the trash holding something")
        << HomeTrash << 1.2 << 0.8 << true << false << QString();
    QTest::newRow("an item larger than the whole trash stays, the rest moves")
        << HomeTrash << 3.0 << 0.0 << true << true << QString();
    QTest::newRow("the limit turned off: everything moves") << HomeTrash << 0.5 << 0.3 << false << false << QString();
    QTest::newRow("a mount's own trash") << MountTrash << 1.2 << 0.8 << true << false << QString();
    // Once read as no room at all: every item larger than the whole trash.
    QTest::newRow("a percentage past any number of bytes: everything moves")
        << HomeTrash << 0.5 << 0.3 << true << false << QStringLiteral("1e20");
    QTest::newRow("an infinite percentage: everything moves")
        << HomeTrash << 0.5 << 0.3 << true << false << QStringLiteral("inf");
}

// The line warns before the press; the press moves only what fits, never
// takes the trash past its limit, loses nothing and says the trash is full;
// once the trash is emptied the next press moves the rest.
void tst_TrashRoom::fullTrash()
{
    QFETCH(Where, where);
    QFETCH(double, capacityShare);
    QFETCH(double, heldShare);
    QFETCH(bool, limited);
    QFETCH(bool, oneTooLarge);
    QFETCH(QString, percentText);
    // A percentage of more than all the disk keeps no limit.
    const bool limitHolds = limited && percentText.isEmpty();

    QTemporaryDir base;
    QVERIFY(base.isValid());
    LoopMount mount;
    QString top = base.path();
    if (where == MountTrash) {
        if (::geteuid() != 0)
            QSKIP("mounting a file system image needs root");
        QString why;
        top = base.filePath(QStringLiteral("mnt"));
        if (!mount.mount(top, &why, QStringLiteral("ext4"), 32))
            QSKIP(qPrintable(why));
    }
    const QString trash =
        where == HomeTrash ? TestHome::trashDir() : top + QLatin1String("/.Trash-") + QString::number(::geteuid());
    QVERIFY(QDir().mkpath(trash + QLatin1String("/files")) && QDir().mkpath(trash + QLatin1String("/info")));
    emptyTrash(trash);

    Storage storage;
    QString error;
    SampleOptions options;
    options.seed = 21;
    options.looseFiles = 40;
    options.monthFolders = 12;
    options.filesPerFolder = 2;
    options.fileBytes = 20000;
    storage.root = top + QLatin1String("/WeChat Files/wxid_room");
    storage.fileBytes = options.fileBytes;
    QVERIFY2(makeSampleStorage(storage.root, options, &storage.sample, &error), qPrintable(error));
    qint64 wanted = 0;
    int oldItems = 0;
    for (const SampleItem &item : qAsConst(storage.sample.items)) {
        if (item.ageMonths > 24) {
            wanted += countedBytes(storage.root + QLatin1Char('/') + item.path);
            ++oldItems;
        }
    }
    const qint64 total = fileSystemBytes(trash);
    QVERIFY(total > 0);
    const double percent = capacityShare * double(wanted) * 100.0 / double(total);
    const qint64 capacity = qint64(double(total) * percent / 100.0);
    QString tooLarge;
    if (oneTooLarge) {
        tooLarge = storage.root + QLatin1String("/Files/whole season.mp4");
        QVERIFY(TestHome::writeFile(tooLarge, ancient, QByteArray(int(capacity + 4096), 'v')));
    }
    // What the trash holds already, as a file in it with its info file; a
    // mount's trash records paths from the mount's top.
    const QString deletedBefore = top + QLatin1String("/elsewhere/deleted before");
    if (heldShare > 0) {
        const QByteArray recorded =
            where == HomeTrash ? QFile::encodeName(deletedBefore) : QByteArray("elsewhere/deleted before");
        QVERIFY(TestHome::writeFile(trash + QLatin1String("/files/deleted before"), ancient,
                                    QByteArray(int(heldShare * double(wanted)), 'd')));
        QVERIFY(TestHome::writeFile(trash + QLatin1String("/info/deleted before.trashinfo"), ancient,
                                    "[Trash Info]\nPath=" + recorded.toPercentEncoding("/")
                                        + "\nDeletionDate=2020-01-01T00:00:00\n"));
    }
    const qint64 held = heldByTrash(trash);
    QVERIFY(TestHome::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1String("/ktrashrc"), ancient,
                                QStringLiteral("[%1]\nUseSizeLimit=%2\nPercent=%3\n")
                                    .arg(trash, limited ? QStringLiteral("true") : QStringLiteral("false"))
                                    .arg(percentText.isEmpty() ? QString::number(percent, 'g', 17) : percentText)
                                    .toUtf8()));

    // Before the press: the line says what the trash cannot take.
    MyWindow window;
    window.show();
    window.lineEdit->setText(storage.root);
    QTRY_VERIFY_WITH_TIMEOUT(lineText(window).startsWith(s("按确定将移入回收站")), kWaitMs);
    const qint64 free = capacity - held - qMin(capacity / 50, qint64(256) << 20);
    const QString place = QStorageInfo(trash).rootPath();
    const QString warning = s("回收站空间不足：按确定将移入 %1，%2 的回收站只能再放 "
                              "%3。请先检查并清空回收站，或在回收站属性中调大它的容量。")
                                .arg(sizeText(wanted), place, sizeText(free));
    const bool expectFull = limitHolds && !oneTooLarge;
    QCOMPARE(lineText(window).split(QLatin1Char('\n')).contains(warning), expectFull);
    const QString tooLargeLine = s("比回收站的全部容量还大");
    QCOMPARE(lineText(window).contains(tooLargeLine), oneTooLarge);

    // The press.
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    const QStringList summary = watcher.boxes.constFirst().text.split(QLatin1Char('\n'));
    int files = 0, folders = 0;
    QString why;
    QVERIFY2(everyItemInOnePlace(storage, trash, where == HomeTrash ? QString() : top, &files, &folders, &why,
                                 {deletedBefore}),
             qPrintable(why));
    QCOMPARE(window.fileNum, files);
    QCOMPARE(window.dirNum, folders);
    QCOMPARE(watcher.boxes.constFirst().text.contains(tooLargeLine), oneTooLarge);
    if (limitHolds)
        QVERIFY2(heldByTrash(trash) <= capacity,
                 qPrintable(QStringLiteral("%1 > %2").arg(heldByTrash(trash)).arg(capacity)));
    const bool saysFull = summary.value(1).startsWith(s("回收站已满"));
    QCOMPARE(saysFull, expectFull);
    if (oneTooLarge) {
        QVERIFY(QFileInfo(tooLarge).isFile());
        QCOMPARE(files + folders, oldItems);
        QVERIFY(summary.contains(s("另有1项未能移入回收站，仍在原处。")));
        QVERIFY(summary.contains(s("其中1项比回收站的全部容量还大。")));
        return;
    }
    if (!expectFull) {
        QCOMPARE(files + folders, oldItems);
        return;
    }
    QVERIFY2(files + folders > 0 && files + folders < oldItems,
             qPrintable(QStringLiteral("%1 of %2 moved").arg(files + folders).arg(oldItems)));
    QVERIFY2(summary.value(1).contains(place), qPrintable(summary.value(1)));

    // Emptied, the trash takes the rest at the next press.
    Storage rest = storage;
    rest.sample.items.clear();
    for (const SampleItem &item : qAsConst(storage.sample.items)) {
        if (QFileInfo::exists(storage.root + QLatin1Char('/') + item.path))
            rest.sample.items.append(item);
    }
    emptyTrash(trash);
    MessageBoxWatcher again;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(again.boxes.size(), 1);
    QVERIFY2(!again.boxes.constFirst().text.contains(s("回收站已满")), qPrintable(again.boxes.constFirst().text));
    const int firstMoved = files + folders;
    QVERIFY2(everyItemInOnePlace(rest, trash, where == HomeTrash ? QString() : top, &files, &folders, &why),
             qPrintable(why));
    QCOMPARE(firstMoved + files + folders, oldItems);
    QVERIFY(heldByTrash(trash) <= capacity);
}

enum class Arrival {
    Renamed, ///< renamed into files/, as a trash client on the same file system does
    Written, ///< written into files/, as a client that copies from another file system does
};
Q_DECLARE_METATYPE(Arrival)

void tst_TrashRoom::othersFillItMeanwhile_data()
{
    QTest::addColumn<bool>("watched"); // the kernel tells what arrives; else files/ is listed again
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<int>("holdAt"); // the run is held once this many files moved
    // The run's first batch takes 64 items, its second the rest.
    QTest::newRow("5 MiB renamed in at the 100th file, told by the kernel") << true << Arrival::Renamed << 100;
    QTest::newRow("5 MiB written in at the 100th file, told by the kernel") << true << Arrival::Written << 100;
    QTest::newRow("5 MiB renamed in before the second batch, listed again") << false << Arrival::Renamed << 64;
}

// A trash limited to 5.7 MB and a run of 200 files of 20 KiB that fits:
// another program puts 5 MiB into the same trash while the run is held.
// What it put there counts from then on: the run stops at the next file,
// says the trash is full, and every file is in its place or in the trash.
void tst_TrashRoom::othersFillItMeanwhile()
{
    QFETCH(bool, watched);
    QFETCH(Arrival, arrival);
    QFETCH(int, holdAt);
    const QString trash = TestHome::trashDir();
    QVERIFY(QDir().mkpath(trash + QLatin1String("/files")) && QDir().mkpath(trash + QLatin1String("/info")));
    emptyTrash(trash);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_room"));
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        files << root + QStringLiteral("/Files/f%1.dat").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(TestHome::writeFile(files.last(), ancient, QByteArray(20 * 1024, char('a' + i % 26))));
    }
    const qint64 total = fileSystemBytes(trash);
    QVERIFY(total > 0);
    const qint64 limit = 5700000;
    QVERIFY(TestHome::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1String("/ktrashrc"), ancient,
                                QStringLiteral("[%1]\nUseSizeLimit=true\nPercent=%2\n")
                                    .arg(trash, QString::number(double(limit) * 100.0 / double(total), 'g', 17))
                                    .toUtf8()));
    // All of them fit, with the trash's margin.
    qint64 wanted = 0;
    for (const QString &file : qAsConst(files))
        wanted += countedBytes(file);
    QVERIFY(wanted < limit - limit / 50);

    // The other program's file, made beforehand on the same file system.
    const QString others = base.filePath(QStringLiteral("season.mp4"));
    const QByteArray othersContent(5 << 20, 'm');
    QVERIFY(TestHome::writeFile(others, ancient, othersContent));
    RunHold hold([holdAt](const RunProgress &progress) { return progress.counts().files >= holdAt; });
    Trash::Tuning tuning;
    tuning.watchRoom = watched;
    RunProgress progress;
    RunResult result;
    QThread *run = QThread::create([&] { result = runCleaning(everyKindRequest(root), tuning, &progress); });
    run->start();
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), kWaitMs);
    QVERIFY(TestHome::writeFile(trash + QLatin1String("/info/season.mp4.trashinfo"), ancient,
                                "[Trash Info]\nPath=" + QFile::encodeName(others).toPercentEncoding("/")
                                    + "\nDeletionDate=2024-01-01T00:00:00\n"));
    const QString inTrash = trash + QLatin1String("/files/season.mp4");
    if (arrival == Arrival::Renamed)
        QVERIFY(QFile::rename(others, inTrash));
    else
        QVERIFY(TestHome::writeFile(inTrash, ancient, othersContent));
    hold.release();
    QVERIFY(run->wait(kWaitMs));
    delete run;

    QCOMPARE(result.files, holdAt);
    QCOMPARE(result.halt.why, TrashHalt::Why::Full);
    QVERIFY2(runSummary(result).section(QLatin1Char('\n'), 1, 1).startsWith(s("回收站已满")),
             qPrintable(runSummary(result)));
    // Each file in its place or in the trash with its info file; those in
    // the trash are the first ones, moved before the other program's.
    const QMap<QString, TestHome::TrashEntry> entries = TestHome::entries(trash);
    int moved = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray content(20 * 1024, char('a' + i % 26));
        const auto entry = entries.constFind(files.at(i));
        if (entry == entries.constEnd()) {
            QCOMPARE(TestHome::readAll(files.at(i)), content);
            continue;
        }
        QVERIFY(!QFileInfo::exists(files.at(i)));
        QVERIFY(isCompleteInfo(entry->infoContent));
        QCOMPARE(TestHome::readAll(TestHome::trashedFile(*entry, trash)), content);
        ++moved;
    }
    QCOMPARE(moved, holdAt);
    QCOMPARE(TestHome::readAll(inTrash), othersContent);
    emptyTrash(trash);
}

QTEST_MAIN(tst_TrashRoom)
#include "tst_trashroom.moc"
