// SPDX-License-Identifier: GPL-3.0-or-later
// The recycle bin's room, through the real window and the real bin under
// Wine: a bin with a limit takes only what fits, warned of before the press,
// and the next press after emptying it takes the rest; a volume or a policy
// that would delete what the bin is given makes nothing move and nothing go;
// an item larger than the whole bin stays; and a bin that holds fewer items
// after a call than it should halts the run. Wine reads the bin's settings
// and the policies through the registry's own API, and SHQueryRecycleBinW
// counts what the host trash holds (its top-level files by their size), but
// Wine keeps no limit itself: what the host trash holds after a run is what
// the run let in. The policy "Maximum allowed Recycle Bin size" lowers the
// room to its percentage of the drive where that is less than the bin's own
// size, which under Wine takes an item larger than a percent of the host's
// disk: a sparse file, which costs the disk nothing. Under Wine only: on
// Windows it would fill the account's own recycle bin and change its
// settings.

#include "platform/folder.h"

#include "windowsupport.h"

#include <QtTest>

#include <algorithm>
#include <QLabel>

#include <atomic>
#include <memory>
#include <vector>

#include <windows.h>

using namespace TestSupport;

namespace {

// Generous: under an emulated CPU a short estimate takes seconds.
const int kWaitMs = 60000;

const wchar_t kPolicyKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const wchar_t kVolumesKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\";

// Each item of the tree: large enough that a bin of a few MB holds some.
const int kItemBytes = 300000;

/// A number of the registry set through its own API for as long as this
/// lives; the value it replaced, or none, and the keys made for it are put
/// back afterwards.
class RegistryNumber
{
public:
    RegistryNumber(HKEY root, const std::wstring &key, const wchar_t *name, DWORD value)
        : m_root(root), m_key(key), m_name(name)
    {
        for (size_t end = 0; end != std::wstring::npos;) {
            end = key.find(L'\\', end + 1);
            const std::wstring part = key.substr(0, end);
            HKEY probe;
            if (RegOpenKeyExW(root, part.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS)
                RegCloseKey(probe);
            else
                m_made.push_back(part);
        }
        HKEY opened;
        if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &opened, nullptr)
            != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        if (RegQueryValueExW(opened, name, nullptr, &m_oldType, nullptr, &size) == ERROR_SUCCESS) {
            m_old.resize(int(size));
            m_hadValue =
                RegQueryValueExW(opened, name, nullptr, &m_oldType, reinterpret_cast<BYTE *>(m_old.data()), &size)
                == ERROR_SUCCESS;
        }
        m_set = RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value)
                == ERROR_SUCCESS;
        RegCloseKey(opened);
    }
    ~RegistryNumber()
    {
        HKEY opened;
        if (RegOpenKeyExW(m_root, m_key.c_str(), 0, KEY_WRITE, &opened) == ERROR_SUCCESS) {
            if (m_hadValue)
                RegSetValueExW(opened, m_name, 0, m_oldType, reinterpret_cast<const BYTE *>(m_old.constData()),
                               DWORD(m_old.size()));
            else
                RegDeleteValueW(opened, m_name);
            RegCloseKey(opened);
        }
        for (auto made = m_made.crbegin(); made != m_made.crend(); ++made)
            RegDeleteKeyW(m_root, made->c_str());
    }
    RegistryNumber(const RegistryNumber &) = delete;
    RegistryNumber &operator=(const RegistryNumber &) = delete;

    bool isSet() const { return m_set; }

private:
    HKEY m_root;
    std::wstring m_key;
    const wchar_t *m_name;
    std::vector<std::wstring> m_made; ///< keys on the way that were missing, outermost first
    bool m_set = false;
    bool m_hadValue = false;
    DWORD m_oldType = 0;
    QByteArray m_old;
};

/// Removes everything the test's own trash holds, keeping its folders.
void emptyTrash()
{
    for (const char *part : {"/files", "/info"}) {
        QDir folder(TestHome::trashDir() + QLatin1String(part));
        for (const QFileInfo &entry :
             folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }
}

/// Puts a file of `bytes` in the test's trash, with its info file, as if
/// the user had deleted it before.
bool placeInTrash(const QString &name, int bytes)
{
    const QString trash = TestHome::trashDir();
    return QDir().mkpath(trash + QLatin1String("/info"))
           && TestHome::writeFile(trash + QLatin1String("/files/") + name, ancient, QByteArray(bytes, 'h'))
           && TestHome::writeFile(trash + QLatin1String("/info/") + name + QLatin1String(".trashinfo"), ancient,
                                  "[Trash Info]\nPath=/elsewhere/" + name.toUtf8()
                                      + "\nDeletionDate=2015-06-01T12:00:00\n");
}

/// The sum of the own sizes of the files at `path`, everything inside a folder.
qint64 sizesOf(const QString &path)
{
    const QFileInfo top(path);
    if (!top.isDir())
        return top.size();
    qint64 sum = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += it.fileInfo().size();
    }
    return sum;
}

/// What a bin counts of the item at `path` against its limit, on the safe
/// side: the larger of what it takes on disk and its files' own sizes.
qint64 countedOf(const QString &path)
{
    return qMax(allocatedBytes(path), sizesOf(path));
}

/// What the test's trash holds, counted as the bin counts it.
qint64 trashHolds()
{
    qint64 sum = 0;
    const QDir files(TestHome::trashDir() + QLatin1String("/files"));
    for (const QString &name : files.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        sum += countedOf(files.filePath(name));
    return sum;
}

/// One old item of the tree: a loose file, or a month folder holding one.
struct Item
{
    QString path;
    bool isFolder = false;
    QByteArray content; ///< the file's, or the one file's inside the folder
    qint64 allocated = 0;
    qint64 counted = 0;
};

QString fileOf(const Item &item)
{
    return item.isFolder ? item.path + QLatin1String("/a.dat") : item.path;
}

/// Whether `item` is in its place, byte for byte.
bool inPlace(const Item &item)
{
    return TestHome::readAll(fileOf(item)) == item.content;
}

/// The old items of a classic account folder at `root`, in the order a run
/// sweeps them: two loose files of the first kind and its month folder, six
/// loose files of the second (and one of `bigFile` bytes where that is not
/// 0), and a month folder of the last kind.
QVector<Item> makeTree(const QString &root, int bigFile)
{
    QVector<Item> items;
    auto add = [&](const QString &relative, bool isFolder, int bytes) {
        Item item;
        item.path = root + QLatin1Char('/') + relative;
        item.isFolder = isFolder;
        item.content = QByteArray(bytes, char('a' + items.size()));
        items.append(item);
    };
    add(QStringLiteral("Attachment/a1.dat"), false, kItemBytes);
    add(QStringLiteral("Attachment/a2.dat"), false, kItemBytes);
    add(QStringLiteral("FileStorage/Cache/2015-06"), true, kItemBytes);
    for (int i = 1; i <= 6; ++i)
        add(QStringLiteral("Files/f%1.dat").arg(i), false, kItemBytes);
    if (bigFile > 0)
        add(QStringLiteral("Files/big.dat"), false, bigFile);
    add(QStringLiteral("FileStorage/Video/2015-06"), true, kItemBytes);
    for (Item &item : items) {
        if (!TestHome::writeFile(fileOf(item), ancient, item.content))
            return {};
        item.allocated = allocatedBytes(item.path);
        item.counted = countedOf(item.path);
    }
    return items;
}

/// The name Wine gives the volume of drive `letter`: its character code in
/// the last digits of a GUID otherwise zero.
QString wineVolumeName(QChar letter)
{
    return QStringLiteral("{00000000-0000-0000-0000-0000000000%1}")
        .arg(letter.toUpper().unicode(), 2, 16, QLatin1Char('0'));
}

/// The big file of a run under the bin size policy.
enum class BigFile {
    AbovePolicy,  ///< larger than what the policy allows
    WithinPolicy, ///< within it, the run's margin left
    FiveMb,
};

enum class BinState {
    Limited,             ///< MaxCapacity set for the volume
    DeletesOutright,     ///< NukeOnDelete set for the volume
    UserPolicy,          ///< NoRecycleFiles for the user
    MachinePolicy,       ///< NoRecycleFiles for the machine
    EmptiedBetweenCalls, ///< the test empties the bin between the first two calls
    FilledBetweenCalls,  ///< MaxCapacity set, and another program all but fills the bin between the first two calls
};

} // namespace

Q_DECLARE_METATYPE(BinState)
Q_DECLARE_METATYPE(BigFile)

class tst_BinRoom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void press_data();
    void press();
    void sizePolicy_data();
    void sizePolicy();
};

void tst_BinRoom::initTestCase()
{
    if (!underWine())
        QSKIP(kWineOnly);
    QVERIFY2(TestHome::prepare(), "the test must run with a trash of its own (through ctest)");
    // The volume names the test writes the bin's settings under are Wine's.
    wchar_t name[MAX_PATH];
    QVERIFY(GetVolumeNameForVolumeMountPointW(L"C:\\", name, MAX_PATH));
    QCOMPARE(QString::fromWCharArray(name), QStringLiteral("\\\\?\\Volume%1\\").arg(wineVolumeName(QLatin1Char('C'))));
}

void tst_BinRoom::cleanup()
{
    QVERIFY2(!QApplication::activeModalWidget(), "a message box was left open");
    emptyTrash();
}

void tst_BinRoom::press_data()
{
    QTest::addColumn<BinState>("state");
    QTest::addColumn<int>("capacityMb");   // MaxCapacity; 0: none set
    QTest::addColumn<int>("heldBytes");    // what the trash holds before
    QTest::addColumn<int>("bigFileBytes"); // a further old file of this size; 0: none
    QTest::addColumn<int>("files");        // what the press moves
    QTest::addColumn<int>("folders");
    // <PLACE>: the drive; <ALLOCATED>, <WANTED>: the disk space of what the
    // press would move and what its bin counts of it; <FREE>: what the bin
    // has left; <MOVED>, <TOOK>: the same of what the press moved.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("again"); // a second press after emptying the trash; none when empty

    const QString moves = s("按确定将移入回收站：文件8个，文件夹2个，共占用 <ALLOCATED>");
    const QString movedNothing =
        s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。\n另有10项未能移入回收站，仍在原处。\n");
    const QString noneOld = s("按确定不会移动任何文件。\n");
    const QString nothingGoes = s("，按确定时其中的10项（<WANTED>）不会移动，仍留在原处。");
    const QString nothingDeleted = s("，那里的文件和文件夹都没有移动，也没有删除任何东西。");
    const QString space = s("\n这些文件和文件夹共占用 <MOVED>，清空回收站后即可释放。");

    QTest::newRow("room for all of it") << BinState::Limited << 8 << 500000 << 0 << 8 << 2 << moves
                                        << s("本次共清理文件8个，文件夹2个。请前往回收站检查并清空。") + space
                                        << QString();
    QTest::newRow("room for part of it, the bin holding something already")
        << BinState::Limited << 2 << 500000 << 0 << 4 << 1
        << moves
               + s("\n回收站空间不足：按确定将移入 <WANTED>，<PLACE> 的回收站只能再放 "
                   "<FREE>。请先检查并清空回收站，或在回收站属性中调大它的容量。")
        << s("本次共清理文件4个，文件夹1个。请前往回收站检查并清空。\n"
             "回收站已满：<PLACE> 的回收站这次放进了 "
             "<TOOK>"
             "，再放就会超出它的容量，其余的文件和文件夹仍在原处。清空回收站后再按确定，即可清理其余的。")
               + space
        << s("本次共清理文件4个，文件夹1个。请前往回收站检查并清空。") + space;
    QTest::newRow("an item larger than the whole bin")
        << BinState::Limited << 4 << 0 << 4500000 << 8 << 2
        << moves + s("\n另有1项按确定时不会移动，会留在原处。\n其中1项比回收站的全部容量还大。")
        << s("本次共清理文件8个，文件夹2个。请前往回收站检查并清空。") + space
               + s("\n另有1项未能移入回收站，仍在原处。\n其中1项比回收站的全部容量还大。")
        << QString();
    QTest::newRow("a volume that deletes at once")
        << BinState::DeletesOutright << 0 << 0 << 0 << 0 << 0
        << noneOld + s("<PLACE> 的回收站设为不保留文件（放进去的文件会被直接删除）") + nothingGoes
        << movedNothing + s("<PLACE> 的回收站设为不保留文件（放进去的文件会被直接删除）") + nothingDeleted << QString();
    const QString policy = s("系统策略设为不把文件移到回收站（放进去的文件会被直接删除）");
    QTest::newRow("the user's policy deletes at once")
        << BinState::UserPolicy << 0 << 0 << 0 << 0 << 0 << noneOld + policy + nothingGoes
        << movedNothing + policy + nothingDeleted << QString();
    QTest::newRow("the machine's policy deletes at once")
        << BinState::MachinePolicy << 0 << 0 << 0 << 0 << 0 << noneOld + policy + nothingGoes
        << movedNothing + policy + nothingDeleted << QString();
    // The first call takes the first kind's loose files, the second its
    // month folder; the bin then holds one item where it should hold three.
    QTest::newRow("the bin emptied between two calls")
        << BinState::EmptiedBetweenCalls << 0 << 0 << 0 << 2 << 1 << moves
        << s("本次共清理文件2个，文件夹1个。请前往回收站检查并清空。\n"
             "<PLACE> "
             "的回收站里的项目比应有的少：清理期间有项目从回收站里被删除了（系统为腾出空间删除了较早的项目，或回收站被"
             "清空了）。清理已在此停止，其余的文件和文件夹仍在原处。")
               + space
        << QString();
    // Room for all of it before the press; after the first call another
    // program puts 7.7 MB into the bin of 8 MB, and the run stops there.
    QTest::newRow("another program fills the bin between two calls")
        << BinState::FilledBetweenCalls << 8 << 0 << 0 << 2 << 0 << moves
        << s("本次共清理文件2个，文件夹0个。请前往回收站检查并清空。\n"
             "回收站已满：<PLACE> 的回收站这次放进了 "
             "<TOOK>"
             "，再放就会超出它的容量，其余的文件和文件夹仍在原处。清空回收站后再按确定，即可清理其余的。")
               + space
        << s("本次共清理文件6个，文件夹2个。请前往回收站检查并清空。") + space;
}

// The line before the press, the press, what moved and what the trash holds
// then, and where the table says so a second press after the trash is
// emptied.
void tst_BinRoom::press()
{
    QFETCH(BinState, state);
    QFETCH(int, capacityMb);
    QFETCH(int, heldBytes);
    QFETCH(int, bigFileBytes);
    QFETCH(int, files);
    QFETCH(int, folders);
    QFETCH(QString, line);
    QFETCH(QString, summary);
    QFETCH(QString, again);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_bin"));
    const QString place = root.left(2);
    QVERIFY2(place.at(1) == QLatin1Char(':'), qPrintable(root));
    const QVector<Item> items = makeTree(root, bigFileBytes);
    QVERIFY(!items.isEmpty());
    emptyTrash();
    if (heldBytes > 0)
        QVERIFY(placeInTrash(QStringLiteral("held.bin"), heldBytes));

    const std::wstring volumeKey = kVolumesKey + wide(wineVolumeName(place.at(0)));
    std::unique_ptr<RegistryNumber> setting;
    switch (state) {
    case BinState::Limited:
    case BinState::FilledBetweenCalls:
        setting.reset(new RegistryNumber(HKEY_CURRENT_USER, volumeKey, L"MaxCapacity", DWORD(capacityMb)));
        break;
    case BinState::DeletesOutright:
        setting.reset(new RegistryNumber(HKEY_CURRENT_USER, volumeKey, L"NukeOnDelete", 1));
        break;
    case BinState::UserPolicy:
        setting.reset(new RegistryNumber(HKEY_CURRENT_USER, kPolicyKey, L"NoRecycleFiles", 1));
        break;
    case BinState::MachinePolicy:
        setting.reset(new RegistryNumber(HKEY_LOCAL_MACHINE, kPolicyKey, L"NoRecycleFiles", 1));
        break;
    case BinState::EmptiedBetweenCalls:
        break;
    }
    QVERIFY(!setting || setting->isSet());
    std::atomic<bool> emptied{false}, filled{false};
    if (state == BinState::EmptiedBetweenCalls) {
        setBetweenBinCallsForTesting([&emptied] {
            if (!emptied.exchange(true))
                emptyTrash();
        });
    } else if (state == BinState::FilledBetweenCalls) {
        setBetweenBinCallsForTesting([&filled] {
            if (!filled.exchange(true))
                placeInTrash(QStringLiteral("others.bin"), 7700000);
        });
    }
    const auto unhook = qScopeGuard([] { setBetweenBinCallsForTesting({}); });

    // What the press would move, as measured here: all but what is larger
    // than the whole bin. The bin keeps a fiftieth of its capacity back.
    const qint64 capacity = qint64(capacityMb) << 20;
    qint64 allocated = 0, wanted = 0;
    for (const Item &item : items) {
        if (capacity == 0 || item.counted <= capacity - capacity / 50) {
            allocated += item.allocated;
            wanted += item.counted;
        }
    }
    line.replace(QLatin1String("<ALLOCATED>"), sizeText(allocated))
        .replace(QLatin1String("<WANTED>"), sizeText(wanted))
        .replace(QLatin1String("<FREE>"), sizeText(capacity - heldBytes - capacity / 50))
        .replace(QLatin1String("<PLACE>"), place);

    MyWindow window;
    window.show();
    window.lineEdit_2->setText(QStringLiteral("24"));
    window.lineEdit->setText(root);
    // The line as the user reads it, but for its lines kind by kind.
    auto lineBesideKinds = [&window] {
        QStringList lines = lineText(window).split(QLatin1Char('\n'));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString &l) { return l.startsWith(QStringLiteral("· ")); }),
                    lines.end());
        return lines.join(QLatin1Char('\n'));
    };
    QTRY_COMPARE_WITH_TIMEOUT(lineBesideKinds(), line, kWaitMs);

    // Each press: the summary, and what left its place is in the trash.
    QVector<bool> left(items.size(), false);
    auto pressAndCheck = [&](QString expected, int wantFiles, int wantFolders) {
        MessageBoxWatcher watcher;
        QTest::mouseClick(window.pushButton, Qt::LeftButton);
        QCOMPARE(watcher.boxes.size(), 1);
        QCOMPARE(window.fileNum, wantFiles);
        QCOMPARE(window.dirNum, wantFolders);
        qint64 movedAllocated = 0, took = 0;
        int gone = 0;
        QSet<QString> goneNow;
        for (int i = 0; i < items.size(); ++i) {
            if (left.at(i) || inPlace(items.at(i)))
                continue;
            left[i] = true;
            ++gone;
            movedAllocated += items.at(i).allocated;
            took += items.at(i).counted;
            goneNow.insert(TestHome::recordedPath(items.at(i).path));
        }
        QCOMPARE(gone, wantFiles + wantFolders);
        expected.replace(QLatin1String("<MOVED>"), sizeText(movedAllocated))
            .replace(QLatin1String("<TOOK>"), sizeText(took))
            .replace(QLatin1String("<PLACE>"), place);
        QCOMPARE(watcher.boxes.constFirst().text, expected);
        // Nothing that left its place is anywhere but in the trash; only
        // where the test emptied the trash itself is some of it gone.
        QSet<QString> inTrash;
        for (const TestHome::TrashEntry &entry : TestHome::entryList()) {
            if (!entry.originalPath.startsWith(QLatin1String("/elsewhere/")))
                inTrash.insert(entry.originalPath);
        }
        QVERIFY2(goneNow.contains(inTrash), "the trash holds what did not leave its place");
        if (state != BinState::EmptiedBetweenCalls)
            QCOMPARE(inTrash, goneNow);
        if (capacity > 0)
            QVERIFY2(trashHolds() <= capacity, qPrintable(QString::number(trashHolds())));
    };
    pressAndCheck(summary, files, folders);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(emptied.load(), state == BinState::EmptiedBetweenCalls);
    QCOMPARE(filled.load(), state == BinState::FilledBetweenCalls);
    if (again.isEmpty())
        return;
    emptyTrash();
    pressAndCheck(again, 8 - files, 2 - folders);
    if (QTest::currentTestFailed())
        return;
    for (const Item &item : items)
        QVERIFY2(!inPlace(item), qPrintable(item.path));
}

void tst_BinRoom::sizePolicy_data()
{
    QTest::addColumn<int>("capacityMb");   // the bin's own size, MaxCapacity
    QTest::addColumn<int>("percent");      // the policy's
    QTest::addColumn<bool>("machine");     // set for the machine, not the user
    QTest::addColumn<BigFile>("big");      // the big file's size
    QTest::addColumn<QString>("bigStays"); // why the big file stays; empty where it moves

    QTest::newRow("the user's policy allows less than the bin's own size")
        << 100000 << 1 << false << BigFile::AbovePolicy << QStringLiteral("larger-than-trash");
    QTest::newRow("the machine's policy allows less")
        << 100000 << 1 << true << BigFile::AbovePolicy << QStringLiteral("larger-than-trash");
    QTest::newRow("an item within what the policy allows moves")
        << 100000 << 1 << false << BigFile::WithinPolicy << QString();
    QTest::newRow("the policy allows more than the bin's own size, which holds")
        << 4 << 50 << false << BigFile::FiveMb << QStringLiteral("larger-than-trash");
    QTest::newRow("a policy of 0 percent: the bin takes nothing")
        << 100000 << 0 << false << BigFile::FiveMb << QStringLiteral("trash-takes-nothing");
}

// A small old file and a big one, the big one sparse where it is larger than
// a percent of the drive: what the press moves under the policy, and what
// the summary says of the rest.
void tst_BinRoom::sizePolicy()
{
    QFETCH(int, capacityMb);
    QFETCH(int, percent);
    QFETCH(bool, machine);
    QFETCH(BigFile, big);
    QFETCH(QString, bigStays);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_policy"));
    const QString place = root.left(2);
    ULARGE_INTEGER available, total, free;
    QVERIFY(GetDiskFreeSpaceExW(wide(place + QLatin1Char('\\')).c_str(), &available, &total, &free));
    const qint64 drive = qint64(total.QuadPart);
    // The room the policy allows here, of which the run keeps a margin back.
    const qint64 allowed = drive / 100 * percent + drive % 100 * percent / 100;
    const qint64 mb = qint64(1) << 20;
    const qint64 size = big == BigFile::AbovePolicy    ? allowed + 64 * mb
                        : big == BigFile::WithinPolicy ? allowed - TrashRoom::marginBelow(allowed) - 16 * mb
                                                       : 5 * mb;
    QVERIFY(size > 0);
    const QString small = root + QLatin1String("/Files/small.pdf");
    const QString bigFile = root + QLatin1String("/Files/big.dat");
    QVERIFY(TestHome::writeFile(small, ancient, QByteArray(50000, 's')));
    {
        QFile file(bigFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(ancient, QFileDevice::FileModificationTime));
    }
    emptyTrash();
    const RegistryNumber own(HKEY_CURRENT_USER, kVolumesKey + wide(wineVolumeName(place.at(0))), L"MaxCapacity",
                             DWORD(capacityMb));
    const RegistryNumber policy(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kPolicyKey, L"RecycleBinSize",
                                DWORD(percent));
    QVERIFY(own.isSet() && policy.isSet());
    const qint64 smallBytes = allocatedBytes(small);
    const qint64 bigAllocated = allocatedBytes(bigFile);

    const RunReport run = runInWindow(root);
    QString expected;
    if (bigStays == QLatin1String("trash-takes-nothing")) {
        expected =
            s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。\n另有2项未能移入回收站，仍在原处。\n"
              "系统策略设为不把文件移到回收站（放进去的文件会被直接删除），那里的文件和文件夹都没有移动，也没有删"
              "除任何东西。");
    } else if (bigStays.isEmpty()) {
        expected = s("本次共清理文件2个，文件夹0个。请前往回收站检查并清空。\n"
                     "这些文件和文件夹共占用 %1，清空回收站后即可释放。")
                       .arg(sizeText(smallBytes + bigAllocated));
    } else {
        expected = s("本次共清理文件1个，文件夹0个。请前往回收站检查并清空。\n"
                     "这些文件和文件夹共占用 %1，清空回收站后即可释放。\n"
                     "另有1项未能移入回收站，仍在原处。\n其中1项比回收站的全部容量还大。")
                       .arg(sizeText(smallBytes));
    }
    QCOMPARE(run.summary, expected);
    QCOMPARE(QFileInfo::exists(bigFile), !bigStays.isEmpty());
    QCOMPARE(QFileInfo::exists(small), bigStays == QLatin1String("trash-takes-nothing"));
    if (QFileInfo::exists(bigFile))
        QCOMPARE(QFileInfo(bigFile).size(), size);
    // What left its place is in the trash, and nothing else of the tree.
    QSet<QString> inTrash;
    for (const TestHome::TrashEntry &entry : TestHome::entryList())
        inTrash.insert(entry.originalPath);
    QSet<QString> gone;
    for (const QString &path : {small, bigFile}) {
        if (!QFileInfo::exists(path))
            gone.insert(TestHome::recordedPath(path));
    }
    QCOMPARE(inTrash, gone);
}

QTEST_MAIN(tst_BinRoom)
#include "tst_binroom.moc"
