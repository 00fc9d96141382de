// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

// What several suites need: a whole run through the core, the summary it
// should show, the trash clients as judges, and loop-mounted file systems.
// Nothing of the window: windowsupport.h adds that for the suites that need
// it, so that the others link the core alone.

#include "cleaning/categories.h"
#include "cleaning/progress.h"
#include "cleaning/run.h"
#include "cleaning/summary.h"
#include "platform/filenames.h"

#include "samplestorage.h"
#include "testhome.h"

#include <QtTest>
#include <QCryptographicHash>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <functional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TestSupport {

#ifndef Q_OS_WIN
/// Gives this suite a mount namespace of its own (root only), so that what
/// it mounts is seen by itself and the programs it starts alone. The suites
/// run side by side, and trash-list and the trash clients walk every mounted
/// volume: another suite's mount that goes away in the middle of their walk
/// makes them fail, and one whose FUSE daemon a test holds stopped makes
/// them wait. Where the kernel refuses, the suite shares the host's mounts
/// as before.
inline bool mountsOfItsOwn()
{
    static const bool own = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
            return false;
        // The host's mounts are usually shared, which would carry this
        // suite's mounts back to it.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return own;
}

// Taken before main(), while the suite has one thread: a namespace taken
// later would hold the calling thread alone. Each file that includes this
// asks; the first one makes it.
[[maybe_unused]] static const bool suiteHasItsOwnMounts = mountsOfItsOwn();
#endif

// Every suite reads file names as the program does: their bytes kept, as
// main() has them kept.
Q_COREAPP_STARTUP_FUNCTION(keepFileNameBytes)

inline const QDateTime ancient = QDateTime(QDate(2015, 6, 1), QTime(12, 0));

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

/// How a summary writes a size, read independently of the code that writes
/// it: in the largest of kB, MB, GB (steps of 1024) that leaves at least 1,
/// with one decimal. For 1024 bytes or more, as every tree here moves.
inline QString sizeText(qint64 bytes)
{
    const char *const units[] = {"kB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QString::asprintf("%.1f %s", value, units[unit]);
}

inline QString firstLine(const QString &summary)
{
    return summary.section(QLatin1Char('\n'), 0, 0);
}

/// Where the harness ran the suite in a zone of its own (TZ, its offset
/// east of UTC in January in DUSQUILL_TEST_ZONE_OFFSET, in seconds): that
/// offset in `expected` and the one in effect in `inEffect`, as the
/// system's own time calls read it (under Wine, which takes its zone from
/// TZ, GetTimeZoneInformation: the Windows C runtime takes TZ as a zone of
/// its own syntax, which the names of the zone database are not); false
/// where the harness set none.
inline bool zoneOfHarness(int *expected, int *inEffect)
{
    bool set = false;
    *expected = qEnvironmentVariableIntValue("DUSQUILL_TEST_ZONE_OFFSET", &set);
    if (!set)
        return false;
#ifdef Q_OS_WIN
    TIME_ZONE_INFORMATION zone;
    *inEffect = GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ? -1 : -int(zone.Bias) * 60;
#else
    *inEffect = QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC).toLocalTime().offsetFromUtc();
#endif
    return true;
}

#ifdef Q_OS_WIN
/// On Windows a run moves items into the account's own recycle bin; under
/// Wine that bin is the host trash in the harness's XDG_DATA_HOME.
inline bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

inline const char kWineOnly[] = "moves items into this Windows account's recycle bin: runs under Wine only";

inline std::wstring wide(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    return std::wstring(reinterpret_cast<const wchar_t *>(native.utf16()), size_t(native.size()));
}

/// Registry values a test sets (in the prefix's registry, under Wine), each
/// removed again when this goes, so that the next test finds none.
class RegistryValues
{
public:
    RegistryValues() = default;
    ~RegistryValues()
    {
        for (const Set &set : qAsConst(m_set)) {
            HKEY key;
            if (RegOpenKeyExW(set.root, set.path.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
                RegDeleteValueW(key, set.name.c_str());
                RegCloseKey(key);
            }
        }
    }
    RegistryValues(const RegistryValues &) = delete;
    RegistryValues &operator=(const RegistryValues &) = delete;

    /// Sets `name` under `path` of `root` (HKEY_CURRENT_USER or
    /// HKEY_LOCAL_MACHINE) to a REG_DWORD of `number`, or with `asText` to
    /// a REG_SZ of its digits.
    bool set(HKEY root, const QString &path, const QString &name, quint32 number, bool asText = false)
    {
        HKEY key;
        if (RegCreateKeyExW(root, wide(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                            nullptr)
            != ERROR_SUCCESS)
            return false;
        m_set.append({root, path.toStdWString(), name.toStdWString()});
        LONG status;
        if (asText) {
            const std::wstring text = QString::number(number).toStdWString();
            status = RegSetValueExW(key, m_set.constLast().name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE *>(text.c_str()), DWORD((text.size() + 1) * 2));
        } else {
            const DWORD value = number;
            status = RegSetValueExW(key, m_set.constLast().name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE *>(&value), sizeof value);
        }
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }

private:
    struct Set
    {
        HKEY root;
        std::wstring path;
        std::wstring name;
    };
    QVector<Set> m_set;
};
#endif

/// What the file system says of one item itself, never of a link's target.
struct ItemAllocation
{
    bool exists = false;
    qint64 bytes = 0;      ///< allocated to the item itself
    bool isFolder = false; ///< a real folder, to be entered
    quint64 names = 1;     ///< how many names the file has
    QPair<quint64, quint64> id;
};

inline ItemAllocation itemAllocation(const QString &path)
{
    ItemAllocation item;
#ifdef Q_OS_WIN
    // Through a handle of its own, not through a folder listing.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return item;
    FILE_STANDARD_INFO standard;
    BY_HANDLE_FILE_INFORMATION identity;
    item.exists = GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)
                  && GetFileInformationByHandle(handle, &identity);
    CloseHandle(handle);
    if (!item.exists)
        return item;
    item.bytes = standard.AllocationSize.QuadPart;
    item.isFolder = standard.Directory && !(identity.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    item.names = standard.NumberOfLinks;
    item.id = {identity.dwVolumeSerialNumber, (quint64(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow};
#else
    struct stat st;
    item.exists = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (!item.exists)
        return item;
    item.bytes = qint64(st.st_blocks) * 512;
    item.isFolder = S_ISDIR(st.st_mode);
    item.names = st.st_nlink;
    item.id = {quint64(st.st_dev), quint64(st.st_ino)};
#endif
    return item;
}

/// Disk space of `path` as the file system allocates it: links as
/// themselves, folders with everything inside, a file of several names once.
inline qint64 allocatedBytes(const QString &path, QSet<QPair<quint64, quint64>> *seen = nullptr)
{
    QSet<QPair<quint64, quint64>> own;
    if (!seen)
        seen = &own;
    const ItemAllocation item = itemAllocation(path);
    if (!item.exists)
        return 0;
    if (!item.isFolder && item.names > 1) {
        if (seen->contains(item.id))
            return 0;
        seen->insert(item.id);
    }
    qint64 total = item.bytes;
    if (item.isFolder) {
        for (const QString &name :
             QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            total += allocatedBytes(path + QLatin1Char('/') + name, seen);
    }
    return total;
}

inline const char kNoSymbolicLinks[] =
    "no symbolic link can be made here (Windows asks for a privilege or developer mode, and Wine 8 "
    "reports one made without making it)";

/// A symbolic link at `link` to `target`, which need not exist; on Windows
/// a real one, not the shortcut QFile::link makes there, and false when the
/// account may not make one.
inline bool makeSymbolicLink(const QString &target, const QString &link, bool toFolder = false)
{
#ifdef Q_OS_WIN
    const DWORD kind = toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    if (!CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(),
                             kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        && !CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), kind))
        return false;
    // Success is not proof: the link must be there.
    const DWORD attributes = GetFileAttributesW(wide(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    Q_UNUSED(toFolder)
    return QFile::link(target, link);
#endif
}

/// Keeps the file or folder at `path` where it is while it lives, as a file
/// in use or one the system protects: on Windows it is held open without
/// leave to delete it, elsewhere made immutable, which needs root.
class Immovable
{
public:
    explicit Immovable(const QString &path) : m_path(path)
    {
#ifdef Q_OS_WIN
        m_handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            m_why = QStringLiteral("cannot hold %1 open").arg(path);
#else
        if (::geteuid() != 0)
            m_why = QStringLiteral("needs root to make an item immutable with chattr +i");
        else if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
            m_why = QStringLiteral("chattr +i does not work on the file system of the test folder");
#endif
    }
    ~Immovable()
    {
#ifdef Q_OS_WIN
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
#else
        if (m_why.isEmpty())
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
#endif
    }
    Immovable(const Immovable &) = delete;
    Immovable &operator=(const Immovable &) = delete;

    bool isHeld() const
    {
        return m_why.isEmpty();
    }
    /// Why it could not be held, when it could not.
    QString why() const
    {
        return m_why;
    }

private:
    QString m_path;
    QString m_why;
#ifdef Q_OS_WIN
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#endif
};

/// Holds a run or an estimate on its own thread where it asks whether to
/// stop: the first time `holdsAt` says so, it waits there until released,
/// while every other ask passes (before the hold, each after `paceMs`, so
/// that a run lasts long enough for what the test watches).
class RunHold
{
public:
    explicit RunHold(std::function<bool(const RunProgress &)> holdsAt, int paceMs = 0)
        : m_holdsAt(std::move(holdsAt)), m_paceMs(paceMs)
    {
        RunProgress::setPauseForTesting([this](const RunProgress &progress) {
            if (m_taken || !m_holdsAt(progress)) {
                if (!m_taken)
                    QThread::msleep(m_paceMs);
                return;
            }
            if (m_taken.exchange(true))
                return;
            m_held = true;
            while (!m_released)
                QThread::msleep(5);
        });
    }
    ~RunHold()
    {
        release();
        RunProgress::setPauseForTesting({});
    }
    RunHold(const RunHold &) = delete;
    RunHold &operator=(const RunHold &) = delete;

    bool isHeld() const { return m_held; }
    void release() { m_released = true; }

private:
    const std::function<bool(const RunProgress &)> m_holdsAt;
    const unsigned long m_paceMs;
    std::atomic<bool> m_taken{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_released{false};
};

/// What a run reported: through the window, the form's counters and its
/// summary; through the core or the test driver, its stays by reason too.
struct RunReport
{
    int fileNum = -1;
    int dirNum = -1;
    int skipNum = -1;             ///< items that stayed, unknown (-1) through the window
    QMap<QString, int> stayedFor; ///< by the key of the reason (stayReasonKey)
    QStringList unreadable;       ///< folders that could not be read, relative to the root
    QString summary;
};

/// Every path under `folder` with its size and time, and its own entry: what
/// must not change while nothing is pressed.
inline QStringList treeSnapshot(const QString &folder)
{
    QStringList seen;
    const QFileInfo top(folder);
    if (!top.exists())
        return {QStringLiteral("(none)")};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        seen << QStringLiteral("%1 %2 %3")
                    .arg(it.filePath())
                    .arg(it.fileInfo().size())
                    .arg(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    seen.sort();
    return seen;
}

/// An environment variable set (or, given a null value, unset) for as long
/// as it lives, and then as it was.
struct ScopedVariable
{
    QByteArray name, was;
    bool had;
    ScopedVariable(const char *n, const QByteArray &value) : name(n), was(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value);
    }
    ~ScopedVariable()
    {
        if (had)
            qputenv(name.constData(), was);
        else
            qunsetenv(name.constData());
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;
};

/// The request of a run over `root` with every kind ticked, at the moment
/// `now` (the wall clock when null).
inline RunRequest everyKindRequest(const QString &root, int month = 24, const QDateTime &now = QDateTime())
{
    RunRequest request;
    request.rootText = root;
    request.month = month;
    for (const Category &kind : kCategories)
        request.kinds.append(&kind);
    if (now.isValid())
        request.clock = [now] { return now; };
    return request;
}

/// A whole run over `root` through the cleaning core, every kind ticked, at
/// the moment `now` (the wall clock when null).
inline RunReport runCore(const QString &root, int month = 24, const QDateTime &now = QDateTime())
{
    const RunResult core = runCleaning(everyKindRequest(root, month, now));
    RunReport result;
    result.fileNum = core.files;
    result.dirNum = core.folders;
    result.skipNum = core.stayed.total();
    for (int reason = 0; reason < kStayReasonCount; ++reason) {
        if (const int count = core.stayed.count(StayReason(reason)))
            result.stayedFor.insert(QString::fromLatin1(stayReasonKey(StayReason(reason))), count);
    }
    result.unreadable = core.unreadableFolders;
    result.summary = runSummary(core);
    return result;
}

/// What a summary adds after its count of the items that stayed when
/// `count` of them stayed as something holds them in place: on Windows a
/// file held open without leave to delete it, which the walk before the
/// call finds in use, and elsewhere one made immutable, or a folder the user
/// may not write to.
inline QString heldInPlaceReasons(int count)
{
#ifdef Q_OS_WIN
    // Held open without leave to delete it, as another program holds it.
    return s("\n其中%1项正被其他程序使用（或其中有文件正被使用），关闭那个程序后可再清理。").arg(count);
#else
    return s("\n其中%1项没有移动的权限（或所在的文件夹只读、被锁定）。").arg(count);
#endif
}

/// The stays a run should report: `count` items for the reason `reason`.
inline QMap<QString, int> stays(StayReason reason, int count)
{
    return {{QString::fromLatin1(stayReasonKey(reason)), count}};
}

inline RunReport parseCleanrun(const QByteArray &output)
{
    RunReport result;
    const QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i + 2 < lines.size(); ++i) {
        if (!lines.at(i).startsWith("fileNum=") || !lines.at(i + 1).startsWith("stayed:")
            || !lines.at(i + 2).startsWith("unreadable:"))
            continue;
        std::sscanf(lines.at(i).constData(), "fileNum=%d dirNum=%d skipNum=%d", &result.fileNum, &result.dirNum,
                    &result.skipNum);
        for (const QByteArray &stay : lines.at(i + 1).mid(7).split(' ')) {
            const int equals = stay.indexOf('=');
            if (equals > 0)
                result.stayedFor.insert(QString::fromLatin1(stay.left(equals)), stay.mid(equals + 1).toInt());
        }
        result.unreadable = QString::fromUtf8(lines.at(i + 2).mid(11)).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        result.summary = QString::fromUtf8(lines.mid(i + 3).join('\n')).trimmed();
    }
    return result;
}

inline bool haveProgram(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

#ifndef Q_OS_WIN
/// `gio trash --list` in a session bus of its own, second column decoded.
inline QStringList gioTrashList(bool *ok)
{
    *ok = false;
    QProcess gio;
    gio.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("trash"), QStringLiteral("--list")});
    if (!gio.waitForFinished(60000) || gio.exitCode() != 0)
        return {};
    *ok = true;
    QStringList paths;
    for (const QByteArray &line : gio.readAllStandardOutput().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        // Bytes outside printable ASCII, and the backslash itself, come as \xNN.
        const QByteArray escaped = line.mid(tab + 1);
        QByteArray raw;
        for (int i = 0; i < escaped.size(); ++i) {
            if (escaped.at(i) == '\\' && i + 3 < escaped.size() && escaped.at(i + 1) == 'x') {
                raw.append(char(escaped.mid(i + 2, 2).toInt(nullptr, 16)));
                i += 3;
            } else {
                raw.append(escaped.at(i));
            }
        }
        paths.append(QString::fromUtf8(raw));
    }
    return paths;
}
#endif

/// What the file system holds below `dir`, links not followed, each entry
/// by its path relative to `dir`: its type and mode, size, modification
/// time to the tick, link target and content digest. Names are the bytes
/// the file system gives (on Windows, its names as they are).
inline QMap<QByteArray, QByteArray> treeManifest(const QString &dir)
{
    QMap<QByteArray, QByteArray> entries;
#ifdef Q_OS_WIN
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray line = QByteArray(info.isSymLink() ? "link"
                                     : info.isDir()   ? "folder"
                                                      : "file")
                          + " size=" + QByteArray::number(info.size())
                          + " mtime=" + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isSymLink())
            line += " -> " + info.symLinkTarget().toUtf8();
        else if (info.isFile())
            line +=
                ' ' + QCryptographicHash::hash(TestHome::readAll(info.filePath()), QCryptographicHash::Sha256).toHex();
        entries.insert(QDir(dir).relativeFilePath(info.filePath()).toUtf8(), line);
    }
#else
    const std::function<void(const QByteArray &, const QByteArray &)> walk = [&](const QByteArray &path,
                                                                                 const QByteArray &relative) {
        DIR *folder = ::opendir(path.constData());
        if (!folder)
            return;
        while (const struct dirent *entry = ::readdir(folder)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray childPath = path + '/' + name;
            const QByteArray childRelative = relative.isEmpty() ? name : relative + '/' + name;
            struct stat st;
            if (::lstat(childPath.constData(), &st) != 0) {
                entries.insert(childRelative, "unreadable");
                continue;
            }
            QByteArray line = "mode=" + QByteArray::number(uint(st.st_mode), 8)
                              + " size=" + QByteArray::number(qint64(st.st_size))
                              + " mtime=" + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                              + QByteArray::number(qint64(st.st_mtim.tv_nsec));
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t length = ::readlink(childPath.constData(), target, sizeof target);
                line += " -> " + QByteArray(target, int(qMax<ssize_t>(length, 0)));
            } else if (S_ISREG(st.st_mode)) {
                QFile file;
                const int fd = ::open(childPath.constData(), O_RDONLY | O_CLOEXEC);
                QByteArray content;
                if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                    content = file.readAll();
                else if (fd >= 0)
                    ::close(fd);
                line += ' ' + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
            }
            entries.insert(childRelative, line);
            if (S_ISDIR(st.st_mode))
                walk(childPath, childRelative);
        }
        ::closedir(folder);
    };
    walk(QFile::encodeName(dir), QByteArray());
#endif
    return entries;
}

/// Restores the one trashed item whose original path is exactly `original`
/// with trash-cli's trash-restore, answering its prompt.
inline bool trashRestore(const QString &original, QString *why)
{
    QProcess restore;
    restore.start(QStringLiteral("trash-restore"), {original});
    QByteArray listing;
    while (!listing.contains("What file to restore") && restore.waitForReadyRead(30000))
        listing += restore.readAllStandardOutput();
    static const QRegularExpression entryStart(
        QStringLiteral("^\\s*(\\d+) \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$"));
    QString index;
    QString currentIndex, currentPath;
    const QString text = QString::fromUtf8(listing.left(listing.indexOf("What file to restore")));
    auto settle = [&] {
        if (!currentIndex.isNull() && currentPath == original)
            index = currentIndex;
    };
    QString body = text;
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    for (const QString &line : body.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = entryStart.match(line);
        if (match.hasMatch()) {
            settle();
            currentIndex = match.captured(1);
            currentPath = match.captured(2);
        } else {
            currentPath += QLatin1Char('\n') + line;
        }
    }
    settle();
    if (index.isNull()) {
        *why = QStringLiteral("trash-restore did not offer %1:\n%2").arg(original, text);
        restore.kill();
        restore.waitForFinished();
        return false;
    }
    restore.write(index.toLatin1() + '\n');
    restore.closeWriteChannel();
    if (!restore.waitForFinished(30000) || restore.exitCode() != 0) {
        *why = QStringLiteral("trash-restore failed: %1").arg(QString::fromUtf8(restore.readAllStandardError()));
        return false;
    }
    return true;
}

inline bool isCompleteInfo(const QByteArray &info)
{
    static const QRegularExpression shape(QStringLiteral(
        "\\A\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n\\z"));
    return shape.match(QString::fromUtf8(info)).hasMatch();
}

/// The names in files/ of the trash folder `trash` that have no complete
/// info file in info/: items no trash client shows.
inline QStringList itemsWithoutCompleteInfo(const QString &trash)
{
    QStringList without;
    const QDir files(trash + QLatin1String("/files"));
    for (const QString &name : files.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isCompleteInfo(TestHome::readAll(trash + QLatin1String("/info/") + name + QLatin1String(".trashinfo"))))
            without << name;
    }
    return without;
}

/// A file system image mounted through a loop device for the length of a
/// test (root only): ext4 unless told otherwise.
class LoopMount
{
public:
    /// Makes an image of `type` (ext2, ext4, "ext4-nojournal", btrfs, or
    /// through FUSE ntfs or exfat) and mounts it at `dir`, with the mount's
    /// `options` where given.
    bool mount(const QString &dir, QString *why, const QString &type = QStringLiteral("ext4"), int megabytes = 16,
               const QString &options = QString())
    {
        m_dir = dir;
        m_image = dir + QLatin1String(".img");
        QDir().mkpath(dir);
        QFile file(m_image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) * 1024 * 1024)) {
            *why = QStringLiteral("cannot make a disk image");
            return false;
        }
        file.close();
        const bool fuse = type == QLatin1String("ntfs") || type == QLatin1String("exfat");
        if (fuse && !QFileInfo(QStringLiteral("/dev/fuse")).exists()) {
            *why = QStringLiteral("FUSE is not available here (no /dev/fuse) for %1").arg(type);
            return false;
        }
        // Each tool is quiet and forced its own way.
        const bool withoutJournal = type == QLatin1String("ext4-nojournal");
        QString mkfs = QStringLiteral("mkfs.") + (withoutJournal ? QStringLiteral("ext4") : type);
        QStringList mkfsArgs = {QStringLiteral("-q"),
                                type.startsWith(QLatin1String("ext")) ? QStringLiteral("-F") : QStringLiteral("-f"),
                                m_image};
        if (withoutJournal)
            mkfsArgs = QStringList{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-O"),
                                   QStringLiteral("^has_journal"), m_image};
        QString mounter = QStringLiteral("mount");
        QStringList mountArgs = {QStringLiteral("-o"),
                                 QStringLiteral("loop") + (options.isEmpty() ? QString() : QLatin1Char(',') + options),
                                 m_image, dir};
        if (type == QLatin1String("ntfs")) {
            mkfs = QStringLiteral("mkntfs");
            mkfsArgs = QStringList{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-Q"), m_image};
            mounter = QStringLiteral("ntfs-3g");
        } else if (type == QLatin1String("exfat")) {
            mkfsArgs = QStringList{m_image};
            mounter = QStringLiteral("mount.exfat-fuse");
        }
        if (fuse)
            mountArgs = (options.isEmpty() ? QStringList() : QStringList{QStringLiteral("-o"), options})
                        + QStringList{m_image, dir};
        QProcess make;
        make.start(mkfs, mkfsArgs);
        if (QStandardPaths::findExecutable(mkfs).isEmpty() || QStandardPaths::findExecutable(mounter).isEmpty()
            || !make.waitForFinished(60000) || make.exitCode() != 0) {
            *why = QStringLiteral("%1 or %2 is missing or failed").arg(mkfs, mounter);
            return false;
        }
        if (type == QLatin1String("exfat")) {
            // exfat-fuse takes a block device only.
            QProcess loop;
            loop.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), m_image});
            if (!loop.waitForFinished(60000) || loop.exitCode() != 0) {
                *why = QStringLiteral("cannot attach a loop device here");
                return false;
            }
            m_loopDevice = QString::fromLocal8Bit(loop.readAllStandardOutput()).trimmed();
            mountArgs.replace(mountArgs.indexOf(m_image), m_loopDevice);
        }
        QProcess mount;
        mount.start(mounter, mountArgs);
        if (!mount.waitForFinished(60000) || mount.exitCode() != 0) {
            *why = QStringLiteral("cannot mount a %1 image here: %2")
                       .arg(type, QString::fromLocal8Bit(mount.readAllStandardError()).trimmed());
            return false;
        }
        m_mounted = true;
        return true;
    }
    bool remountReadOnly()
    {
        return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_dir})
               == 0;
    }
    ~LoopMount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
        if (!m_loopDevice.isEmpty())
            QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loopDevice});
    }

    QString image() const { return m_image; }
    /// Takes over a mount made by other means at `dir`, to unmount it at the
    /// end; false when nothing is mounted there.
    bool adopt(const QString &dir)
    {
        if (!isMountPoint(dir))
            return false;
        m_dir = dir;
        m_mounted = true;
        return true;
    }

    /// Whether a file system is mounted on `dir`, as the mount table says.
    static bool isMountPoint(const QString &dir)
    {
        const QByteArray path = QFile::encodeName(QFileInfo(dir).canonicalFilePath());
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        if (path.isEmpty() || !table.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : table.readAll().split('\n')) {
            // The fifth field, with blanks and the like as octal escapes.
            QByteArray point = line.split(' ').value(4);
            point.replace("\\040", " ").replace("\\011", "\t").replace("\\134", "\\");
            if (point == path)
                return true;
        }
        return false;
    }

private:
    QString m_dir;
    QString m_image;
    QString m_loopDevice; ///< one attached for a tool that takes devices only
    bool m_mounted = false;
};

#ifndef Q_OS_WIN
/// The process of the FUSE daemon that serves the mount at `dir` (as
/// LoopMount mounts it: its command line names the folder); 0 when none.
inline qint64 fuseDaemonOf(const QString &dir)
{
    const QByteArray wanted = QFile::encodeName(dir);
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : processes) {
        bool numeric = false;
        const qint64 number = pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> args = TestHome::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (!args.isEmpty() && args.constFirst().contains("fuse") && args.contains(wanted))
            return number;
    }
    return 0;
}
#endif

/// A generated storage tree and where it lies.
struct Storage
{
    QString root;
    SampleStorage sample;
    int fileBytes = 16; ///< the size of each file the generator wrote

    bool make(const QString &rootPath, int looseFiles, int monthFolders, quint32 seed, QString *error)
    {
        root = rootPath;
        SampleOptions options;
        options.seed = seed;
        options.looseFiles = looseFiles;
        options.monthFolders = monthFolders;
        options.filesPerFolder = 1;
        options.fileBytes = fileBytes;
        return makeSampleStorage(root, options, &sample, error);
    }
    int itemCount() const { return int(sample.items.size()); }
};

/// Checks that every item of `storage` is either in its place or in `trash`
/// with a complete info file, and nowhere else. Returns the numbers of
/// trashed files and folders through the pointers. `topdir` is the mount
/// top that a mount's trash records paths from; empty for the home trash.
/// The trash may hold besides only what was trashed from `othersTrashed`.
inline bool everyItemInOnePlace(const Storage &storage, const QString &trash, const QString &topdir, int *trashedFiles,
                                int *trashedFolders, QString *why, const QStringList &othersTrashed = {})
{
    QMap<QString, QString> trashedAt; // original path -> path under files/
    const QDir filesDir(trash + QLatin1String("/files"));
    for (const QString &name :
         filesDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray info = TestHome::readAll(trash + QLatin1String("/info/") + name + QLatin1String(".trashinfo"));
        if (!isCompleteInfo(info)) {
            *why = QStringLiteral("%1 is in the trash without a complete info file: '%2'")
                       .arg(name, QString::fromUtf8(info));
            return false;
        }
        const int start = info.indexOf("Path=") + 5;
        QString original =
            QString::fromUtf8(QByteArray::fromPercentEncoding(info.mid(start, info.indexOf('\n', start) - start)));
        if (!topdir.isEmpty())
            original = topdir + QLatin1Char('/') + original;
        if (trashedAt.contains(original)) {
            *why = QStringLiteral("%1 is in the trash twice").arg(original);
            return false;
        }
        trashedAt.insert(original, filesDir.filePath(name));
    }
    *trashedFiles = *trashedFolders = 0;
    for (const SampleItem &item : storage.sample.items) {
        const QString path = storage.root + QLatin1Char('/') + item.path;
        auto isWhole = [&](const QString &at) {
            const QFileInfo info(at);
            return item.isFolder
                       ? info.isDir() && !QDir(at).isEmpty()
                       : info.isFile() && TestHome::readAll(at) == sampleFileContent(item.path, storage.fileBytes);
        };
        const bool inPlace = isWhole(path);
        const bool inTrash = trashedAt.contains(path) && isWhole(trashedAt.value(path));
        if (inPlace == inTrash) {
            *why = QStringLiteral("%1 is %2")
                       .arg(path, inPlace ? QStringLiteral("both in place and in the trash")
                                          : QStringLiteral("neither in place nor whole in the trash"));
            return false;
        }
        *(item.isFolder ? trashedFolders : trashedFiles) += inTrash;
        trashedAt.remove(path);
    }
    for (const QString &other : othersTrashed)
        trashedAt.remove(other);
    if (!trashedAt.isEmpty()) {
        *why = QStringLiteral("the trash holds items that were never in the storage: %1")
                   .arg(trashedAt.keys().join(QLatin1String(", ")));
        return false;
    }
    return true;
}

#ifdef CLEANRUN
/// Starts the cleanrun helper over `root` with N = 24, behind `prefix` (a
/// program that runs it, such as fiu-run or strace) when one is given.
inline QProcess *startCleanrun(QObject *owner, const QString &root, const QStringList &extra,
                               const QProcessEnvironment &env, const QStringList &prefix = {},
                               const QString &workDir = QString())
{
    auto *process = new QProcess(owner);
    process->setProcessEnvironment(env);
    // A test that turns the trash's diagnostics on reads them.
    process->setProcessChannelMode(env.contains(QStringLiteral("QT_LOGGING_RULES")) ? QProcess::SeparateChannels
                                                                                    : QProcess::ForwardedErrorChannel);
    process->setWorkingDirectory(workDir);
    const QStringList args = QStringList{root, QStringLiteral("24")} + extra;
    if (prefix.isEmpty())
        process->start(QStringLiteral(CLEANRUN), args);
    else
        process->start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral(CLEANRUN)} + args);
    return process;
}
#endif

} // namespace TestSupport

#endif
