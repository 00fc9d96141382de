// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of an item before it is handed to the recycle bin: a folder goes
// whole or not at all. What an entry is from its attributes and reparse tag;
// the walk against a disk in memory that holds what Wine cannot make (cloud
// files' placeholders, online-only or pinned, links and junctions), which
// also tells everything the walk opened and listed, so that nothing the
// cloud would have to send is ever opened; and under Wine, the real disk:
// a month folder holding a file or folder that another program keeps open
// without leave to delete it stays whole, counted, and so does one holding
// a path too long for the shell, through the trash and through the window.

#include "platform/systemdisk.h"
#include "platform/itemwalk_win.h"
#include "platform/listing_win.h"

#include "windowsupport.h"

#include <QtTest>

#include <map>
#include <memory>

#include <windows.h>

using namespace TestSupport;
using Windows::EntryNature;
using Windows::FileKey;
using Windows::ListedEntry;
using Windows::OpenedEntry;

namespace {

// A placeholder of the third cloud provider, and the attributes the cloud
// files' API gives placeholders (not in every SDK's headers).
const DWORD kCloudTag = 0x9000301A;
const DWORD kPinned = 0x00080000;

/// A disk in memory holding one item, made from lines "PATH;SIZE;FLAGS":
/// PATH relative to the item ("" or "/" for the item itself, a folder where
/// it ends in "/"), FLAGS among cloud (a placeholder), online (its data or
/// listing in the cloud), unopened (recalled when opened), pinned, symlink,
/// junction, held (open elsewhere without leave to delete it), denied,
/// unlistable and id=N (its file number, shared by its names).
class MemoryDisk : public Windows::WalkedDisk
{
public:
    struct Node
    {
        bool folder = false;
        DWORD attributes = 0;
        DWORD tag = 0;
        qint64 size = 0;
        qint64 allocated = 0;
        quint64 id = 0;
        DWORD openError = ERROR_SUCCESS;
        DWORD listError = ERROR_SUCCESS;
    };

    MemoryDisk(const std::wstring &top, const QStringList &lines) : m_top(top)
    {
        quint64 nextId = 1000;
        for (const QString &line : lines) {
            const QStringList parts = line.split(QLatin1Char(';'));
            QString path = parts.value(0);
            Node node;
            node.folder = path.endsWith(QLatin1Char('/'));
            if (node.folder)
                path.chop(1);
            node.size = parts.value(1).toLongLong();
            node.attributes = node.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            node.id = ++nextId;
            bool online = false;
            for (const QString &flag : parts.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (flag == QLatin1String("cloud")) {
                    node.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                    node.tag = kCloudTag;
                } else if (flag == QLatin1String("online")) {
                    node.attributes |= Windows::kRecallOnDataAccess | FILE_ATTRIBUTE_OFFLINE;
                    online = true;
                } else if (flag == QLatin1String("unopened")) {
                    node.attributes |= Windows::kRecallOnOpen;
                    online = true;
                } else if (flag == QLatin1String("pinned")) {
                    node.attributes |= kPinned;
                } else if (flag == QLatin1String("symlink")) {
                    node.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                    node.tag = IO_REPARSE_TAG_SYMLINK;
                } else if (flag == QLatin1String("junction")) {
                    node.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                    node.tag = IO_REPARSE_TAG_MOUNT_POINT;
                } else if (flag == QLatin1String("held")) {
                    node.openError = ERROR_SHARING_VIOLATION;
                } else if (flag == QLatin1String("denied")) {
                    node.openError = ERROR_ACCESS_DENIED;
                } else if (flag == QLatin1String("unlistable")) {
                    node.listError = ERROR_INVALID_FUNCTION;
                } else if (flag.startsWith(QLatin1String("id="))) {
                    node.id = flag.mid(3).toULongLong();
                }
            }
            // A file takes whole clusters, but none of what is in the cloud.
            node.allocated = node.folder || online ? 0 : (node.size + 4095) / 4096 * 4096;
            m_nodes[path] = node;
        }
    }

    DWORD openToDelete(const std::wstring &path) override { return open(path, nullptr, false).error; }

    OpenedEntry open(const std::wstring &path, std::vector<ListedEntry> *entries, bool identify) override
    {
        OpenedEntry opened;
        const QString relative = relativeOf(path);
        opens << relative;
        if (identify)
            identified << relative;
        const auto found = m_nodes.find(relative);
        if (found == m_nodes.end()) {
            opened.error = ERROR_FILE_NOT_FOUND;
            return opened;
        }
        const Node &node = found->second;
        // What the cloud files' filter would answer by fetching from the cloud.
        if (node.attributes & Windows::kRecallOnOpen)
            recalled << QStringLiteral("opened ") + relative;
        if (entries && (node.attributes & Windows::kRecallOnDataAccess))
            recalled << QStringLiteral("listed ") + relative;
        if (node.openError != ERROR_SUCCESS) {
            opened.error = node.openError;
            return opened;
        }
        opened.directory = node.folder;
        opened.allocated = node.allocated;
        opened.size = node.size;
        opened.names = 0;
        for (const auto &other : m_nodes)
            opened.names += other.second.id == node.id ? 1 : 0;
        if (identify) {
            opened.volume = 7;
            opened.fileId = node.id;
        }
        if (entries && node.folder) {
            listed << relative;
            if (node.listError != ERROR_SUCCESS) {
                opened.error = node.listError;
                return opened;
            }
            const QString prefix = relative.isEmpty() ? QString() : relative + QLatin1Char('/');
            for (const auto &other : m_nodes) {
                const QString &name = other.first;
                if (name.isEmpty() || !name.startsWith(prefix) || name.mid(prefix.size()).contains(QLatin1Char('/')))
                    continue;
                ListedEntry entry;
                entry.name = wide(name.mid(prefix.size()));
                entry.attributes = other.second.attributes;
                entry.reparseTag = other.second.tag;
                entry.allocated = other.second.allocated;
                entry.size = other.second.size;
                entry.fileId = other.second.id;
                entries->push_back(entry);
            }
        }
        return opened;
    }

    const Node &item() const { return m_nodes.at(QString()); }

    QStringList identified; ///< every entry asked its volume and file number
    QStringList opens;      ///< every entry opened, relative to the item
    QStringList listed;     ///< every folder listed
    QStringList recalled;   ///< what the cloud would have had to send

private:
    QString relativeOf(const std::wstring &path) const
    {
        const QString text = QString::fromWCharArray(path.c_str());
        const QString top = QString::fromWCharArray(m_top.c_str());
        return text == top ? QString() : QDir::fromNativeSeparators(text.mid(top.size() + 1));
    }

    const std::wstring m_top;
    std::map<QString, Node> m_nodes;
};

/// Holds the file or folder at `path` open in another Windows program, the
/// test's holdopen, sharing it only as `sharing` says (r, w, d; - for none).
class HeldElsewhere
{
public:
    HeldElsewhere(const QString &path, const QString &sharing)
    {
        m_program.setProgram(QCoreApplication::applicationDirPath() + QLatin1String("/holdopen.exe"));
        m_program.setArguments({QDir::toNativeSeparators(path), sharing});
        m_program.start();
        // Under an emulated CPU a program takes a while to start.
        if (m_program.waitForStarted(60000) && m_program.waitForReadyRead(60000))
            m_said = QString::fromLatin1(m_program.readLine()).trimmed();
    }
    ~HeldElsewhere()
    {
        m_program.closeWriteChannel();
        if (!m_program.waitForFinished(60000))
            m_program.kill();
    }
    HeldElsewhere(const HeldElsewhere &) = delete;
    HeldElsewhere &operator=(const HeldElsewhere &) = delete;

    bool isHeld() const { return m_said == QLatin1String("held"); }
    QString said() const { return m_said.isEmpty() ? m_program.errorString() : m_said; }

private:
    QProcess m_program;
    QString m_said;
};

/// Every entry of the host trash whose original path lies under `folder`.
QStringList trashedUnder(const QString &folder)
{
    QStringList found;
    const QString recorded = TestHome::recordedPath(folder);
    for (const TestHome::TrashEntry &entry : TestHome::entryList()) {
        if (entry.originalPath == recorded || entry.originalPath.startsWith(recorded + QLatin1Char('/')))
            found << entry.originalPath;
    }
    return found;
}

/// The path as the shell takes it, and the long form of it.
QString shellPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

std::wstring longForm(const QString &path)
{
    return wide(QStringLiteral("\\\\?\\") + shellPath(path));
}

/// A file at `path`, whatever its length, through the long form of its
/// path; its folders made on the way.
bool writeLongFile(const QString &path, const QByteArray &content)
{
    const QString native = shellPath(path);
    for (int cut = native.indexOf(QLatin1Char('\\'), 3); cut > 0; cut = native.indexOf(QLatin1Char('\\'), cut + 1))
        CreateDirectoryW(wide(QStringLiteral("\\\\?\\") + native.left(cut)).c_str(), nullptr);
    const HANDLE file =
        CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, content.constData(), DWORD(content.size()), &written, nullptr)
                    && written == DWORD(content.size());
    FILETIME old;
    SYSTEMTIME when = {2015, 6, 1, 1, 12, 0, 0, 0};
    SystemTimeToFileTime(&when, &old);
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);
    return ok;
}

bool longFileExists(const QString &path)
{
    return GetFileAttributesW(longForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

class tst_ItemWalk : public QObject
{
    Q_OBJECT

private slots:
    void nature_data();
    void nature();
    void standIn_data();
    void standIn();
    void heldElsewhere_data();
    void heldElsewhere();
    void longPathInside_data();
    void longPathInside();
    void heldElsewhereThroughTheWindow();
};

void tst_ItemWalk::nature_data()
{
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<uint>("tag");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("placeholder");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<bool>("onlyInCloud");

    const uint dir = FILE_ATTRIBUTE_DIRECTORY;
    const uint reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    const uint online = Windows::kRecallOnDataAccess;
    const uint unopened = Windows::kRecallOnOpen;
    QTest::newRow("a file") << uint(FILE_ATTRIBUTE_ARCHIVE) << 0u << false << false << false << false << false;
    QTest::newRow("a folder") << dir << 0u << true << false << false << true << false;
    QTest::newRow("a symbolic link to a file")
        << reparse << uint(IO_REPARSE_TAG_SYMLINK) << false << true << false << false << false;
    QTest::newRow("a symbolic link to a folder")
        << (dir | reparse) << uint(IO_REPARSE_TAG_SYMLINK) << true << true << false << false << false;
    QTest::newRow("a junction") << (dir | reparse) << uint(IO_REPARSE_TAG_MOUNT_POINT) << true << true << false << false
                                << false;
    QTest::newRow("a reparse point of another kind counts as itself")
        << (dir | reparse) << 0x80000017u << true << true << false << false << false;
    QTest::newRow("a placeholder of a folder, all its names here")
        << (dir | reparse) << uint(IO_REPARSE_TAG_CLOUD) << true << false << true << true << false;
    QTest::newRow("a placeholder of a file, its data in the cloud")
        << (reparse | online) << 0x9000F01Au << false << false << true << false << false;
    QTest::newRow("a placeholder of a folder whose listing is in the cloud")
        << (dir | reparse | online) << 0x9000101Au << true << false << true << true << true;
    QTest::newRow("a placeholder recalled when opened")
        << (reparse | unopened) << 0x9000501Au << false << false << true << false << true;
    QTest::newRow("a folder disguised as plain, its listing in the cloud")
        << (dir | online) << 0u << true << false << false << true << true;
    QTest::newRow("a link marked in the cloud counts as itself")
        << (dir | reparse | online) << uint(IO_REPARSE_TAG_SYMLINK) << true << true << false << false << false;
}

void tst_ItemWalk::nature()
{
    QFETCH(uint, attributes);
    QFETCH(uint, tag);
    QFETCH(bool, folder);
    QFETCH(bool, link);
    QFETCH(bool, placeholder);
    QFETCH(bool, enter);
    QFETCH(bool, onlyInCloud);
    const EntryNature nature = Windows::natureOf(attributes, tag);
    QCOMPARE(nature.folder, folder);
    QCOMPARE(nature.link, link);
    QCOMPARE(nature.placeholder, placeholder);
    QCOMPARE(nature.enter(), enter);
    QCOMPARE(nature.onlyInCloud(), onlyInCloud);
}

void tst_ItemWalk::standIn_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<int>("shellLength"); // of the item's own path
    QTest::addColumn<QStringList>("seenIds");
    QTest::addColumn<QString>("stays"); // the reason's key; "moved" where it may go
    QTest::addColumn<qint64>("allocated");
    QTest::addColumn<qint64>("sizes");
    QTest::addColumn<QStringList>("opened"); // every entry opened; the rest of the tree never is

    const QStringList none;
    QTest::newRow("a folder of files: every entry opened once")
        << QStringList{"/;0;", "a.jpg;1000;", "b.jpg;5000;", "sub/;0;", "sub/c.jpg;10;"} << 40 << none << "moved"
        << qint64(4096 + 8192 + 4096) << qint64(6010) << QStringList{"", "a.jpg", "b.jpg", "sub", "sub/c.jpg"};
    QTest::newRow("a placeholder of a month folder, its files in the cloud: their own sizes")
        << QStringList{"/;0;cloud", "a.jpg;1000;cloud,online", "b.mp4;300000;cloud,online"} << 40 << none << "moved"
        << qint64(0) << qint64(301000) << QStringList{"", "a.jpg", "b.mp4"};
    QTest::newRow("a pinned placeholder, everything on this computer")
        << QStringList{"/;0;cloud,pinned", "a.jpg;1000;cloud,pinned", "in/;0;cloud,pinned", "in/b.jpg;5000;cloud"} << 40
        << none << "moved" << qint64(4096 + 8192) << qint64(6000) << QStringList{"", "a.jpg", "in", "in/b.jpg"};
    QTest::newRow("a placeholder of a loose file in the cloud")
        << QStringList{";70000;cloud,online"} << 40 << none << "moved" << qint64(0) << qint64(70000) << QStringList{""};
    QTest::newRow("a folder inside recalled when opened")
        << QStringList{"/;0;", "a.jpg;10;", "sub/;0;cloud,unopened", "sub/x.jpg;1;"} << 40 << none << "not-local"
        << qint64(0) << qint64(0) << QStringList{"", "a.jpg"};
    QTest::newRow("a folder inside whose listing is in the cloud")
        << QStringList{"/;0;", "sub/;0;cloud,online", "sub/x.jpg;1;"} << 40 << none << "not-local" << qint64(0)
        << qint64(0) << QStringList{""};
    QTest::newRow("a file inside recalled when opened") << QStringList{"/;0;", "a.jpg;10;cloud,unopened"} << 40 << none
                                                        << "not-local" << qint64(0) << qint64(0) << QStringList{""};
    QTest::newRow("the month folder itself recalled when opened")
        << QStringList{"/;0;cloud,unopened", "a.jpg;10;"} << 40 << none << "not-local" << qint64(0) << qint64(0)
        << none;
    QTest::newRow("the month folder itself, its listing in the cloud")
        << QStringList{"/;0;cloud,online", "a.jpg;10;"} << 40 << none << "not-local" << qint64(0) << qint64(0) << none;
    QTest::newRow("a link and a junction inside count as themselves, never entered")
        << QStringList{"/;0;", "l;0;symlink", "j/;0;junction", "j/far.mp4;99999;"} << 40 << none << "moved" << qint64(0)
        << qint64(0) << QStringList{"", "j", "l"};
    QTest::newRow("a file inside held open without leave to delete it")
        << QStringList{"/;0;", "a.jpg;10;", "sub/;0;", "sub/deep.jpg;10;held"} << 40 << none << "in-use" << qint64(0)
        << qint64(0) << QStringList{"", "a.jpg", "sub", "sub/deep.jpg"};
    QTest::newRow("a folder inside held open") << QStringList{"/;0;", "sub/;0;held", "sub/a.jpg;10;"} << 40 << none
                                               << "in-use" << qint64(0) << qint64(0) << QStringList{"", "sub"};
    QTest::newRow("the loose file itself held open")
        << QStringList{";10;held"} << 40 << none << "in-use" << qint64(0) << qint64(0) << QStringList{""};
    QTest::newRow("a file inside the user may not delete")
        << QStringList{"/;0;", "a.jpg;10;denied"} << 40 << none << "not-permitted" << qint64(0) << qint64(0)
        << QStringList{"", "a.jpg"};
    QTest::newRow("a folder inside that cannot be listed")
        << QStringList{"/;0;", "sub/;0;unlistable", "sub/a.jpg;10;"} << 40 << none << "unreadable" << qint64(0)
        << qint64(0) << QStringList{"", "sub"};
    // 200 characters of the item, a backslash, "s", a backslash and the name.
    QTest::newRow("a path of 259 characters inside")
        << QStringList{"/;0;", "s/;0;", QStringLiteral("s/%1;1;").arg(QString(56, QLatin1Char('n')))} << 200 << none
        << "moved" << qint64(4096) << qint64(1)
        << QStringList{"", "s", QStringLiteral("s/%1").arg(QString(56, QLatin1Char('n')))};
    QTest::newRow("a path of 260 characters inside")
        << QStringList{"/;0;", "s/;0;", QStringLiteral("s/%1;1;").arg(QString(57, QLatin1Char('n')))} << 200 << none
        << "path-too-long-for-bin" << qint64(0) << qint64(0) << QStringList{"", "s"};
    QTest::newRow("the item's own path of 260 characters")
        << QStringList{"/;0;", "a.jpg;1;"} << 260 << none << "path-too-long-for-bin" << qint64(0) << qint64(0) << none;
    QTest::newRow("a file of two names inside, counted once")
        << QStringList{"/;0;", "a.bin;300000;id=7", "sub/;0;", "sub/b.bin;300000;id=7"} << 40 << none << "moved"
        << qint64(303104) << qint64(600000) << QStringList{"", "a.bin", "sub", "sub/b.bin"};
    QTest::newRow("a file whose other name went with an earlier item takes no space again")
        << QStringList{"/;0;", "a.bin;5000;id=9", "b.bin;5000;"} << 40 << QStringList{"9"} << "moved" << qint64(8192)
        << qint64(10000) << QStringList{"", "a.bin", "b.bin"};
}

void tst_ItemWalk::standIn()
{
    QFETCH(QStringList, tree);
    QFETCH(int, shellLength);
    QFETCH(QStringList, seenIds);
    QFETCH(QString, stays);
    QFETCH(qint64, allocated);
    QFETCH(qint64, sizes);
    QFETCH(QStringList, opened);

    const std::wstring top = L"\\\\?\\C:\\w\\FileStorage\\File\\2019-05";
    MemoryDisk disk(top, tree);
    QSet<FileKey> seen;
    for (const QString &id : qAsConst(seenIds))
        seen.insert({7, id.toULongLong()});
    const MemoryDisk::Node &item = disk.item();
    const Windows::ItemVerdict verdict =
        Windows::judgeItem(disk, top, size_t(shellLength), item.attributes, item.tag, seen);

    QCOMPARE(QString::fromLatin1(stayReasonKey(verdict.stays)), stays);
    QCOMPARE(verdict.space.allocated, allocated);
    QCOMPARE(verdict.space.sizes, sizes);
    QVERIFY2(disk.recalled.isEmpty(), qPrintable(disk.recalled.join(QLatin1String(", "))));
    disk.opens.sort();
    opened.sort();
    QCOMPARE(disk.opens, opened);
    // The item alone is asked its volume and number, which may cost Windows
    // a question to its mount manager each.
    QCOMPARE(disk.identified, opened.contains(QString()) ? QStringList{QString()} : QStringList());
    // What stays takes no part in the run's count of files of several names.
    if (verdict.stays != StayReason::None)
        QVERIFY(verdict.counted.isEmpty());
}

void tst_ItemWalk::heldElsewhere_data()
{
    QTest::addColumn<bool>("monthFolder"); // else a loose file
    QTest::addColumn<QString>("held");     // relative to the item; "" for the item itself
    QTest::addColumn<QString>("sharing");
    QTest::addColumn<bool>("moves");

    QTest::newRow("a file of the month folder, shared for reading") << true << "a.jpg"
                                                                    << "r" << false;
    QTest::newRow("a file two folders down, shared for reading and writing") << true << "sub/deeper/c.jpg"
                                                                             << "rw" << false;
    QTest::newRow("a folder inside, shared for reading and writing") << true << "sub"
                                                                     << "rw" << false;
    QTest::newRow("the month folder itself, shared with no one") << true << ""
                                                                 << "-" << false;
    QTest::newRow("a file of the month folder, shared for deleting as well") << true << "a.jpg"
                                                                             << "rwd" << true;
    QTest::newRow("a loose file, shared with no one") << false << ""
                                                      << "-" << false;
}

// Through the trash as a sweep calls it: the held item with a free one in
// the same call, and the estimate's tally of the same items beforehand.
void tst_ItemWalk::heldElsewhere()
{
    QFETCH(bool, monthFolder);
    QFETCH(QString, held);
    QFETCH(QString, sharing);
    QFETCH(bool, moves);
    if (!underWine())
        QSKIP(kWineOnly);
    QVERIFY2(TestHome::prepare(), "the test must run with a trash of its own (through ctest)");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString kindFolder =
        root.filePath(monthFolder ? QStringLiteral("FileStorage/File") : QStringLiteral("Files"));
    const QString item = kindFolder + (monthFolder ? QLatin1String("/2019-05") : QLatin1String("/old.pdf"));
    const QString other = kindFolder + (monthFolder ? QLatin1String("/2019-04") : QLatin1String("/older.pdf"));
    if (monthFolder) {
        for (const char *file : {"a.jpg", "b.txt", "sub/deeper/c.jpg"})
            QVERIFY(TestHome::writeFile(item + QLatin1Char('/') + QLatin1String(file), ancient, QByteArray(5000, 'x')));
        QVERIFY(TestHome::writeFile(other + QLatin1String("/d.jpg"), ancient, QByteArray(3000, 'd')));
    } else {
        QVERIFY(TestHome::writeFile(item, ancient, QByteArray(5000, 'x')));
        QVERIFY(TestHome::writeFile(other, ancient, QByteArray(3000, 'd')));
    }
    const QStringList before = treeSnapshot(monthFolder ? item : kindFolder);

    auto holder = std::make_unique<HeldElsewhere>(held.isEmpty() ? item : item + QLatin1Char('/') + held, sharing);
    QVERIFY2(holder->isHeld(), qPrintable(holder->said()));

    SystemFolder folder(kindFolder);
    QVERIFY(folder.isOpen());
    const QByteArray itemName = QFileInfo(item).fileName().toUtf8();
    const QByteArray otherName = QFileInfo(other).fileName().toUtf8();
    const QVector<TrashItem> items = {{&folder, folder.entry(itemName)}, {&folder, folder.entry(otherName)}};

    // The line before the press tells what the press does.
    StayReason why = StayReason::None;
    const std::optional<ItemSpace> tallied = SystemSpaceTally().spaceOf(items.at(0), &why);
    QCOMPARE(bool(tallied), moves);
    QCOMPARE(why, moves ? StayReason::None : StayReason::InUse);

    SystemTrash trash;
    const QVector<MoveOutcome> outcomes = trash.moveToTrash(items);
    QCOMPARE(outcomes.size(), 2);
    QVERIFY2(outcomes.at(1).moved(), stayReasonKey(outcomes.at(1).stayed));
    QVERIFY(!QFileInfo::exists(other));
    if (moves) {
        QVERIFY2(outcomes.at(0).moved(), stayReasonKey(outcomes.at(0).stayed));
        QVERIFY(!QFileInfo::exists(item));
        QVERIFY(trashedUnder(item).contains(TestHome::recordedPath(item)));
        return;
    }
    QCOMPARE(QString::fromLatin1(stayReasonKey(outcomes.at(0).stayed)), QStringLiteral("in-use"));
    QCOMPARE(outcomes.at(0).systemError, int(ERROR_SHARING_VIOLATION));
    // Whole: every file in its place as it was, and nothing of it in the bin;
    // looked at once the other program has let go, as it may hold its folder
    // against listing too.
    holder.reset();
    if (monthFolder)
        QCOMPARE(treeSnapshot(item), before);
    else
        QVERIFY(QFileInfo(item).isFile());
    QCOMPARE(trashedUnder(item), QStringList());
}

void tst_ItemWalk::longPathInside_data()
{
    QTest::addColumn<int>("length"); // of the longest path inside, as the shell takes it
    QTest::addColumn<bool>("moves");

    QTest::newRow("259 characters, the most the shell takes") << 259 << true;
    QTest::newRow("260 characters") << 260 << false;
    QTest::newRow("300 characters") << 300 << false;
}

void tst_ItemWalk::longPathInside()
{
    QFETCH(int, length);
    QFETCH(bool, moves);
    if (!underWine())
        QSKIP(kWineOnly);
    QVERIFY2(TestHome::prepare(), "the test must run with a trash of its own (through ctest)");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString kindFolder = root.filePath(QStringLiteral("FileStorage/Video"));
    const QString month = kindFolder + QLatin1String("/2019-05");
    QVERIFY(TestHome::writeFile(month + QLatin1String("/short.mp4"), ancient, QByteArray(4000, 's')));
    // Two folders of their own, so that no name passes 255 characters.
    const int room = length - int(shellPath(month).size()) - 1;
    QVERIFY2(room > 20, qPrintable(shellPath(month)));
    const QString first(room / 2, QLatin1Char('a'));
    const QString second(room - first.size() - 1, QLatin1Char('b'));
    const QString deep = month + QLatin1Char('/') + first + QLatin1Char('/') + second;
    QCOMPARE(shellPath(deep).size(), length);
    QVERIFY(writeLongFile(deep, QByteArray(3000, 'l')));

    SystemFolder folder(kindFolder);
    QVERIFY(folder.isOpen());
    const QVector<TrashItem> items = {{&folder, folder.entry("2019-05")}};
    StayReason why = StayReason::None;
    QCOMPARE(bool(SystemSpaceTally().spaceOf(items.at(0), &why)), moves);
    const QVector<MoveOutcome> outcomes = SystemTrash().moveToTrash(items);
    QCOMPARE(outcomes.size(), 1);
    if (moves) {
        QVERIFY2(outcomes.first().moved(), stayReasonKey(outcomes.first().stayed));
        QVERIFY(!QFileInfo::exists(month));
        QVERIFY(trashedUnder(month).contains(TestHome::recordedPath(month)));
        return;
    }
    QCOMPARE(why, StayReason::PathTooLongForBin);
    QCOMPARE(QString::fromLatin1(stayReasonKey(outcomes.first().stayed)), QStringLiteral("path-too-long-for-bin"));
    QVERIFY(longFileExists(deep));
    QVERIFY(QFileInfo(month + QLatin1String("/short.mp4")).isFile());
    QCOMPARE(trashedUnder(month), QStringList());
}

// What the user sees: the line before the press and the summary after it
// count the month folder that another program holds a file of, and it stays
// whole while the rest moves.
void tst_ItemWalk::heldElsewhereThroughTheWindow()
{
    if (!underWine())
        QSKIP(kWineOnly);
    QVERIFY2(TestHome::prepare(), "the test must run with a trash of its own (through ctest)");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_held"));
    const QString held = root + QLatin1String("/FileStorage/Video/2019-05");
    const QString free = root + QLatin1String("/FileStorage/Video/2019-04");
    const QString loose = root + QLatin1String("/Files/old.pdf");
    QVERIFY(TestHome::writeFile(held + QLatin1String("/playing.mp4"), ancient, QByteArray(20000, 'p')));
    QVERIFY(TestHome::writeFile(held + QLatin1String("/thumb.jpg"), ancient, QByteArray(3000, 't')));
    QVERIFY(TestHome::writeFile(free + QLatin1String("/clip.mp4"), ancient, QByteArray(9000, 'c')));
    QVERIFY(TestHome::writeFile(loose, ancient, QByteArray(6000, 'o')));
    const qint64 bytes = allocatedBytes(free) + allocatedBytes(loose);
    const QStringList before = treeSnapshot(held);
    // A video player holds the file it plays, sharing it for reading only.
    const HeldElsewhere player(held + QLatin1String("/playing.mp4"), QStringLiteral("r"));
    QVERIFY2(player.isHeld(), qPrintable(player.said()));

    const QString reason = s("其中1项正被其他程序使用（或其中有文件正被使用），关闭那个程序后可再清理。");
    MyWindow window;
    window.show();
    window.lineEdit_2->setText(QStringLiteral("24"));
    window.lineEdit->setText(root);
    QTRY_VERIFY_WITH_TIMEOUT(lineText(window).contains(reason), 60000);
    QVERIFY2(lineText(window).startsWith(s("按确定将移入回收站：文件1个，文件夹1个，共占用 %1").arg(sizeText(bytes))),
             qPrintable(lineText(window)));
    QVERIFY2(lineText(window).contains(s("另有1项按确定时不会移动，会留在原处。\n") + reason),
             qPrintable(lineText(window)));

    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes.constFirst().text, s("本次共清理文件1个，文件夹1个。请前往回收站检查并清空。\n"
                                                "这些文件和文件夹共占用 %1，清空回收站后即可释放。\n"
                                                "另有1项未能移入回收站，仍在原处。\n")
                                                      .arg(sizeText(bytes))
                                                  + reason);
    QCOMPARE(treeSnapshot(held), before);
    QCOMPARE(trashedUnder(held), QStringList());
    QVERIFY(!QFileInfo::exists(free));
    QVERIFY(!QFileInfo::exists(loose));
}

QTEST_MAIN(tst_ItemWalk)
#include "tst_itemwalk.moc"
