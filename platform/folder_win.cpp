// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder.h"
#include "platform/datahome.h"
#include "platform/mounttable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <string>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

// The Windows recycle bin, through the shell's SHFileOperationW: it exists on
// every Windows from 7 on and under Wine, where IFileOperation does not.
//
// The shell never destroys an item here without asking: FOF_WANTNUKEWARNING
// makes it ask before it would delete an item that the bin cannot take (too
// big for it, or on a drive without one), and FOF_NOERRORUI with
// FOF_NOCONFIRMATION lets nothing else be asked, so that question is answered
// "no" and the item stays. Drives that have no bin are refused beforehand.
// Whatever the call returns, each item's outcome is read off the file system
// afterwards: gone from its place is moved, still there is not.

Q_LOGGING_CATEGORY(lcTrash, "dusquill.trash", QtInfoMsg)

namespace {

// The items of one call of the shell: as many as take about a quarter of
// a second, so that a stop is heard soon and what moved is told often,
// within these bounds.
const int kFirstCallSize = 16;
const int kMostPerCall = 256;
const qint64 kCallMilliseconds = 250;

std::wstring toWide(const QString &text)
{
    return std::wstring(reinterpret_cast<const wchar_t *>(text.utf16()), size_t(text.size()));
}

QString fromWide(const wchar_t *text)
{
    return QString::fromWCharArray(text);
}

/// The long form of a path, which passes MAX_PATH: \\?\C:\… or \\?\UNC\server\share\….
std::wstring longPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return toWide(native);
    if (native.startsWith(QLatin1String("\\\\")))
        return toWide(QLatin1String("\\\\?\\UNC\\") + native.mid(2));
    return toWide(QLatin1String("\\\\?\\") + native);
}

const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
const size_t kLongUncPrefixLength = 8;

bool isLongUncPath(const std::wstring &path)
{
    return path.compare(0, kLongUncPrefixLength, kLongUncPrefix) == 0;
}

/// A long path as the shell takes it, which knows no \\?\ form: C:\… or
/// \\server\share\….
std::wstring shellPathOf(const std::wstring &longPath)
{
    return isLongUncPath(longPath) ? L"\\\\" + longPath.substr(kLongUncPrefixLength) : longPath.substr(4);
}

/// Whether `name` can be the name of an entry of a folder: not empty, and
/// no separator.
bool isEntryName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
}

bool isDotOrDotDot(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

/// A file time read on the local wall clock of that date, with the daylight
/// saving rules Windows applies to it.
WallClock wallClockOf(const FILETIME &time, bool *ok)
{
    SYSTEMTIME utc, local;
    *ok = FileTimeToSystemTime(&time, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    if (!*ok)
        return {};
    return {local.wYear, local.wMonth, local.wDay,
            ((local.wHour * 60 + local.wMinute) * 60 + local.wSecond) * 1000 + local.wMilliseconds};
}

quint64 ticks(const FILETIME &time)
{
    return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

/// What a link or junction leads to: its target's attributes and times.
bool followLink(const std::wstring &path, DWORD *attributes, FILETIME *written)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (ok) {
        *attributes = info.dwFileAttributes;
        *written = info.ftLastWriteTime;
    }
    return ok;
}

EntryIdentity identityOf(const WIN32_FIND_DATAW &data)
{
    return {ticks(data.ftCreationTime), ticks(data.ftLastWriteTime)};
}

/// An entry as a listing shows it.
FolderEntry entryOf(const std::wstring &folder, const WIN32_FIND_DATAW &data)
{
    FolderEntry entry;
    entry.name = fromWide(data.cFileName).toUtf8();
    entry.identity = identityOf(data);
    entry.isLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    DWORD attributes = data.dwFileAttributes;
    FILETIME written = data.ftLastWriteTime;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && !followLink(folder + L"\\" + data.cFileName, &attributes, &written))
        return entry; // a dangling link is nothing that can be judged
    entry.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderEntry::Folder : FolderEntry::File;
    entry.modified = wallClockOf(written, &entry.hasTime);
    return entry;
}

/// Calls `take(data)` for each entry of `folder`; false when the folder
/// could not be listed to its end.
template<typename Take>
bool forEachEntry(const std::wstring &folder, Take take)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        if (!isDotOrDotDot(data.cFileName))
            take(data);
    } while (FindNextFileW(find, &data));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return complete;
}

/// The entry at `path` as it is now; false when it is gone.
bool currentData(const std::wstring &path, WIN32_FIND_DATAW *data)
{
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

/// One file on one volume, to count a file with several names once.
using FileKey = QPair<quint32, quint64>;

/// Opens the item itself, never what a link or junction leads to.
HANDLE openItself(const std::wstring &path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

/// Adds what the open folder `folder` holds, all the way down: each entry's
/// allocation comes from the listing itself, so a folder costs one call per
/// bufferful of entries, not one per file. Links, junctions and mounted
/// volumes count as themselves and are not entered.
/// `buffer` is the listing's, DWORD-aligned as its records are.
qint64 allocatedInside(HANDLE folder, const std::wstring &path, quint32 volume, QVector<DWORD> *buffer,
                       QSet<FileKey> *seen)
{
    qint64 total = 0;
    QVector<std::wstring> subfolders;
    while (GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer->data(),
                                        DWORD(buffer->size() * sizeof(DWORD)))) {
        const char *record = reinterpret_cast<const char *>(buffer->constData());
        for (;;) {
            const auto *info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(record);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                const bool isLink = info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
                if ((info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !isLink) {
                    total += info->AllocationSize.QuadPart;
                    subfolders.append(path + L"\\" + name);
                } else {
                    // File systems without file numbers give 0 for all, and
                    // one whose numbers do not fit gives -1.
                    const quint64 id = quint64(info->FileId.QuadPart);
                    const bool numbered = id != 0 && id != ~quint64(0);
                    if (!numbered || !seen->contains({volume, id})) {
                        if (numbered)
                            seen->insert({volume, id});
                        total += info->AllocationSize.QuadPart;
                    }
                }
            }
            if (info->NextEntryOffset == 0)
                break;
            record += info->NextEntryOffset;
        }
    }
    // The buffer is free again: the subfolders are walked after the listing.
    for (const std::wstring &subfolder : qAsConst(subfolders)) {
        const HANDLE handle = openItself(subfolder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        total += allocatedInside(handle, subfolder, volume, buffer, seen);
        CloseHandle(handle);
    }
    return total;
}

/// Space on disk that the item at `path` takes, as the file system allocates
/// it, with everything inside when it is a folder; a link counts as itself.
qint64 allocatedBytes(const std::wstring &path, const WIN32_FIND_DATAW &data, QSet<FileKey> *seen)
{
    // Listing access only for a folder: for a file it would mean reading its
    // contents, which a file open elsewhere may not allow.
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                          && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    const HANDLE handle = openItself(path, FILE_READ_ATTRIBUTES | (isFolder ? FILE_LIST_DIRECTORY : 0));
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    qint64 total = 0;
    FILE_STANDARD_INFO standard;
    BY_HANDLE_FILE_INFORMATION identity;
    if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)
        && GetFileInformationByHandle(handle, &identity)) {
        const FileKey key(identity.dwVolumeSerialNumber,
                          (quint64(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow);
        const bool isLink = identity.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (isFolder && standard.Directory && !isLink) {
            QVector<DWORD> buffer(16384);
            total = standard.AllocationSize.QuadPart
                    + allocatedInside(handle, path, identity.dwVolumeSerialNumber, &buffer, seen);
        } else if (standard.NumberOfLinks <= 1 || key.second == 0 || !seen->contains(key)) {
            if (standard.NumberOfLinks > 1 && key.second != 0)
                seen->insert(key);
            total = standard.AllocationSize.QuadPart;
        }
    }
    CloseHandle(handle);
    return total;
}

bool underWine()
{
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

/// Under Wine: the host's path of a Windows path, through Wine's own export.
QByteArray hostPathOf(const std::wstring &path)
{
    using Convert = char *(CDECL *)(const wchar_t *);
    static const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return QByteArray();
    char *unix = convert(path.c_str());
    if (!unix)
        return QByteArray();
    const QByteArray result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

/// Under Wine: the host's mount point that `hostPath` lies under, read from
/// the host's mount table through Wine's Z: drive.
QByteArray hostMountPointOf(const QByteArray &hostPath)
{
    return hostPath.isEmpty() ? QByteArray() : deepestMountPoint(readMountTable(QStringLiteral("Z:/proc/self/mountinfo")), hostPath);
}

/// Under Wine the recycle bin is the host's freedesktop trash, and Wine loses
/// files two ways there: when that trash's folder does not exist it reports
/// success and the items are gone, and for an item on another file system it
/// copies files and drops folders. Both are refused here.
bool wineMayTrashFrom(const std::wstring &folder)
{
    const QByteArray dataHome = freedesktopDataHome();
    if (dataHome.isEmpty()) {
        qCDebug(lcTrash, "under Wine, the host's trash cannot be found");
        return false;
    }
    const QByteArray hostTrash = dataHome + "/Trash";
    const QString trashThroughZ = QStringLiteral("Z:") + QString::fromLocal8Bit(hostTrash);
    for (const char *part : {"", "/files", "/info"}) {
        if (!QDir().mkpath(trashThroughZ + QLatin1String(part))) {
            qCDebug(lcTrash, "under Wine, the host's trash %s cannot be made", hostTrash.constData());
            return false;
        }
    }
    const QByteArray hostFolder = hostPathOf(folder);
    const QByteArray folderMount = hostMountPointOf(hostFolder);
    if (folderMount.isEmpty() || folderMount != hostMountPointOf(hostTrash)) {
        qCDebug(lcTrash, "under Wine, %s is not on the file system of the host's trash", hostFolder.constData());
        return false;
    }
    return true;
}

/// The drive root of a long path (\\?\C:\ or \\?\UNC\server\share\).
std::wstring driveRootOf(const std::wstring &path)
{
    if (isLongUncPath(path)) {
        size_t slash = path.find(L'\\', kLongUncPrefixLength);
        slash = slash == std::wstring::npos ? slash : path.find(L'\\', slash + 1);
        return (slash == std::wstring::npos ? path : path.substr(0, slash)) + L"\\";
    }
    return path.substr(0, 7); // the \\?\ prefix, the letter, the colon and a backslash
}

/// Whether `error` says no file can be there, as opposed to one that is
/// there but may not be read: a path that names nothing on the disk, or
/// cannot name anything (a pasted path in quotes, a drive with no disc).
bool namesNothing(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return true;
    default:
        return false;
    }
}

} // namespace

QString FolderEntry::displayName() const
{
    return QString::fromUtf8(name);
}

struct Trash::Private
{
    /// The shell's file operations want COM, as a single-threaded apartment,
    /// on the thread that calls them: a run's own thread has none yet. The
    /// window's thread has one already (Qt made it), which this joins.
    Private() : comJoined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~Private()
    {
        if (comJoined)
            CoUninitialize();
    }
    Private(const Private &) = delete;
    Private &operator=(const Private &) = delete;

    const bool comJoined;
    /// Drive roots (under Wine, folders) already found to have a recycle bin, or not.
    QHash<QString, bool> usable;

    /// Whether items of `folder` may go to the bin.
    bool binTakesFrom(const std::wstring &folder);
};

// A trash lives and ends on one thread, which its apartment is of.
Trash::Trash(const Tuning &tuning) : m_tuning(tuning), d(new Private) {}

Trash::~Trash() = default;

bool Trash::Private::binTakesFrom(const std::wstring &folder)
{
    const std::wstring root = driveRootOf(folder);
    // Under Wine every folder is checked on its own: one drive letter can
    // span several host file systems.
    const QString key = underWine() ? fromWide(folder.c_str()) : fromWide(root.c_str());
    const auto known = usable.constFind(key);
    if (known != usable.constEnd())
        return known.value();
    const std::wstring plainRoot = shellPathOf(root);
    const UINT type = GetDriveTypeW(plainRoot.c_str());
    SHQUERYRBINFO info;
    info.cbSize = sizeof info;
    bool takes = true;
    if (underWine()) {
        takes = wineMayTrashFrom(folder);
    } else if (type == DRIVE_REMOTE || type == DRIVE_NO_ROOT_DIR || type == DRIVE_CDROM) {
        qCDebug(lcTrash, "the drive %ls has no recycle bin", plainRoot.c_str());
        takes = false;
    } else if (FAILED(SHQueryRecycleBinW(plainRoot.c_str(), &info))) {
        qCDebug(lcTrash, "the recycle bin of %ls cannot be reached", plainRoot.c_str());
        takes = false;
    }
    usable.insert(key, takes);
    return takes;
}

struct Folder::Private
{
    std::wstring path; ///< long form
    Folder::Status status = Folder::Status::Missing;
    bool open() const { return status == Folder::Status::Open; }
};

Folder::Folder(const QString &path) : d(new Private)
{
    d->path = longPath(path);
    const DWORD attributes = GetFileAttributesW(d->path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        d->status = namesNothing(GetLastError()) ? Status::Missing : Status::Unreadable;
        return;
    }
    DWORD followed = attributes;
    FILETIME unused;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !followLink(d->path, &followed, &unused)) {
        d->status = Status::Missing;
        return;
    }
    d->status = (followed & FILE_ATTRIBUTE_DIRECTORY) ? Status::Open : Status::NotAFolder;
}

Folder::Folder() : d(new Private) {}

Folder::~Folder() = default;
Folder::Folder(Folder &&other) noexcept = default;
Folder &Folder::operator=(Folder &&other) noexcept = default;

Folder Folder::openChild(const QByteArray &name) const
{
    // Windows folders are named, not held: the entry as it is now.
    const FolderEntry child = entry(name);
    return child.kind == FolderEntry::Folder && !child.isLink ? openChild(child) : Folder();
}

QVector<FolderName> Folder::names(bool *complete) const
{
    // The listing tells what each entry is anyway.
    QVector<FolderName> names;
    for (const FolderEntry &listed : entries(complete))
        names.append({listed.name, listed.kind == FolderEntry::Folder || listed.kind == FolderEntry::Unreadable});
    return names;
}

Folder Folder::openChild(const FolderEntry &child) const
{
    Folder opened;
    const QString text = QString::fromUtf8(child.name);
    WIN32_FIND_DATAW now;
    if (!d->open() || !isEntryName(text))
        return opened;
    const std::wstring path = d->path + L"\\" + toWide(text);
    // Never through a link or junction; and still the entry the listing found.
    if (currentData(path, &now) && (now.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(now.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && identityOf(now) == child.identity) {
        opened.d->path = path;
        opened.d->status = Status::Open;
    }
    return opened;
}

Folder::Status Folder::status() const
{
    return d->status;
}

int Folder::mostHeldOpen()
{
    // A process's handles are counted in millions here, not in the
    // thousands of a POSIX limit on open files.
    return 256;
}

QVector<FolderEntry> Folder::entries(bool *complete) const
{
    QVector<FolderEntry> entries;
    const bool listed = d->open()
                        && forEachEntry(d->path, [&](const WIN32_FIND_DATAW &data) { entries.append(entryOf(d->path, data)); });
    if (complete)
        *complete = listed || !d->open();
    return entries;
}

FolderEntry Folder::entry(const QByteArray &name) const
{
    WIN32_FIND_DATAW data;
    const QString text = QString::fromUtf8(name);
    if (d->open() && isEntryName(text)
        && currentData(d->path + L"\\" + toWide(text), &data))
        return entryOf(d->path, data);
    FolderEntry none;
    none.name = name;
    return none;
}

struct SpaceTally::Private
{
    QSet<FileKey> seen;
};

SpaceTally::SpaceTally() : d(new Private) {}

SpaceTally::~SpaceTally() = default;

std::optional<qint64> SpaceTally::spaceOf(const TrashItem &item)
{
    // The checks a move makes of an item before it calls the shell, but for
    // whether the drive has a bin: an estimate asks the shell nothing.
    const Folder::Private &folder = *item.folder->d;
    const QString text = item.entry.displayName();
    WIN32_FIND_DATAW now;
    if (!folder.open() || !isEntryName(text))
        return std::nullopt;
    const std::wstring path = folder.path + L"\\" + toWide(text);
    if (!currentData(path, &now) || identityOf(now) != item.entry.identity || shellPathOf(path).size() >= MAX_PATH)
        return std::nullopt;
    return allocatedBytes(path, now, &d->seen);
}

bool Trash::flush()
{
    // The shell has written each move by the time its call returns.
    return true;
}

QVector<MoveOutcome> Trash::moveToTrash(const QVector<TrashItem> &items, const MoveWatch &watch)
{
    QVector<MoveOutcome> outcomes(items.size());
    QSet<FileKey> seen;
    int callSize = kFirstCallSize;
    for (int start = 0, end = 0; start < items.size(); start = end) {
        if (watch.stopRequested && watch.stopRequested()) {
            for (int i = start; i < items.size(); ++i)
                outcomes[i].stayed = StayReason::Stopped;
            break;
        }
        end = qMin(start + callSize, int(items.size()));
        // Double-NUL-terminated list of the items that pass their checks.
        std::wstring from;
        QVector<int> chosen;
        QVector<TrashEntry> entries; // of the chosen, should they move
        for (int i = start; i < end; ++i) {
            const Folder::Private &folder = *items.at(i).folder->d;
            const FolderEntry &entry = items.at(i).entry;
            MoveOutcome &outcome = outcomes[i];
            if (!folder.open()) {
                outcome.stayed = StayReason::FolderNotOpen;
                continue;
            }
            if (!d->binTakesFrom(folder.path)) {
                outcome.stayed = StayReason::NoUsableTrash;
                continue;
            }
            const std::wstring path = folder.path + L"\\" + toWide(entry.displayName());
            WIN32_FIND_DATAW now;
            if (!currentData(path, &now)) {
                outcome.stayed = StayReason::Gone;
                continue;
            }
            if (identityOf(now) != entry.identity) {
                outcome.stayed = StayReason::ChangedSinceListed;
                continue;
            }
            if (m_tuning.measureSizes)
                outcome.allocatedBytes = allocatedBytes(path, now, &seen);
            // An item the shell cannot name stays.
            const std::wstring shellPath = shellPathOf(path);
            if (shellPath.size() >= MAX_PATH) {
                outcome.stayed = StayReason::PathTooLongForBin;
                outcome.allocatedBytes = 0;
                continue;
            }
            from += shellPath;
            from.push_back(L'\0');
            chosen.append(i);
            TrashEntry trashed;
            trashed.originalPath = fromWide(shellPath.c_str());
            trashed.item = identityOf(now);
            entries.append(trashed);
        }
        if (!chosen.isEmpty()) {
            from.push_back(L'\0');
            SHFILEOPSTRUCTW operation = {};
            operation.wFunc = FO_DELETE;
            operation.pFrom = from.c_str();
            operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
            QElapsedTimer call;
            call.start();
            FILETIME began, ended;
            GetSystemTimeAsFileTime(&began);
            const int result = SHFileOperationW(&operation);
            GetSystemTimeAsFileTime(&ended);
            const qint64 took = call.elapsed();
            for (int k = 0; k < chosen.size(); ++k) {
                const int i = chosen.at(k);
                MoveOutcome &outcome = outcomes[i];
                WIN32_FIND_DATAW after;
                if (currentData(items.at(i).folder->d->path + L"\\" + toWide(items.at(i).entry.displayName()), &after)) {
                    outcome.stayed = StayReason::BinRefused;
                    outcome.systemError = result;
                    outcome.allocatedBytes = 0;
                    continue;
                }
                // The bin tells its items by their paths and deletion times.
                outcome.entry = entries.at(k);
                outcome.entry.movedAfter = ticks(began);
                outcome.entry.movedBefore = ticks(ended);
            }
            // The next call takes as many items as this one's pace allows.
            const int fitting = int(qint64(chosen.size()) * kCallMilliseconds / qMax<qint64>(took, 1));
            callSize = qBound(1, qMin(fitting, 2 * callSize), kMostPerCall);
        }
        if (watch.itemSettled) {
            for (int i = start; i < end; ++i)
                watch.itemSettled(outcomes.at(i));
        }
    }
    for (int i = 0; i < items.size(); ++i) {
        if (!outcomes.at(i).moved())
            qCDebug(lcTrash, "%s stays: %s (code %d)", items.at(i).entry.name.constData(),
                    stayReasonText(outcomes.at(i).stayed), outcomes.at(i).systemError);
    }
    return outcomes;
}
