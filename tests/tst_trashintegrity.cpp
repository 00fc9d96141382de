// SPDX-License-Identifier: GPL-3.0-or-later
// The trash under what a review found it must survive: a power cut at any
// moment, another user or program changing folders while a run goes on,
// names that are not UTF-8, and file systems whose devices are not mounts.

#include "cleaning/summary.h"
#include "platform/systemdisk.h"
#include "platform/posixfs.h"

#include "samplestorage.h"
#include "testsupport.h"

#include <QtTest>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

/// Creates a file under a name of raw bytes, with `content`, modified at `when`.
bool writeRawFile(const QByteArray &path, const QByteArray &content, const QDateTime &when)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    const bool timed = ::futimens(fd, times) == 0;
    return ::close(fd) == 0 && written && timed;
}

QByteArray readRaw(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, int(n));
    if (fd >= 0)
        ::close(fd);
    return content;
}

/// The descriptors of this process a child is given as well (ctest and
/// shells hand some down), which count against the child's own limit.
int descriptorsPassedOn()
{
    int count = 0;
    const QStringList open =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : open) {
        const int fd = name.toInt();
        const int flags = fd > 2 ? ::fcntl(fd, F_GETFD) : -1;
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ++count;
    }
    return count;
}

/// How many descriptors this process holds now.
int descriptorsOpen()
{
    // The listing's own is among those listed.
    return QDir(QStringLiteral("/proc/self/fd"))
               .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
               .size()
           - 1;
}

bool runAs(const QString &user, const QString &script, QString *why)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("runuser"), {QStringLiteral("-u"), user, QStringLiteral("--"), QStringLiteral("sh"),
                                              QStringLiteral("-ec"), script});
    if (process.waitForFinished(30000) && process.exitCode() == 0)
        return true;
    *why = QString::fromLocal8Bit(process.readAll());
    return false;
}

/// A second, unprivileged user for the length of a test.
class OtherUser
{
public:
    bool create(QString *why)
    {
        m_name = QStringLiteral("dusqtest%1").arg(QCoreApplication::applicationPid() % 100000);
        QProcess::execute(QStringLiteral("userdel"), {m_name});
        if (QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-N"), m_name}) != 0) {
            *why = QStringLiteral("useradd failed");
            return false;
        }
        m_made = true;
        return true;
    }
    ~OtherUser()
    {
        if (m_made)
            QProcess::execute(QStringLiteral("userdel"), {m_name});
    }
    QString name() const { return m_name; }

private:
    QString m_name;
    bool m_made = false;
};

/// strace runs a program with each move slowed down, so that a test can
/// change something between two moves of one run.
QStringList slowMoves()
{
    return {QStringLiteral("strace"),
            QStringLiteral("-f"),
            QStringLiteral("-qq"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-e"),
            QStringLiteral("inject=renameat2:delay_enter=300000")};
}

bool straceWorks()
{
    return haveProgram("strace")
           && QProcess::execute(QStringLiteral("strace"), {QStringLiteral("-qq"), QStringLiteral("-o"),
                                                           QStringLiteral("/dev/null"), QStringLiteral("true")})
                  == 0;
}

/// Waits until `dir` holds at least one entry more than `before`, or the
/// process ends.
bool waitForFirstEntry(const QString &dir, QProcess *run, int before = 0)
{
    if (!run->waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && run->state() == QProcess::Running) {
        if (QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size() > before)
            return true;
        QTest::qWait(10);
    }
    return false;
}

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

/// strace running a program with `options`, writing what it traces into
/// the file `log`.
QStringList straceInto(const QString &log, const QStringList &options)
{
    return QStringList{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log}
           + options;
}

/// strace running a program with each of `injections` ("inject=…").
QStringList straceInjecting(const QStringList &injections)
{
    QStringList options;
    for (const QString &injection : injections)
        options << QStringLiteral("-e") << injection;
    return straceInto(QStringLiteral("/dev/null"), options);
}

/// The injection that holds back, for `seconds`, the call `call`
/// ("syncfs:when=1", the run's first flush of a file system).
QString heldFor(const QString &call, int seconds)
{
    const int colon = call.indexOf(QLatin1Char(':'));
    return QStringLiteral("inject=%1:delay_enter=%2%3")
        .arg(call.left(colon))
        .arg(qint64(seconds) * 1000000)
        .arg(call.mid(colon));
}

/// strace holding back, for `seconds`, the call `call`, so that a test can
/// act while the run waits.
QStringList holdCall(const QString &call, int seconds)
{
    return straceInjecting({heldFor(call, seconds)});
}

/// The same for the run's `which`-th flush of a file system.
QStringList holdFlush(int which, int seconds)
{
    return holdCall(QStringLiteral("syncfs:when=%1").arg(which), seconds);
}

/// How many files without a name in the folder `dir` processes hold open
/// (info files written with O_TMPFILE, before they are given their names).
int namelessFilesHeldIn(const QString &dir)
{
    const QString prefix = QFileInfo(dir).canonicalFilePath() + QLatin1String("/#");
    if (prefix.size() == 2)
        return 0;
    int found = 0;
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs).filter(QRegularExpression(QStringLiteral("^[0-9]+$")));
    for (const QString &pid : processes) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
            if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd).startsWith(prefix))
                ++found;
        }
    }
    return found;
}

/// The info files in the trash folder `trash`: those with their names in
/// info/ or, not `named`, also those still being written: without a name,
/// or in the run's own folder beside info/.
int infoFilesIn(const QString &trash, bool named)
{
    int found =
        namesIn(trash + QLatin1String("/info")).filter(QRegularExpression(QStringLiteral("\\.trashinfo$"))).size();
    if (!named) {
        for (const QString &name : namesIn(trash)) {
            if (name != QLatin1String("files") && name != QLatin1String("info")) {
                const QString runFolder = trash + QLatin1Char('/') + name;
                found += namesIn(runFolder).size() + namelessFilesHeldIn(runFolder);
            }
        }
        found += namelessFilesHeldIn(trash + QLatin1String("/info"));
    }
    return found;
}

/// Waits until the trash folder `trash` holds `count` info files (see
/// infoFilesIn); false when the run ends first.
bool waitForInfoFiles(const QString &trash, int count, bool named, QProcess *run)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000 && run->state() != QProcess::NotRunning) {
        if (infoFilesIn(trash, named) >= count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

/// Whether every file of `trash`/info/ that trash clients read (a name ending
/// in .trashinfo) is a complete info file.
bool everyInfoFileComplete(const QString &trash, QString *why)
{
    for (const QString &name : namesIn(trash + QLatin1String("/info"))) {
        if (!name.endsWith(QLatin1String(".trashinfo")))
            continue;
        const QByteArray info = TestHome::readAll(trash + QLatin1String("/info/") + name);
        if (!isCompleteInfo(info)) {
            *why = QStringLiteral("%1 is not a complete info file: '%2'").arg(name, QString::fromUtf8(info));
            return false;
        }
    }
    return true;
}

/// Original paths that trash-list lists under `folder`, sorted: it lists the
/// trash of every mounted file system, other tests' among them.
QStringList trashListPathsUnder(const QString &folder, const QProcessEnvironment &env, bool *ok)
{
    QStringList under;
    for (const QString &path : TestHome::trashListPaths(ok, env)) {
        if (path.startsWith(folder + QLatin1Char('/')))
            under << path;
    }
    under.sort();
    return under;
}

/// The processes below `pid`, children first.
QStringList descendantsOf(const QString &pid)
{
    QStringList found;
    for (const QString &task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString children =
            QString::fromLatin1(readRaw(QFile::encodeName(QStringLiteral("/proc/%1/task/%2/children").arg(pid, task))));
        for (const QString &child : children.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            found << child << descendantsOf(child);
    }
    return found;
}

/// Waits until a process that `run` started is held at the entry of the
/// system call `number` (strace holds it there); false when `run` ends
/// first.
bool waitUntilHeldIn(QProcess *run, long number)
{
    const QByteArray call = QByteArray::number(qlonglong(number)) + ' ';
    if (!run->waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000 && run->state() == QProcess::Running) {
        for (const QString &pid : descendantsOf(QString::number(run->processId()))) {
            if (readRaw(QFile::encodeName(QStringLiteral("/proc/%1/syscall").arg(pid))).startsWith(call))
                return true;
        }
        QTest::qWait(10);
    }
    return false;
}

/// Waits until `count` names are in `dir`; false when `run` ends first.
bool waitForNames(const QString &dir, int count, QProcess *run)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000 && run->state() != QProcess::NotRunning) {
        if (namesIn(dir).size() >= count)
            return true;
        QTest::qWait(20);
    }
    return false;
}

/// What a loop mount's disk holds at one moment, as a power cut leaves it:
/// a copy of its backing file, mounted read-only after the file system's
/// check, which replays the journal as the next boot would.
class DiskCopy
{
public:
    explicit DiskCopy(const QString &base)
        : m_image(base + QLatin1String("/copy.img")), m_dir(base + QLatin1String("/copy"))
    {}
    bool take(const LoopMount &mount)
    {
        QFile::remove(m_image);
        return QFile::copy(mount.image(), m_image);
    }
    /// Mounts the copy last taken, to be unmounted with `holder`.
    bool mount(LoopMount *holder)
    {
        QDir().mkpath(m_dir);
        QProcess check;
        check.setStandardOutputFile(QProcess::nullDevice());
        check.start(QStringLiteral("e2fsck"), {QStringLiteral("-fy"), m_image});
        check.waitForFinished(120000);
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("loop,ro"), m_image, m_dir})
                   == 0
               && holder->adopt(m_dir);
    }
    QString dir() const { return m_dir; }

private:
    QString m_image;
    QString m_dir;
};

/// Whether a run writes its info files without a name in a trash within
/// `dir`: the file system makes such files, and /proc/self/fd is there to
/// give them their names should the kernel refuse it from a descriptor.
bool namelessFilesIn(const QString &dir, QString *why)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = QStringLiteral("the file system of %1 makes no files without a name").arg(dir);
        return false;
    }
    ::close(fd);
    if (::access("/proc/self/fd", X_OK) != 0) {
        *why = QStringLiteral("/proc/self/fd cannot be read here");
        return false;
    }
    return true;
}

/// Each of `files`, made by makeOldFiles, is in `trash` once, under the
/// complete info file that records its own path, with its own content.
bool eachInTrashWithItsInfoFile(const QStringList &files, const QString &trash, QString *why)
{
    const QMap<QString, TestHome::TrashEntry> trashed = TestHome::entries(trash);
    for (const TestHome::TrashEntry &entry : trashed) {
        if (!isCompleteInfo(entry.infoContent)) {
            *why = QStringLiteral("%1.trashinfo is not a complete info file: '%2'")
                       .arg(entry.name, QString::fromUtf8(entry.infoContent));
            return false;
        }
    }
    if (trashed.size() != files.size() || namesIn(trash + QLatin1String("/files")).size() != files.size()) {
        *why = QStringLiteral("%1 info files and %2 items in the trash for %3 files")
                   .arg(trashed.size())
                   .arg(namesIn(trash + QLatin1String("/files")).size())
                   .arg(files.size());
        return false;
    }
    for (int i = 0; i < files.size(); ++i) {
        const auto entry = trashed.constFind(files.at(i));
        if (entry == trashed.constEnd()) {
            *why = QStringLiteral("no info file records %1").arg(files.at(i));
            return false;
        }
        if (TestHome::readAll(TestHome::trashedFile(*entry, trash)) != "old " + QByteArray::number(i)) {
            *why = QStringLiteral("the item under %1 is not %2").arg(entry->name, files.at(i));
            return false;
        }
    }
    return true;
}

/// Old loose files Files/f000.pdf… under `root`, each with its own content.
QStringList makeOldFiles(const QString &root, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << root + QStringLiteral("/Files/f%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
        if (!TestHome::writeFile(paths.last(), ancient, "old " + QByteArray::number(i)))
            return {};
    }
    return paths;
}

/// `count` old files made by makeOldFiles in a folder of `base`, a trash of
/// their own there, and a log for strace's record of a run over them.
struct TracedOldFiles
{
    TracedOldFiles(const QTemporaryDir &base, int count)
        : root(base.filePath(QStringLiteral("wxid"))), trash(base.filePath(QStringLiteral("data/Trash"))),
          log(base.filePath(QStringLiteral("calls"))), files(makeOldFiles(root, count))
    {
        env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));
    }

    const QString root;
    const QString trash;
    const QString log;
    const QStringList files;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

} // namespace

class tst_TrashIntegrity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entryReplacedAfterListing();
    void trashMovedAwayBetweenBatches();
    void typedRootResolvedByKernel();
    void namesThatAreNotUtf8();
    void categoryFolderSwappedMidRun();
    void folderOnThePathSwapped_data();
    void folderOnThePathSwapped();
    void trashFolderSwappedMidRun();
    void powerCut_data();
    void powerCut();
    void btrfsSubvolumes_data();
    void btrfsSubvolumes();
    void failedCleanupIsRetried();
    void whileAFlushIsHeld_data();
    void whileAFlushIsHeld();
    void killedWhileWritingInfoFiles_data();
    void killedWhileWritingInfoFiles();
    void mountsInside_data();
    void mountsInside();
    void overlayWithLayersOnTwoFileSystems();
    void inodeNumbersGivenAnew();
    void nameInFilesTakenWhileHeld_data();
    void nameInFilesTakenWhileHeld();
    void killedHoldingAName_data();
    void killedHoldingAName();
    void unreadableFolders_data();
    void unreadableFolders();
    void rewrittenInfoFilesOnDiskFirst();
    void vanishedInfoFilesThatCannotBeWrittenAgain();
    void infoFilesRemovedMidBatch_data();
    void infoFilesRemovedMidBatch();
    void renameOrderNeedsAJournal_data();
    void renameOrderNeedsAJournal();
    void leftoversOfOthersStay_data();
    void leftoversOfOthersStay();
    void liveRunInAnotherPidNamespace();
    void youngFileWhosePlaceIsTakenAgain();
    void namesTakenWhileARenameIsHeld_data();
    void namesTakenWhileARenameIsHeld();
    void fewOpenFiles_data();
    void fewOpenFiles();
    void spaceWalkShortOfDescriptors_data();
    void spaceWalkShortOfDescriptors();
    void spaceNotAllMeasured_data();
    void spaceNotAllMeasured();
    void batchesEndWhereNamelessInfoFilesRunOut();
    void infoFilesLinkedThroughProcWhereRefused();
    void infoFilesOfAKilledRunTakenBack_data();
    void infoFilesOfAKilledRunTakenBack();
    void recordOnAFuseDiskFirst();
};

void tst_TrashIntegrity::initTestCase()
{
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

// Judged and moved must be one and the same entry: one replaced between the
// listing and the move stays, and says why.
void tst_TrashIntegrity::entryReplacedAfterListing()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString old = base.filePath(QStringLiteral("old.pdf"));
    QVERIFY(TestHome::writeFile(old, ancient, "judged"));
    QVERIFY(TestHome::writeFile(base.filePath(QStringLiteral("kept.pdf")), ancient, "kept"));

    SystemFolder folder(base.path());
    QVERIFY(folder.isOpen());
    const FolderEntry judged = folder.entry("old.pdf");
    QCOMPARE(judged.kind, FolderEntry::File);
    // Written beside it first: a file made after the old one's removal could
    // be given its inode number again.
    QVERIFY(TestHome::writeFile(old + QLatin1String(".new"), QDateTime::currentDateTime(), "young, never judged"));
    QCOMPARE(::rename(QFile::encodeName(old + QLatin1String(".new")).constData(), QFile::encodeName(old).constData()),
             0);

    SystemTrash trash;
    const QVector<MoveOutcome> outcomes = trash.moveToTrash({{&folder, judged}, {&folder, folder.entry("kept.pdf")}});
    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).stayed, StayReason::ChangedSinceListed);
    QCOMPARE(TestHome::readAll(old), QByteArray("young, never judged"));
    QVERIFY(outcomes.at(1).moved());
}

// The user may move or empty the whole trash while a run goes on. The batch
// whose info files are written by then still goes into the trash folder it
// checked, through the descriptors it holds; the batches after it go into
// the trash made again. Nothing is lost on the way, and each item that moved
// lies in one trash beside its own info file.
void tst_TrashIntegrity::trashMovedAwayBetweenBatches()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString files = base.filePath(QStringLiteral("Files"));
    // Enough for a batch written after the trash has moved: the first moves
    // while the two after it are written.
    const int count = 1500;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << files + QStringLiteral("/f%1.pdf").arg(i);
        QVERIFY(TestHome::writeFile(paths.last(), ancient, "old " + QByteArray::number(i)));
    }
    SystemFolder folder(files);
    QVERIFY(folder.isOpen());
    QVector<TrashItem> items;
    for (int i = 0; i < count; ++i)
        items.append({&folder, folder.entry(QFile::encodeName(QStringLiteral("f%1.pdf").arg(i)))});

    const QString trash = TestHome::trashDir();
    const QString away = trash + QLatin1String(".away");
    QVERIFY(QDir(away).removeRecursively());
    bool movedAway = false;
    MoveWatch watch;
    watch.itemSettled = [&](const MoveOutcome &) {
        if (!movedAway)
            movedAway = QDir().rename(trash, away);
    };
    SystemTrash bin;
    const QVector<MoveOutcome> outcomes = bin.moveToTrash(items, watch);
    QVERIFY(movedAway);

    // Both trashes may hold what earlier tests left.
    QStringList twice;
    const auto entriesFromHere = [&](const QString &trashFolder) {
        QMap<QString, TestHome::TrashEntry> ours;
        for (const TestHome::TrashEntry &entry : TestHome::entryList(trashFolder)) {
            if (!entry.originalPath.startsWith(files + QLatin1Char('/')))
                continue;
            if (ours.contains(entry.originalPath))
                twice << entry.originalPath;
            ours.insert(entry.originalPath, entry);
        }
        return ours;
    };
    const QMap<QString, TestHome::TrashEntry> inAway = entriesFromHere(away);
    const QMap<QString, TestHome::TrashEntry> inTrash = entriesFromHere(trash);
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QLatin1Char(' '))));
    int moved = 0;
    for (int i = 0; i < count; ++i) {
        const QString &path = paths.at(i);
        const QByteArray content = "old " + QByteArray::number(i);
        if (!outcomes.at(i).moved()) {
            QCOMPARE(TestHome::readAll(path), content);
            QVERIFY(!inAway.contains(path) && !inTrash.contains(path));
            continue;
        }
        ++moved;
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(inAway.contains(path) != inTrash.contains(path),
                 qPrintable(path + QLatin1String(" not in one trash")));
        const bool wentAway = inAway.contains(path);
        const TestHome::TrashEntry entry = wentAway ? inAway.value(path) : inTrash.value(path);
        QVERIFY(isCompleteInfo(entry.infoContent));
        QCOMPARE(TestHome::readAll(TestHome::trashedFile(entry, wentAway ? away : trash)), content);
    }
    QVERIFY2(!inAway.isEmpty(), "nothing went into the trash before it moved");
    QVERIFY2(!inTrash.isEmpty(), "no batch went into the trash made again");
    QCOMPARE(inAway.size() + inTrash.size(), moved);
    QVERIFY(QDir(away).removeRecursively());
}

// "link/../store" means what the kernel makes of it: through the link, then
// up from where it leads. Folding ".." as text would reach another folder.
void tst_TrashIntegrity::typedRootResolvedByKernel()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("real/inner"))));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("real/inner")), base.filePath(QStringLiteral("link"))));
    const QString judged = base.filePath(QStringLiteral("real/store/Files/report.pdf"));
    const QString textTwin = base.filePath(QStringLiteral("store/Files/report.pdf"));
    QVERIFY(TestHome::writeFile(judged, ancient, "old"));
    QVERIFY(TestHome::writeFile(textTwin, QDateTime::currentDateTime(), "young"));

    const RunReport run = runCore(base.filePath(QStringLiteral("link/../store")));
    QCOMPARE(run.fileNum, 1);
    QCOMPARE(run.skipNum, 0);
    QVERIFY(!QFileInfo::exists(judged));
    QCOMPARE(TestHome::readAll(textTwin), QByteArray("young"));
    QVERIFY(TestHome::entries().contains(judged));
}

// A name is the bytes the file system holds. A name that is no UTF-8 moves
// like any other, and its look-alike decoded twin is left alone.
void tst_TrashIntegrity::namesThatAreNotUtf8()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("Files"))));
    const QByteArray files = QFile::encodeName(base.filePath(QStringLiteral("Files")));
    const QByteArray raw = files + "/a\xff.jpg";
    const QByteArray twin = files + "/a\xef\xbf\xbd.jpg"; // "a\uFFFD.jpg", what decoding makes of it
    QVERIFY(writeRawFile(raw, "old, raw name", ancient));
    QVERIFY(writeRawFile(twin, "young twin", QDateTime::currentDateTime()));

    for (int run = 1; run <= 2; ++run) {
        const RunReport result = runCore(base.path());
        QCOMPARE(result.fileNum, run == 1 ? 1 : 0);
        QCOMPARE(result.skipNum, 0);
    }
    struct stat st;
    QVERIFY(::lstat(raw.constData(), &st) != 0);
    QCOMPARE(TestHome::readAll(QFile::decodeName(twin)), QByteArray("young twin"));

    const QByteArray expectedPath = (files + "/a\xff.jpg").toPercentEncoding("/");
    QVERIFY(expectedPath.endsWith("/a%FF.jpg"));
    // Read with raw names: decoding the trash's names would lose the byte too.
    bool found = false;
    const QByteArray trash = QFile::encodeName(TestHome::trashDir());
    const SystemFolder info(TestHome::trashDir() + QLatin1String("/info"));
    for (const FolderEntry &entry : info.entries()) {
        const QByteArray content = readRaw(trash + "/info/" + entry.name);
        if (!content.contains("\nPath=" + expectedPath + '\n'))
            continue;
        found = true;
        QVERIFY2(isCompleteInfo(content), content.constData());
        QVERIFY(entry.name.endsWith(".trashinfo"));
        QCOMPARE(readRaw(trash + "/files/" + entry.name.chopped(10)), QByteArray("old, raw name"));
    }
    QVERIFY2(found, "no info file records the raw name as a%FF.jpg");
}

// A category folder replaced by a link to a folder elsewhere while the run
// goes on: the run goes on in the folder it opened, and what lies behind
// the link is never touched.
void tst_TrashIntegrity::categoryFolderSwappedMidRun()
{
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to slow the moves down");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names << QStringLiteral("f%1.pdf").arg(i);
        QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/") + names.last(), ancient, "old"));
        QVERIFY(
            TestHome::writeFile(outside + QLatin1Char('/') + names.last(), QDateTime::currentDateTime(), "outside"));
    }
    const QString trashFiles = TestHome::trashDir() + QLatin1String("/files");
    const int before = namesIn(trashFiles).size();
    QProcess *run = startCleanrun(this, root, {}, QProcessEnvironment::systemEnvironment(), slowMoves());
    QVERIFY2(waitForFirstEntry(trashFiles, run, before), "no item reached the trash");
    QVERIFY(QDir(root).rename(QStringLiteral("Files"), QStringLiteral("Files.before")));
    QVERIFY(QFile::link(outside, root + QLatin1String("/Files")));
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    // What had not moved by the swap stays in the folder that was opened:
    // its path leads behind the link now.
    QCOMPARE(result.fileNum + result.skipNum, 8);
    QVERIFY2(result.fileNum >= 1 && result.skipNum >= 1, "the swap did not land mid-run");
    QCOMPARE(result.stayedFor, stays(StayReason::ChangedSinceListed, result.skipNum));
    QCOMPARE(namesIn(root + QLatin1String("/Files.before")).size(), result.skipNum);
    for (const QString &name : names)
        QCOMPARE(TestHome::readAll(outside + QLatin1Char('/') + name), QByteArray("outside"));
    for (const TestHome::TrashEntry &entry : TestHome::entryList()) {
        if (entry.originalPath.startsWith(root))
            QCOMPARE(TestHome::readAll(TestHome::trashedFile(entry)), QByteArray("old"));
    }
}

void tst_TrashIntegrity::folderOnThePathSwapped_data()
{
    QTest::addColumn<QString>("swapped"); // relative to the chats' folder
    QTest::addColumn<int>("staying");
    QTest::newRow("a chat's folder") << "chatA" << 5;
    QTest::newRow("a month folder of a chat") << "chatA/2019-02" << 1;
}

// A folder on the way to a chat's pictures swapped for a link once their
// info files are written, before any of them moves: what lies behind the
// link is another folder, so the pictures there stay, counted as changed,
// and every info file in the trash names the folder its item really left,
// a folder without links, where it can be restored.
void tst_TrashIntegrity::folderOnThePathSwapped()
{
    QFETCH(QString, swapped);
    QFETCH(int, staying);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("xwechat_files/wxid_k2m7q9x4ab12_3f1c"));
    const QString chats = root + QLatin1String("/msg/attach");
    const QString outside = base.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(root + QLatin1String("/db_storage")));
    for (const QString &place : {chats, outside}) {
        for (const char *chat : {"chatA", "chatB"}) {
            for (int month = 1; month <= 5; ++month) {
                const QString img = QStringLiteral("%1/%2/2019-%3/Img/p.dat")
                                        .arg(place, QLatin1String(chat))
                                        .arg(month, 2, 10, QLatin1Char('0'));
                QVERIFY(TestHome::writeFile(img, ancient, place == outside ? "outside" : "inside"));
            }
        }
    }

    RunHold hold([](const RunProgress &progress) { return progress.counts().judged > 0; });
    RunProgress progress;
    RunResult result;
    QThread *run = QThread::create([&] { result = runCleaning(everyKindRequest(root), Trash::Tuning(), &progress); });
    run->start();
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), 60000);
    QVERIFY(QDir(chats).rename(swapped, swapped + QLatin1String(".moved")));
    QVERIFY(QFile::link(outside + QLatin1Char('/') + swapped, chats + QLatin1Char('/') + swapped));
    hold.release();
    QVERIFY(run->wait(60000));
    delete run;

    QCOMPARE(result.folders, 10 - staying);
    QCOMPARE(result.stayed.count(StayReason::ChangedSinceListed), staying);
    QCOMPARE(result.stayed.total(), staying);
    int fromTheChats = 0;
    for (const TestHome::TrashEntry &entry : TestHome::entryList()) {
        if (!entry.originalPath.startsWith(root))
            continue;
        ++fromTheChats;
        const QString folder = QFileInfo(entry.originalPath).absolutePath();
        QVERIFY2(QFileInfo(folder).canonicalFilePath() == folder,
                 qPrintable(entry.originalPath + QLatin1String(" leads elsewhere")));
        QVERIFY2(!QFileInfo::exists(entry.originalPath), qPrintable(entry.originalPath + QLatin1String(" is taken")));
        QCOMPARE(TestHome::readAll(TestHome::trashedFile(entry) + QLatin1String("/p.dat")), QByteArray("inside"));
    }
    QCOMPARE(fromTheChats, 10 - staying);
    QDirIterator untouched(outside, {QStringLiteral("p.dat")}, QDir::Files, QDirIterator::Subdirectories);
    int outsideFiles = 0;
    while (untouched.hasNext()) {
        QCOMPARE(TestHome::readAll(untouched.next()), QByteArray("outside"));
        ++outsideFiles;
    }
    QCOMPARE(outsideFiles, 10);
}

// On a mount whose top anyone may write to, another user renames our trash
// folder away after the first move and puts a link to a folder of his own in
// its place: nothing of ours may land in his folder.
void tst_TrashIntegrity::trashFolderSwappedMidRun()
{
    if (::geteuid() != 0)
        QSKIP("needs root: a loop mount and a second user");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to slow the moves down");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString mnt = base.filePath(QStringLiteral("mnt"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why))
        QSKIP(qPrintable(why));
    OtherUser intruder;
    if (!intruder.create(&why))
        QSKIP(qPrintable(why));
    QCOMPARE(::chmod(QFile::encodeName(mnt).constData(), 0777), 0);

    const QString root = mnt + QLatin1String("/wxid");
    for (int i = 0; i < 8; ++i)
        QVERIFY(TestHome::writeFile(root + QStringLiteral("/Files/f%1.pdf").arg(i), ancient, "ours"));
    const QString ownTrash = mnt + QLatin1String("/.Trash-0");
    QProcess *run = startCleanrun(this, root, {}, QProcessEnvironment::systemEnvironment(), slowMoves());
    QVERIFY2(waitForFirstEntry(ownTrash + QLatin1String("/files"), run), "no item reached the mount's trash");
    QVERIFY2(runAs(intruder.name(),
                   QStringLiteral("cd '%1' && mv .Trash-0 moved-away && mkdir -m 777 his his/files his/info "
                                  "&& ln -s his .Trash-0")
                       .arg(mnt),
                   &why),
             qPrintable(why));
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    QCOMPARE(result.fileNum + result.skipNum, 8);
    QCOMPARE(namesIn(mnt + QLatin1String("/his/files")), QStringList());
    QCOMPARE(namesIn(mnt + QLatin1String("/his/info")), QStringList());
    // Every item is in place or, complete, in the folder we made.
    const QString ours = mnt + QLatin1String("/moved-away");
    int inTrash = 0;
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("f%1.pdf").arg(i);
        const bool inPlace = QFileInfo::exists(root + QLatin1String("/Files/") + name);
        const bool trashed = QFileInfo::exists(ours + QLatin1String("/files/") + name);
        QVERIFY2(inPlace != trashed, qPrintable(name));
        if (trashed)
            QVERIFY(
                isCompleteInfo(TestHome::readAll(ours + QLatin1String("/info/") + name + QLatin1String(".trashinfo"))));
        inTrash += trashed;
    }
    QCOMPARE(inTrash, result.fileNum);
}

enum CopyMoment {
    Halfway,
    AtSummary,
    SecondsAfter,
    InfoFilesAwaitingFlush
};
Q_DECLARE_METATYPE(CopyMoment)

void tst_TrashIntegrity::powerCut_data()
{
    QTest::addColumn<CopyMoment>("moment");
    QTest::newRow("halfway through the run") << Halfway;
    QTest::newRow("the moment the summary shows") << AtSummary;
    // Long enough for the journal to commit the renames, not for the
    // delayed allocation to write unflushed data back.
    QTest::newRow("seconds after the run") << SecondsAfter;
    // The batch's info files written and their flush held back: the journal
    // commits their creation, and their contents are not on the disk yet.
    QTest::newRow("the info files written, their flush held back") << InfoFilesAwaitingFlush;
}

// What the disk holds at a moment is what a copy of a loop device's backing
// file taken at that moment holds. Every item must be in place or in the
// trash with its complete info file; at the summary, every move it counts
// must be on disk.
void tst_TrashIntegrity::powerCut()
{
    QFETCH(CopyMoment, moment);
    if (::geteuid() != 0)
        QSKIP("needs root to mount file system images");
    if (moment == InfoFilesAwaitingFlush && !straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold a flush back");
    const bool halfway = moment == Halfway || moment == InfoFilesAwaitingFlush;
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("mnt"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why, QStringLiteral("ext4"), 64))
        QSKIP(qPrintable(why));
    DiskCopy copy(base.path());
    const QString copyMnt = copy.dir();

    // The method, checked first: a flushed file survives a copy taken at
    // once, an unflushed one does not.
    {
        QFile flushed(mnt + QLatin1String("/flushed"));
        QVERIFY(flushed.open(QIODevice::WriteOnly));
        flushed.write("flushed");
        flushed.flush();
        QCOMPARE(::fsync(flushed.handle()), 0);
        QVERIFY(TestHome::writeFile(mnt + QLatin1String("/unflushed"), QDateTime::currentDateTime(), "unflushed"));
        QVERIFY(copy.take(mount));
        LoopMount control;
        QVERIFY(copy.mount(&control));
        QCOMPARE(TestHome::readAll(copyMnt + QLatin1String("/flushed")), QByteArray("flushed"));
        if (TestHome::readAll(copyMnt + QLatin1String("/unflushed")) == "unflushed")
            QSKIP("this machine wrote an unflushed file back at once: a copy cannot tell a missing flush here");
    }

    Storage storage;
    QVERIFY2(storage.make(mnt + QLatin1String("/wxid"), halfway ? 3000 : 300, 40, 5, &why), qPrintable(why));
    ::sync();
    QProcess *run =
        startCleanrun(this, storage.root, {QStringLiteral("--wait")}, QProcessEnvironment::systemEnvironment(),
                      moment == InfoFilesAwaitingFlush ? holdFlush(1, 20) : QStringList());
    QVERIFY(run->waitForReadyRead(30000));
    QCOMPARE(run->readLine(), QByteArray("ready\n"));
    run->write("go\n");
    const QString trash = mnt + QLatin1String("/.Trash-0");
    if (moment == InfoFilesAwaitingFlush) {
        QVERIFY2(waitForInfoFiles(trash, 300, false, run), "the info files were not written");
        // ext4 commits its journal every five seconds.
        QTest::qWait(7000);
        QVERIFY(copy.take(mount));
    } else if (halfway) {
        QElapsedTimer waited;
        waited.start();
        while (namesIn(trash + QLatin1String("/files")).size() < 300 && waited.elapsed() < 60000)
            QTest::qWait(2);
        QVERIFY(copy.take(mount));
    } else {
        QVERIFY(run->waitForReadyRead(120000));
        QCOMPARE(run->readLine(), QByteArray("done\n"));
        if (moment == SecondsAfter)
            QTest::qWait(7000);
        QVERIFY(copy.take(mount));
    }
    run->write("report\n");
    QVERIFY(run->waitForFinished(120000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    LoopMount copied;
    QVERIFY(copy.mount(&copied));
    Storage onCopy = storage;
    onCopy.root = copyMnt + QLatin1String("/wxid");
    int trashedFiles = 0, trashedFolders = 0;
    QVERIFY2(everyItemInOnePlace(onCopy, copyMnt + QLatin1String("/.Trash-0"), copyMnt, &trashedFiles, &trashedFolders,
                                 &why),
             qPrintable(why));
    // An info file of the batch under way may be there without its item,
    // but complete, as clients then show it; none is ever empty.
    QVERIFY2(everyInfoFileComplete(copyMnt + QLatin1String("/.Trash-0"), &why), qPrintable(why));
    qInfo("on the disk: %d files and %d folders in the trash; the run counted %d and %d", trashedFiles, trashedFolders,
          result.fileNum, result.dirNum);
    if (!halfway) {
        QCOMPARE(trashedFiles, result.fileNum);
        QCOMPARE(trashedFolders, result.dirNum);
    }
}

void tst_TrashIntegrity::btrfsSubvolumes_data()
{
    QTest::addColumn<QString>("storageIn"); // relative to the btrfs mount
    QTest::addColumn<bool>("subvolumeMountedBySelf");
    QTest::addColumn<bool>("moves");
    QTest::newRow("top of the file system") << QStringLiteral("wxid") << false << true;
    QTest::newRow("subvolume not mounted by itself") << QStringLiteral("sub/wxid") << false << false;
    QTest::newRow("subvolume mounted by itself") << QStringLiteral("sub/wxid") << true << true;
}

// A btrfs subvolume has a device of its own. Unless it is mounted by itself,
// no trash on it is one that trash clients list: its items stay.
void tst_TrashIntegrity::btrfsSubvolumes()
{
    QFETCH(QString, storageIn);
    QFETCH(bool, subvolumeMountedBySelf);
    QFETCH(bool, moves);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a btrfs image");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("btrfs"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why, QStringLiteral("btrfs"), 160))
        QSKIP(qPrintable(why));
    QCOMPARE(QProcess::execute(QStringLiteral("btrfs"), {QStringLiteral("-q"), QStringLiteral("subvolume"),
                                                         QStringLiteral("create"), mnt + QLatin1String("/sub")}),
             0);
    const QString file = mnt + QLatin1Char('/') + storageIn + QLatin1String("/Files/old.pdf");
    QVERIFY(TestHome::writeFile(file, ancient, "old"));
    QString root = mnt + QLatin1Char('/') + storageIn;
    QString top = mnt;
    LoopMount subMount;
    if (subvolumeMountedBySelf) {
        top = base.filePath(QStringLiteral("sub-by-itself"));
        QVERIFY(QDir().mkpath(top));
        QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                   {QStringLiteral("-o"), QStringLiteral("loop,subvol=sub"), mount.image(), top}),
                 0);
        QVERIFY(subMount.adopt(top));
        root = top + QLatin1String("/wxid");
    }
    QProcess *run = startCleanrun(this, root, {}, QProcessEnvironment::systemEnvironment());
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    QCOMPARE(result.fileNum, moves ? 1 : 0);
    const QMap<QString, int> expectedStays = moves ? QMap<QString, int>() : stays(StayReason::NoUsableTrash, 1);
    QCOMPARE(result.stayedFor, expectedStays);
    QCOMPARE(QFileInfo::exists(root + QLatin1String("/Files/old.pdf")), !moves);
    // Nothing was made inside the subvolume that no client would list.
    QVERIFY(!QFileInfo::exists(mnt + QLatin1String("/sub/.Trash-0")) || subvolumeMountedBySelf);
    if (!moves)
        return;
    bool ok = false;
    const QStringList listed = TestHome::trashListPaths(&ok);
    if (!ok)
        QSKIP("trash-list is not installed; the move was checked directly");
    QVERIFY2(listed.contains(root + QLatin1String("/Files/old.pdf")), qPrintable(listed.join(QLatin1Char('\n'))));
    QVERIFY(trashRestore(root + QLatin1String("/Files/old.pdf"), &why));
}

// When an item cannot move, its info file is taken back; should that fail
// too, it is tried again before the run ends, so no entry without an item
// is left behind.
void tst_TrashIntegrity::failedCleanupIsRetried()
{
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to inject faults");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString file = base.filePath(QStringLiteral("wxid/Files/stuck.pdf"));
    QVERIFY(TestHome::writeFile(file, ancient, "stuck"));
    const QString data = base.filePath(QStringLiteral("data"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // The info file is given its name by a link: the first rename is the
    // item's own, and fails; so does the first removal of its info file.
    const QStringList faults = {QStringLiteral("strace"),
                                QStringLiteral("-f"),
                                QStringLiteral("-qq"),
                                QStringLiteral("-o"),
                                QStringLiteral("/dev/null"),
                                QStringLiteral("-e"),
                                QStringLiteral("inject=renameat2:error=EIO:when=1"),
                                QStringLiteral("-e"),
                                QStringLiteral("inject=unlink,unlinkat:error=EIO:when=1")};
    QProcess *run = startCleanrun(this, base.filePath(QStringLiteral("wxid")), {}, env, faults);
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    QCOMPARE(result.fileNum, 0);
    QCOMPARE(result.stayedFor, stays(StayReason::RenameFailed, 1));
    QCOMPARE(TestHome::readAll(file), QByteArray("stuck"));
    QCOMPARE(namesIn(data + QLatin1String("/Trash/info")), QStringList());
    QCOMPARE(namesIn(data + QLatin1String("/Trash/files")), QStringList());
}

enum HeldAction {
    EmptyTheTrash,
    ReplaceAnOldFile,
    TakeOldFilesAway
};
Q_DECLARE_METATYPE(HeldAction)

void tst_TrashIntegrity::whileAFlushIsHeld_data()
{
    QTest::addColumn<HeldAction>("action");
    QTest::addColumn<QString>("hold");    // the call strace holds back for ten seconds
    QTest::addColumn<bool>("namedInfos"); // act once the info files have their names, not when first written
    // The run's first flush comes once the batch's info files are written;
    // its first rename, the first item's own, once the 60 info files of its
    // first batch have their names (by links).
    const QString firstFlush = QStringLiteral("syncfs:when=1");
    QTest::newRow("the trash emptied while the info files are written") << EmptyTheTrash << firstFlush << false;
    QTest::newRow("the trash emptied once the info files have their names")
        << EmptyTheTrash << QStringLiteral("renameat2:when=1") << true;
    QTest::newRow("an old file replaced by a young one under its name") << ReplaceAnOldFile << firstFlush << false;
    QTest::newRow("old files taken away by someone else") << TakeOldFilesAway << firstFlush << false;
}

// A step of the run held back for seconds, as a slow disk holds a flush,
// while the user or another program acts: every item still ends in its
// place or in the trash with its complete info file, what moves is what was
// judged, and the summary counts what happened.
void tst_TrashIntegrity::whileAFlushIsHeld()
{
    QFETCH(HeldAction, action);
    QFETCH(QString, hold);
    QFETCH(bool, namedInfos);
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold a flush back");
    if (action == EmptyTheTrash && !haveProgram("trash-empty"))
        QSKIP("trash-cli is not installed (scripts/test installs it)");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    // All in the run's first batch.
    const int count = 60;
    QStringList files = makeOldFiles(root, count);
    QVERIFY(!files.isEmpty());
    const QString data = base.filePath(QStringLiteral("data"));
    const QString trash = data + QLatin1String("/Trash");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);

    QProcess *run = startCleanrun(this, root, {}, env, holdCall(hold, 10));
    QVERIFY2(waitForInfoFiles(trash, count, namedInfos, run), "the batch's info files did not appear");
    QStringList gone; // taken away by someone else, or replaced
    switch (action) {
    case EmptyTheTrash: {
        QProcess empty;
        empty.setProcessEnvironment(env);
        empty.start(QStringLiteral("trash-empty"), QStringList());
        QVERIFY(empty.waitForFinished(60000));
        QCOMPARE(empty.exitCode(), 0);
        break;
    }
    case ReplaceAnOldFile:
        // As a program saves a file: a new one, renamed over the name.
        QVERIFY(TestHome::writeFile(files.at(7) + QLatin1String(".new"), QDateTime::currentDateTime(), "young"));
        QCOMPARE(::rename(QFile::encodeName(files.at(7) + QLatin1String(".new")).constData(),
                          QFile::encodeName(files.at(7)).constData()),
                 0);
        gone << files.takeAt(7);
        break;
    case TakeOldFilesAway:
        for (int i = 0; i < 5; ++i) {
            QVERIFY(QFile::remove(files.first()));
            gone << files.takeFirst();
        }
        break;
    }
    QVERIFY2(run->state() == QProcess::Running, "the run ended before the action: the flush was not held back");
    QVERIFY(run->waitForFinished(120000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    const QMap<QString, TestHome::TrashEntry> trashed = TestHome::entries(trash);
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(trashed.contains(path),
                 qPrintable(QStringLiteral("%1 is in the trash without its info file").arg(path)));
        QVERIFY(isCompleteInfo(trashed.value(path).infoContent));
        QVERIFY(TestHome::readAll(TestHome::trashedFile(trashed.value(path), trash)).startsWith("old "));
    }
    QCOMPARE(trashed.size(), files.size());
    QCOMPARE(namesIn(trash + QLatin1String("/files")).size(), files.size());
    QCOMPARE(result.fileNum, files.size());
    if (action == ReplaceAnOldFile) {
        QCOMPARE(TestHome::readAll(gone.first()), QByteArray("young"));
        QCOMPARE(result.stayedFor, stays(StayReason::ChangedSinceListed, 1));
    } else {
        // What someone else took away is not still in its place.
        QVERIFY2(result.stayedFor.isEmpty(), qPrintable(result.stayedFor.keys().join(QLatin1Char(' '))));
        QVERIFY2(!result.summary.contains(s("另有")), qPrintable(result.summary));
    }
    bool listed = false;
    const QStringList listing = trashListPathsUnder(base.path(), env, &listed);
    if (!listed)
        QSKIP("trash-list is not installed; the trash was checked directly");
    files.sort();
    QCOMPARE(listing, files);
}

void tst_TrashIntegrity::killedWhileWritingInfoFiles_data()
{
    QTest::addColumn<QString>("fileSystem"); // of a loop mount to run on; empty for the test's own folder
    QTest::newRow("info files without a name (the home trash)") << QString();
    QTest::newRow("info files in the run's own folder (an exFAT mount's trash)") << QStringLiteral("exfat");
}

// A run killed while it writes a batch's info files leaves none that a
// trash client reads and finds incomplete, and no item moved; the next run
// takes away what the killed one left unfinished.
void tst_TrashIntegrity::killedWhileWritingInfoFiles()
{
    QFETCH(QString, fileSystem);
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to kill at a chosen call");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    LoopMount mount;
    QString root = base.filePath(QStringLiteral("wxid"));
    QString trash = base.filePath(QStringLiteral("data/Trash"));
    QString why;
    if (!fileSystem.isEmpty()) {
        if (::geteuid() != 0)
            QSKIP("needs root to mount a file system without files that have no name");
        const QString mnt = base.filePath(QStringLiteral("mnt"));
        if (!mount.mount(mnt, &why, fileSystem, 64))
            QSKIP(qPrintable(why));
        root = mnt + QLatin1String("/wxid");
        trash = mnt + QLatin1String("/.Trash-0");
    }
    const QStringList files = makeOldFiles(root, 200);
    QVERIFY(!files.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));

    // The run's fiftieth write is that of an info file.
    QProcess *killed = startCleanrun(this, root, {}, env,
                                     {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
                                      QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                      QStringLiteral("inject=write:signal=SIGKILL:when=50")});
    QVERIFY(killed->waitForFinished(60000));
    QVERIFY2(killed->exitStatus() == QProcess::CrashExit, "the run was not killed");
    QVERIFY2(everyInfoFileComplete(trash, &why), qPrintable(why));
    QCOMPARE(namesIn(trash + QLatin1String("/files")), QStringList());
    QCOMPARE(namesIn(trash + QLatin1String("/info")), QStringList());
    for (const QString &file : files)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    const QStringList parts{QStringLiteral("files"), QStringLiteral("info")};
    if (!fileSystem.isEmpty()) {
        QStringList unfinished;
        for (const QString &name : namesIn(trash)) {
            if (!parts.contains(name))
                unfinished += namesIn(trash + QLatin1Char('/') + name);
        }
        QVERIFY2(!unfinished.isEmpty(), "the run was not killed while it wrote the info files");
    }

    QProcess *next = startCleanrun(this, root, {}, env);
    QVERIFY(next->waitForFinished(60000));
    const RunReport result = parseCleanrun(next->readAllStandardOutput());
    QCOMPARE(result.fileNum, files.size());
    QCOMPARE(result.skipNum, 0);
    QVERIFY2(everyInfoFileComplete(trash, &why), qPrintable(why));
    QCOMPARE(namesIn(trash + QLatin1String("/info")).size(), files.size());
    QCOMPARE(TestHome::entries(trash).size(), files.size());
    QCOMPARE(namesIn(trash), parts);
}

enum MountInside {
    TmpfsInside,
    MonthFolderIsMountPoint,
    FolderBoundInside
};
Q_DECLARE_METATYPE(MountInside)

void tst_TrashIntegrity::mountsInside_data()
{
    QTest::addColumn<MountInside>("mountAt");
    QTest::newRow("a tmpfs mounted inside an old month folder") << TmpfsInside;
    QTest::newRow("an old month folder that is a mount point") << MonthFolderIsMountPoint;
    QTest::newRow("a folder of the same disk bound inside an old month folder") << FolderBoundInside;
}

// A month folder with another mount anywhere inside it stays: moved, it
// would take the mount into the trash, and emptying the trash would delete
// the other file system's files.
void tst_TrashIntegrity::mountsInside()
{
    QFETCH(MountInside, mountAt);
    if (::geteuid() != 0)
        QSKIP("needs root to mount");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QString month = root + QLatin1String("/FileStorage/File/2018-01");
    const QString point = mountAt == MonthFolderIsMountPoint ? month : month + QLatin1String("/inner");
    QVERIFY(QDir().mkpath(point));
    QVERIFY(TestHome::writeFile(month + QLatin1String("/own.pdf"), ancient, "own"));
    const QString elsewhere = base.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QStringList mountArgs =
        mountAt == FolderBoundInside
            ? QStringList{QStringLiteral("--bind"), elsewhere, point}
            : QStringList{QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), point};
    if (QProcess::execute(QStringLiteral("mount"), mountArgs) != 0)
        QSKIP("cannot mount here");
    LoopMount held;
    QVERIFY(held.adopt(point));
    QVERIFY(TestHome::writeFile(point + QLatin1String("/other.dat"), ancient, "of the other mount"));

    // An estimate leaves it out of what a press would move, as the run does.
    const RunResult estimate = estimateCleaning(everyKindRequest(root));
    QCOMPARE(estimate.folders, 0);
    QCOMPARE(estimate.bytes, 0);
    const RunReport run = runCore(root);
    QCOMPARE(run.dirNum, 0);
    QCOMPARE(run.stayedFor, stays(StayReason::MountPoint, 1));
    QVERIFY(LoopMount::isMountPoint(point));
    QCOMPARE(TestHome::readAll(point + QLatin1String("/other.dat")), QByteArray("of the other mount"));
    QVERIFY(QFileInfo(month).isDir());
}

// On overlayfs with its layers on two file systems (a live system's
// persistence), files report the device of their layer: they are no mount
// points for that, and move.
void tst_TrashIntegrity::overlayWithLayersOnTwoFileSystems()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString lower = base.filePath(QStringLiteral("lower"));
    const QString upper = base.filePath(QStringLiteral("upper"));
    const QString merged = base.filePath(QStringLiteral("merged"));
    LoopMount lowerMount, upperMount, mergedMount;
    for (const QString &dir : {lower, upper, merged})
        QVERIFY(QDir().mkpath(dir));
    for (const QString &dir : {lower, upper}) {
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), dir})
            != 0)
            QSKIP("cannot mount a tmpfs here");
    }
    QVERIFY(lowerMount.adopt(lower));
    QVERIFY(upperMount.adopt(upper));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << QStringLiteral("/wxid/Files/old%1.pdf").arg(i);
        QVERIFY(TestHome::writeFile(lower + files.last(), ancient, "lower " + QByteArray::number(i)));
    }
    QVERIFY(QDir().mkpath(upper + QLatin1String("/data")));
    QVERIFY(QDir().mkpath(upper + QLatin1String("/work")));
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("overlay"), QStringLiteral("overlay"),
                           QStringLiteral("-o"),
                           QStringLiteral("lowerdir=%1,upperdir=%2/data,workdir=%2/work").arg(lower, upper), merged})
        != 0)
        QSKIP("cannot mount an overlay here");
    QVERIFY(mergedMount.adopt(merged));

    const RunReport run = runCore(merged + QLatin1String("/wxid"));
    QVERIFY2(run.stayedFor.isEmpty(), qPrintable(run.stayedFor.keys().join(QLatin1Char(' '))));
    QCOMPARE(run.fileNum, files.size());
    const QMap<QString, TestHome::TrashEntry> trashed = TestHome::entries(merged + QLatin1String("/.Trash-0"));
    for (int i = 0; i < files.size(); ++i) {
        QVERIFY(!QFileInfo::exists(merged + files.at(i)));
        QVERIFY2(trashed.contains(files.at(i).mid(1)), qPrintable(files.at(i)));
        QCOMPARE(TestHome::readAll(
                     TestHome::trashedFile(trashed.value(files.at(i).mid(1)), merged + QLatin1String("/.Trash-0"))),
                 "lower " + QByteArray::number(i));
    }
}

// exfat-fuse numbers inodes anew once the kernel forgets them: there an
// item is told by its type, size and modification time, and moves.
void tst_TrashIntegrity::inodeNumbersGivenAnew()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount an exFAT image and to drop the kernel's caches");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold a flush back");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("exfat"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why, QStringLiteral("exfat"), 64))
        QSKIP(qPrintable(why));
    const QString root = mnt + QLatin1String("/wxid");
    for (int m = 1; m <= 6; ++m)
        QVERIFY(TestHome::writeFile(root + QStringLiteral("/FileStorage/File/2001-0%1/a.pdf").arg(m), ancient, "old"));
    ::sync();

    QProcess *run = startCleanrun(this, root, {}, QProcessEnvironment::systemEnvironment(), holdFlush(1, 10));
    QVERIFY2(waitForInfoFiles(mnt + QLatin1String("/.Trash-0"), 6, false, run), "the info files did not appear");
    ::sync();
    QFile dropCaches(QStringLiteral("/proc/sys/vm/drop_caches"));
    QVERIFY(dropCaches.open(QIODevice::WriteOnly));
    QCOMPARE(dropCaches.write("3\n"), qint64(2));
    dropCaches.close();
    QVERIFY2(run->state() == QProcess::Running, "the run ended before the caches were dropped");
    QVERIFY(run->waitForFinished(120000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());
    QVERIFY2(result.stayedFor.isEmpty(), qPrintable(result.stayedFor.keys().join(QLatin1Char(' '))));
    QCOMPARE(result.dirNum, 6);
}

void tst_TrashIntegrity::nameInFilesTakenWhileHeld_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<bool>("folder"); // the item is a month folder, else a loose file
    QTest::addColumn<bool>("inside"); // a file saved inside the empty folder held, else in its place
    QTest::newRow("exFAT: a file saved over the empty file holding a file's trash name")
        << QStringLiteral("exfat") << false << false;
    QTest::newRow("exFAT: a file saved into the empty folder holding a month folder's trash name")
        << QStringLiteral("exfat") << true << true;
    QTest::newRow("NTFS: a file saved over the empty file holding a file's trash name")
        << QStringLiteral("ntfs") << false << false;
    QTest::newRow("NTFS: the empty folder holding a month folder's trash name swapped for a file")
        << QStringLiteral("ntfs") << true << false;
}

// Where the file system has no rename that refuses to replace, the item's
// trash name in files/ is held by an empty file or folder before the item
// is renamed onto it. What another program saves there while the run is
// held at that moment stays, byte for byte; the item goes under its next
// trash name, with its info file.
void tst_TrashIntegrity::nameInFilesTakenWhileHeld()
{
    QFETCH(QString, fileSystem);
    QFETCH(bool, folder);
    QFETCH(bool, inside);
    if (::geteuid() != 0)
        QSKIP("needs root to mount an exFAT or NTFS image through FUSE");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString top = base.filePath(QStringLiteral("disk"));
    LoopMount mount;
    QString why;
    if (!mount.mount(top, &why, fileSystem, 64))
        QSKIP(qPrintable(why));
    const QString root = top + QLatin1String("/wxid");
    const QString item =
        folder ? root + QLatin1String("/FileStorage/File/2018-03") : root + QLatin1String("/Files/a.pdf");
    QVERIFY(TestHome::writeFile(folder ? item + QLatin1String("/in.pdf") : item, ancient, "the old item"));
    const QString trash = top + QLatin1String("/.Trash-0");
    const QString taken = trash + QLatin1String("/files/") + QFileInfo(item).fileName();
    const QByteArray heldName = QFile::encodeName(QFileInfo(item).fileName());
    const QByteArray saved = "saved by another program";
    bool held = false, acted = false;
    Freedesktop::setReservationHoldForTesting([&](int, const char *name) {
        if (held || heldName != name)
            return;
        held = true;
        if (inside)
            acted = TestHome::writeFile(taken + QLatin1String("/saved.txt"), QDateTime::currentDateTime(), saved);
        else
            acted = (!folder || QDir().rmdir(taken)) && TestHome::writeFile(taken, QDateTime::currentDateTime(), saved);
    });
    const RunReport run = runCore(root);
    Freedesktop::setReservationHoldForTesting({});
    QVERIFY2(held, "the run never held the item's trash name with an empty file or folder");
    QVERIFY(acted);
    QCOMPARE(run.fileNum + run.dirNum, 1);
    QCOMPARE(TestHome::readAll(inside ? taken + QLatin1String("/saved.txt") : taken), saved);
    const QMap<QString, TestHome::TrashEntry> entries = TestHome::entries(trash);
    QCOMPARE(entries.keys(), QStringList{item.mid(top.size() + 1)});
    const TestHome::TrashEntry entry = entries.first();
    QVERIFY2(entry.name != QFileInfo(item).fileName(), qPrintable(entry.name));
    const QString landed = TestHome::trashedFile(entry, trash);
    QCOMPARE(TestHome::readAll(folder ? landed + QLatin1String("/in.pdf") : landed), QByteArray("the old item"));
}

void tst_TrashIntegrity::killedHoldingAName_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<bool>("putBack"); // the put-back is killed, else the run
    QTest::addColumn<QString>("at");   // cleanrun's --kill-at-reservation, or an injection of strace's
    QTest::newRow("exFAT: the run killed holding an info file's name")
        << QStringLiteral("exfat") << false << QStringLiteral("10:info");
    QTest::newRow("exFAT: the run killed holding an item's trash name")
        << QStringLiteral("exfat") << false << QStringLiteral("10:item");
    QTest::newRow("NTFS: the run killed holding an item's trash name")
        << QStringLiteral("ntfs") << false << QStringLiteral("30:item");
    QTest::newRow("exFAT: the put-back killed holding an item's place")
        << QStringLiteral("exfat") << true << QStringLiteral("20:item");
    QTest::newRow("NTFS: the put-back killed holding a month folder's place")
        << QStringLiteral("ntfs") << true << QStringLiteral("5:item");
    QTest::newRow("NTFS: the run killed with an info file in info/ and still in its own folder")
        << QStringLiteral("ntfs") << false << QStringLiteral("inject=unlinkat:signal=SIGKILL:when=1");
    QTest::newRow("NTFS: the put-back killed with a file back and still in files/")
        << QStringLiteral("ntfs") << true << QStringLiteral("inject=unlinkat:signal=SIGKILL");
}

// A kill while a name is held for a rename onto it (an empty file or
// folder made there a moment before) loses nothing, and the next run on
// that trash takes away what the kill left: the empty file or folder, the
// info file of an item that never moved, the second name of a file the
// put-back had linked back. No info file is left empty, and no place holds
// an empty stand-in for its item.
void tst_TrashIntegrity::killedHoldingAName()
{
    QFETCH(QString, fileSystem);
    QFETCH(bool, putBack);
    QFETCH(QString, at);
    if (::geteuid() != 0)
        QSKIP("needs root to mount an exFAT or NTFS image through FUSE");
    const bool injected = at.startsWith(QLatin1String("inject="));
    if (injected && !straceWorks())
        QSKIP("needs strace, able to trace a child here, to kill the put-back at its first removal in files/");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString top = base.filePath(QStringLiteral("disk"));
    LoopMount mount;
    QString why;
    if (!mount.mount(top, &why, fileSystem, 64))
        QSKIP(qPrintable(why));
    Storage storage;
    QString error;
    QVERIFY2(storage.make(top + QLatin1String("/wxid"), 300, 40, 9, &error), qPrintable(error));
    const QString trash = top + QLatin1String("/.Trash-0");
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    QStringList extra = putBack ? QStringList{QStringLiteral("--put-back")} : QStringList();
    QStringList prefix;
    // The run's first removal is that of an info file's name in its own
    // folder, once linked into info/; the put-back's first in files/, that
    // of a file's trash name once linked back in its place.
    if (injected && putBack)
        prefix = straceInto(QStringLiteral("/dev/null"),
                            {QStringLiteral("-e"), QStringLiteral("trace=unlinkat"), QStringLiteral("-P"),
                             trash + QLatin1String("/files"), QStringLiteral("-e"), at});
    else if (injected)
        prefix = straceInto(QStringLiteral("/dev/null"), {QStringLiteral("-e"), at});
    else
        extra << QStringLiteral("--kill-at-reservation") << at;
    QProcess *killed = startCleanrun(this, storage.root, extra, env, prefix);
    QVERIFY(killed->waitForFinished(120000));
    const QByteArray output = killed->readAllStandardOutput();
    QVERIFY2(killed->exitStatus() == QProcess::CrashExit || killed->exitCode() != 0, output.constData());
    QVERIFY2(putBack == output.contains("fileNum="), output.constData());

    // What the kill left, before the next run: an empty info file, an empty
    // stand-in in files/ or at a place, or a file of two names.
    auto emptyInInfo = [&] {
        int empty = 0;
        for (const QString &name : namesIn(trash + QLatin1String("/info")))
            empty += QFileInfo(trash + QLatin1String("/info/") + name).size() == 0;
        return empty;
    };
    auto emptyStandIns = [&] {
        int found = 0;
        for (const QString &name : namesIn(trash + QLatin1String("/files"))) {
            const QFileInfo info(trash + QLatin1String("/files/") + name);
            found += info.isDir() ? QDir(info.filePath()).isEmpty() : info.size() == 0;
        }
        for (const SampleItem &item : storage.sample.items) {
            const QFileInfo info(storage.root + QLatin1Char('/') + item.path);
            found += info.exists() && (info.isDir() ? QDir(info.filePath()).isEmpty() : info.size() == 0);
        }
        return found;
    };
    auto twoNames = [&] {
        int found = 0;
        for (const QString &folder : {QStringLiteral("/files/"), QStringLiteral("/info/")}) {
            for (const QString &name : namesIn(trash + folder))
                found += itemAllocation(trash + folder + name).names > 1;
        }
        return found;
    };
    if (at.endsWith(QLatin1String(":info")))
        QCOMPARE(emptyInInfo(), 1);
    else if (injected)
        QCOMPARE(twoNames(), 1);
    else
        QCOMPARE(emptyStandIns(), 1);
    int trashedFiles = 0, trashedFolders = 0;
    // A file linked back is both in its place and in the trash, one file of
    // two names: the one state between, which the next run ends.
    if (!injected)
        QVERIFY2(everyItemInOnePlace(storage, trash, top, &trashedFiles, &trashedFolders, &why), qPrintable(why));

    // The next run on that trash.
    const QString other = top + QLatin1String("/other");
    QVERIFY(TestHome::writeFile(other + QLatin1String("/Files/old.pdf"), ancient, "other"));
    QProcess *next = startCleanrun(this, other, {}, env);
    QVERIFY(next->waitForFinished(120000));
    QCOMPARE(parseCleanrun(next->readAllStandardOutput()).fileNum, 1);
    QCOMPARE(emptyInInfo(), 0);
    QCOMPARE(emptyStandIns(), 0);
    QCOMPARE(twoNames(), 0);
    QString incomplete;
    QVERIFY2(everyInfoFileComplete(trash, &incomplete), qPrintable(incomplete));
    QCOMPARE(itemsWithoutCompleteInfo(trash), QStringList());
    QVERIFY2(everyItemInOnePlace(storage, trash, top, &trashedFiles, &trashedFolders, &why,
                                 {other + QLatin1String("/Files/old.pdf")}),
             qPrintable(why));
    QCOMPARE(namesIn(trash).filter(QStringLiteral(".dusquill-run-")), QStringList());
}

void tst_TrashIntegrity::unreadableFolders_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 000: not to be opened") << 0000;
    QTest::newRow("mode 300: not to be listed") << 0300;
    QTest::newRow("mode 444: listed, but no entry's status") << 0444;
}

// A kind's folder that exists but cannot be read keeps what it holds, and
// the summary says so and names it.
void tst_TrashIntegrity::unreadableFolders()
{
    QFETCH(int, mode);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QStringList kept = {root + QLatin1String("/Files/a.pdf"), root + QLatin1String("/Files/b.pdf"),
                              root + QLatin1String("/FileStorage/File/2019-05/c.pdf")};
    for (const QString &path : kept)
        QVERIFY(TestHome::writeFile(path, ancient, "kept"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/FileStorage/Video/2019-05/d.mp4"), ancient, "moves"));
    const QString data = base.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));

    // Root reads every folder whatever its mode: the run is then made as
    // another user, who owns the tree.
    OtherUser user;
    QString why;
    if (::geteuid() == 0) {
        if (!user.create(&why))
            QSKIP(qPrintable(why));
        QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), user.name(), base.path()}), 0);
    }
    const QStringList folders = {QStringLiteral("Files"), QStringLiteral("FileStorage/File")};
    for (const QString &folder : folders)
        QCOMPARE(::chmod(QFile::encodeName(root + QLatin1Char('/') + folder).constData(), mode_t(mode)), 0);
    auto readable = [&] {
        for (const QString &folder : folders)
            ::chmod(QFile::encodeName(root + QLatin1Char('/') + folder).constData(), 0755);
    };
    const auto restore = qScopeGuard(readable);

    QProcess run;
    const QStringList args = {QStringLiteral(CLEANRUN), root, QStringLiteral("24")};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("HOME"), base.path());
    run.setProcessEnvironment(env);
    if (::geteuid() == 0)
        run.start(QStringLiteral("runuser"),
                  QStringList{QStringLiteral("-u"), user.name(), QStringLiteral("--")} + args);
    else
        run.start(args.first(), args.mid(1));
    QVERIFY(run.waitForFinished(60000));
    const RunReport result = parseCleanrun(run.readAllStandardOutput());
    readable();

    QCOMPARE(result.dirNum, 1);
    QCOMPARE(result.fileNum, 0);
    QCOMPARE(result.unreadable, folders);
    QVERIFY2(result.summary.endsWith(s("\n有2个文件夹无法读取，其中的内容未能清理：Files、FileStorage/File")),
             qPrintable(result.summary));
    for (const QString &path : kept)
        QCOMPARE(TestHome::readAll(path), QByteArray("kept"));
}

// Info files written again, after the user emptied the trash while a batch
// waited, are on disk before they have their names, as the first ones were:
// a power cut right after leaves none of them empty.
void tst_TrashIntegrity::rewrittenInfoFilesOnDiskFirst()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a file system image");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold the run back");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("mnt"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why, QStringLiteral("ext4"), 64))
        QSKIP(qPrintable(why));
    const int count = 60; // the run's first batch
    QVERIFY(!makeOldFiles(mnt + QLatin1String("/wxid"), count).isEmpty());
    ::sync();
    const QString trash = mnt + QLatin1String("/.Trash-0");
    // The first item's rename is held while the trash is emptied, and every
    // flush after the batch's first while the copy is taken.
    QProcess *run = startCleanrun(this, mnt + QLatin1String("/wxid"), {}, QProcessEnvironment::systemEnvironment(),
                                  straceInjecting({heldFor(QStringLiteral("renameat2:when=1"), 5),
                                                   heldFor(QStringLiteral("syncfs:when=2+"), 15)}));
    QVERIFY2(waitForInfoFiles(trash, count, true, run), "the info files did not get their names");
    for (const QString &name : namesIn(trash + QLatin1String("/info")))
        QVERIFY(QFile::remove(trash + QLatin1String("/info/") + name));
    QVERIFY2(waitForInfoFiles(trash, count, true, run), "the vanished info files were not written again");
    // ext4 commits its journal every five seconds; the contents of files not
    // flushed reach the disk far later.
    QTest::qWait(7000);
    QVERIFY2(run->state() == QProcess::Running, "the run ended before the copy: its last flush was not held back");
    DiskCopy copy(base.path());
    QVERIFY(copy.take(mount));
    QVERIFY(run->waitForFinished(120000));
    QCOMPARE(parseCleanrun(run->readAllStandardOutput()).fileNum, count);

    LoopMount copied;
    QVERIFY(copy.mount(&copied));
    QVERIFY2(everyInfoFileComplete(copy.dir() + QLatin1String("/.Trash-0"), &why), qPrintable(why));
    QCOMPARE(itemsWithoutCompleteInfo(copy.dir() + QLatin1String("/.Trash-0")), QStringList());
}

// The user empties the trash while a batch waits, and the disk is full by
// the time its info files are written again: each item whose info file
// cannot be written goes back to its place and counts as staying, not as
// moved.
void tst_TrashIntegrity::vanishedInfoFilesThatCannotBeWrittenAgain()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a file system image");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold the run back");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("mnt"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why))
        QSKIP(qPrintable(why));
    const int count = 60; // the run's first batch
    const QStringList files = makeOldFiles(mnt + QLatin1String("/wxid"), count);
    QVERIFY(!files.isEmpty());
    const QString trash = mnt + QLatin1String("/.Trash-0");
    QProcess *run = startCleanrun(this, mnt + QLatin1String("/wxid"), {}, QProcessEnvironment::systemEnvironment(),
                                  holdCall(QStringLiteral("renameat2:when=1"), 5));
    QVERIFY2(waitForInfoFiles(trash, count, true, run), "the info files did not get their names");
    for (const QString &name : namesIn(trash + QLatin1String("/info")))
        QVERIFY(QFile::remove(trash + QLatin1String("/info/") + name));
    QFile filler(mnt + QLatin1String("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Large blocks first, then single ones, and again once written out (what
    // the file system held back for their allocation is free by then): not
    // one block is left.
    for (int round = 0; round < 2; ++round) {
        for (const int size : {1024 * 1024, 4096}) {
            const QByteArray block(size, 'x');
            while (filler.write(block) == block.size()) {}
        }
        ::fsync(filler.handle());
    }
    QVERIFY2(run->state() == QProcess::Running, "the run ended before the disk was full");
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    // What could be written again before the disk was full stays in the
    // trash beside it; everything else is back in its place, and told so.
    const QMap<QString, TestHome::TrashEntry> trashed = TestHome::entries(trash);
    QCOMPARE(namesIn(trash + QLatin1String("/files")).size(), trashed.size());
    QCOMPARE(result.fileNum, trashed.size());
    QVERIFY2(result.fileNum < count, "every info file was written again: the disk was not full");
    QCOMPARE(result.stayedFor, stays(StayReason::InfoFileNotWritten, count - result.fileNum));
    for (int i = 0; i < count; ++i) {
        const QByteArray content = "old " + QByteArray::number(i);
        // A mount's trash records paths from the mount's top.
        const auto entry = trashed.constFind(QDir(mnt).relativeFilePath(files.at(i)));
        if (entry != trashed.constEnd()) {
            QVERIFY(isCompleteInfo(entry->infoContent));
            QCOMPARE(TestHome::readAll(TestHome::trashedFile(*entry, trash)), content);
        } else {
            QCOMPARE(TestHome::readAll(files.at(i)), content);
        }
    }
}

void tst_TrashIntegrity::infoFilesRemovedMidBatch_data()
{
    QTest::addColumn<bool>("watched");
    QTest::newRow("the removals told by the kernel") << true;
    QTest::newRow("each info file looked for") << false;
}

// The user removes the info files of the trash while a batch is half moved,
// as a client that empties the trash does first: every item of the batch
// ends in the trash beside its complete info file again, those that moved
// after the removal as much as those before it.
void tst_TrashIntegrity::infoFilesRemovedMidBatch()
{
    QFETCH(bool, watched);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const TracedOldFiles old(base, 40); // all in the run's first batch
    QVERIFY(!old.files.isEmpty());
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(old.env.value(QStringLiteral("XDG_DATA_HOME"))));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });

    RunHold hold([](const RunProgress &progress) { return progress.counts().files >= 15; });
    Trash::Tuning tuning;
    tuning.watchRemovals = watched;
    RunProgress progress;
    RunResult result;
    QThread *run = QThread::create([&] { result = runCleaning(everyKindRequest(old.root), tuning, &progress); });
    run->start();
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), 60000);
    const QString info = old.trash + QLatin1String("/info");
    const QStringList removed = namesIn(info);
    for (const QString &name : removed)
        QVERIFY(QFile::remove(info + QLatin1Char('/') + name));
    // The batch's info files all have their names before its first rename.
    QCOMPARE(removed.size(), old.files.size());
    hold.release();
    QVERIFY(run->wait(60000));
    delete run;

    QCOMPARE(result.files, old.files.size());
    QString why;
    QVERIFY2(eachInTrashWithItsInfoFile(old.files, old.trash, &why), qPrintable(why));
}

void tst_TrashIntegrity::renameOrderNeedsAJournal_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::newRow("ext2") << QStringLiteral("ext2");
    QTest::newRow("ext4 without a journal") << QStringLiteral("ext4-nojournal");
    QTest::newRow("ext4 with its journal") << QStringLiteral("ext4");
}

// Without a journal nothing keeps the order of links and renames on the
// disk: the items' renames may be written back before the info files'
// names. The copy is taken once files/ alone is on disk; had the names not
// been flushed before the items moved, it would show items no client lists.
void tst_TrashIntegrity::renameOrderNeedsAJournal()
{
    QFETCH(QString, fileSystem);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a file system image");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold a flush back");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("mnt"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why, fileSystem, 64))
        QSKIP(qPrintable(why));
    const int count = 60; // the run's first batch
    QVERIFY(!makeOldFiles(mnt + QLatin1String("/wxid"), count).isEmpty());
    ::sync();
    const QString files = mnt + QLatin1String("/.Trash-0/files");
    QProcess *run = startCleanrun(this, mnt + QLatin1String("/wxid"), {}, QProcessEnvironment::systemEnvironment(),
                                  holdCall(QStringLiteral("syncfs:when=2+"), 15));
    QVERIFY2(waitForNames(files, count, run), "the items did not reach the trash");
    const int filesFd = ::open(QFile::encodeName(files).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(filesFd >= 0);
    QCOMPARE(::fsync(filesFd), 0);
    ::close(filesFd);
    QVERIFY2(run->state() == QProcess::Running, "the run ended before the copy: its last flush was not held back");
    DiskCopy copy(base.path());
    QVERIFY(copy.take(mount));
    QVERIFY(run->waitForFinished(120000));

    LoopMount copied;
    QVERIFY(copy.mount(&copied));
    const QString copiedTrash = copy.dir() + QLatin1String("/.Trash-0");
    QCOMPARE(namesIn(copiedTrash + QLatin1String("/files")).size(), count);
    QCOMPARE(itemsWithoutCompleteInfo(copiedTrash), QStringList());
}

void tst_TrashIntegrity::leftoversOfOthersStay_data()
{
    QTest::addColumn<QString>("folder"); // beside files/ and info/; empty: the one a killed run left
    QTest::newRow("named as runs once named theirs, after a process that does not live")
        << QStringLiteral(".dusquill-unfinished-4000004");
    QTest::newRow("named so, with a sign before the number") << QStringLiteral(".dusquill-unfinished-+4000005");
    QTest::newRow("named as a run names its own, without a run's record") << QStringLiteral(".dusquill-run-4000006");
    QTest::newRow("a killed run's own folder, with files the user put there") << QString();
}

// A folder beside the trash's files/ and info/ is a dead run's only when
// it can be shown to be: named as runs name theirs, its lock free, a run's
// record in it. Even there only what the run made goes: the user's text,
// links, a file of several names, another user's file, and in a folder
// that is no run's, look-alikes of what a run writes, all stay.
void tst_TrashIntegrity::leftoversOfOthersStay()
{
    QFETCH(QString, folder);
    if (folder.isEmpty() && !straceWorks())
        QSKIP("needs strace, able to trace a child here, to kill a run at a chosen call");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QString data = base.filePath(QStringLiteral("data"));
    const QString trash = data + QLatin1String("/Trash");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    QStringList files = makeOldFiles(root, 20);
    QVERIFY(!files.isEmpty());
    const QString outside = base.filePath(QStringLiteral("outside.txt"));
    QVERIFY(TestHome::writeFile(outside, ancient, "outside"));

    if (folder.isEmpty()) {
        // Killed at its first flush: its record is written, and its info
        // files, without a name, vanish with it.
        QProcess *killed = startCleanrun(this, root, {}, env,
                                         straceInjecting({QStringLiteral("inject=syncfs:signal=SIGKILL:when=1")}));
        QVERIFY(killed->waitForFinished(60000));
        QVERIFY2(killed->exitStatus() == QProcess::CrashExit, "the run was not killed");
        folder = namesIn(trash).filter(QRegularExpression(QStringLiteral("^\\.dusquill-run-"))).value(0);
        QVERIFY2(!folder.isEmpty(), qPrintable(namesIn(trash).join(QLatin1Char(' '))));
        QVERIFY(QFileInfo::exists(trash + QLatin1Char('/') + folder + QLatin1String("/batch")));
    } else {
        QVERIFY(QDir().mkpath(trash + QLatin1Char('/') + folder));
        // Look-alikes of an info file a run writes: complete, recording an
        // item still in its place, and one cut short to nothing.
        QVERIFY(TestHome::writeFile(trash + QLatin1Char('/') + folder + QLatin1String("/7"), ancient,
                                    "[Trash Info]\nPath=" + QFile::encodeName(files.first()).toPercentEncoding("/")
                                        + "\nDeletionDate=2020-01-01T00:00:00\n"));
        QVERIFY(TestHome::writeFile(trash + QLatin1Char('/') + folder + QLatin1String("/8"), ancient, QByteArray()));
    }
    const QString in = trash + QLatin1Char('/') + folder + QLatin1Char('/');
    QVERIFY(TestHome::writeFile(in + QLatin1String("notes.txt"), ancient, "the user's notes"));
    QVERIFY(TestHome::writeFile(in + QLatin1String("12"), ancient, "the user's, under a number"));
    QVERIFY(QFile::link(outside, in + QLatin1String("9")));
    QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(in + QLatin1String("10")).constData()),
             0);
    if (::geteuid() == 0) {
        QVERIFY(TestHome::writeFile(in + QLatin1String("11"), ancient, "another user's"));
        QCOMPARE(::chown(QFile::encodeName(in + QLatin1String("11")).constData(), 65534, 65534), 0);
    }
    QMap<QString, QByteArray> before;
    for (const QString &name : namesIn(in)) {
        if (name != QLatin1String("batch") && name != QLatin1String("batch-2")) // the run's records
            before.insert(name, QFileInfo(in + name).isSymLink() ? QFile::symLinkTarget(in + name).toUtf8()
                                                                 : TestHome::readAll(in + name));
    }

    QProcess *run = startCleanrun(this, root, {}, env);
    QVERIFY(run->waitForFinished(60000));
    QCOMPARE(parseCleanrun(run->readAllStandardOutput()).fileNum, files.size());

    QMap<QString, QByteArray> after;
    for (const QString &name : namesIn(in))
        after.insert(name, QFileInfo(in + name).isSymLink() ? QFile::symLinkTarget(in + name).toUtf8()
                                                            : TestHome::readAll(in + name));
    QCOMPARE(after, before);
    QCOMPARE(TestHome::readAll(outside), QByteArray("outside"));
}

// A run in a pid namespace of its own sees no process of another run's
// number: it tells a live run by the lock on its folder, and leaves the
// info files that run is writing alone.
void tst_TrashIntegrity::liveRunInAnotherPidNamespace()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount an exFAT image and to make a pid namespace");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold a flush back");
    if (!haveProgram("unshare"))
        QSKIP("unshare is not installed");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("exfat"));
    LoopMount mount;
    QString why;
    // exFAT has no files without a name: the info files wait in the run's
    // own folder for their flush.
    if (!mount.mount(mnt, &why, QStringLiteral("exfat"), 64))
        QSKIP(qPrintable(why));
    const int count = 60; // the run's first batch
    QVERIFY(!makeOldFiles(mnt + QLatin1String("/wxid_a"), count).isEmpty());
    QVERIFY(!makeOldFiles(mnt + QLatin1String("/wxid_b"), 3).isEmpty());
    ::sync();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess *live = startCleanrun(this, mnt + QLatin1String("/wxid_a"), {}, env, holdFlush(1, 20));
    QVERIFY2(waitForInfoFiles(mnt + QLatin1String("/.Trash-0"), count, false, live), "the info files were not written");

    QProcess *other = startCleanrun(this, mnt + QLatin1String("/wxid_b"), {}, env,
                                    {QStringLiteral("unshare"), QStringLiteral("--pid"), QStringLiteral("--fork")});
    QVERIFY(other->waitForFinished(60000));
    QCOMPARE(parseCleanrun(other->readAllStandardOutput()).fileNum, 3);
    QVERIFY2(live->state() == QProcess::Running, "the first run ended before the second: its flush was not held back");
    QVERIFY(live->waitForFinished(120000));
    const RunReport result = parseCleanrun(live->readAllStandardOutput());
    QVERIFY2(result.stayedFor.isEmpty(), qPrintable(result.stayedFor.keys().join(QLatin1Char(' '))));
    QCOMPARE(result.fileNum, count);
}

// An old file replaced by a young one right before its move, and its name
// taken once more before the young one could go back: the young file stays
// in the trash with its complete info file, where every client shows it
// and it can be restored, and it is counted. In files/ without an info
// file it would be invisible, and the next emptying would delete it.
void tst_TrashIntegrity::youngFileWhosePlaceIsTakenAgain()
{
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold the renames back");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QString old = root + QLatin1String("/Files/report.pdf");
    QVERIFY(TestHome::writeFile(old, ancient, "old"));
    const QString data = base.filePath(QStringLiteral("data"));
    const QString trash = data + QLatin1String("/Trash");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);

    // The item's rename, then its way back, each held for seconds.
    QProcess *run = startCleanrun(this, root, {}, env, holdCall(QStringLiteral("renameat2:when=1+"), 6));
    QVERIFY2(waitUntilHeldIn(run, SYS_renameat2), "the item's rename was not held");
    QVERIFY(TestHome::writeFile(old + QLatin1String(".new"), QDateTime::currentDateTime(), "young"));
    QCOMPARE(::rename(QFile::encodeName(old + QLatin1String(".new")).constData(), QFile::encodeName(old).constData()),
             0);
    QVERIFY2(waitForNames(trash + QLatin1String("/files"), 1, run), "nothing reached the trash");
    QVERIFY(TestHome::writeFile(old, QDateTime::currentDateTime(), "newest"));
    QVERIFY2(run->state() == QProcess::Running, "the run ended before the name was taken again");
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    QCOMPARE(TestHome::readAll(old), QByteArray("newest"));
    QCOMPARE(itemsWithoutCompleteInfo(trash), QStringList());
    const QMap<QString, TestHome::TrashEntry> trashed = TestHome::entries(trash);
    QCOMPARE(trashed.keys(), QStringList{old});
    QCOMPARE(TestHome::readAll(TestHome::trashedFile(trashed.value(old), trash)), QByteArray("young"));
    QCOMPARE(result.fileNum, 1);
    bool listed = false;
    const QStringList listing = trashListPathsUnder(base.path(), env, &listed);
    if (!listed)
        QSKIP("trash-list is not installed; the trash was checked directly");
    QCOMPARE(listing, QStringList{old});
}

void tst_TrashIntegrity::namesTakenWhileARenameIsHeld_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one file: what landed looked up at once") << 1;
    QTest::newRow("forty: the folder's watch tells the names taken") << 40;
}

// While the first item's rename is held, after its judging, a program saves
// a new version of every file: whichever the held rename takes is the new
// one, and goes back; the rest are no longer what was judged. Nothing young
// stays in the trash, in a folder of one file or of many.
void tst_TrashIntegrity::namesTakenWhileARenameIsHeld()
{
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold the renames back");
    QFETCH(int, count);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const TracedOldFiles old(base, count);
    QVERIFY(!old.files.isEmpty());

    QProcess *run = startCleanrun(this, old.root, {}, old.env, holdCall(QStringLiteral("renameat2:when=1"), 3));
    QVERIFY2(waitUntilHeldIn(run, SYS_renameat2), "the first rename was not held");
    for (const QString &path : old.files) {
        QVERIFY(TestHome::writeFile(path + QLatin1String(".new"), QDateTime::currentDateTime(), "young"));
        QCOMPARE(
            ::rename(QFile::encodeName(path + QLatin1String(".new")).constData(), QFile::encodeName(path).constData()),
            0);
    }
    QVERIFY2(run->state() == QProcess::Running, "the run ended before the names were taken");
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    QCOMPARE(namesIn(old.trash + QLatin1String("/files")), QStringList());
    QCOMPARE(namesIn(old.trash + QLatin1String("/info")), QStringList());
    for (const QString &path : old.files)
        QCOMPARE(TestHome::readAll(path), QByteArray("young"));
    QCOMPARE(result.fileNum, 0);
    QCOMPARE(result.stayedFor, stays(StayReason::ChangedSinceListed, count));
}

void tst_TrashIntegrity::fewOpenFiles_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("window"); // through the window, which holds descriptors of its own
    for (const int limit : {64, 20, 16}) {
        QTest::addRow("WeChat Files, %d open files", limit) << int(ClientLayout::Classic) << limit << false;
        QTest::addRow("xwechat_files, a chat's pictures by month, %d open files", limit)
            << int(ClientLayout::Current) << limit << false;
    }
    QTest::newRow("WeChat Files, through the window, 20 open files") << int(ClientLayout::Classic) << 20 << true;
    QTest::newRow("xwechat_files, through the window, 20 open files") << int(ClientLayout::Current) << 20 << true;
}

// Under a low limit on open files the run holds fewer folders and info
// files open at once, as many as the descriptors left allow, and writes the
// rest of a batch's info files once those are let go: every old item of
// either layout moves, and no readable folder is called unreadable.
void tst_TrashIntegrity::fewOpenFiles()
{
    QFETCH(int, layout);
    QFETCH(int, limit);
    QFETCH(bool, window);
    if (!haveProgram("prlimit"))
        QSKIP("prlimit is not installed");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    SampleOptions options;
    options.seed = 23;
    options.layout = ClientLayout(layout);
    options.looseFiles = 900;
    options.monthFolders = 120;
    options.chats = 40;
    options.chatMonths = 40;
    options.filesPerFolder = 1;
    options.fileBytes = 16;
    SampleStorage sample;
    QString error;
    QVERIFY2(makeSampleStorage(root, options, &sample, &error), qPrintable(error));
    int oldFiles = 0, oldFolders = 0;
    for (const SampleItem &item : qAsConst(sample.items)) {
        if (item.ageMonths > 24)
            ++(item.isFolder ? oldFolders : oldFiles);
    }
    QVERIFY(oldFiles + oldFolders > 500);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));

    // The limit is the run's own: what this process passes on comes on top.
    const int ownLimit = limit + descriptorsPassedOn();
    const QStringList limited = {QStringLiteral("prlimit"), QStringLiteral("--nofile=%1:%1").arg(ownLimit)};
    if (window) {
        QProcess run;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.start(limited.first(), limited.mid(1) + QStringList{QStringLiteral(WINDOWRUN), root, QStringLiteral("24")});
        QVERIFY(run.waitForFinished(300000));
        const QStringList output = QString::fromUtf8(run.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(output.value(0), QStringLiteral("fileNum=%1 dirNum=%2").arg(oldFiles).arg(oldFolders));
        // Nothing stayed and every folder was read: the summary's counts and
        // space alone.
        QCOMPARE(output.size(), 3);
        return;
    }
    QProcess *run = startCleanrun(this, root, {}, env, limited);
    QVERIFY(run->waitForFinished(300000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());
    QVERIFY2(result.stayedFor.isEmpty(), qPrintable(result.stayedFor.keys().join(QLatin1Char(' '))));
    QCOMPARE(result.unreadable, QStringList());
    QCOMPARE(result.fileNum, oldFiles);
    QCOMPARE(result.dirNum, oldFolders);
    // The space told is all that moved: each moved folder walked to its end
    // with the descriptors the limit leaves.
    const QDir trashFiles(base.filePath(QStringLiteral("data/Trash/files")));
    QSet<QPair<quint64, quint64>> seen;
    qint64 moved = 0;
    for (const QString &name :
         trashFiles.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        moved += allocatedBytes(trashFiles.filePath(name), &seen);
    QVERIFY2(result.summary.contains(spaceText(moved)),
             qPrintable(spaceText(moved) + QLatin1Char(' ') + result.summary));
}

enum class WalkFault {
    None,
    SwappedBeforeItsWalk,   ///< a folder left for later, put in place of another before the walk comes back to it
    CannotBeOpened,         ///< a folder inside that will not open
    DeferredCannotBeOpened, ///< a folder left for later that will not open when the walk comes back to it
};
Q_DECLARE_METATYPE(WalkFault)

namespace {

/// Makes the folder at `path`, `inside` the measured item, refuse to be
/// opened by the walk: at mode 000 for an ordinary user; for root, who
/// opens anything, through the walk's hook. Put back when it ends.
class UnopenableFolder
{
public:
    UnopenableFolder(const QString &path, const QByteArray &inside) : m_path(QFile::encodeName(path))
    {
        if (::geteuid() == 0)
            setSpaceWalkOpenForTesting(
                [inside](const QByteArray &folder, bool) { return folder == inside ? EACCES : 0; });
        else
            m_chmodded = ::chmod(m_path.constData(), 0) == 0;
    }
    ~UnopenableFolder() { openAgain(); }
    UnopenableFolder(const UnopenableFolder &) = delete;
    UnopenableFolder &operator=(const UnopenableFolder &) = delete;

    bool isHeld() const { return ::geteuid() == 0 || m_chmodded; }
    /// Lets it open again, where it is now: at `movedTo` once moved.
    void openAgain(const QString &movedTo = QString())
    {
        setSpaceWalkOpenForTesting({});
        if (m_chmodded)
            ::chmod(movedTo.isEmpty() ? m_path.constData() : QFile::encodeName(movedTo).constData(), 0755);
        m_chmodded = false;
    }

private:
    QByteArray m_path;
    bool m_chmodded = false;
};

} // namespace

void tst_TrashIntegrity::spaceWalkShortOfDescriptors_data()
{
    QTest::addColumn<int>("spare"); // descriptors left to the walk
    QTest::addColumn<WalkFault>("fault");
    QTest::newRow("one for each level") << 16 << WalkFault::None;
    QTest::newRow("two") << 2 << WalkFault::None;
    QTest::newRow("one") << 1 << WalkFault::None;
    // With descriptors to spare, side/deeper is left for later as if none
    // were left for it; with one, the first folder the walk comes back to.
    QTest::newRow("a folder left for later, swapped before its walk") << 16 << WalkFault::SwappedBeforeItsWalk;
    QTest::newRow("one, the first folder left for later, swapped before its walk")
        << 1 << WalkFault::SwappedBeforeItsWalk;
    QTest::newRow("a folder inside that cannot be opened") << 16 << WalkFault::CannotBeOpened;
    QTest::newRow("a folder left for later that cannot be opened") << 16 << WalkFault::DeferredCannotBeOpened;
}

// A folder's size walk that finds no descriptor left for a folder inside
// walks it once those above it are let go: under a low limit nothing is
// left out of the space a run tells. What cannot be walked after all (a
// folder put in place of the one listed before the walk comes back to it,
// one that will not open) is left out, and the space is told incomplete.
void tst_TrashIntegrity::spaceWalkShortOfDescriptors()
{
    QFETCH(int, spare);
    QFETCH(WalkFault, fault);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // Eight levels, each with a file and two folders at the top; one file of
    // two names, counted once; a file deep in the side folder.
    const QString top = base.filePath(QStringLiteral("top"));
    QString level = top;
    const QString deeper = top + QLatin1String("/side/deeper");
    QVERIFY(QDir().mkpath(deeper));
    QVERIFY(writeRawFile(QFile::encodeName(deeper + QLatin1String("/g")), QByteArray(30000, 'g'),
                         QDateTime::currentDateTime()));
    for (int depth = 0; depth < 8; ++depth) {
        QVERIFY(writeRawFile(QFile::encodeName(level + QLatin1String("/f")), QByteArray(5000 * (depth + 1), 'x'),
                             QDateTime::currentDateTime()));
        level += QLatin1String("/d");
        QVERIFY(QDir().mkdir(level));
    }
    QVERIFY(::link(QFile::encodeName(top + QLatin1String("/f")).constData(),
                   QFile::encodeName(level + QLatin1String("/same")).constData())
            == 0);
    qint64 expected = allocatedBytes(top);
    if (fault == WalkFault::CannotBeOpened || fault == WalkFault::DeferredCannotBeOpened)
        expected -= allocatedBytes(deeper + QLatin1String("/g")); // all but what side/deeper holds
    std::unique_ptr<UnopenableFolder> unopenable;
    if (fault == WalkFault::CannotBeOpened) {
        unopenable.reset(new UnopenableFolder(deeper, "side/deeper"));
        QVERIFY(unopenable->isHeld());
    }
    // Where the walk comes back to the folder it left for later: the one
    // listed is taken away and another put in its place, with a file.
    const QString away = base.filePath(QStringLiteral("away"));
    QByteArray swapped;
    bool swapDone = false;
    if (fault == WalkFault::SwappedBeforeItsWalk || fault == WalkFault::DeferredCannotBeOpened) {
        const bool leaveDeeper = spare >= 16;
        setSpaceWalkOpenForTesting([&, leaveDeeper](const QByteArray &folder, bool deferred) {
            if (!deferred)
                return leaveDeeper && folder == "side/deeper" ? EMFILE : 0;
            if (fault == WalkFault::DeferredCannotBeOpened)
                return folder == "side/deeper" ? EACCES : 0;
            if (swapped.isEmpty()) {
                swapped = folder;
                const QByteArray at = QFile::encodeName(top) + '/' + folder;
                // One descriptor at most is free here.
                swapDone = ::rename(at.constData(), QFile::encodeName(away).constData()) == 0
                           && ::mkdir(at.constData(), 0755) == 0
                           && writeRawFile(at + "/impostor", QByteArray(64000, 'i'), ancient);
            }
            return 0;
        });
    }
    const auto unhook = qScopeGuard([] { setSpaceWalkOpenForTesting({}); });

    const Freedesktop::Fd folder(
        ::open(QFile::encodeName(base.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(folder.isValid());
    struct stat st;
    QCOMPARE(::fstatat(folder.get(), "top", &st, AT_SYMLINK_NOFOLLOW), 0);
    struct rlimit before;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit low = before;
    low.rlim_cur = rlim_t(descriptorsOpen() + spare);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QSet<QPair<dev_t, ino_t>> seen;
    const ItemSpace space = Freedesktop::spaceOfEntry(folder.get(), "top", st, false, &seen);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
    if (fault == WalkFault::SwappedBeforeItsWalk) {
        QVERIFY2(swapDone, swapped.isEmpty() ? "the walk left nothing for later" : swapped.constData());
        // All that is there now, but for what took the swapped folder's
        // place; the folder listed counts as itself, without what it holds.
        const QString impostor = top + QLatin1Char('/') + QString::fromUtf8(swapped);
        expected = allocatedBytes(top) - allocatedBytes(impostor) + itemAllocation(away).bytes;
        QVERIFY(allocatedBytes(away) > itemAllocation(away).bytes);
    }
    QCOMPARE(space.allocated, expected);
    QCOMPARE(space.incomplete, fault != WalkFault::None);
}

void tst_TrashIntegrity::spaceNotAllMeasured_data()
{
    QTest::addColumn<WalkFault>("fault");
    QTest::newRow("a folder inside that cannot be opened") << WalkFault::CannotBeOpened;
    QTest::newRow("a folder left for later, swapped before its walk") << WalkFault::SwappedBeforeItsWalk;
}

// A moved folder whose walk could not measure all of it counts what it
// measured, and the line before the press and the summary say that the
// space is at least that: what could not be measured is never silently
// left out.
void tst_TrashIntegrity::spaceNotAllMeasured()
{
    QFETCH(WalkFault, fault);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QString loose = root + QLatin1String("/Files/report.pdf");
    const QString month = root + QLatin1String("/FileStorage/File/2019-05");
    const QString sub = month + QLatin1String("/sub");
    QVERIFY(TestHome::writeFile(loose, ancient, QByteArray(10000, 'r')));
    QVERIFY(TestHome::writeFile(month + QLatin1String("/a.pdf"), ancient, QByteArray(20000, 'a')));
    QVERIFY(TestHome::writeFile(sub + QLatin1String("/b.pdf"), ancient, QByteArray(300000, 'b')));
    // What can be measured: all but what sub holds, sub itself counted.
    const qint64 measured =
        allocatedBytes(loose) + allocatedBytes(month) - allocatedBytes(sub + QLatin1String("/b.pdf"));
    const QString saysAtLeast =
        s("这些文件和文件夹至少占用 %1，清空回收站后即可释放。其中1项有部分内容无法读取，其大小未计在内。")
            .arg(spaceText(measured));

    std::unique_ptr<UnopenableFolder> unopenable;
    QString away;
    bool swapDone = false;
    if (fault == WalkFault::CannotBeOpened) {
        unopenable.reset(new UnopenableFolder(sub, "sub"));
        QVERIFY(unopenable->isHeld());
        // The line before the press measures as the press does.
        const RunResult estimate = estimateCleaning(everyKindRequest(root));
        QCOMPARE(estimate.spaceIncomplete, 1);
        QCOMPARE(estimate.bytes, measured);
        QVERIFY2(
            estimateText(estimate).startsWith(
                s("按确定将移入回收站：文件1个，文件夹1个，至少占用 %1\n其中1项有部分内容无法读取，其大小未计在内。")
                    .arg(spaceText(measured))),
            qPrintable(estimateText(estimate)));
    } else {
        // sub is left for later as if no descriptor were left for it, and
        // swapped for another folder before the walk comes back to it.
        away = base.filePath(QStringLiteral("away"));
        setSpaceWalkOpenForTesting([&](const QByteArray &folder, bool deferred) {
            if (folder != "sub")
                return 0;
            if (!deferred)
                return EMFILE;
            // Where the month folder is as it is measured: in the trash,
            // once it has moved.
            const QString moved = TestHome::trashedFile(TestHome::entries().value(month));
            const QByteArray at = QFile::encodeName(QFileInfo::exists(sub) ? sub : moved + QLatin1String("/sub"));
            swapDone = ::rename(at.constData(), QFile::encodeName(away).constData()) == 0
                       && ::mkdir(at.constData(), 0755) == 0
                       && writeRawFile(at + "/impostor", QByteArray(64000, 'i'), ancient);
            return 0;
        });
    }
    const auto unhook = qScopeGuard([] { setSpaceWalkOpenForTesting({}); });

    const RunResult result = runCleaning(everyKindRequest(root));
    setSpaceWalkOpenForTesting({});
    QCOMPARE(result.files, 1);
    QCOMPARE(result.folders, 1);
    QVERIFY(!QFileInfo::exists(month));
    const TestHome::TrashEntry entry = TestHome::entries().value(month);
    QVERIFY2(!entry.name.isEmpty(), "the month folder is not in the trash");
    if (unopenable)
        unopenable->openAgain(TestHome::trashedFile(entry) + QLatin1String("/sub"));
    if (fault == WalkFault::SwappedBeforeItsWalk)
        QVERIFY(swapDone);
    QCOMPARE(result.spaceIncomplete, 1);
    QCOMPARE(result.bytes, measured);
    const QStringList summary = runSummary(result).split(QLatin1Char('\n'));
    QVERIFY2(summary.contains(saysAtLeast), qPrintable(summary.join(QLatin1Char('\n'))));
}

// Where a batch's share of descriptors runs out, the batch ends there and
// the next one takes the rest: every info file is given its name by a link
// from no name, none is written in the run's own folder and renamed into
// info/, and no item is lost or moved twice where a batch was cut short.
void tst_TrashIntegrity::batchesEndWhereNamelessInfoFilesRunOut()
{
    if (!haveProgram("prlimit"))
        QSKIP("prlimit is not installed");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to see how each info file is named");
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4096))
        QSKIP("the hard limit on open files here is below the 4096 the run is given");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QString why;
    if (!namelessFilesIn(base.path(), &why))
        QSKIP(qPrintable(why));
    // Under 4096 open files a batch may hold 1536 info files open: the
    // fourth batch, of up to 4096 items, ends after 1536 of them.
    const TracedOldFiles old(base, 4000);
    QVERIFY(!old.files.isEmpty());

    QProcess *run = startCleanrun(this, old.root, {}, old.env,
                                  QStringList{QStringLiteral("prlimit"), QStringLiteral("--nofile=4096:4096")}
                                      + straceInto(old.log, {QStringLiteral("-y"), QStringLiteral("-e"),
                                                             QStringLiteral("trace=linkat,renameat2")}));
    QVERIFY(run->waitForFinished(300000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());
    QVERIFY2(result.stayedFor.isEmpty(), qPrintable(result.stayedFor.keys().join(QLatin1Char(' '))));
    QCOMPARE(result.fileNum, old.files.size());
    QVERIFY2(eachInTrashWithItsInfoFile(old.files, old.trash, &why), qPrintable(why));
    for (const QString &file : old.files)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));

    int linked = 0, renamedIntoInfo = 0;
    for (const QByteArray &line : TestHome::readAll(old.log).split('\n')) {
        if (line.contains("linkat(") && line.endsWith(" = 0"))
            ++linked;
        // renameat2(from<…>, "name", to<…/info>, "name.trashinfo", …)
        if (line.contains("renameat2(") && line.contains("/info>, "))
            ++renamedIntoInfo;
    }
    QCOMPARE(renamedIntoInfo, 0);
    QCOMPARE(linked, old.files.size());
}

// A kernel may refuse to link a file straight from its descriptor, with
// ENOENT (to a user without CAP_DAC_READ_SEARCH: before Linux 6.10 always,
// since then where the file was opened under other credentials): the info
// file is then linked through its path in /proc, as every one after it,
// and every item moves.
void tst_TrashIntegrity::infoFilesLinkedThroughProcWhereRefused()
{
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to refuse the first link");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QString why;
    if (!namelessFilesIn(base.path(), &why))
        QSKIP(qPrintable(why));
    const TracedOldFiles old(base, 200);
    QVERIFY(!old.files.isEmpty());

    QProcess *run =
        startCleanrun(this, old.root, {}, old.env,
                      straceInto(old.log, {QStringLiteral("-e"), QStringLiteral("trace=linkat"), QStringLiteral("-e"),
                                           QStringLiteral("inject=linkat:error=ENOENT:when=1")}));
    QVERIFY(run->waitForFinished(120000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());
    QVERIFY2(result.stayedFor.isEmpty(), qPrintable(result.stayedFor.keys().join(QLatin1Char(' '))));
    QCOMPARE(result.fileNum, old.files.size());
    QVERIFY2(eachInTrashWithItsInfoFile(old.files, old.trash, &why), qPrintable(why));

    int throughProc = 0;
    for (const QByteArray &line : TestHome::readAll(old.log).split('\n')) {
        if (line.contains("linkat(AT_FDCWD, \"/proc/self/fd/") && line.endsWith(" = 0"))
            ++throughProc;
    }
    QCOMPARE(throughProc, old.files.size());
}

void tst_TrashIntegrity::infoFilesOfAKilledRunTakenBack_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("kill");
    QTest::addColumn<int>("movedBeforeKill");
    QTest::addColumn<int>("namedBeforeKill");
    // 60 files are the run's first batch: every info file is named before
    // the first rename.
    QTest::newRow("at the fiftieth rename")
        << 60 << QStringLiteral("inject=renameat2:signal=SIGKILL:when=50") << 49 << 60;
    // 400 files go in batches of 64, 256 and 80; the fourth record, naming
    // the last batch alone, is written over one that named the first two,
    // and the kill comes before it is cut to its length: the older lines
    // follow the new ones.
    QTest::newRow("between a record's writing and its cut")
        << 400 << QStringLiteral("inject=ftruncate:signal=SIGKILL:when=4") << 320 << 320;
}

// A run killed while it renames a batch's items leaves info files of items
// that never moved. The next run takes back those, which the killed run's
// record names, and only those: an info file another trash client has
// just written, a moment before it moves its item, stays. Then trash-list
// lists each item once, each with its file.
void tst_TrashIntegrity::infoFilesOfAKilledRunTakenBack()
{
    QFETCH(int, count);
    QFETCH(QString, kill);
    QFETCH(int, movedBeforeKill);
    QFETCH(int, namedBeforeKill);
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to kill a run at a chosen call");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QStringList files = makeOldFiles(root, count);
    QVERIFY(!files.isEmpty());
    const QString data = base.filePath(QStringLiteral("data"));
    const QString trash = data + QLatin1String("/Trash");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);

    QProcess *killed = startCleanrun(this, root, {}, env, straceInjecting({kill}));
    QVERIFY(killed->waitForFinished(60000));
    QVERIFY2(killed->exitStatus() == QProcess::CrashExit, "the run was not killed");
    QCOMPARE(namesIn(trash + QLatin1String("/files")).size(), movedBeforeKill);
    QCOMPARE(namesIn(trash + QLatin1String("/info")).size(), namedBeforeKill);
    const QString client = base.filePath(QStringLiteral("elsewhere/client.pdf"));
    QVERIFY(TestHome::writeFile(trash + QLatin1String("/info/client.pdf.trashinfo"), QDateTime::currentDateTime(),
                                "[Trash Info]\nPath=" + QFile::encodeName(client).toPercentEncoding("/")
                                    + "\nDeletionDate=2026-01-01T00:00:00\n"));

    QProcess *next = startCleanrun(this, root, {}, env);
    QVERIFY(next->waitForFinished(60000));
    const RunReport result = parseCleanrun(next->readAllStandardOutput());
    QCOMPARE(result.fileNum, files.size() - movedBeforeKill);
    QCOMPARE(result.skipNum, 0);

    QCOMPARE(itemsWithoutCompleteInfo(trash), QStringList());
    QCOMPARE(namesIn(trash + QLatin1String("/info")).size(), files.size() + 1);
    QVERIFY(QFileInfo::exists(trash + QLatin1String("/info/client.pdf.trashinfo")));
    QCOMPARE(namesIn(trash), (QStringList{QStringLiteral("files"), QStringLiteral("info")}));
    bool listed = false;
    const QStringList listing = trashListPathsUnder(base.path(), env, &listed);
    if (!listed)
        QSKIP("trash-list is not installed; the trash was checked directly");
    files << client;
    files.sort();
    QCOMPARE(listing, files);
}

namespace {

/// A copy of an exFAT disk, mounted through exfat-fuse for the length of a
/// test, written as the disk was when the copy was taken.
class ExfatCopy
{
public:
    bool take(const LoopMount &mount, const QString &base)
    {
        unmount();
        m_image = base + QLatin1String("/copy.img");
        m_dir = base + QLatin1String("/copy");
        QFile::remove(m_image);
        if (!QFile::copy(mount.image(), m_image))
            return false;
        QDir().mkpath(m_dir);
        QProcess loop;
        loop.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), m_image});
        if (!loop.waitForFinished(60000) || loop.exitCode() != 0)
            return false;
        m_device = QString::fromLocal8Bit(loop.readAllStandardOutput()).trimmed();
        QProcess::execute(QStringLiteral("fsck.exfat"), {QStringLiteral("-y"), m_device});
        m_mounted = QProcess::execute(QStringLiteral("mount.exfat-fuse"), {m_device, m_dir}) == 0;
        return m_mounted;
    }
    ~ExfatCopy() { unmount(); }
    QString dir() const { return m_dir; }

private:
    void unmount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir});
        if (!m_device.isEmpty())
            QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
        m_mounted = false;
        m_device.clear();
    }

    QString m_image, m_dir, m_device;
    bool m_mounted = false;
};

} // namespace

// On a FUSE file system (exfat-fuse) the run's record of its batch is on
// the disk before any of the batch's info files has its name: a flush of
// the whole file system does not reach the daemon, a flush of the record
// does. Cut off once the info files are named, before any item moved, the
// disk holds the record, and the next run on it takes back every info
// file of the cut run, leaving no entry that a client could not restore.
void tst_TrashIntegrity::recordOnAFuseDiskFirst()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount file system images");
    if (!straceWorks())
        QSKIP("needs strace, able to trace a child here, to hold a rename back");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("mnt"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why, QStringLiteral("exfat"), 64))
        QSKIP(qPrintable(why));
    ExfatCopy copy;
    {
        // The method: a file flushed through the daemon survives a copy
        // taken at once, one not flushed does not.
        QFile flushed(mnt + QLatin1String("/flushed"));
        QVERIFY(flushed.open(QIODevice::WriteOnly));
        flushed.write("flushed");
        flushed.flush();
        QCOMPARE(::fsync(flushed.handle()), 0);
        flushed.close();
        QVERIFY(TestHome::writeFile(mnt + QLatin1String("/unflushed"), QDateTime::currentDateTime(), "unflushed"));
        QVERIFY(copy.take(mount, base.path()));
        QCOMPARE(TestHome::readAll(copy.dir() + QLatin1String("/flushed")), QByteArray("flushed"));
        if (TestHome::readAll(copy.dir() + QLatin1String("/unflushed")) == "unflushed")
            QSKIP("this machine wrote an unflushed file back at once: a copy cannot tell a missing flush here");
    }
    const int count = 30;
    const QStringList files = makeOldFiles(mnt + QLatin1String("/wxid"), count);
    QVERIFY(!files.isEmpty());
    {
        // On the disk before the run, as a user's files would be.
        QFile any(files.first());
        QVERIFY(any.open(QIODevice::ReadOnly));
        QCOMPARE(::fsync(any.handle()), 0);
    }
    // Held at the first item's rename, after the info files' own.
    QProcess *run = startCleanrun(this, mnt + QLatin1String("/wxid"), {}, QProcessEnvironment::systemEnvironment(),
                                  holdCall(QStringLiteral("renameat2:when=%1").arg(count + 1), 60));
    const QString trash = mnt + QLatin1String("/.Trash-0");
    QVERIFY2(waitForInfoFiles(trash, count, true, run), "the info files were not named");
    QVERIFY(copy.take(mount, base.path()));
    run->kill();
    QVERIFY(run->waitForFinished(60000));

    const QString copied = copy.dir() + QLatin1String("/.Trash-0");
    QProcess *next =
        startCleanrun(this, copy.dir() + QLatin1String("/wxid"), {}, QProcessEnvironment::systemEnvironment());
    QVERIFY(next->waitForFinished(120000));
    QCOMPARE(parseCleanrun(next->readAllStandardOutput()).fileNum, count);
    // Each info file has its item now: none of the cut run's is left.
    QStringList infos = namesIn(copied + QLatin1String("/info"));
    QStringList items = namesIn(copied + QLatin1String("/files"));
    for (QString &info : infos)
        info.chop(int(qstrlen(".trashinfo")));
    infos.sort();
    items.sort();
    QCOMPARE(infos, items);
    QCOMPARE(items.size(), count);
    QCOMPARE(namesIn(copied), (QStringList{QStringLiteral("files"), QStringLiteral("info")}));
}

QTEST_MAIN(tst_TrashIntegrity)
#include "tst_trashintegrity.moc"
