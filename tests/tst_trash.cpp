// SPDX-License-Identifier: GPL-3.0-or-later
// What the trash promises, judged by real trash clients and under real
// faults: every moved item can be listed and restored to its exact path, and
// nothing is ever lost, overwritten, copied away or touched outside the
// storage folder.

#include "testsupport.h"

#include <QtTest>
#include <QCryptographicHash>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

/// The names a storage folder may hold that a trash must carry unchanged.
QStringList awkwardNames()
{
    // The set mixes cases that break in different ways: "100%25" already looks like an escape, so
    // decoding it once too often gives "100%"; a raw newline would split the Path= line; a leading
    // dash can pass for an option. The names must stay distinct, since the tests compare the
    // number of moved files with the size of this list.
    return {s("with space.txt"),  s("100%25"),     s("50%off.txt"),    s("聊天记录 备份.docx"),
            s("back\\slash.txt"), s("#?&=+;.txt"), s("-leading-dash"), s("new\nline.txt")};
}

/// A fingerprint of everything below `dir`, links not followed: types,
/// sizes, times, modes, link targets and contents.
QStringList manifest(const QString &dir)
{
    QStringList lines;
    // Hidden brings in dot folders such as .Trash-0, and System brings in links whose target is
    // gone, which Qt otherwise leaves out. The folder `dir` itself is not listed, only what lies
    // below it, so a changed time on `dir` alone does not show in a comparison.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        // lstat describes a link itself instead of its target. A failed call becomes a line of its
        // own, so an item that turns unreadable between two manifests makes them differ instead of
        // dropping out silently.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            lines << path + QLatin1String(" unreadable");
            continue;
        }
        // The mode is printed in octal with its type bits, so a regular file reads like 100644 and
        // a link like 120777; a file replaced by a link shows even when the permissions look
        // alike. The time is in whole seconds.
        QString line = QStringLiteral("%1 mode=%2 size=%3 mtime=%4")
                           .arg(path)
                           .arg(st.st_mode, 0, 8)
                           .arg(qint64(st.st_size))
                           .arg(qint64(st.st_mtime));
        // A link adds its target and a regular file the hash of its bytes, so a rewrite that keeps
        // size and time still shows. Folders add nothing, as their contents have lines of their
        // own.
        if (S_ISLNK(st.st_mode))
            line += QLatin1String(" -> ") + QFile::symLinkTarget(path);
        else if (S_ISREG(st.st_mode))
            line += QLatin1Char(' ')
                    + QString::fromLatin1(
                        QCryptographicHash::hash(TestHome::readAll(path), QCryptographicHash::Sha256).toHex());
        lines << line;
    }
    // The iterator promises no order, so without sorting two manifests of the same unchanged tree
    // could compare unequal.
    lines.sort();
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot named before that ending. Tests that use runCore on local folders share
// the home trash of the test home, so they look up their own paths or count against a number taken
// beforehand. Tests that start a separate process for the run give it a home or data folder of its
// own instead.
class tst_Trash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void infoFiles();
    void namesRoundTrip();
    void sameNamesNeverOverwrite();
    void thousandsOfOneName();
    void otherFileSystem_data();
    void otherFileSystem();
    void longNames_data();
    void longNames();
    void faults_data();
    void faults();
    void killedHalfway();
    void nothingOutsideChanges();
    void noLocalShareYet();
    void trashRemovedBetweenRuns_data();
    void trashRemovedBetweenRuns();
    void homeTrashLinkedElsewhere();
    void estimateAgreesWithPress_data();
    void estimateAgreesWithPress();
};

void tst_Trash::initTestCase()
{
    // Must hold before anything else runs: the tests put items into the home trash and one of them
    // deletes that trash whole. When this check fails, Qt Test runs none of the test functions.
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

void tst_Trash::infoFiles()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString files = base.filePath(QStringLiteral("Files/"));
    for (const QString &name : awkwardNames())
        QVERIFY(TestHome::writeFile(files + name, ancient));
    // The bounds are a second wider on both sides because the info file holds whole seconds. A run
    // at 10:00:05.9 gives a lower bound of 10:00:04 and an upper one of at least 10:00:06, so a
    // date written as 10:00:05 falls inside.
    const QString before = QDateTime::currentDateTime().addSecs(-1).toString(Qt::ISODate);
    const RunReport run = runCore(base.path());
    const QString after = QDateTime::currentDateTime().addSecs(1).toString(Qt::ISODate);
    QCOMPARE(run.fileNum, awkwardNames().size());

    // The map is keyed by the original path as read back from the info file, so finding a name
    // here already shows that its encoded path decodes to the exact one.
    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    for (const QString &name : awkwardNames()) {
        const QString original = files + name;
        QVERIFY2(trash.contains(original), qPrintable(original));
        const TestHome::TrashEntry entry = trash.value(original);
        QVERIFY2(isCompleteInfo(entry.infoContent), entry.infoContent.constData());
        QVERIFY(entry.infoContent.startsWith("[Trash Info]\n"));
        // Percent-encoded: only unreserved characters, slashes and escapes.
        QVERIFY2(QRegularExpression(QStringLiteral("\\A[A-Za-z0-9\\-._~/%]+\\z"))
                     .match(QString::fromLatin1(entry.rawPath))
                     .hasMatch(),
                 entry.rawPath.constData());
        // The bytes of the file name are encoded exactly once, with slashes kept. The name
        // "100%25" has to be stored as "100%2525", and "50%off.txt" as "50%25off.txt"; a name left
        // as it is because it looks encoded already would fail here.
        QCOMPARE(entry.rawPath, QFile::encodeName(original).toPercentEncoding("/"));
        // Local time without a zone, taken at the run.
        const int at = entry.infoContent.indexOf("DeletionDate=") + 13;
        // The offset 13 is the length of "DeletionDate=", and 19 that of a date like
        // 2024-01-31T10:00:05. Dates of this fixed form sort as text in the order of time, so the
        // string comparison below is a comparison of times.
        const QString date = QString::fromLatin1(entry.infoContent.mid(at, 19));
        QVERIFY2(date >= before.left(19) && date <= after.left(19), qPrintable(date));
    }
}

void tst_Trash::namesRoundTrip()
{
    if (!haveProgram("trash-list") || !haveProgram("trash-restore"))
        QSKIP("trash-cli is not installed (scripts/test installs it)");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QMap<QString, QByteArray> items; // original path -> content ("inside" for the folder)
    for (const QString &name : awkwardNames()) {
        const QString path = base.filePath(QStringLiteral("Files/") + name);
        // The content carries the name, so two files restored under each other's names are
        // noticed, not just a missing one.
        items.insert(path, name.toUtf8() + " bytes");
        QVERIFY(TestHome::writeFile(path, ancient, items.value(path)));
    }
    const QString monthFolder = base.filePath(s("FileStorage/File/2019-05"));
    // A folder has no bytes to compare, so its value here is the content of the file "inside",
    // which the last loop reads in its place.
    items.insert(monthFolder, "month folder");
    QVERIFY(TestHome::writeFile(monthFolder + QLatin1String("/inside"), ancient, "month folder"));
    QVERIFY(TestHome::writeFile(monthFolder + QLatin1String("/sub/deeper.pdf"), ancient, "deeper"));

    const RunReport run = runCore(base.path());
    QCOMPARE(run.fileNum, awkwardNames().size());
    QCOMPARE(run.dirNum, 1);

    bool ok = false;
    const QStringList listed = TestHome::trashListPaths(&ok);
    // trash-list has to work, as it was found above. gio is an extra judge: gioOk stays false when
    // a program it needs is missing or the listing fails, and its checks are then left out with a
    // warning.
    QVERIFY2(ok, "trash-list failed");
    bool gioOk = false;
    const QStringList gioListed =
        haveProgram("dbus-run-session") && haveProgram("gio") ? gioTrashList(&gioOk) : QStringList();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        QVERIFY2(!QFileInfo::exists(it.key()), qPrintable(it.key()));
        QVERIFY2(listed.contains(it.key()), qPrintable(QStringLiteral("trash-list lacks %1").arg(it.key())));
        if (gioOk)
            QVERIFY2(gioListed.contains(it.key()),
                     qPrintable(QStringLiteral("gio trash --list lacks %1").arg(it.key())));
    }
    if (!gioOk)
        qWarning("gio trash --list could not run (needs gio, gvfs and dbus-run-session); checked with trash-list only");

    // Everything is restored before any content is read, so a restore that overwrote an item
    // restored earlier is caught by the loop that follows.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        QString why;
        QVERIFY2(trashRestore(it.key(), &why), qPrintable(why));
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const bool isFolder = it.key() == monthFolder;
        QCOMPARE(TestHome::readAll(isFolder ? it.key() + QLatin1String("/inside") : it.key()), it.value());
    }
    QCOMPARE(TestHome::readAll(monthFolder + QLatin1String("/sub/deeper.pdf")), QByteArray("deeper"));
    // The count catches leftovers that the lookups by name cannot see, such as a second file made
    // out of one name with a newline in it.
    QCOMPARE(QDir(base.filePath(QStringLiteral("Files"))).entryList(QDir::Files | QDir::Hidden).size(),
             awkwardNames().size());
}

void tst_Trash::sameNamesNeverOverwrite()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QStringList categories = {QStringLiteral("Cache"), QStringLiteral("File"), QStringLiteral("Image"),
                                    QStringLiteral("Video")};
    // The home trash may still hold items of earlier tests, so only the growth is compared, not
    // the total.
    const int entriesBefore = TestHome::entryList().size();
    QSet<QByteArray> markers;
    // The second round recreates the same four paths after the first has moved them. The trash
    // then has to hold eight items all called 2019-05, four from each round, with two for the same
    // original path.
    for (int round = 1; round <= 2; ++round) {
        for (const QString &category : categories) {
            const QByteArray marker = "round " + QByteArray::number(round) + ' ' + category.toLatin1();
            markers.insert(marker);
            QVERIFY(TestHome::writeFile(base.filePath(QStringLiteral("FileStorage/%1/2019-05/marker").arg(category)),
                                        ancient, marker));
        }
        const RunReport run = runCore(base.path());
        QCOMPARE(run.dirNum, 4);
        QCOMPARE(run.skipNum, 0);
    }

    // The plain list is needed here: entries() is a map keyed by original path, and would keep a
    // single item for a path that was trashed in both rounds.
    const QList<TestHome::TrashEntry> all = TestHome::entryList();
    QCOMPARE(all.size(), entriesBefore + 8);
    QSet<QByteArray> found;
    QSet<QString> names;
    for (const TestHome::TrashEntry &entry : all) {
        if (!entry.originalPath.endsWith(QLatin1String("/2019-05")) || !entry.originalPath.startsWith(base.path()))
            continue;
        names.insert(entry.name);
        const QByteArray marker = TestHome::readAll(TestHome::trashedFile(entry) + QLatin1String("/marker"));
        // The second last part of ".../FileStorage/Cache/2019-05" is "Cache", and the marker reads
        // "round 1 Cache". The match shows that the info file belongs to the folder stored under
        // its name and not to one of the other seven.
        QVERIFY2(marker.endsWith(entry.originalPath.section(QLatin1Char('/'), -2, -2).toLatin1()), marker.constData());
        found.insert(marker);
    }
    // Eight distinct trash names alone would not prove that nothing was lost. The markers must
    // also be the same set as written, as a folder that was overwritten or merged would take its
    // marker with it.
    QCOMPARE(names.size(), 8);
    QCOMPARE(found, markers);
}

// Every chat's pictures of a month lie in a folder called Img: a run may
// move thousands of items of one name, and each takes a trash name of its own.
void tst_Trash::thousandsOfOneName()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_k2m7q9x4ab12_3f1c"));
    // The db_storage folder makes this a root of the current layout, in which the pictures lie
    // under msg/attach by chat and month.
    QVERIFY(QDir().mkpath(root + QLatin1String("/db_storage")));
    const int chats = 1100;
    for (int chat = 0; chat < chats; ++chat) {
        // The content is the bare number of the chat, so that a trashed Img folder can be traced
        // to its origin once all 1100 share a name.
        QVERIFY(TestHome::writeFile(root + QStringLiteral("/msg/attach/chat%1/2019-05/Img/a.dat").arg(chat), ancient,
                                    QByteArray::number(chat)));
    }
    const int entriesBefore = TestHome::entryList().size();

    const RunReport run = runCore(root);
    QCOMPARE(run.dirNum, chats);
    QCOMPARE(run.skipNum, 0);
    const QList<TestHome::TrashEntry> all = TestHome::entryList();
    QCOMPARE(all.size(), entriesBefore + chats);
    QSet<QString> names;
    for (const TestHome::TrashEntry &entry : all) {
        if (!entry.originalPath.startsWith(root))
            continue;
        names.insert(entry.name);
        // Counted from the end, ".../chat7/2019-05/Img" has Img at -1, the month at -2 and chat7
        // at -3. The file holds "7", so "chat" and its content together must give that part again.
        const QString chat = entry.originalPath.section(QLatin1Char('/'), -3, -3);
        QCOMPARE(QByteArray("chat") + TestHome::readAll(TestHome::trashedFile(entry) + QLatin1String("/a.dat")),
                 chat.toLatin1());
    }
    QCOMPARE(names.size(), chats);
}

// The state of the mount just before the run. The test writes its items first and then brings
// about this state, because nothing could be written after the read-only remount.
enum MountSetup {
    NoTrashYet,
    StickyTrash,
    NonStickyTrash,
    ForeignOwnTrash,
    ReadOnlyMount
};
// Qt Test can carry the enum in a data column only once it is a known metatype.
Q_DECLARE_METATYPE(MountSetup)

void tst_Trash::otherFileSystem_data()
{
    QTest::addColumn<MountSetup>("setup");
    QTest::addColumn<QString>("type");     // of the file system
    QTest::addColumn<QString>("options");  // of the mount
    QTest::addColumn<QString>("trashDir"); // relative to the mount; empty when nothing may move

    // The names are built from the effective user, though the test itself goes on only as root,
    // where they end in 0.
    const QString uid = QString::number(::geteuid());
    const QString ext4 = QStringLiteral("ext4");
    QTest::newRow("no trash yet") << NoTrashYet << ext4 << QString() << QStringLiteral(".Trash-") + uid;
    QTest::newRow("sticky .Trash") << StickyTrash << ext4 << QString() << QStringLiteral(".Trash/") + uid;
    // A shared .Trash without the sticky bit would let users remove each other's items, so it must
    // be passed over in favour of the user's own .Trash-uid folder.
    QTest::newRow(".Trash without sticky bit")
        << NonStickyTrash << ext4 << QString() << QStringLiteral(".Trash-") + uid;
    QTest::newRow(".Trash-uid of another user") << ForeignOwnTrash << ext4 << QString() << QString();
    QTest::newRow("read-only mount") << ReadOnlyMount << ext4 << QString() << QString();
    // The Windows partition of a dual-boot machine, through FUSE: no
    // renameat2 flags there, and names Windows allows.
    QTest::newRow("NTFS through ntfs-3g")
        << NoTrashYet << QStringLiteral("ntfs") << QString() << QStringLiteral(".Trash-") + uid;
    QTest::newRow("exFAT through exfat-fuse")
        << NoTrashYet << QStringLiteral("exfat") << QString() << QStringLiteral(".Trash-") + uid;
    // Every file shown as another user's: the trash folder the run makes
    // there is refused, and taken away again.
    QTest::newRow("NTFS showing everything as another user's")
        << NoTrashYet << QStringLiteral("ntfs") << QStringLiteral("uid=4242,gid=4242") << QString();
}

void tst_Trash::otherFileSystem()
{
    QFETCH(MountSetup, setup);
    QFETCH(QString, type);
    QFETCH(QString, options);
    QFETCH(QString, trashDir);
    if (::geteuid() != 0)
        QSKIP("mounting a file system image needs root");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString mnt = base.filePath(QStringLiteral("mnt"));
    LoopMount mount;
    QString why;
    if (!mount.mount(mnt, &why, type, 32, options))
        QSKIP(qPrintable(why));

    const QString root = mnt + QLatin1String("/WeChat Files/wxid_1");
    const QString file = root + QLatin1String("/Files/old report.pdf");
    const QString folder = root + QLatin1String("/FileStorage/Video/2019-05");
    QVERIFY(TestHome::writeFile(file, ancient, "report"));
    QVERIFY(TestHome::writeFile(folder + QLatin1String("/clip.mp4"), ancient, "clip"));
    switch (setup) {
    case StickyTrash:
        QVERIFY(QDir().mkdir(mnt + QLatin1String("/.Trash")));
        // The mode is set by a separate chmod because the one given when a folder is made is cut
        // down by the umask, and the sticky bit is what tells this row from the next.
        QCOMPARE(::chmod(QFile::encodeName(mnt + QLatin1String("/.Trash")).constData(), 01777), 0);
        break;
    case NonStickyTrash:
        QVERIFY(QDir().mkdir(mnt + QLatin1String("/.Trash")));
        QCOMPARE(::chmod(QFile::encodeName(mnt + QLatin1String("/.Trash")).constData(), 0777), 0);
        break;
    case ForeignOwnTrash: {
        const QByteArray own = QFile::encodeName(mnt + QLatin1String("/.Trash-") + QString::number(::geteuid()));
        QCOMPARE(::mkdir(own.constData(), 0700), 0);
        // Root may use a folder of any owner, so a plain attempt to write there would succeed. The
        // run has to look at the owner to refuse it.
        QCOMPARE(::chown(own.constData(), 4242, 4242), 0);
        break;
    }
    case ReadOnlyMount:
        QVERIFY(mount.remountReadOnly());
        break;
    case NoTrashYet:
        break;
    }
    // Taken after the setup, so that the comparison holds only what the run itself changed.
    const QStringList mountBefore = manifest(mnt);
    const QStringList homeTrashBefore = manifest(TestHome::trashDir());

    const RunReport run = runCore(root);

    // This holds for the rows that move items and for those that refuse alike: falling back to the
    // home trash would mean copying across file systems, which must not happen.
    QCOMPARE(manifest(TestHome::trashDir()), homeTrashBefore); // nothing copied to the home trash
    if (trashDir.isEmpty()) {
        QCOMPARE(run.fileNum + run.dirNum, 0);
        QCOMPARE(run.stayedFor, stays(StayReason::NoUsableTrash, 2));
        QVERIFY(run.summary.endsWith(s("\n另有2项未能移入回收站，仍在原处。\n其中2项所在的磁盘没有可用的回收站。")));
        // The whole mount must be as before, including no trash folder left behind after a
        // refusal. The top folder's own time may have changed, which is no matter as the manifest
        // does not list that folder.
        QCOMPARE(manifest(mnt), mountBefore);
        return;
    }
    QCOMPARE(run.fileNum, 1);
    QCOMPARE(run.dirNum, 1);
    QCOMPARE(run.skipNum, 0);
    const QString trash = mnt + QLatin1Char('/') + trashDir;
    const QMap<QString, TestHome::TrashEntry> entries = TestHome::entries(trash);
    // On a mount other than the home one, paths are stored relative to its top, so they start at
    // "WeChat Files" without the mount point. The keys come in sorted order, and "FileStorage"
    // precedes "Files" because a capital S sorts before a small s.
    QCOMPARE(entries.keys(), QStringList({s("WeChat Files/wxid_1/FileStorage/Video/2019-05"),
                                          s("WeChat Files/wxid_1/Files/old report.pdf")}));
    QVERIFY(!QFileInfo::exists(file));

    bool ok = false;
    const QStringList listed = TestHome::trashListPaths(&ok);
    // Skipping this late loses nothing of the checks above, which have passed by now; just the
    // listing and restoring by another program is left out.
    if (!ok)
        QSKIP("trash-list is not installed; the mount's trash was checked directly");
    QVERIFY2(listed.contains(file), qPrintable(listed.join(QLatin1Char('\n'))));
    QVERIFY(listed.contains(folder));
    QVERIFY2(trashRestore(file, &why), qPrintable(why));
    QVERIFY2(trashRestore(folder, &why), qPrintable(why));
    QCOMPARE(TestHome::readAll(file), QByteArray("report"));
    QCOMPARE(TestHome::readAll(folder + QLatin1String("/clip.mp4")), QByteArray("clip"));
}

/// A name of exactly `bytes` bytes of UTF-8: Chinese characters, filled up
/// with ASCII, ending in ".pdf".
static QString nameOfBytes(int bytes)
{
    // Four bytes go to ".pdf" and three to each Chinese character, and the remainder is filled
    // with "a". For 246 that is 80 characters (240 bytes), "aa" and ".pdf". `bytes` must be at
    // least 4.
    const int chinese = (bytes - 4) / 3;
    return QString(chinese, QChar(0x957F)) + QString(bytes - 4 - chinese * 3, QLatin1Char('a')) + QLatin1String(".pdf");
}

void tst_Trash::longNames_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("runs"); // each run trashes a file of the same name
    // The ending ".trashinfo" takes 10 bytes and a file name may have 255. A name of 246 bytes
    // would need 256, while one of 245 fits exactly and fails only when a second item needs
    // something added to tell it apart.
    QTest::newRow("246 bytes: its info file name would pass 255") << 246 << 1;
    QTest::newRow("255 bytes, the longest name there is") << 255 << 1;
    QTest::newRow("245 bytes, fits once, its second trash name would not") << 245 << 2;
}

// Names of received files are often long; a name whose info file would not
// fit takes a shortened trash name, and Path= keeps the whole one.
void tst_Trash::longNames()
{
    QFETCH(int, bytes);
    QFETCH(int, runs);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString name = nameOfBytes(bytes);
    QCOMPARE(name.toUtf8().size(), bytes);
    const QString file = base.filePath(QStringLiteral("Files/") + name);
    for (int run = 1; run <= runs; ++run) {
        // The path is free again because the run before moved the file away, so a second run
        // brings a second item of the same name and the same original path.
        QVERIFY(TestHome::writeFile(file, ancient, "run " + QByteArray::number(run)));
        const RunReport result = runCore(base.path());
        QCOMPARE(result.fileNum, 1);
        QCOMPARE(result.skipNum, 0);
        QVERIFY(!QFileInfo::exists(file));
    }
    const QList<TestHome::TrashEntry> all = TestHome::entryList();
    int found = 0;
    for (const TestHome::TrashEntry &entry : all) {
        // The comparison is with the full original path, so an item whose info file kept only the
        // shortened name would not be found and the count below would fall short.
        if (entry.originalPath != file)
            continue;
        ++found;
        QVERIFY(QFileInfo(TestHome::trashedFile(entry)).isFile());
        QVERIFY((entry.name + QLatin1String(".trashinfo")).toUtf8().size() <= 255);
        // Shortened on a character boundary: the trash name is valid UTF-8.
        QVERIFY(!entry.name.contains(QChar::ReplacementCharacter));
    }
    QCOMPARE(found, runs);

    if (!haveProgram("trash-restore"))
        QSKIP("trash-cli is not installed; the trash was checked directly");
    QString why;
    QVERIFY2(trashRestore(file, &why), qPrintable(why));
    // With two items of the same original path, which of them comes back is up to the restoring
    // program, so only the start common to both contents is checked.
    QVERIFY(TestHome::readAll(file).startsWith("run "));
}

void tst_Trash::faults_data()
{
    // The seed is given to storage.make and shapes the tree; the fault points get the probability
    // alone, as text, since it goes straight into a command for fiu-ctrl.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("probability");
    QTest::newRow("seed 1, 10%") << 1u << QStringLiteral("0.1");
    QTest::newRow("seed 2, 30%") << 2u << QStringLiteral("0.3");
    QTest::newRow("seed 3, 60%") << 3u << QStringLiteral("0.6");
}

void tst_Trash::faults()
{
    QFETCH(quint32, seed);
    QFETCH(QString, probability);
    if (!haveProgram("fiu-run") || !haveProgram("fiu-ctrl"))
        QSKIP("fiu-utils is not installed (scripts/test installs it)");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    Storage storage;
    QString error;
    QVERIFY2(storage.make(base.filePath(QStringLiteral("wxid")), 2400, 600, seed, &error), qPrintable(error));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString trash = base.filePath(QStringLiteral("data/Trash"));
    // A data folder inside the test's own directory keeps this trash apart from the home trash, so
    // what is found there comes from this run alone.
    env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));
    // With --wait the process reports "ready" and then waits for "go". The faults are switched on
    // in between, so they strike the cleaning and not the start of the program.
    QProcess *run = startCleanrun(this, storage.root, {QStringLiteral("--wait")}, env,
                                  {QStringLiteral("fiu-run"), QStringLiteral("-x")});
    QVERIFY(run->waitForReadyRead(30000));
    QCOMPARE(run->readLine(), QByteArray("ready\n"));

    const QString pid = QString::number(run->processId());
    const QStringList points = {QStringLiteral("posix/io/oc/open"), QStringLiteral("posix/io/rw/write"),
                                QStringLiteral("posix/io/dir/rename")};
    for (const QString &point : points) {
        QCOMPARE(
            QProcess::execute(QStringLiteral("fiu-ctrl"),
                              {QStringLiteral("-c"),
                               QStringLiteral("enable_random name=%1,probability=%2").arg(point, probability), pid}),
            0);
    }
    run->write("go\n");
    QVERIFY(run->waitForReadyRead(600000));
    QCOMPARE(run->readLine(), QByteArray("done\n"));
    // The faults end before the report is asked for, so that a failed write cannot damage the
    // numbers the test is about to read.
    for (const QString &point : points)
        QCOMPARE(QProcess::execute(QStringLiteral("fiu-ctrl"),
                                   {QStringLiteral("-c"), QStringLiteral("disable name=%1").arg(point), pid}),
                 0);
    run->write("report\n");
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    int trashedFiles = 0, trashedFolders = 0;
    QString why;
    // The disk is examined first and its counts are the measure: the run's own report is then
    // compared with what really lies in the trash, not the other way round.
    QVERIFY2(everyItemInOnePlace(storage, trash, QString(), &trashedFiles, &trashedFolders, &why), qPrintable(why));
    qInfo("seed %u: %d files and %d folders moved, %d stayed, unreadable: %s", seed, trashedFiles, trashedFolders,
          result.skipNum, qPrintable(result.unreadable.join(QLatin1String(", "))));
    QCOMPARE(result.fileNum, trashedFiles);
    QCOMPARE(result.dirNum, trashedFolders);
    // Wherever a fault lands, the run accounts for every old item it did not
    // move: counted as staying, or inside a folder it names as unreadable.
    int unaccounted = 0;
    // Only items older than 24 months should have moved. One that is still in place counts here
    // unless the folder holding it is among those reported as unreadable, so the total must equal
    // the number the run says stayed.
    for (const SampleItem &item : storage.sample.items) {
        // Drops the last part of the path, so "Files/a.pdf" gives "Files", the form in which the
        // unreadable folders are compared.
        const QString folder = item.path.section(QLatin1Char('/'), 0, -2);
        if (item.ageMonths > 24 && QFileInfo::exists(storage.root + QLatin1Char('/') + item.path)
            && !result.unreadable.contains(QDir::toNativeSeparators(folder)))
            ++unaccounted;
    }
    QCOMPARE(result.skipNum, unaccounted);
    // Without this a run that no fault ever touched would pass all the checks above and prove
    // nothing.
    QVERIFY2(result.skipNum > 0 || !result.unreadable.isEmpty(),
             "no fault reached the run: the injection did not work");
}

void tst_Trash::killedHalfway()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    Storage storage;
    QString error;
    // The tree is far larger than the 3000 items waited for below, which leaves thousands still to
    // move when the process is killed.
    QVERIFY2(storage.make(base.filePath(QStringLiteral("wxid")), 12000, 400, 7, &error), qPrintable(error));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString trash = base.filePath(QStringLiteral("data/Trash"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));
    QProcess *run = startCleanrun(this, storage.root, {}, env);
    QVERIFY(run->waitForStarted());
    const QDir info(trash + QLatin1String("/info"));
    QElapsedTimer waited;
    waited.start();
    // Polls the info folder every 5 ms until it holds 3000 files. It also ends when the process
    // does, or after two minutes on a slow machine; the kill then simply comes earlier in the run.
    while (info.entryList(QDir::Files).size() < 3000 && run->state() == QProcess::Running && waited.elapsed() < 120000)
        QTest::qWait(5);
    QVERIFY2(run->state() == QProcess::Running, "the run ended before it could be killed halfway");
    ::kill(pid_t(run->processId()), SIGKILL);
    // SIGKILL cannot be caught, so the process has no chance to tidy up. Waiting for its end makes
    // sure that nothing moves any more while the disk is examined.
    QVERIFY(run->waitForFinished(30000));

    int trashedFiles = 0, trashedFolders = 0;
    QString why;
    QVERIFY2(everyItemInOnePlace(storage, trash, QString(), &trashedFiles, &trashedFolders, &why), qPrintable(why));
    qInfo("killed after %d files and %d folders", trashedFiles, trashedFolders);
    // Some items must be left over, or the kill came too late to test an interrupted run.
    QVERIFY(trashedFiles + trashedFolders < storage.itemCount());
}

void tst_Trash::nothingOutsideChanges()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("WeChat Files/wxid_1"));
    const QString sibling = base.filePath(QStringLiteral("WeChat Files/wxid_2"));
    const QString targets = base.filePath(QStringLiteral("targets"));
    Storage other;
    QString error;
    // The neighbouring account has old items of its own, so a run that strayed out of its root
    // would find something to move there.
    QVERIFY2(other.make(sibling, 40, 8, 11, &error), qPrintable(error));
    QVERIFY(TestHome::writeFile(targets + QLatin1String("/old.pdf"), ancient, "linked file"));
    QVERIFY(TestHome::writeFile(targets + QLatin1String("/month/inside.jpg"), ancient, "linked folder"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/own.pdf"), ancient));
    // The link is made just now while its target is old, and the test expects it to be moved. The
    // month folder below is a link too, and goes by its name.
    QVERIFY(QFile::link(targets + QLatin1String("/old.pdf"), root + QLatin1String("/Files/link.pdf")));
    QVERIFY(QDir().mkpath(root + QLatin1String("/FileStorage/File")));
    QVERIFY(QFile::link(targets + QLatin1String("/month"), root + QLatin1String("/FileStorage/File/2001-01")));

    // Both manifests are taken after the links exist and before the run, so any difference comes
    // from the run.
    const QStringList siblingBefore = manifest(sibling);
    const QStringList targetsBefore = manifest(targets);
    const RunReport run = runCore(root);
    QCOMPARE(run.fileNum, 2); // own.pdf and the link link.pdf
    QCOMPARE(run.dirNum, 1);  // the link 2001-01

    QCOMPARE(manifest(targets), targetsBefore);
    QCOMPARE(manifest(sibling), siblingBefore);
    // The item in the trash must still be a link. A plain file here would mean that the target had
    // been copied or moved in its place.
    QVERIFY(QFileInfo(TestHome::trashedFile(TestHome::entries().value(root + QLatin1String("/Files/link.pdf"))))
                .isSymLink());
}

void tst_Trash::noLocalShareYet()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString home = base.filePath(QStringLiteral("newhome"));
    // An empty working directory of its own makes a stray path visible: if the trash location came
    // out relative, its folders would appear here.
    const QString workDir = base.filePath(QStringLiteral("cwd"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(workDir));
    const QString file = base.filePath(QStringLiteral("wxid/Files/old.pdf"));
    QVERIFY(TestHome::writeFile(file, ancient, "old"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Without this variable the data folder falls back to .local/share under HOME, which does not
    // exist yet in the new home.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    QProcess *run = startCleanrun(this, base.filePath(QStringLiteral("wxid")), {}, env, {}, workDir);
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());

    QVERIFY2(QDir(workDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(),
             "the run left something in its working directory");
    const QString trash = home + QLatin1String("/.local/share/Trash");
    // The bytes are checked wherever the file ended up before the count is judged below, so a lost
    // file is told apart from one that was merely not moved.
    if (result.fileNum == 1) {
        QVERIFY(!QFileInfo::exists(file));
        const QMap<QString, TestHome::TrashEntry> entries = TestHome::entries(trash);
        QVERIFY(entries.contains(file));
        QCOMPARE(TestHome::readAll(TestHome::trashedFile(entries.value(file), trash)), QByteArray("old"));
    } else {
        QCOMPARE(result.skipNum, 1);
        QCOMPARE(TestHome::readAll(file), QByteArray("old"));
    }
    QCOMPARE(result.fileNum, 1); // this trash layer creates the missing folders
}

void tst_Trash::trashRemovedBetweenRuns_data()
{
    // The value is appended to the path of the trash, so the first row, which adds nothing to it,
    // removes the trash itself.
    QTest::addColumn<QString>("removed");
    QTest::newRow("the whole trash") << QString();
    QTest::newRow("info/") << QStringLiteral("/info");
    QTest::newRow("files/") << QStringLiteral("/files");
}

// The user may empty the trash with a tool that removes its folders while
// the program runs: the next move makes them again.
void tst_Trash::trashRemovedBetweenRuns()
{
    QFETCH(QString, removed);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString first = base.filePath(QStringLiteral("Files/first.pdf"));
    const QString second = base.filePath(QStringLiteral("Files/second.pdf"));
    QVERIFY(TestHome::writeFile(first, ancient, "first"));
    // The first run makes sure that the trash folders exist, so the removal below takes away
    // something the program has already used.
    QCOMPARE(runCore(base.path()).fileNum, 1);

    QVERIFY(QDir(TestHome::trashDir() + removed).removeRecursively());
    QVERIFY(TestHome::writeFile(second, ancient, "second"));
    const RunReport run = runCore(base.path());
    QCOMPARE(run.fileNum, 1);
    QCOMPARE(run.skipNum, 0);
    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    QVERIFY(trash.contains(second));
    // Both halves are checked after the removal: a complete info file and the content in files/.
    // If only one of the two folders were made again, the item would be lost to trash clients.
    QVERIFY(isCompleteInfo(trash.value(second).infoContent));
    QCOMPARE(TestHome::readAll(TestHome::trashedFile(trash.value(second))), QByteArray("second"));
}

// A home trash that is a link to a folder on the same disk is the user's own
// choice: items go through the link.
void tst_Trash::homeTrashLinkedElsewhere()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString data = base.filePath(QStringLiteral("data"));
    const QString elsewhere = base.filePath(QStringLiteral("elsewhere/Trash"));
    QVERIFY(QDir().mkpath(data));
    // The target lies under the same temporary directory as the item, so a plain rename through
    // the link can reach it.
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, data + QLatin1String("/Trash")));
    const QString file = base.filePath(QStringLiteral("wxid/Files/old.pdf"));
    QVERIFY(TestHome::writeFile(file, ancient, "old"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    QProcess *run = startCleanrun(this, base.filePath(QStringLiteral("wxid")), {}, env);
    QVERIFY(run->waitForFinished(60000));
    const RunReport result = parseCleanrun(run->readAllStandardOutput());
    QCOMPARE(result.fileNum, 1);
    // Read from the real folder and not through the link, which proves that the item arrived where
    // the link points.
    const QMap<QString, TestHome::TrashEntry> entries = TestHome::entries(elsewhere);
    QVERIFY(entries.contains(file));
    QCOMPARE(TestHome::readAll(TestHome::trashedFile(entries.value(file), elsewhere)), QByteArray("old"));
    // The link must survive the run; replacing it with a new folder would undo the user's
    // arrangement and hide what the old trash holds.
    QVERIFY(QFileInfo(data + QLatin1String("/Trash")).isSymLink());
}

namespace {

// The first two rest on permission bits and need an ordinary user, as root passes over those bits.
// The other four need root, for mounting or for fixing a folder in place.
enum Obstacle {
    FolderNotEntered,
    FolderNotWritable,
    FolderFixed,
    ThroughBindMount,
    ThroughReadOnlyBindMount,
    OnReadOnlyMount
};

/// Where a bind mount of the test's folder is mounted, for the length of a
/// test (root only).
class BoundFolder
{
public:
    // Returns false and fills `why` when the mount cannot be had, which the caller turns into a
    // skip. The mount point is created when missing.
    bool mount(const QString &source, const QString &at, bool readOnly, QString *why)
    {
        QDir().mkpath(at);
        QProcess bind;
        bind.start(QStringLiteral("mount"), {QStringLiteral("--bind"), source, at});
        if (!bind.waitForFinished(60000) || bind.exitCode() != 0) {
            *why = QStringLiteral("cannot bind mount here: %1")
                       .arg(QString::fromLocal8Bit(bind.readAllStandardError()).trimmed());
            return false;
        }
        // Recorded before the read-only step, so that a bind mount whose remount fails is still
        // taken down by the destructor.
        m_at = at;
        // Read-only needs a second call because a bind mount first takes over the options of its
        // source; the flag applies to this mount alone, and the source stays writable.
        if (readOnly
            && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), at})
                   != 0) {
            *why = QStringLiteral("cannot remount a bind mount read-only here");
            return false;
        }
        return true;
    }
    // The lazy unmount detaches the folder even while something still has it open. Were it left
    // mounted, deleting the temporary directory would reach through it into the bound files.
    ~BoundFolder()
    {
        if (!m_at.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_at});
    }

private:
    // Stays empty until a bind mount succeeds, so the destructor does nothing for the rows without
    // one.
    QString m_at;
};

} // namespace

Q_DECLARE_METATYPE(Obstacle)

void tst_Trash::estimateAgreesWithPress_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("asRoot");     // the row needs root, else it needs an ordinary user
    QTest::addColumn<QString>("reasons"); // what the line and the summary say of those that stay

    // The numbers follow from the tree the test builds: four loose files and two month folders,
    // six items in all. One month folder is blocked here, the four loose files in the next row,
    // and all six on a read-only mount.
    QTest::newRow("a month folder the user may not enter")
        << FolderNotEntered << false << s("其中1项没有移动的权限（或所在的文件夹只读、被锁定）。");
    QTest::newRow("loose files in a folder the user may not write to")
        << FolderNotWritable << false << s("其中4项没有移动的权限（或所在的文件夹只读、被锁定）。");
    QTest::newRow("a month folder fixed in place")
        << FolderFixed << true << s("其中1项没有移动的权限（或所在的文件夹只读、被锁定）。");
    QTest::newRow("an account folder through a bind mount") << ThroughBindMount << true << QString();
    QTest::newRow("through a read-only bind mount")
        << ThroughReadOnlyBindMount << true << s("其中6项所在的磁盘没有可用的回收站。");
    QTest::newRow("on a read-only mount") << OnReadOnlyMount << true << s("其中6项所在的磁盘没有可用的回收站。");
}

// The line before the press judges each item as the press will: what the
// press leaves in place is not counted as moving, and the line says why, as
// the summary then does; an account folder reached through a bind mount
// goes into that mount's own trash, where every trash client lists it.
void tst_Trash::estimateAgreesWithPress()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, asRoot);
    QFETCH(QString, reasons);
    // A row runs only when its need for root matches the user, so both kinds are covered only by
    // running the test once as each.
    if (asRoot != (::geteuid() == 0))
        QSKIP(asRoot ? "needs root: a mount, or an immutable folder"
                     : "as root every folder may be entered and written");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    LoopMount loop;
    // Declared after the temporary directory and the loop mount, so it is destroyed before them
    // and the bind mount is gone before its source is.
    BoundFolder bind;
    QString why;
    QString top = base.filePath(QStringLiteral("disk"));
    // This row needs a file system of its own from the start: the tree is written to it while it
    // is writable, and it turns read-only only afterwards.
    if (obstacle == OnReadOnlyMount) {
        if (!loop.mount(top, &why))
            QSKIP(qPrintable(why));
    }
    const QString account = top + QLatin1String("/WeChat Files/wxid_1");
    for (int i = 0; i < 4; ++i)
        QVERIFY(TestHome::writeFile(account + QStringLiteral("/Files/old%1.pdf").arg(i), ancient, "old"));
    QVERIFY(TestHome::writeFile(account + QLatin1String("/FileStorage/File/2019-05/a.pdf"), ancient, "a"));
    QVERIFY(TestHome::writeFile(account + QLatin1String("/FileStorage/Video/2019-06/b.mp4"), ancient, "b"));
    QString root = account;
    std::unique_ptr<Immovable> fixed;
    const QString month = account + QLatin1String("/FileStorage/File/2019-05");
    switch (obstacle) {
    case FolderNotEntered:
        // With no permission left the folder itself can still be seen from its parent, but its
        // inside can be neither listed nor measured.
        QVERIFY(QFile::setPermissions(month, {}));
        break;
    case FolderNotWritable:
        // Reading and entering still work, so the old files are found and judged old. Taking a
        // file out needs write permission on the folder that holds it, and that is what is
        // missing.
        QVERIFY(
            QFile::setPermissions(account + QLatin1String("/Files"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case FolderFixed:
        fixed.reset(new Immovable(month));
        if (!fixed->isHeld())
            QSKIP(qPrintable(fixed->why()));
        break;
    case ThroughBindMount:
    case ThroughReadOnlyBindMount:
        // The files were written through `account`, but the run is sent in by the bound path, so
        // it meets the same files on a different mount.
        root = base.filePath(QStringLiteral("bound")) + QLatin1String("/WeChat Files/wxid_1");
        if (!bind.mount(top, base.filePath(QStringLiteral("bound")), obstacle == ThroughReadOnlyBindMount, &why))
            QSKIP(qPrintable(why));
        break;
    case OnReadOnlyMount:
        QVERIFY(loop.remountReadOnly());
        break;
    }
    // Runs however the test ends, and before the temporary directory is deleted, which could not
    // empty a folder it may not enter or write to. The calls may fail on a read-only mount, and
    // their results are ignored.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(month, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(account + QLatin1String("/Files"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    // The estimate has to come first, since the run moves the very items it counts. Both get the
    // same request on the same tree, so any difference lies in how they judge.
    const RunResult estimate = estimateCleaning(everyKindRequest(root));
    const RunResult run = runCleaning(everyKindRequest(root));
    QCOMPARE(estimate.files, run.files);
    QCOMPARE(estimate.folders, run.folders);
    QCOMPARE(estimate.bytes, run.bytes);
    // Compared reason by reason, because equal totals could hide an item that the estimate
    // explains in one way and the run in another.
    for (int reason = 0; reason < kStayReasonCount; ++reason)
        QCOMPARE(estimate.stayed.count(StayReason(reason)), run.stayed.count(StayReason(reason)));
    const QStringList line = estimateText(estimate).split(QLatin1Char('\n'));
    const QStringList summary = runSummary(run).split(QLatin1Char('\n'));
    const int staying = run.stayed.total();
    // Ties the row to the outcome: a row that names reasons must leave something behind, and one
    // without must move everything. Otherwise the checks below could be passed over unnoticed.
    QCOMPARE(staying > 0, !reasons.isEmpty());
    if (staying > 0) {
        // In the estimate these lines have fixed places, right after the first line with the
        // counts. The summary may have other lines between, so there they are only looked for.
        QCOMPARE(line.value(1), s("另有%1项按确定时不会移动，会留在原处。").arg(staying));
        QCOMPARE(line.value(2), reasons);
        QVERIFY(summary.contains(s("另有%1项未能移入回收站，仍在原处。").arg(staying)));
        QVERIFY(summary.contains(reasons));
    }
    if (obstacle == ThroughBindMount) {
        // Into the bind mount's own trash, and listed as its items.
        QCOMPARE(run.files + run.folders, 6);
        // The name ends in 0 because this row runs only as root. The trash lies at the top of the
        // bind mount, not in the home trash or under the source's own path.
        const QString trash = base.filePath(QStringLiteral("bound/.Trash-0"));
        int listed = 0;
        for (const TestHome::TrashEntry &entry : TestHome::entryList(trash)) {
            // Paths are relative to the top of the bind mount, so they start at "WeChat Files" and
            // a client that finds this trash can rebuild the full path.
            QVERIFY2(entry.originalPath.startsWith(QLatin1String("WeChat Files/wxid_1/")),
                     qPrintable(entry.originalPath));
            ++listed;
        }
        QCOMPARE(listed, 6);
        QProcess list;
        list.start(QStringLiteral("trash-list"), QStringList());
        // When trash-list is not installed the wait fails and this last check is passed over,
        // while the direct look at the trash above still counts.
        if (list.waitForFinished(60000)) {
            const QString out = QString::fromUtf8(list.readAllStandardOutput());
            // The client prints full paths, and the bound root occurs once for each item: four
            // files and two month folders. Items listed under the source path instead would not
            // match.
            QCOMPARE(out.count(root + QLatin1Char('/')), 6);
        }
    }
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(tst_Trash)
#include "tst_trash.moc"
