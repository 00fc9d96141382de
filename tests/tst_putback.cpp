// SPDX-License-Identifier: GPL-3.0-or-later
// A run taken back in one step, through the window and the real trash: 放回原处
// after a run puts back exactly what it moved, byte for byte, and nothing
// else; what is no longer in the trash as the run left it, or whose place
// is taken, stays where it is; a stop or a kill loses nothing. trash-list
// and gio trash --list judge what the trash still shows.

#include "windowsupport.h"

#include "form/putbackoffer.h"
#include "cleaning/putbackrun.h"
#include "cleaning/runledger.h"
#include "form/runestimate.h"
#include "platform/putback.h"
#ifndef Q_OS_WIN
#include "platform/posixfs.h"
#else
#include "standinbinmenu.h"
#endif

#include <QtTest>
#include <QDialog>
#include <QLabel>

#ifndef Q_OS_WIN
#include <csignal>
#include <unistd.h>
#endif

using namespace TestSupport;

namespace {

/// Names a storage folder may hold that must come back unchanged; on
/// Linux also one that is no UTF-8 and one too long for the trash to keep
/// as its own name; on Windows, where no name holds a '?', names whose
/// extension Explorer hides, with two dots among them.
QList<QByteArray> awkwardNames()
{
    QList<QByteArray> names = {"with space.txt", "100%25", "聊天记录 备份.docx", "-leading-dash"};
#ifdef Q_OS_WIN
    names << "#&=+;.txt"
          << "报告 v1.2.final.pdf"
          << "archive.tar.gz";
#else
    names << "#?&=+;.txt"
          << "new\nline.txt"
          << "back\\slash.txt"
          << "\xff\xfe.jpg" << QByteArray(236, 'x') + "长文件名.pdf"; // 252 bytes: its info file's name would pass 255
#endif
    return names;
}

/// Removes the folder `path` with everything in it when it goes, names of
/// any bytes included, which Qt's own removal would not reach.
class RemovedAtEnd
{
public:
    explicit RemovedAtEnd(const QString &path) : m_path(path) {}
    ~RemovedAtEnd()
    {
#ifndef Q_OS_WIN
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), m_path});
#endif
    }
    RemovedAtEnd(const RemovedAtEnd &) = delete;
    RemovedAtEnd &operator=(const RemovedAtEnd &) = delete;

private:
    QString m_path;
};

QString pathOf(const QString &folder, const QByteArray &name)
{
    return folder + QLatin1Char('/') + QFile::decodeName(name);
}

#ifndef Q_OS_WIN
/// Writes a file whose name is exactly `name`'s bytes, with an old time.
bool writeNamed(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
        return false;
    ::close(fd);
    const qint64 msecs = ancient.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(msecs / 1000);
    times[0].tv_nsec = times[1].tv_nsec = 123456789;
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}
#else
bool writeNamed(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    return TestHome::writeFile(pathOf(folder, name), ancient, content);
}
#endif

/// The trash's entries of items from under `root`, by original path.
QMap<QString, TestHome::TrashEntry> entriesUnder(const QString &root, const QString &trash = TestHome::trashDir())
{
    QMap<QString, TestHome::TrashEntry> under;
    const QString prefix = TestHome::recordedPath(root) + QLatin1Char('/');
    const QList<TestHome::TrashEntry> all = TestHome::entryList(trash);
    for (const TestHome::TrashEntry &entry : all) {
        if (entry.originalPath.startsWith(prefix))
            under.insert(entry.originalPath, entry);
    }
    return under;
}

/// What trash-list lists from under `root`; `ok` false when it cannot run.
QStringList listedUnder(const QString &root, bool *ok,
                        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QStringList under;
    const QString prefix = TestHome::recordedPath(root) + QLatin1Char('/');
    for (const QString &path : TestHome::trashListPaths(ok, env)) {
        if (path.startsWith(prefix))
            under << path;
    }
    under.sort();
    return under;
}

/// The offer's part `name` in `window`: "putBackOffer", "putBack", "openTrash".
QWidget *offerPart(MyWindow &window, const char *name)
{
    return window.findChild<QWidget *>(QLatin1String(name));
}

bool offerShown(MyWindow &window)
{
    QWidget *offer = offerPart(window, "putBackOffer");
    return offer && offer->isVisible();
}

/// Clicks the link `name` of the offer as a user would, and returns every
/// message box that opened meanwhile, each answered.
QVector<MessageBoxWatcher::Box> clickLink(MyWindow &window, const char *name)
{
    auto *link = qobject_cast<QLabel *>(offerPart(window, name));
    if (!link || !link->isVisible())
        return {};
    MessageBoxWatcher watcher;
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    return watcher.boxes;
}

/// Whether `before` and `after`, manifests of one tree, agree: entry for
/// entry, except for the time of the folders in `changedFolders`, which a
/// move out of them and back stamps.
bool sameTree(const QMap<QByteArray, QByteArray> &before, const QMap<QByteArray, QByteArray> &after,
              const QSet<QByteArray> &changedFolders, QString *why)
{
    static const QRegularExpression time(QStringLiteral(" mtime=\\S+"));
    if (before.keys() != after.keys()) {
        QStringList missing, extra;
        for (const QByteArray &key : before.keys())
            if (!after.contains(key))
                missing << QString::fromUtf8(key);
        for (const QByteArray &key : after.keys())
            if (!before.contains(key))
                extra << QString::fromUtf8(key);
        *why = QStringLiteral("missing: %1; not there before: %2")
                   .arg(missing.join(QLatin1String(", ")), extra.join(QLatin1String(", ")));
        return false;
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QString was = QString::fromUtf8(it.value());
        QString now = QString::fromUtf8(after.value(it.key()));
        if (changedFolders.contains(it.key())) {
            was.remove(time);
            now.remove(time);
        }
        if (was != now) {
            *why = QStringLiteral("%1 was %2, is %3").arg(QString::fromUtf8(it.key()), was, now);
            return false;
        }
    }
    return true;
}

/// The original paths, as bytes, of the trash's entries from under `root`:
/// read from info/ by the bytes of its names, which may be no UTF-8.
QList<QByteArray> entryPathsUnder(const QString &root, const QString &trash = TestHome::trashDir())
{
    QList<QByteArray> paths;
    const QByteArray prefix = TestHome::recordedPath(root).toUtf8() + '/';
#ifdef Q_OS_WIN
    for (const QString &path : entriesUnder(root, trash).keys())
        paths << path.toUtf8();
    Q_UNUSED(prefix)
#else
    const QByteArray info = QFile::encodeName(trash) + "/info";
    DIR *folder = ::opendir(info.constData());
    while (const struct dirent *entry = folder ? ::readdir(folder) : nullptr) {
        QFile file;
        const int fd = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QByteArray path = QByteArray::fromPercentEncoding(line.mid(5));
            if (line.startsWith("Path=") && path.startsWith(prefix))
                paths << path;
        }
    }
    if (folder)
        ::closedir(folder);
#endif
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// The folders, relative to `root`, that items of `moved` (original paths)
/// were moved out of.
QSet<QByteArray> parentsOf(const QList<QByteArray> &moved, const QString &root)
{
    QSet<QByteArray> parents;
    const QByteArray prefix = TestHome::recordedPath(root).toUtf8() + '/';
    for (const QByteArray &path : moved) {
        const QByteArray relative = path.mid(prefix.size());
        const int slash = relative.lastIndexOf('/');
        parents.insert(slash < 0 ? QByteArray() : relative.left(slash));
    }
    return parents;
}

enum Layout {
    Classic,
    Current
};

/// A storage tree of `layout` under `root` whose old items hold awkward
/// names, folders with their contents and links (links where the system
/// can make them), with what they lead to in `outside`.
bool makeTree(const QString &root, const QString &outside, Layout layout, QString *error)
{
    SampleOptions options;
    options.seed = 11;
    options.layout = layout == Classic ? ClientLayout::Classic : ClientLayout::Current;
    options.looseFiles = 40;
    options.monthFolders = 12;
    options.chats = 3;
    options.chatMonths = 30;
    options.filesPerFolder = 2;
    options.fileBytes = 100;
    SampleStorage storage;
    if (!makeSampleStorage(root, options, &storage, error))
        return false;
    // Where awkward names lie in each layout: loose files of 文件, and the
    // pictures inside an old month's Img, which moves whole.
    QString folder = root + QLatin1String("/Files");
    if (layout == Current) {
        folder.clear();
        for (const SampleItem &item : storage.items) {
            if (item.isFolder && item.path.endsWith(QLatin1String("/Img")) && item.ageMonths > 30) {
                folder = root + QLatin1Char('/') + item.path;
                break;
            }
        }
    }
    if (folder.isEmpty()) {
        *error = QStringLiteral("no old Img folder in the sample");
        return false;
    }
    for (const QByteArray &name : awkwardNames()) {
        if (!writeNamed(folder, name, "bytes of " + name)) {
            *error = QStringLiteral("cannot write %1").arg(pathOf(folder, name));
            return false;
        }
    }
    const QString monthFolder = layout == Classic ? root + QLatin1String("/FileStorage/File/2018-03")
                                                  : root + QLatin1String("/msg/file/2018-03");
    if (!TestHome::writeFile(monthFolder + QLatin1String("/sub/deeper.pdf"), ancient, "deeper")
        || !TestHome::writeFile(monthFolder + s("/报告.docx"), ancient, "report")
        || !TestHome::writeFile(outside + QLatin1String("/target.pdf"), ancient, "outside")) {
        *error = QStringLiteral("cannot write the month folder");
        return false;
    }
    // Links as links, where links can be made: one inside a moving month
    // folder, and in the classic layout a loose file that is a link.
    makeSymbolicLink(outside + QLatin1String("/target.pdf"), monthFolder + QLatin1String("/link.pdf"));
    if (layout == Classic)
        makeSymbolicLink(outside + QLatin1String("/target.pdf"), root + QLatin1String("/Files/link-to-outside.pdf"));
    return true;
}

#ifndef Q_OS_WIN
/// The storage folder's trash folder: where its items go.
QString trashOf(const QString &mountTop)
{
    return mountTop.isEmpty() ? TestHome::trashDir()
                              : mountTop + QLatin1String("/.Trash-") + QString::number(::geteuid());
}

/// The info files set aside in the run folders of `trash`.
int setAsideIn(const QString &trash)
{
    int count = 0;
    for (const QString &folder :
         QDir(trash).entryList({QStringLiteral(".dusquill-run-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        count += QDir(trash + QLatin1Char('/') + folder).entryList({QStringLiteral("back-*")}, QDir::Files).size();
    return count;
}

/// The run folders left in `trash`.
QStringList runFoldersIn(const QString &trash)
{
    return QDir(trash).entryList({QStringLiteral(".dusquill-run-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}
#endif

enum Meanwhile {
    PlaceTaken,
    FolderReplacedByFile,
    EntryRemoved,
    TrashEmptied,
    RestoredByTrashRestore,
    InfoFileChanged,
    OtherItemInTrash,
    FolderGone,
};

} // namespace

#ifndef Q_OS_WIN
/// What another program does at an item's place while a put-back holds it
/// with an empty file or folder, on a disk without a rename that refuses to
/// replace.
enum AtThePlace {
    NothingThere,
    WrittenInto,   ///< a file saved into the empty file, as `>` saves one
    RenamedOver,   ///< a file saved beside it and renamed over it, as editors save
    SavedInside,   ///< a file saved into the empty folder
    SwappedForFile ///< the empty folder removed and a file saved in its place
};

/// Does `what` at `place` as another program would.
bool actAt(const QString &place, AtThePlace what)
{
    const QByteArray saved = "saved by another program";
    switch (what) {
    case NothingThere:
        return true;
    case WrittenInto: {
        QFile file(place);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(saved) == saved.size();
    }
    case RenamedOver: {
        const QString beside = place + QLatin1String(".new");
        return TestHome::writeFile(beside, QDateTime::currentDateTime(), saved)
               && ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(place).constData()) == 0;
    }
    case SavedInside:
        return TestHome::writeFile(place + QLatin1String("/saved.txt"), QDateTime::currentDateTime(), saved);
    case SwappedForFile:
        return QDir().rmdir(place) && TestHome::writeFile(place, QDateTime::currentDateTime(), saved);
    }
    return false;
}

/// What `actAt` left at `place`, read back.
QByteArray savedAt(const QString &place, AtThePlace what)
{
    return TestHome::readAll(what == SavedInside ? place + QLatin1String("/saved.txt") : place);
}
#endif

Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(Meanwhile)
#ifndef Q_OS_WIN
Q_DECLARE_METATYPE(AtThePlace)
#endif

class tst_PutBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void wholeRun_data();
    void wholeRun();
    void keptInTrash_data();
    void keptInTrash();
    void stopAndPutBackTheRest();
    void offerKeptWhileInTrash();
    void trashEmptiedAfter_data();
    void trashEmptiedAfter();
#ifndef Q_OS_WIN
    void placeTakenWhileHeld_data();
    void placeTakenWhileHeld();
    void killed_data();
    void killed();
    void openTrash_data();
    void openTrash();
#else
    void zoneAsSet();
    void restoreCommands_data();
    void restoreCommands();
    void wineOffersTheBinOnly();
#endif
};

void tst_PutBack::initTestCase()
{
#ifdef Q_OS_WIN
    if (!underWine())
        QSKIP(kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_PutBack::init()
{
    // The runs an earlier test kept are no part of this one's offer.
    QDir(runLedgerFolder()).removeRecursively();
}

void tst_PutBack::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
}

void tst_PutBack::wholeRun_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::newRow("the 3.x layout: loose files, month folders, links") << Classic;
    QTest::newRow("the current layout: the chats' Img folders, month folders") << Current;
}

// A run through the window, then 放回原处: every item is back with its own
// bytes, times and name, nothing of the run is left in the trash, and
// nothing else changed.
void tst_PutBack::wholeRun()
{
#ifdef Q_OS_WIN
    // Wine's bin lists the run's items; its menu names no restore, which a
    // stand-in that restores as the shell's does provides.
    StandIn::Record asked;
    const StandIn::Installed menu(StandIn::Menu::NamesRestore, &asked);
#endif
    QFETCH(Layout, layout);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const RemovedAtEnd tree(base.path());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    QString error;
    QVERIFY2(makeTree(root, outside, layout, &error), qPrintable(error));
    const QMap<QByteArray, QByteArray> before = treeManifest(root);
    const QMap<QByteArray, QByteArray> outsideBefore = treeManifest(outside);

    MyWindow window;
    window.show();
    const QVector<MessageBoxWatcher::Box> ran = pressButton(window, root);
    QCOMPARE(ran.size(), 1);
    const QList<QByteArray> moved = entryPathsUnder(root);
    QCOMPARE(moved.size(), window.fileNum + window.dirNum);
    QVERIFY(window.dirNum > 0 && (layout == Current || window.fileNum > 0));
    QVERIFY2(offerShown(window), "no offer after a run that moved something");
    QVERIFY(offerPart(window, "putBack")->isVisible());
    QVERIFY(offerPart(window, "openTrash")->isVisible());
    QCOMPARE(qobject_cast<QLabel *>(offerPart(window, "putBackHeading"))->text(),
             s("刚才移入回收站：文件%1个，文件夹%2个").arg(window.fileNum).arg(window.dirNum));

    const QVector<MessageBoxWatcher::Box> boxes = clickLink(window, "putBack");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.constFirst().title, s("放回完成"));
    QCOMPARE(boxes.constFirst().text, s("已放回原处：文件%1个，文件夹%2个。").arg(window.fileNum).arg(window.dirNum));
    QVERIFY2(!offerShown(window), "the offer outlived a put-back that took everything back");

    QString why;
    QVERIFY2(sameTree(before, treeManifest(root), parentsOf(moved, root), &why), qPrintable(why));
    QVERIFY2(sameTree(outsideBefore, treeManifest(outside), {}, &why), qPrintable(why));
    QCOMPARE(entryPathsUnder(root), QList<QByteArray>());
    bool listed = false;
    QCOMPARE(listedUnder(root, &listed), QStringList());
    QVERIFY2(listed, "trash-list could not run (scripts/test installs trash-cli)");
#ifdef Q_OS_WIN
    // The restore was asked by its command, to be done when its call
    // returned, with no question to the user, as many calls as it took.
    QCOMPARE(asked.restored.size(), moved.size());
    QVERIFY(!asked.masks.isEmpty());
    for (int i = 0; i < asked.masks.size(); ++i) {
        QCOMPARE(asked.verbs.at(i), QStringLiteral("#0"));
        QCOMPARE(asked.masks.at(i) & (CMIC_MASK_NOASYNC | CMIC_MASK_FLAG_NO_UI),
                 DWORD(CMIC_MASK_NOASYNC | CMIC_MASK_FLAG_NO_UI));
    }
#else
    // What the trash kept of the entries out of sight goes after the summary.
    waitForPutBackTidyUp();
    QCOMPARE(setAsideIn(TestHome::trashDir()), 0);
    QCOMPARE(runFoldersIn(TestHome::trashDir()), QStringList());
    bool gioOk = false;
    const QStringList gioListed =
        haveProgram("dbus-run-session") && haveProgram("gio") ? gioTrashList(&gioOk) : QStringList();
    if (!gioOk)
        QSKIP("gio trash --list could not run (needs gio, gvfs and dbus-run-session); trash-list judged alone");
    for (const QString &path : gioListed)
        QVERIFY2(!path.startsWith(root + QLatin1Char('/')), qPrintable(path));
#endif
}

void tst_PutBack::keptInTrash_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<int>("keptFiles");
    QTest::addColumn<int>("keptFolders");
    QTest::addColumn<QString>("reasonLine");
    QTest::addColumn<bool>("stillListed"); // the kept entries are still in the trash
    QTest::addColumn<QString>("why");      // each item's reason in the list of those kept
    QTest::newRow("a file and a folder took their places")
        << PlaceTaken << 1 << 1 << s("· 2项的原处已有同名的文件或文件夹，仍在回收站里，原处的没有被覆盖。") << true
        << s("原处已有同名的文件或文件夹");
    QTest::newRow("a file took a month folder's place")
        << FolderReplacedByFile << 0 << 1 << s("· 1项的原处已有同名的文件或文件夹，仍在回收站里，原处的没有被覆盖。")
        << true << s("原处已有同名的文件或文件夹");
    QTest::newRow("an entry deleted from the trash")
        << EntryRemoved << 1 << 0 << s("· 1项已不在回收站里（已被还原、删除或回收站已清空）。") << false
        << s("已不在回收站里");
#ifndef Q_OS_WIN
    // What the freedesktop trash's clients do to it, and its info files.
    QTest::newRow("the trash emptied by trash-empty")
        << TrashEmptied << 3 << 2 << s("· 5项已不在回收站里（已被还原、删除或回收站已清空）。") << false
        << s("已不在回收站里");
    QTest::newRow("an entry restored by trash-restore")
        << RestoredByTrashRestore << 1 << 0 << s("· 1项已不在回收站里（已被还原、删除或回收站已清空）。") << false
        << s("已不在回收站里");
    QTest::newRow("an info file rewritten")
        << InfoFileChanged << 1 << 0 << s("· 1项在回收站里已不是清理时的样子，没有动它。") << true
        << s("在回收站里已不是清理时的样子");
    QTest::newRow("another item under the entry's name in the trash")
        << OtherItemInTrash << 1 << 0 << s("· 1项在回收站里已不是清理时的样子，没有动它。") << true
        << s("在回收站里已不是清理时的样子");
#endif
    QTest::newRow("the folder it came from is gone")
        << FolderGone << 0 << 1 << s("· 1项原来所在的文件夹已不在，仍在回收站里。") << true
        << s("原来所在的文件夹已不在");
}

// What changed between the run and the put-back is left as it is and
// counted; everything else comes back; nothing is overwritten.
void tst_PutBack::keptInTrash()
{
#ifdef Q_OS_WIN
    StandIn::Record asked;
    const StandIn::Installed menu(StandIn::Menu::NamesRestore, &asked);
#endif
    QFETCH(Meanwhile, meanwhile);
    QFETCH(int, keptFiles);
    QFETCH(int, keptFolders);
    QFETCH(QString, reasonLine);
    QFETCH(bool, stillListed);
    QFETCH(QString, why);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QStringList files = {root + QLatin1String("/Files/a.pdf"), root + QLatin1String("/Files/b.pdf"),
                               root + QLatin1String("/Files/c.pdf")};
    const QStringList folders = {root + QLatin1String("/FileStorage/Video/2019-05"),
                                 root + QLatin1String("/FileStorage/Image/2018-01/Sub")};
    for (const QString &file : files)
        QVERIFY(TestHome::writeFile(file, ancient, "old " + file.toUtf8()));
    QVERIFY(TestHome::writeFile(folders.at(0) + QLatin1String("/clip.mp4"), ancient, "clip"));
    QVERIFY(TestHome::writeFile(folders.at(1) + QLatin1String("/pic.jpg"), ancient, "pic"));
    const QString secondFolder = root + QLatin1String("/FileStorage/Image/2018-01");

    MyWindow window;
    window.show();
    QCOMPARE(pressButton(window, root).size(), 1);
    QCOMPARE(window.fileNum, 3);
    QCOMPARE(window.dirNum, 2);
    const QMap<QString, TestHome::TrashEntry> trashed = entriesUnder(root);
    QCOMPARE(trashed.size(), 5);

    // As the trash records them (under Wine, the host's paths), read while
    // every folder is there to be resolved.
    QHash<QString, QString> recorded;
    for (const QString &path : files + folders + QStringList{secondFolder})
        recorded.insert(path, TestHome::recordedPath(path));

    const QString trash = TestHome::trashDir();
    QStringList kept; // original paths of the entries left as they are
    switch (meanwhile) {
    case PlaceTaken:
        QVERIFY(TestHome::writeFile(files.at(1), QDateTime::currentDateTime(), "new content"));
        QVERIFY(TestHome::writeFile(folders.at(0) + QLatin1String("/new.mp4"), QDateTime::currentDateTime(), "new"));
        kept << files.at(1) << folders.at(0);
        break;
    case FolderReplacedByFile:
        QVERIFY(TestHome::writeFile(secondFolder, QDateTime::currentDateTime(), "a file now"));
        kept << secondFolder;
        break;
    case EntryRemoved: {
        const TestHome::TrashEntry entry = trashed.value(TestHome::recordedPath(files.at(2)));
        QVERIFY(QFile::remove(TestHome::trashedFile(entry)));
        QVERIFY(QFile::remove(trash + QLatin1String("/info/") + entry.name + QLatin1String(".trashinfo")));
        break;
    }
    case TrashEmptied:
        if (!haveProgram("trash-empty"))
            QSKIP("trash-empty is not installed (scripts/test installs trash-cli)");
        QCOMPARE(QProcess::execute(QStringLiteral("trash-empty"), {QStringLiteral("--trash-dir"), trash}), 0);
        QCOMPARE(entriesUnder(root).size(), 0);
        break;
    case RestoredByTrashRestore: {
        QString why;
        QVERIFY2(trashRestore(files.at(0), &why), qPrintable(why));
        break;
    }
    case InfoFileChanged: {
        const TestHome::TrashEntry entry = trashed.value(files.at(0));
        QFile info(trash + QLatin1String("/info/") + entry.name + QLatin1String(".trashinfo"));
        QVERIFY(info.open(QIODevice::Append));
        QVERIFY(info.write("X-Note=edited\n") > 0);
        info.close();
        kept << files.at(0);
        break;
    }
    case OtherItemInTrash: {
        const TestHome::TrashEntry entry = trashed.value(files.at(0));
        QVERIFY(QFile::remove(TestHome::trashedFile(entry)));
        QVERIFY(TestHome::writeFile(TestHome::trashedFile(entry), ancient, "someone else's"));
        kept << files.at(0);
        break;
    }
    case FolderGone:
        QVERIFY(QDir(root + QLatin1String("/FileStorage/Image")).removeRecursively());
        kept << secondFolder;
        break;
    }
    kept.sort();
    QStringList keptRecorded;
    for (const QString &path : qAsConst(kept))
        keptRecorded << recorded.value(path);
    keptRecorded.sort();
    const QMap<QByteArray, QByteArray> trashBefore = treeManifest(trash);

    const QVector<MessageBoxWatcher::Box> boxes = clickLink(window, "putBack");
    QCOMPARE(boxes.size(), 1);
    const int backFiles = (meanwhile == TrashEmptied ? 0 : 3 - keptFiles);
    const int backFolders = (meanwhile == TrashEmptied ? 0 : 2 - keptFolders);
    const QStringList lines = boxes.constFirst().text.split(QLatin1Char('\n'));
    QCOMPARE(lines, QStringList({s("已放回原处：文件%1个，文件夹%2个。").arg(backFiles).arg(backFolders),
                                 s("另有文件%1个，文件夹%2个没有放回：").arg(keptFiles).arg(keptFolders), reasonLine}));
    // The box lists each item that stayed, where it was and why.
    QStringList stayed = kept;
    if (meanwhile == EntryRemoved)
        stayed = QStringList{files.at(2)};
    else if (meanwhile == RestoredByTrashRestore)
        stayed = QStringList{files.at(0)};
    else if (meanwhile == TrashEmptied)
        stayed = files + QStringList{folders.at(0), secondFolder};
    QStringList notBack;
    for (const QString &path : qAsConst(stayed))
        notBack << QDir::toNativeSeparators(path) + s("（") + why + s("）");
    notBack.sort();
    QStringList listed = boxes.constFirst().detailedText.split(QLatin1Char('\n'));
    listed.sort();
    QCOMPARE(listed, notBack);

    // Nothing was overwritten or deleted, and what changed stayed as it was.
    switch (meanwhile) {
    case PlaceTaken:
        QCOMPARE(TestHome::readAll(files.at(1)), QByteArray("new content"));
        QCOMPARE(QDir(folders.at(0)).entryList(QDir::Files), QStringList({QStringLiteral("new.mp4")}));
        break;
    case FolderReplacedByFile:
        QCOMPARE(TestHome::readAll(secondFolder), QByteArray("a file now"));
        break;
    case TrashEmptied:
        for (const QString &path : files + folders)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        break;
    case OtherItemInTrash:
        QVERIFY(!QFileInfo::exists(files.at(0)));
        QCOMPARE(TestHome::readAll(TestHome::trashedFile(trashed.value(files.at(0)))), QByteArray("someone else's"));
        break;
    case FolderGone:
        QVERIFY(!QFileInfo::exists(root + QLatin1String("/FileStorage/Image")));
        break;
    default:
        break;
    }
    // The kept entries are in the trash exactly as they were.
    const QMap<QString, TestHome::TrashEntry> left = entriesUnder(root);
    QCOMPARE(left.keys(), stillListed ? keptRecorded : QStringList());
    for (const QString &path : left.keys()) {
        const QByteArray name = left.value(path).name.toUtf8();
        QCOMPARE(treeManifest(trash).value("info/" + name + ".trashinfo"),
                 trashBefore.value("info/" + name + ".trashinfo"));
        QCOMPARE(treeManifest(trash).value("files/" + name), trashBefore.value("files/" + name));
    }
    // Everything else is back, byte for byte.
    for (const QString &file : files) {
        if (kept.contains(file) || meanwhile == TrashEmptied || (meanwhile == EntryRemoved && file == files.at(2)))
            continue;
        QCOMPARE(TestHome::readAll(file), "old " + file.toUtf8());
    }
    if (meanwhile != TrashEmptied && !kept.contains(folders.at(0)))
        QCOMPARE(TestHome::readAll(folders.at(0) + QLatin1String("/clip.mp4")), QByteArray("clip"));
    bool ok = false;
    QStringList expectedListed = stillListed ? keptRecorded : QStringList();
    expectedListed.sort();
    QCOMPARE(listedUnder(root, &ok), expectedListed);
    QVERIFY2(ok, "trash-list could not run (scripts/test installs trash-cli)");

    // What may still come back stays on offer.
    const bool mayComeBack = meanwhile == PlaceTaken || meanwhile == FolderReplacedByFile || meanwhile == FolderGone;
    QCOMPARE(offerShown(window), mayComeBack);
    // The trash is the suite's: what this row left there goes.
    for (const TestHome::TrashEntry &entry : left) {
#ifdef Q_OS_WIN
        const QString item = TestHome::trashedFile(entry);
        QVERIFY(QFileInfo(item).isDir() ? QDir(item).removeRecursively() : QFile::remove(item));
#else
        QProcess::execute(QStringLiteral("rm"),
                          {QStringLiteral("-rf"), QStringLiteral("--"), TestHome::trashedFile(entry)});
#endif
        QFile::remove(trash + QLatin1String("/info/") + entry.name + QLatin1String(".trashinfo"));
    }
}

// 停止 during a put-back: what came back stays back, the rest stays in the
// trash with its info file, and the offer keeps the rest, which a second
// put-back brings back.
void tst_PutBack::stopAndPutBackTheRest()
{
#ifdef Q_OS_WIN
    StandIn::Record asked;
    const StandIn::Installed menu(StandIn::Menu::NamesRestore, &asked);
#endif
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        files << root + QStringLiteral("/Files/f%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(TestHome::writeFile(files.last(), ancient, "old " + QByteArray::number(i)));
    }
    MyWindow window;
    window.show();
    QCOMPARE(pressButton(window, root).size(), 1);
    QCOMPARE(window.fileNum, 200);

    std::atomic<bool> puttingBack{false};
    RunHold hold([&puttingBack](const RunProgress &progress) { return puttingBack && progress.counts().files >= 60; });
    bool stopped = false;
    QTimer acting;
    connect(&acting, &QTimer::timeout, this, [&] {
        QDialog *dialog = window.findChild<QDialog *>(QStringLiteral("runProgress"));
        if (stopped || !hold.isHeld() || !dialog || !dialog->isVisible())
            return;
        stopped = true;
        QCOMPARE(dialog->windowTitle(), s("正在放回原处"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("stop")), Qt::LeftButton);
        hold.release();
    });
    acting.start(20);
    puttingBack = true;
    const QVector<MessageBoxWatcher::Box> boxes = clickLink(window, "putBack");
    acting.stop();
    QVERIFY2(stopped, "the put-back was not stopped");
    QCOMPARE(boxes.size(), 1);
    int back = 0;
    for (const QString &file : files)
        back += TestHome::readAll(file).startsWith("old ");
#ifdef Q_OS_WIN
    // The shell restores a call's items at once: what came back is the
    // calls before the stop, the one the hold fell in among them.
    QVERIFY2(back >= 60 && back < 200, qPrintable(QString::number(back)));
#else
    QCOMPARE(back, 60);
#endif
    QCOMPARE(boxes.constFirst().text.split(QLatin1Char('\n')),
             QStringList({s("已放回原处：文件%1个，文件夹0个。").arg(back),
                          s("另有文件%1个，文件夹0个没有放回：").arg(200 - back),
                          s("· %1项因放回被停止，仍在回收站里。").arg(200 - back)}));

    const QMap<QString, TestHome::TrashEntry> left = entriesUnder(root);
    QCOMPARE(left.size(), 200 - back);
    for (const QString &file : files)
        QVERIFY2(QFileInfo::exists(file) != left.contains(TestHome::recordedPath(file)), qPrintable(file));
    QCOMPARE(itemsWithoutCompleteInfo(TestHome::trashDir()), QStringList());
    bool ok = false;
    QCOMPARE(listedUnder(root, &ok), left.keys());

    QVERIFY(offerShown(window));
    QCOMPARE(qobject_cast<QLabel *>(offerPart(window, "putBackHeading"))->text(),
             s("仍在回收站里：文件%1个，文件夹0个").arg(200 - back));
    hold.release();
    puttingBack = false;
    const QVector<MessageBoxWatcher::Box> rest = clickLink(window, "putBack");
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest.constFirst().text, s("已放回原处：文件%1个，文件夹0个。").arg(200 - back));
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(TestHome::readAll(files.at(i)), "old " + QByteArray::number(i));
    QCOMPARE(listedUnder(root, &ok), QStringList());
    QVERIFY(!offerShown(window));
}

// The offer holds from a run that moved something until the next press or
// a change of the form; a run that moved nothing offers nothing.
void tst_PutBack::offerKeptWhileInTrash()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QString first = root + QLatin1String("/Files/a.pdf"), second = root + QLatin1String("/Files/b.pdf");
    auto window = std::make_unique<MyWindow>();
    window->show();
    QVERIFY(waitForOfferChecks());
    QVERIFY(!offerShown(*window));

    auto runOver = [&](const QString &path) {
        QVERIFY(TestHome::writeFile(path, ancient, "old"));
        QCOMPARE(pressButton(*window, root).size(), 1);
        QCOMPARE(window->fileNum, 1);
        QVERIFY(offerShown(*window));
    };
    runOver(first);
    // Neither the estimate after the run nor a change of the form drops it.
    QTest::qWait(RunEstimate::kQuietMs + 200);
    window->checkBox_3->toggle();
    window->lineEdit_2->setText(QStringLiteral("23"));
    QVERIFY2(offerShown(*window), "a change of the form dropped the offer");
    window->checkBox_3->toggle();
    window->lineEdit_2->setText(QStringLiteral("24"));
    runOver(second);
    QCOMPARE(PutBackOffer::of(window.get())->runsOffered(), 2);
    QCOMPARE(qobject_cast<QLabel *>(offerPart(*window, "putBackHeading"))->text(),
             s("刚才移入回收站：文件1个，文件夹0个"));
    // A press that moves nothing leaves both.
    QCOMPARE(pressButton(*window, root).size(), 1);
    QCOMPARE(window->fileNum, 0);
    QCOMPARE(PutBackOffer::of(window.get())->runsOffered(), 2);

    // The first run's item leaves the trash: after a restart only the second
    // is offered, from its ledger, with when it ran.
    const QMap<QString, TestHome::TrashEntry> inTrash = entriesUnder(root);
    QCOMPARE(inTrash.size(), 2);
    const TestHome::TrashEntry gone = inTrash.value(TestHome::recordedPath(first));
    QVERIFY(QFile::remove(TestHome::trashedFile(gone)));
    QVERIFY(QFile::remove(TestHome::trashDir() + QLatin1String("/info/") + gone.name + QLatin1String(".trashinfo")));
    QCOMPARE(QDir(runLedgerFolder()).entryList(QDir::Files).size(), 2);
    window.reset();
    window = std::make_unique<MyWindow>();
    window->show();
    QVERIFY(waitForOfferChecks());
    QVERIFY2(offerShown(*window), "a restart forgot the run still in the trash");
    QCOMPARE(PutBackOffer::of(window.get())->runsOffered(), 1);
    const QString heading = qobject_cast<QLabel *>(offerPart(*window, "putBackHeading"))->text();
    QVERIFY2(heading.endsWith(s(" 移入回收站：文件1个，文件夹0个，")
                              + spaceText(allocatedBytes(TestHome::trashedFile(entriesUnder(root).first())))),
             qPrintable(heading));
    QCOMPARE(QDir(runLedgerFolder()).entryList(QDir::Files).size(), 1);
#ifdef Q_OS_WIN
    // Wine's bin names no restore command: the offer says why it has none.
    QVERIFY(!offerPart(*window, "putBack")->isVisible());
    QVERIFY(offerPart(*window, "putBackNotOffered")->isVisible());
    QVERIFY(offerPart(*window, "openTrash")->isVisible());
#else
    QVERIFY(!offerPart(*window, "putBackNotOffered")->isVisible());
    const QVector<MessageBoxWatcher::Box> boxes = clickLink(*window, "putBack");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.constFirst().text, s("已放回原处：文件1个，文件夹0个。"));
    QCOMPARE(TestHome::readAll(second), QByteArray("old"));
    QVERIFY(!offerShown(*window));
    QCOMPARE(QDir(runLedgerFolder()).entryList(QDir::Files).size(), 0);
#endif
}

void tst_PutBack::trashEmptiedAfter_data()
{
    // The user's Storage Sense values (under Wine, in the prefix's
    // registry), each "NAME=N".
    QTest::addColumn<QStringList>("storageSense");
    QTest::addColumn<int>("days");

#ifdef Q_OS_WIN
    QTest::newRow("Storage Sense not set") << QStringList() << 0;
    QTest::newRow("Storage Sense on, the bin after 30 days") << QStringList{"01=1", "08=1", "256=30"} << 30;
    QTest::newRow("Storage Sense on, the bin after 1 day") << QStringList{"01=1", "08=1", "256=1"} << 1;
    QTest::newRow("Storage Sense on, the bin never") << QStringList{"01=1", "08=1", "256=0"} << 0;
    QTest::newRow("Storage Sense off") << QStringList{"01=0", "08=1", "256=30"} << 0;
#else
    QTest::newRow("the freedesktop trash, which nothing empties by itself") << QStringList() << 0;
#endif
}

// Where the system empties its trash by itself after some days, the offer
// after a run says so, and by when to put back; elsewhere it says nothing.
void tst_PutBack::trashEmptiedAfter()
{
    QFETCH(QStringList, storageSense);
    QFETCH(int, days);

#ifdef Q_OS_WIN
    RegistryValues set;
    for (const QString &each : qAsConst(storageSense)) {
        QVERIFY(set.set(HKEY_CURRENT_USER,
                        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\StorageSense\\Parameters\\"
                                       "StoragePolicy"),
                        each.section(QLatin1Char('='), 0, 0), each.section(QLatin1Char('='), 1).toUInt()));
    }
#else
    QVERIFY(storageSense.isEmpty());
#endif
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/a.pdf"), ancient, "a"));
    MyWindow window;
    window.show();
    QVERIFY(waitForOfferChecks());
    QCOMPARE(pressButton(window, root).size(), 1);
    QCOMPARE(window.fileNum, 1);
    QVERIFY(offerShown(window));
    auto *line = qobject_cast<QLabel *>(offerPart(window, "trashEmptiedAfter"));
    QVERIFY(line);
    QCOMPARE(line->isVisible(), days > 0);
    if (days > 0)
        QCOMPARE(line->text(), s("回收站会自动删除放入超过%1天的项目（存储感知），请在那之前放回。").arg(days));
}

#ifndef Q_OS_WIN

void tst_PutBack::placeTakenWhileHeld_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<bool>("folder"); // the item held is a month folder, else a loose file
    QTest::addColumn<AtThePlace>("meanwhile");
    QTest::newRow("exFAT: nothing happens at the place held") << QStringLiteral("exfat") << false << NothingThere;
    QTest::newRow("exFAT: a file written into the empty file holding a file's place")
        << QStringLiteral("exfat") << false << WrittenInto;
    QTest::newRow("exFAT: a file renamed over the empty file holding a file's place")
        << QStringLiteral("exfat") << false << RenamedOver;
    QTest::newRow("exFAT: a file saved into the empty folder holding a month folder's place")
        << QStringLiteral("exfat") << true << SavedInside;
    QTest::newRow("exFAT: the empty folder holding a month folder's place swapped for a file")
        << QStringLiteral("exfat") << true << SwappedForFile;
    QTest::newRow("NTFS: a file saved into the empty folder holding a month folder's place")
        << QStringLiteral("ntfs") << true << SavedInside;
}

// Where the file system has no rename that refuses to replace (FUSE passes
// none to exfat-fuse or ntfs-3g), an item's place is held by an empty file
// or folder before the item is renamed onto it. Whatever another program
// saves there while the put-back is held at that moment stays, byte for
// byte, and the item stays in the trash, counted as its place taken.
void tst_PutBack::placeTakenWhileHeld()
{
    QFETCH(QString, fileSystem);
    QFETCH(bool, folder);
    QFETCH(AtThePlace, meanwhile);
    if (::geteuid() != 0)
        QSKIP("needs root to mount an exFAT or NTFS image through FUSE");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    LoopMount mount;
    const QString top = base.filePath(QStringLiteral("disk"));
    QString why;
    if (!mount.mount(top, &why, fileSystem, 64))
        QSKIP(qPrintable(why));
    const QString root = top + QLatin1String("/wxid");
    const QString file = root + QLatin1String("/Files/old.pdf");
    const QString monthFolder = root + QLatin1String("/FileStorage/File/2018-03");
    QVERIFY(TestHome::writeFile(file, ancient, "the old file"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/other.pdf"), ancient, "another old file"));
    QVERIFY(TestHome::writeFile(monthFolder + QLatin1String("/a.pdf"), ancient, "in the month folder"));
    const RunResult run = runCleaning(everyKindRequest(root));
    QCOMPARE(run.files, 2);
    QCOMPARE(run.folders, 1);

    const QString place = folder ? monthFolder : file;
    const QByteArray heldName = QFile::encodeName(QFileInfo(place).fileName());
    bool held = false, acted = false;
    Freedesktop::setReservationHoldForTesting([&](int, const char *name) {
        if (held || heldName != name)
            return;
        held = true;
        acted = actAt(place, meanwhile);
    });
    const PutBackResult back = putBackRun(run.recorded);
    Freedesktop::setReservationHoldForTesting({});
    QVERIFY2(held, "the put-back never held the place with an empty file or folder");
    QVERIFY(acted);

    // A mount's trash records paths from the mount's top.
    const QMap<QString, TestHome::TrashEntry> left = TestHome::entries(trashOf(top));
    if (meanwhile == NothingThere) {
        QCOMPARE(back.back.total(), 3);
        QCOMPARE(TestHome::readAll(file), QByteArray("the old file"));
        QCOMPARE(TestHome::readAll(monthFolder + QLatin1String("/a.pdf")), QByteArray("in the month folder"));
        QCOMPARE(left.size(), 0);
        return;
    }
    QCOMPARE(back.back.total(), 2);
    QCOMPARE(back.kept[size_t(KeptReason::PlaceTaken)].total(), 1);
    QCOMPARE(savedAt(place, meanwhile), QByteArray("saved by another program"));
    // The item is still in the trash, whole, with its info file.
    QCOMPARE(left.keys(), QStringList{place.mid(top.size() + 1)});
    const QString inTrash = trashOf(top) + QLatin1String("/files/") + left.first().name;
    QCOMPARE(TestHome::readAll(folder ? inTrash + QLatin1String("/a.pdf") : inTrash),
             folder ? QByteArray("in the month folder") : QByteArray("the old file"));
}

void tst_PutBack::killed_data()
{
    QTest::addColumn<QString>("at");          // where the put-back is killed
    QTest::addColumn<bool>("journaledMount"); // on an ext4 mount with a journal, else in the home trash
    QTest::newRow("held between two items, home trash") << QStringLiteral("held") << false;
    QTest::newRow("between a return and its info file's going, home trash") << QStringLiteral("aside") << false;
    QTest::newRow("after the summary, before the removals, home trash") << QStringLiteral("tidy") << false;
    QTest::newRow("held between two items, ext4 with a journal") << QStringLiteral("held") << true;
    QTest::newRow("between a return and its info file's going, ext4 with a journal") << QStringLiteral("aside") << true;
}

// A put-back killed at a chosen point loses nothing: every item is in its
// place, byte for byte, or in the trash with its complete info file, never
// both. An item back whose info file the kill left behind shows as an
// entry whose file is missing (on a file system without a journal, each of
// the batch's items back so far; with one, at most the one killed between
// its two steps); the next run on that trash takes those away, and leaves
// every entry whose item is still in the trash.
void tst_PutBack::killed()
{
    QFETCH(QString, at);
    QFETCH(bool, journaledMount);
    if (at == QLatin1String("aside") && !haveProgram("strace"))
        QSKIP("needs strace to kill the put-back as the first info file leaves info/");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    LoopMount mount;
    QString mountTop;
    if (journaledMount) {
        if (::geteuid() != 0)
            QSKIP("mounting an ext4 image with a journal needs root");
        mountTop = base.filePath(QStringLiteral("mnt"));
        QString why;
        if (!mount.mount(mountTop, &why, QStringLiteral("ext4"), 64))
            QSKIP(qPrintable(why));
    }
    Storage storage;
    QString error;
    const QString top = journaledMount ? mountTop : base.path();
    QVERIFY2(storage.make(top + QLatin1String("/wxid"), 300, 40, 5, &error), qPrintable(error));
    const QString trash = trashOf(mountTop);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));
    const QString homeTrash = base.filePath(QStringLiteral("data/Trash"));
    const QString judgedTrash = journaledMount ? trash : homeTrash;

    QStringList prefix;
    QStringList extra = {QStringLiteral("--put-back")};
    if (at == QLatin1String("held")) {
        extra << QStringLiteral("--hold-at") << QStringLiteral("40");
    } else if (at == QLatin1String("tidy")) {
        extra << QStringLiteral("--hold-tidy-up");
    } else {
        // Killed as the first info file leaves info/ (set aside by a
        // rename, or removed): after an item's rename back, before its
        // info file goes. The run before names its info files by links.
        prefix = QStringList{QStringLiteral("strace"),
                             QStringLiteral("-f"),
                             QStringLiteral("-qq"),
                             QStringLiteral("-o"),
                             QStringLiteral("/dev/null"),
                             QStringLiteral("-e"),
                             QStringLiteral("trace=renameat2,unlinkat"),
                             QStringLiteral("-P"),
                             judgedTrash + QLatin1String("/info"),
                             QStringLiteral("-e"),
                             QStringLiteral("inject=renameat2,unlinkat:signal=SIGKILL")};
    }
    QProcess *putBack = startCleanrun(this, storage.root, extra, env, prefix);
    QVERIFY(putBack->waitForStarted());
    QByteArray output;
    const bool tidy = at == QLatin1String("tidy");
    if (at == QLatin1String("held") || tidy) {
        const QByteArray hold = tidy ? "tidying\n" : "held\n";
        while (!(output.contains(hold) && (!tidy || output.contains("kept:"))) && putBack->waitForReadyRead(120000))
            output += putBack->readAllStandardOutput();
        QVERIFY2(output.contains(hold), output.constData());
        ::kill(pid_t(putBack->processId()), SIGKILL);
    }
    QVERIFY(putBack->waitForFinished(120000));
    QVERIFY2(putBack->exitStatus() == QProcess::CrashExit || putBack->exitCode() != 0,
             "the put-back ran to its end: the kill did not land");
    output += putBack->readAllStandardOutput();
    QVERIFY2(output.contains("back: ") == tidy, output.constData());

    const RunReport run = parseCleanrun(output);
    const int moved = run.fileNum + run.dirNum;
    QVERIFY2(moved > 100, output.constData());
    int trashedFiles = 0, trashedFolders = 0;
    QString why;
    QVERIFY2(everyItemInOnePlace(storage, judgedTrash, mountTop, &trashedFiles, &trashedFolders, &why),
             qPrintable(why));
    const int inTrash = trashedFiles + trashedFolders;
    const QDir info(judgedTrash + QLatin1String("/info"));
    const int broken = int(info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files).size()) - inTrash;
    qInfo("killed with %d of %d items in the trash and %d entries whose item is back", inTrash, moved, broken);
    if (tidy) {
        // Every item back, none listed: only their info files set aside.
        QCOMPARE(inTrash, 0);
        QCOMPARE(broken, 0);
        QCOMPARE(setAsideIn(judgedTrash), moved);
    } else if (at == QLatin1String("held")) {
        // Held where it asks before the 41st item.
        QCOMPARE(inTrash, moved - 40);
        QVERIFY2(broken >= 0 && broken <= 40, qPrintable(QString::number(broken)));
        if (journaledMount)
            QCOMPARE(broken, 0); // each info file went right after its item
    } else {
        // No info file was removed yet: every item back left one.
        QVERIFY(broken >= 1);
        QCOMPARE(inTrash + broken, moved);
        if (journaledMount)
            QCOMPARE(broken, 1);
    }

    // The next run on that trash takes away the entries whose items are
    // back, and only those.
    const QString other = top + QLatin1String("/other");
    QVERIFY(TestHome::writeFile(other + QLatin1String("/Files/old.pdf"), ancient, "other"));
    QProcess *next = startCleanrun(this, other, {}, env);
    QVERIFY(next->waitForFinished(120000));
    QCOMPARE(parseCleanrun(next->readAllStandardOutput()).fileNum, 1);
    QCOMPARE(int(info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files).size()), inTrash + 1);
    QCOMPARE(itemsWithoutCompleteInfo(judgedTrash), QStringList());
    QCOMPARE(setAsideIn(judgedTrash), 0);
    QCOMPARE(runFoldersIn(judgedTrash), QStringList());
    bool ok = false;
    const QStringList listed = listedUnder(storage.root, &ok, env);
    if (!ok)
        QSKIP("trash-list could not run; the trash was checked directly");
    QCOMPARE(listed.size(), inTrash);
    for (const QString &path : listed)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(QStringLiteral("%1 is back and listed").arg(path)));
}

void tst_PutBack::openTrash_data()
{
    QTest::addColumn<bool>("fileManager"); // one is registered for the trash
    QTest::newRow("a file manager takes trash:///") << true;
    QTest::newRow("nothing can open the trash") << false;
}

// 打开回收站 hands trash:/// to the desktop's opener; where nothing can open
// it, the window says so.
void tst_PutBack::openTrash()
{
    QFETCH(bool, fileManager);
    if (!haveProgram("gio"))
        QSKIP("gio is not installed (libglib2.0-bin; scripts/test installs it)");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The desktop's registrations of this test alone: a fake file manager
    // that notes what it was asked to open, or none at all.
    const QString data = base.filePath(QStringLiteral("data"));
    const QString config = base.filePath(QStringLiteral("config"));
    const QString opened = base.filePath(QStringLiteral("opened"));
    QVERIFY(QDir().mkpath(data + QLatin1String("/applications")) && QDir().mkpath(config));
    if (fileManager) {
        QFile entry(data + QLatin1String("/applications/fakefm.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Fake file manager\nExec=sh -c 'echo \"$1\" > \""
                    + QFile::encodeName(opened) + "\"' sh %u\nMimeType=inode/directory;x-scheme-handler/trash;\n");
        entry.close();
        QFile defaults(config + QLatin1String("/mimeapps.list"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write(
            "[Default Applications]\nx-scheme-handler/trash=fakefm.desktop\ninode/directory=fakefm.desktop\n");
        defaults.close();
    }
    // The trash's own items stay in the test's XDG_DATA_HOME; the opener
    // looks for handlers in these folders only, and finds no session bus.
    const ScopedVariable dataDirs("XDG_DATA_DIRS", QFile::encodeName(data));
    const ScopedVariable configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
    const ScopedVariable configDirs("XDG_CONFIG_DIRS", QFile::encodeName(config));
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());

    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/a.pdf"), ancient, "old"));
    MyWindow window;
    window.show();
    QCOMPARE(pressButton(window, root).size(), 1);
    QVERIFY(offerShown(window));
    MessageBoxWatcher watcher;
    QTest::mouseClick(qobject_cast<QLabel *>(offerPart(window, "openTrash")), Qt::LeftButton, Qt::NoModifier,
                      offerPart(window, "openTrash")->rect().center());
    if (fileManager) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(opened), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(TestHome::readAll(opened).trimmed(), QByteArray("trash:///"), 10000);
        QTest::qWait(200);
        QVERIFY(watcher.boxes.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, 30000);
        QCOMPARE(watcher.boxes.constFirst().title, s("无法打开回收站"));
        QCOMPARE(watcher.boxes.constFirst().icon, QMessageBox::Warning);
        // Where the trash is, to be opened by hand.
        QVERIFY2(watcher.boxes.constFirst().text.endsWith(TestHome::trashDir()),
                 qPrintable(watcher.boxes.constFirst().text));
        QVERIFY(!QFileInfo::exists(opened));
    }
    // The offer is not spent by a look at the trash.
    QVERIFY(offerShown(window));
}

#else

Q_DECLARE_METATYPE(StandIn::Menu)

// Where the harness runs the suite in a zone far from UTC, that zone is the
// one in effect: Wine takes it from TZ.
void tst_PutBack::zoneAsSet()
{
    int expected = 0, inEffect = 0;
    if (!zoneOfHarness(&expected, &inEffect))
        QSKIP("runs in the machine's own zone; the harness also runs it at UTC+8 and UTC-8");
    QCOMPARE(inEffect, expected);
}

void tst_PutBack::restoreCommands_data()
{
    QTest::addColumn<StandIn::Menu>("menu");
    QTest::addColumn<bool>("offered");        // 放回原处 after the run
    QTest::addColumn<QString>("verb");        // what the restore was asked by: "#0", the verb, or nothing
    QTest::addColumn<int>("back");            // of the four items
    QTest::addColumn<QString>("kept");        // each other item's reason
    QTest::addColumn<QStringList>("summary"); // where empty, as what came back tells

    const QStringList allBack = {s("已放回原处：文件3个，文件夹1个。")};
    using StandIn::Menu;
    QTest::newRow("its menu names the restore") << Menu::NamesRestore << true << "#0" << 4 << "" << allBack;
    QTest::newRow("its menu names its verbs in ANSI only")
        << Menu::NamesInAnsiOnly << true << "#0" << 4 << "" << allBack;
    QTest::newRow("its restore goes on after its call returns, holding the thread's reference")
        << Menu::RestoresInBackground << true << "#0" << 4 << "" << allBack;
    QTest::newRow("its menu names no verb, and takes the restore's")
        << Menu::NamesNone << false << "undelete" << 4 << "" << allBack;
    QTest::newRow("its menu names verbs, none of them the restore")
        << Menu::NamesOthersOnly << false << "" << 0 << "no-restore"
        << QStringList{s("已放回原处：文件0个，文件夹0个。"), s("另有文件3个，文件夹1个没有放回："),
                       s("· 4项无法由本程序放回，仍在回收站里，请在回收站里还原。")};
    QTest::newRow("its menu names no verb, and knows none it is given")
        << Menu::NamesNoneKnowsNone << false << "undelete" << 0 << "no-restore"
        << QStringList{s("已放回原处：文件0个，文件夹0个。"), s("另有文件3个，文件夹1个没有放回："),
                       s("· 4项无法由本程序放回，仍在回收站里，请在回收站里还原。")};
    QTest::newRow("its restore fails") << Menu::FailsToRestore << true << "#0" << 0 << "restore-failed"
                                       << QStringList{s("已放回原处：文件0个，文件夹0个。"),
                                                      s("另有文件3个，文件夹1个没有放回："),
                                                      s("· 4项移回时出错，仍在回收站里。")};
    QTest::newRow("its restore brings back the first item it is handed only")
        << Menu::RestoresFirstOnly << true << "#0" << 1 << "restore-failed" << QStringList();
}

// The restore as each kind of menu has it, over names whose extensions
// Explorer hides, found in Wine's real bin: asked by the command that
// names itself the restore, or by the verb where no command names one, to
// be done when its call returns and with no question to the user; each
// place looked at once the shell is done; an item that did not come back
// stays in the bin, and the summary says why.
void tst_PutBack::restoreCommands()
{
    QFETCH(StandIn::Menu, menu);
    QFETCH(bool, offered);
    QFETCH(QString, verb);
    QFETCH(int, back);
    QFETCH(QString, kept);
    QFETCH(QStringList, summary);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    const QStringList files = {root + s("/Files/scan.pdf"), root + s("/Files/聊天记录 备份.docx"),
                               root + s("/Files/报告 v1.2.final.pdf")};
    const QString folder = root + QLatin1String("/FileStorage/File/2019-05");
    for (const QString &file : files)
        QVERIFY(TestHome::writeFile(file, ancient, "old " + file.toUtf8()));
    QVERIFY(TestHome::writeFile(folder + s("/合同.docx"), ancient, "contract"));
    const QMap<QByteArray, QByteArray> before = treeManifest(root);

    StandIn::Record asked;
    const StandIn::Installed installed(menu, &asked);
    MyWindow window;
    window.show();
    QCOMPARE(pressButton(window, root).size(), 1);
    QCOMPARE(window.fileNum, 3);
    QCOMPARE(window.dirNum, 1);
    const QList<QByteArray> moved = entryPathsUnder(root);
    QCOMPARE(moved.size(), 4);
    QVERIFY(offerShown(window));
    QCOMPARE(offerPart(window, "putBack")->isVisible(), offered);
    QCOMPARE(offerPart(window, "putBackNotOffered")->isVisible(), !offered);
    QVERIFY(asked.masks.isEmpty()); // the offer asks what the menu names, and invokes nothing

    QStringList lines;
    if (offered) {
        const QVector<MessageBoxWatcher::Box> boxes = clickLink(window, "putBack");
        QCOMPARE(boxes.size(), 1);
        lines = boxes.constFirst().text.split(QLatin1Char('\n'));
    } else {
        // Nothing offers it; a put-back asked for anyway.
        const QVector<RecordedRun> runs = recordedRuns();
        QCOMPARE(runs.size(), 1);
        const PutBackResult result = putBackRun(runs.constFirst());
        lines = putBackSummary(result).split(QLatin1Char('\n'));
        for (const PutBackResult::KeptItem &item : result.keptItems)
            QCOMPARE(QString::fromLatin1(keptReasonKey(item.reason)), kept);
    }
    QCOMPARE(asked.inBackground.load(), 0);
    if (verb.isEmpty()) {
        QVERIFY(asked.verbs.isEmpty());
    } else {
        QCOMPARE(asked.verbs, QStringList{verb}); // four items, one call
        const DWORD mask =
            CMIC_MASK_NOASYNC | CMIC_MASK_FLAG_NO_UI | (verb.startsWith(QLatin1Char('#')) ? 0 : CMIC_MASK_UNICODE);
        QCOMPARE(asked.masks.constFirst() & mask, mask);
    }

    // What came back is back as it was; what did not is in the bin as the
    // run left it, its place empty.
    const QMap<QByteArray, QByteArray> after = treeManifest(root);
    int backFiles = 0, backFolders = 0;
    for (const QString &path : files + QStringList{folder}) {
        if (!QFileInfo::exists(path))
            continue;
        ++(path == folder ? backFolders : backFiles);
        const QByteArray relative = QDir(root).relativeFilePath(path).toUtf8();
        QCOMPARE(after.value(relative), before.value(relative));
    }
    QCOMPARE(backFiles + backFolders, back);
    QCOMPARE(entriesUnder(root).size(), 4 - back);
    if (summary.isEmpty())
        summary = QStringList{s("已放回原处：文件%1个，文件夹%2个。").arg(backFiles).arg(backFolders),
                              s("另有文件%1个，文件夹%2个没有放回：").arg(3 - backFiles).arg(1 - backFolders),
                              s("· %1项移回时出错，仍在回收站里。").arg(4 - back)};
    QCOMPARE(lines, summary);
    if (back == 4) {
        QString why;
        QVERIFY2(sameTree(before, after, parentsOf(moved, root), &why), qPrintable(why));
    }
    // The trash is the suite's: what this row left there goes.
    for (const TestHome::TrashEntry &entry : entriesUnder(root)) {
        const QString item = TestHome::trashedFile(entry);
        QVERIFY(QFileInfo(item).isDir() ? QDir(item).removeRecursively() : QFile::remove(item));
        QVERIFY(
            QFile::remove(TestHome::trashDir() + QLatin1String("/info/") + entry.name + QLatin1String(".trashinfo")));
    }
}

// Under Wine the bin lists the run's items with their places, but its
// context menu names no verb, so no command can be told for the restore:
// the window offers the bin alone. A put-back asked for anyway finds every
// item, asks the menu for the restore's verb, which Wine's takes and does
// nothing with, and leaves every item in the bin.
void tst_PutBack::wineOffersTheBinOnly()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/a.pdf"), ancient, "a"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/b.pdf"), ancient, "b"));
    QVERIFY(TestHome::writeFile(root + QLatin1String("/FileStorage/Video/2019-05/clip.mp4"), ancient, "clip"));
    MyWindow window;
    window.show();
    QCOMPARE(pressButton(window, root).size(), 1);
    QCOMPARE(window.fileNum, 2);
    QCOMPARE(window.dirNum, 1);
    QVERIFY(offerShown(window));
    QVERIFY2(!offerPart(window, "putBack")->isVisible(), "放回原处 offered where the bin names no restore");
    QVERIFY(offerPart(window, "openTrash")->isVisible());

    const RunResult run = runCleaning(everyKindRequest(root));
    QCOMPARE(run.files + run.folders, 0); // all gone to the bin already
    QVERIFY(TestHome::writeFile(root + QLatin1String("/Files/c.pdf"), ancient, "c"));
    const RunResult second = runCleaning(everyKindRequest(root));
    QCOMPARE(second.recorded.files, 1);
    QVERIFY(!second.canPutBack);
    // What the run's ledger keeps of it finds its item in the bin.
    QVector<TrashEntry> entries;
    for (const MovedItem &item : movedItemsOf(second.recorded))
        entries << item.entry;
    const QVector<PutBackOutcome> outcomes = putBackFromTrash(entries);
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(QString::fromLatin1(keptReasonKey(outcomes.constFirst().kept)), QStringLiteral("restore-failed"));
    QVERIFY(!QFileInfo::exists(root + QLatin1String("/Files/c.pdf")));
    bool ok = false;
    const QStringList listed = listedUnder(root, &ok);
    if (!ok)
        QSKIP("trash-list cannot be run from here; the offer was checked");
    QCOMPARE(listed.size(), 4);
}

#endif

QTEST_MAIN(tst_PutBack)
#include "tst_putback.moc"
