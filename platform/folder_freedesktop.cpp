// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder.h"
#include "platform/datahome.h"
#include "platform/mounttable.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>
#include <optional>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The trash in freedesktop.org's layout, which every trash client reads.
//
// Every move is made from handles: the folder being cleaned is opened once,
// listed, judged and moved out of through that handle, and each trash folder
// is opened once per run and checked, so that a rename or a link put in
// place of any of them while the run goes on can neither change what moves
// nor where it goes.
//
// Ordering per batch: each info file is written in full where no trash
// client reads it: as a file without a name in info/ (O_TMPFILE) where the
// file system has them and descriptors allow, else in the run's own folder
// beside info/. With them the batch's record is written there: each info
// file's trash name and a digest of it. The batch's info files and its
// record are made durable, then each info file is linked or renamed into
// info/ under its final name (never replacing one). Where the file system
// may commit renames out of order (anything without a journal), those names
// are made durable too. Only then is each item judged once more and renamed
// into files/, and what landed there checked to be what was judged. Last,
// the batch's info files are listed, any that vanished (the user emptied
// the trash meanwhile) written again and made durable before they have
// their names, and everything made durable before any move is reported.
// A power cut or a kill at any moment therefore leaves each item in place
// (at most beside a complete info file of the batch in progress) or in the
// trash with its complete info file. The next run on that trash takes back
// what the dead run can be shown to have made and left unused: info files
// its record names whose items never moved, and its unfinished ones. A run
// is told dead by the lock on its folder, which holds across pid
// namespaces. A rename never crosses file systems, so nothing is ever
// copied and nothing deleted.
//
// GIO's g_file_trash is not used: up to GLib 2.75.1 it moved the item even
// when writing its info file failed, leaving it in the trash with an empty
// info file that no client can restore from, and it never flushes anything.

Q_LOGGING_CATEGORY(lcTrash, "dusquill.trash", QtInfoMsg)

namespace {

// A flush costs as much as dozens of moves: it is paid once per batch.
const int kBatchSize = 8192;
// Trash names tried for one item before it stays: enough for a trash that
// holds a million items of one name.
const int kMaxNameAttempts = 1 << 20;
const char kInfoSuffix[] = ".trashinfo";
const int kInfoSuffixLength = int(sizeof kInfoSuffix) - 1;
// Each run keeps a folder of its own in each trash folder it uses, named
// with this prefix and its process (and a number where that name is
// taken): no trash client reads it. It is locked while the run lives, holds
// the record of the batch under way and, where the file system has no
// files without a name, the info files being written, so that creating
// them costs none of the work of a large info/.
const char kRunFolderPrefix[] = ".dusquill-run-";
// The record: a line for each info file of the batch under way, its trash
// name percent-encoded and a digest of its content, so that the next run
// can take back those whose items never moved, and only those.
const char kBatchRecord[] = "batch";
// Leftovers read at most this far: a record of a whole batch is far less.
const qint64 kMaxRecordBytes = qint64(64) << 20;
const qint64 kMaxInfoFileBytes = 65536;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool sameObject(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

WallClock wallClockOf(const struct timespec &time, bool *ok)
{
    // localtime_r, unlike a QDateTime in local time, reads the zone rules
    // once per process, which matters over a hundred thousand files.
    struct tm local;
    *ok = ::localtime_r(&time.tv_sec, &local) != nullptr;
    if (!*ok)
        return {};
    // A leap second reads as the last second of its minute.
    const int seconds = (local.tm_hour * 60 + local.tm_min) * 60 + qMin(local.tm_sec, 59);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            seconds * 1000 + int(time.tv_nsec / 1000000)};
}

/// The status of a name, with the mount it is on where the kernel tells.
struct ItemStat
{
    struct stat st {};
    quint64 mountId = 0; ///< 0 where the kernel does not tell
};

/// The status of `name` in `dirFd` (of the folder itself for an empty name),
/// links not followed unless `follow`; false with errno set when it cannot
/// be read.
bool statItem(int dirFd, const char *name, bool follow, ItemStat *out)
{
#ifdef __linux__
    struct statx x;
    const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &x) == 0) {
        struct stat &st = out->st;
        st = {};
        st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
        st.st_ino = ino_t(x.stx_ino);
        st.st_mode = x.stx_mode;
        st.st_nlink = x.stx_nlink;
        st.st_uid = x.stx_uid;
        st.st_size = off_t(x.stx_size);
        st.st_blocks = blkcnt_t(x.stx_blocks);
        st.st_mtim = {time_t(x.stx_mtime.tv_sec), long(x.stx_mtime.tv_nsec)};
        out->mountId = (x.stx_mask & STATX_MNT_ID) ? x.stx_mnt_id : 0;
        return true;
    }
    if (errno != ENOSYS)
        return false;
#endif
    out->mountId = 0;
    return ::fstatat(dirFd, name, &out->st, (follow ? 0 : AT_SYMLINK_NOFOLLOW) | (*name ? 0 : AT_EMPTY_PATH)) == 0;
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

/// Whether `st` is what `entry` found. Where a file system keeps no lasting
/// inode numbers (FUSE file systems such as exfat-fuse number them anew once
/// the kernel forgets them; overlayfs gives a file its layer's), what the
/// entry is stands in: its type, size and modification time.
bool isJudgedItem(const FolderEntry &entry, const struct stat &st, bool lastingInodes)
{
    if (lastingInodes)
        return quint64(st.st_dev) == entry.device && quint64(st.st_ino) == entry.inode;
    return quint32(st.st_mode & S_IFMT) == entry.ownType && qint64(st.st_size) == entry.ownSize
           && nanoseconds(st.st_mtim) == entry.ownModifiedNs;
}

/// How the descriptors a run may have open are shared out.
struct DescriptorBudget
{
    int namelessFiles; ///< info files without a name a batch may hold open
    int heldFolders;   ///< folders a sweep may hold open for one batch
};

/// The budget, worked out once: the limit on open files is raised towards
/// the hard limit for a batch's worth of files without a name (the program
/// waits on its descriptors with poll, never select, so high numbers are
/// safe). Under a low limit both shares shrink, and what is left is kept
/// for the rest of the program. No files without a name without
/// /proc/self/fd, through which such a file is given its name.
const DescriptorBudget &descriptorBudget()
{
    static const DescriptorBudget budget = [] {
        // A batch's worth of each: each chat's month folders are held for
        // the moves of their parts, batches as large as those of loose files.
        const rlim_t mostHeld = kBatchSize, mostReserved = 1024;
        const rlim_t wanted = rlim_t(kBatchSize) + mostHeld + mostReserved;
        struct rlimit limit;
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return DescriptorBudget{0, 8};
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
            struct rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        const rlim_t soft = limit.rlim_cur == RLIM_INFINITY ? wanted : limit.rlim_cur;
        const rlim_t reserved = std::min(mostReserved, soft / 2);
        const rlim_t held = qBound(rlim_t(1), (soft - reserved) / 2, mostHeld);
        const rlim_t nameless = soft > reserved + held ? std::min(soft - reserved - held, rlim_t(kBatchSize)) : 0;
        return DescriptorBudget{::access("/proc/self/fd", X_OK) == 0 ? int(nameless) : 0, int(held)};
    }();
    return budget;
}

/// The type of the file system of `fd` (statfs's magic number); 0 when it
/// cannot be read.
unsigned long fileSystemType(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 ? (unsigned long)fs.f_type : 0;
}

/// Whether the ext2/3/4 file system of `fd` runs with a journal. The three
/// share one magic number; the kernel names a journaled one's data mode
/// among its options, and the options of one without a journal lack it.
bool hasExt4Journal(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
    char device[4096];
    const ssize_t length = ::readlink(link, device, sizeof device - 1);
    if (length <= 0)
        return false;
    device[length] = '\0';
    const char *name = std::strrchr(device, '/');
    QFile options(QStringLiteral("/proc/fs/ext4/%1/options").arg(QFile::decodeName(name ? name + 1 : device)));
    if (!options.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &option : options.readAll().split('\n')) {
        if (option.startsWith("data="))
            return true;
    }
    return false;
}

/// Whether the file system of `fd`, of `type`, commits its links and renames
/// to disk in the order they were made: one with a journal does, one
/// transaction after another, so that a rename is never on disk without the
/// ones made before it. ext2, ext4 without a journal, FAT, exFAT and NTFS
/// through FUSE promise nothing of the kind, and nor does a file system this
/// does not know.
bool commitsRenamesInOrder(int fd, unsigned long type)
{
    const unsigned long ext = 0xEF53, xfs = 0x58465342, btrfs = 0x9123683E;
    return type == xfs || type == btrfs || (type == ext && hasExt4Journal(fd));
}

/// Whether the file system of `fd` keeps an inode's number for as long as the
/// inode lives.
bool keepsInodeNumbers(unsigned long type)
{
    const unsigned long fuse = 0x65735546, overlay = 0x794c7630;
    return type != fuse && type != overlay;
}

/// The entry `name` of the open folder `dirFd`: its identity from the entry
/// itself, its kind and time through a link.
FolderEntry readEntry(int dirFd, const char *name)
{
    FolderEntry entry;
    entry.name = QByteArray(name);
    ItemStat own;
    if (!statItem(dirFd, name, false, &own)) {
        if (errno != ENOENT)
            entry.kind = FolderEntry::Unreadable;
        return entry;
    }
    entry.device = quint64(own.st.st_dev);
    entry.inode = quint64(own.st.st_ino);
    entry.isLink = S_ISLNK(own.st.st_mode);
    entry.ownType = quint32(own.st.st_mode & S_IFMT);
    entry.ownSize = qint64(own.st.st_size);
    entry.ownModifiedNs = nanoseconds(own.st.st_mtim);
    struct stat target = own.st;
    if (S_ISLNK(own.st.st_mode) && ::fstatat(dirFd, name, &target, 0) != 0)
        return entry; // a dangling link is nothing that can be judged
    entry.kind = S_ISREG(target.st_mode) ? FolderEntry::File
                 : S_ISDIR(target.st_mode) ? FolderEntry::Folder
                                           : FolderEntry::Other;
    entry.modified = wallClockOf(target.st_mtim, &entry.hasTime);
    return entry;
}

enum class Listing { FromTheStart, JustOpened };

/// Whether listing a folder of a file system of `type` fills the buffer it is
/// given for as long as entries are left, so that a listing that leaves room
/// for another entry is whole: ext4, XFS, btrfs and tmpfs list that way.
/// FUSE and network file systems make no such promise.
bool fillsListings(unsigned long type)
{
    const unsigned long ext = 0xEF53, xfs = 0x58465342, btrfs = 0x9123683E, tmpfs = 0x01021994;
    return type == ext || type == xfs || type == btrfs || type == tmpfs;
}

/// Calls `take(name, type)` for each entry of the open folder `dirFd`, with
/// the type the listing gives (DT_UNKNOWN where the file system tells
/// none); false when the folder could not be read to its end. It reads
/// through `dirFd` itself, rewound first unless `listing` says it was just
/// opened: a position in the listing is all that reading changes of it.
/// With `filled` (see fillsListings), a read that leaves room for another
/// entry is the last.
template<typename Take>
bool forEachName(int dirFd, Take take, Listing listing = Listing::FromTheStart, bool filled = false)
{
    if (listing == Listing::FromTheStart && ::lseek(dirFd, 0, SEEK_SET) != 0)
        return false;
    // On the heap: a size walk lists folders inside folders, each while the
    // one above is still being read.
    const size_t bufferSize = 32768;
    const size_t largestEntry = offsetof(struct dirent64, d_name) + 256 + 8;
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t length = ::getdents64(dirFd, buffer.get(), bufferSize);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return length == 0;
        for (ssize_t at = 0; at < length;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer.get() + at);
            if (!isDotOrDotDot(entry->d_name))
                take(entry->d_name, entry->d_type);
            at += entry->d_reclen;
        }
        if (filled && size_t(length) + largestEntry <= bufferSize)
            return true;
    }
}

/// Disk space of the entry `name` of `dirFd` as `st` describes it, and of
/// everything inside it when it is a folder, listed as forEachName lists
/// with `filled`. Links count as themselves and are never followed; a file
/// with several names counts once; another file system mounted inside is
/// not entered.
qint64 allocatedBytes(int dirFd, const char *name, const struct stat &st, bool filled, QSet<QPair<dev_t, ino_t>> *seen)
{
    if (!S_ISDIR(st.st_mode)) {
        if (st.st_nlink > 1) {
            const QPair<dev_t, ino_t> id(st.st_dev, st.st_ino);
            if (seen->contains(id))
                return 0;
            seen->insert(id);
        }
        return qint64(st.st_blocks) * 512;
    }
    qint64 total = qint64(st.st_blocks) * 512;
    const Fd folder(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return total;
    forEachName(
        folder.get(),
        [&](const char *child, unsigned char) {
            struct stat childStat;
            if (::fstatat(folder.get(), child, &childStat, AT_SYMLINK_NOFOLLOW) == 0 && childStat.st_dev == st.st_dev)
                total += allocatedBytes(folder.get(), child, childStat, filled, seen);
        },
        Listing::JustOpened, filled);
    return total;
}

/// Where an open descriptor leads now, free of links; empty when unknown.
QByteArray currentPathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray path(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(link, path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size() || path.at(0) != '/')
        return QByteArray();
    path.truncate(int(length));
    if (path.endsWith(" (deleted)"))
        return QByteArray();
    return path;
}

QByteArray homeTrashPath()
{
    const QByteArray dataHome = freedesktopDataHome();
    return dataHome.isEmpty() ? QByteArray() : dataHome + "/Trash";
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

/// The device of the nearest folder up from `path` that exists.
dev_t deviceOfNearest(QByteArray path)
{
    struct stat st;
    while (::stat(path.constData(), &st) != 0 && path != "/")
        path = parentOf(path);
    return st.st_dev;
}

/// Creates the folders up to `path` the way `mkdir -p` would, 0700 each.
bool makePath(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const QByteArray parent = parentOf(path);
    if (parent != path && !makePath(parent))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

/// The mount point that the mount table gives for `realPath`.
QByteArray mountPointOf(const QByteArray &realPath)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? deepestMountPoint(table.readAll(), realPath) : QByteArray();
}

/// Opens the folder `name` in `parentFd`, creating it (0700) when missing,
/// and checks that it is a folder of ours and not a link. `made` tells
/// whether this call created it.
Fd openOwnFolder(int parentFd, const char *name, struct stat *st, bool *made)
{
    *made = ::mkdirat(parentFd, name, 0700) == 0;
    if (!*made && errno != EEXIST)
        return Fd();
    Fd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid() || ::fstat(fd.get(), st) != 0 || !S_ISDIR(st->st_mode) || st->st_uid != ::geteuid())
        return Fd();
    return fd;
}

int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // Without kernel support, a check right before the rename.
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

bool writeAllAt(int fd, const QByteArray &data, qint64 offset)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + written, size_t(data.size() - written), off_t(offset + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

/// Makes everything written to the file system of `fd` durable.
bool flushFileSystem(int fd)
{
#ifdef __linux__
    return ::syncfs(fd) == 0;
#else
    ::sync();
    return fd >= 0;
#endif
}

QByteArray deletionDate()
{
    // Local time without a zone, as trash clients read it.
    const std::time_t now = std::time(nullptr);
    struct tm local;
    char date[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return QByteArray(date);
}

/// The name an item takes in the trash on try `attempt`: its own first, then
/// with a number; when the info file's name would pass the file system's
/// limit, the start of the name (cut on a character boundary), a short
/// unique part and the extension. Path= keeps the full name either way.
QByteArray trashNameFor(const QByteArray &name, int attempt, int nameMax)
{
    const int room = nameMax - kInfoSuffixLength;
    if (attempt == 1 && name.size() <= room)
        return name;
    if (attempt > 1) {
        char number[16];
        const int digits = std::snprintf(number, sizeof number, ".%d", attempt);
        if (name.size() + digits <= room) {
            QByteArray plain;
            plain.reserve(name.size() + digits);
            return plain.append(name).append(number, digits);
        }
    }
    const int dot = name.lastIndexOf('.');
    const bool hasExtension = dot > 0 && name.size() - dot <= 16;
    const QByteArray stem = hasExtension ? name.left(dot) : name;
    const QByteArray extension = hasExtension ? name.mid(dot) : QByteArray();
    const QByteArray unique =
        '~' + QByteArray::number(qHash(name, uint(attempt)), 16).rightJustified(8, '0') + '~';
    int cut = qBound(0, room - int(unique.size() + extension.size()), int(stem.size()));
    // Never between the bytes of one UTF-8 character.
    while (cut > 0 && cut < stem.size() && (uchar(stem.at(cut)) & 0xC0) == 0x80)
        --cut;
    return stem.left(cut) + unique + extension;
}

/// `path` as an info file's Path= holds it: each byte but the unreserved
/// ones and '/' as %XX, as QByteArray::toPercentEncoding("/") writes it, in
/// a single pass.
QByteArray percentEncodedPath(const QByteArray &path)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray encoded(path.size() * 3, Qt::Uninitialized);
    char *out = encoded.data();
    for (const char c : path) {
        const uchar byte = uchar(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-'
            || byte == '.' || byte == '_' || byte == '~' || byte == '/') {
            *out++ = c;
        } else {
            *out++ = '%';
            *out++ = hex[byte >> 4];
            *out++ = hex[byte & 15];
        }
    }
    encoded.truncate(int(out - encoded.constData()));
    return encoded;
}

/// What a run's record keeps of an info file's content, to tell it
/// unchanged: its 64-bit FNV-1a hash, in hex. A record is no defence against
/// the user, who may change the trash at will; it keeps the next run from
/// taking what it did not write.
QByteArray infoDigest(const QByteArray &content)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : content) {
        hash ^= uchar(byte);
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    return QByteArray(hex, std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash)));
}

/// The original path a complete info file records, decoded; empty for an
/// info file cut short.
QByteArray recordedPathIn(const QByteArray &info)
{
    if (!info.startsWith("[Trash Info]\nPath=") || !info.endsWith('\n') || !info.contains("\nDeletionDate="))
        return QByteArray();
    const int start = int(qstrlen("[Trash Info]\nPath="));
    return QByteArray::fromPercentEncoding(info.mid(start, info.indexOf('\n', start) - start));
}

} // namespace

// --- Trash -----------------------------------------------------------------

namespace {

/// One trash folder in use: held open, with its files/ and info/.
struct TrashTarget
{
    StayReason refusal = StayReason::None; ///< why nothing may go here; None when usable
    Fd parent;              ///< where the trash folder's name lives
    QByteArray dirName;     ///< its name in `parent`
    bool followLinks = false;
    Fd dir, files, info;
    struct stat dirStat {}, filesStat {}, infoStat {};
    QByteArray topdir;      ///< the mount's top folder; empty for the home trash
    int nameMax = 255;
    bool lastingInodes = true; ///< whether its file system keeps inode numbers (see isJudgedItem)
    bool fillsListings = false; ///< see fillsListings()
    bool ordersRenames = false; ///< whether its file system commits renames in the order made
    bool namelessFiles = true;  ///< whether info files may be written without a name (until one fails)
    Fd runFolder;               ///< the run's own folder, locked; made on first use
    QByteArray runFolderName;   ///< its name in `dir`
    bool runFolderTried = false;
    Fd record;                  ///< the batch's record in it
    qint64 recordSize = 0;
    /// For a name that has taken a numbered trash name in this run: the
    /// number to try next.
    QHash<QByteArray, int> nextAttempt;
};

/// The trash folders of one run, opened as they are needed.
struct TrashState
{
    QHash<dev_t, TrashTarget *> targets;
    qint64 infoFilesWritten = 0; ///< in this run, which names its unfinished info files
    /// How many info files without a name a batch may hold open at once:
    /// each is held by its descriptor until it has its name.
    const int namelessBudget = descriptorBudget().namelessFiles;
    /// An info file whose removal failed after its item could not move.
    struct Orphan
    {
        TrashTarget *target;
        QByteArray name;
        bool unfinished; ///< in the run's own folder, not in info/
    };
    QVector<Orphan> orphans;
    /// Each file system something was renamed into since its last flush,
    /// through its trash's files/.
    std::map<dev_t, Fd> unflushed;

    ~TrashState()
    {
        retryOrphans();
        flushRenames();
        for (TrashTarget *target : qAsConst(targets))
            closeTarget(target);
    }

    /// Makes the renames into every trash durable; false if a flush failed.
    bool flushRenames()
    {
        bool flushed = true;
        for (const auto &renamed : unflushed) {
            if (!flushFileSystem(renamed.second.get())) {
                qCWarning(lcTrash, "cannot flush the moves into the trash: %s", std::strerror(errno));
                flushed = false;
            }
        }
        unflushed.clear();
        return flushed;
    }

    /// Takes back the info file `name` of an item that did not move, from
    /// info/ or, `unfinished`, from the run's own folder; should that fail,
    /// it is tried again before the run ends.
    void removeInfoFile(TrashTarget *target, const QByteArray &name, bool unfinished = false)
    {
        const int dirFd = unfinished ? target->runFolder.get() : target->info.get();
        if (::unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT)
            orphans.append({target, name, unfinished});
    }

    void retryOrphans()
    {
        for (const Orphan &orphan : qAsConst(orphans)) {
            const int dirFd = orphan.unfinished ? orphan.target->runFolder.get() : orphan.target->info.get();
            if (::unlinkat(dirFd, orphan.name.constData(), 0) != 0 && errno != ENOENT)
                qCWarning(lcTrash, "an info file without its item stays in the trash: %s", orphan.name.constData());
        }
        orphans.clear();
    }

    /// The run's own folder in `target`, made and locked on first use under
    /// a name no live run uses; -1 if it cannot be had.
    int runFolder(TrashTarget *target)
    {
        if (target->runFolder.isValid() || target->runFolderTried)
            return target->runFolder.get();
        target->runFolderTried = true;
        const QByteArray base = kRunFolderPrefix + QByteArray::number(qlonglong(::getpid()));
        // The name may be held by a live run of another pid namespace, or
        // be left by a dead run of this process number.
        for (int k = 0; k < 100; ++k) {
            const QByteArray name = k == 0 ? base : base + '-' + QByteArray::number(k);
            if (::mkdirat(target->dir.get(), name.constData(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                return -1;
            }
            Fd folder(::openat(target->dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st, still;
            if (!folder.isValid() || ::fstat(folder.get(), &st) != 0 || st.st_dev != target->infoStat.st_dev) {
                ::unlinkat(target->dir.get(), name.constData(), AT_REMOVEDIR);
                return -1;
            }
            // Locked from the start: a run cleaning up after dead runs takes a
            // folder whose lock it gets for a dead run's. Should one have got
            // it between the mkdir and here, and taken the folder away, this
            // name is given up.
            if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
                continue;
            if (::fstatat(target->dir.get(), name.constData(), &still, AT_SYMLINK_NOFOLLOW) != 0
                || !sameObject(st, still))
                continue;
            target->record = Fd(::openat(folder.get(), kBatchRecord,
                                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            target->runFolder = std::move(folder);
            target->runFolderName = name;
            return target->runFolder.get();
        }
        return -1;
    }

    /// Lets go of `target`, taking its run folder away once empty.
    static void closeTarget(TrashTarget *target)
    {
        if (target->runFolder.isValid() && target->dir.isValid()) {
            if (target->record.isValid()) {
                // Closed first: FUSE keeps a file removed while open under a
                // hidden name until it is closed, and the folder with it.
                target->record.reset();
                ::unlinkat(target->runFolder.get(), kBatchRecord, 0);
            }
            ::unlinkat(target->dir.get(), target->runFolderName.constData(), AT_REMOVEDIR);
        }
        delete target;
    }

    TrashTarget *targetFor(dev_t device, const QByteArray &folderPath);
    bool openHome(TrashTarget *target, const QByteArray &home);
    bool openTopdir(TrashTarget *target, dev_t device, const QByteArray &folderPath);
    bool openOwnTrash(TrashTarget *target);
    bool openParts(TrashTarget *target);
    void removeLeftoversOfDeadRuns(const TrashTarget &target);
    bool stillInPlace(const TrashTarget &target) const;
};

} // namespace

struct Trash::Private : TrashState
{
};

Trash::Trash(const Tuning &tuning) : m_tuning(tuning), d(new Private) {}

Trash::~Trash() = default;

namespace {

TrashTarget *TrashState::targetFor(dev_t device, const QByteArray &folderPath)
{
    if (TrashTarget *known = targets.value(device)) {
        if (known->refusal != StayReason::None || stillInPlace(*known))
            return known;
        // The user may empty the trash, folders and all, while a run goes on:
        // look again, with every check made afresh.
        retryOrphans();
        closeTarget(known);
        targets.remove(device);
    }
    auto *target = new TrashTarget;
    targets.insert(device, target);
    const QByteArray home = homeTrashPath();
    const bool usable = !home.isEmpty() && deviceOfNearest(home) == device ? openHome(target, home)
                                                                         : openTopdir(target, device, folderPath);
    if (!usable) {
        target->refusal = StayReason::NoUsableTrash;
        qCDebug(lcTrash, "no usable trash for %s", folderPath.constData());
    }
    return target;
}

bool TrashState::openHome(TrashTarget *target, const QByteArray &home)
{
    // The home trash is the user's own, and some users link it to another
    // disk: links on the way to it are followed.
    if (!makePath(parentOf(home)))
        return false;
    target->parent = Fd(::open(parentOf(home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    target->dirName = home.mid(home.lastIndexOf('/') + 1);
    target->followLinks = true;
    if (!target->parent.isValid())
        return false;
    if (::mkdirat(target->parent.get(), target->dirName.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    target->dir = Fd(::openat(target->parent.get(), target->dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target->dir.isValid() || ::fstat(target->dir.get(), &target->dirStat) != 0
        || target->dirStat.st_uid != ::geteuid())
        return false;
    return openParts(target);
}

bool TrashState::openTopdir(TrashTarget *target, dev_t device, const QByteArray &folderPath)
{
    const QByteArray top = mountPointOf(folderPath);
    const Fd topFd(top.isEmpty() ? -1 : ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat topStat;
    if (!topFd.isValid() || ::fstat(topFd.get(), &topStat) != 0)
        return false;
    if (topStat.st_dev != device) {
        // A btrfs subvolume that is not mounted by itself: no trash there is
        // one that trash clients list, so emptying the bin would free nothing.
        qCDebug(lcTrash, "%s is on a device that no mount of the mount table has as its own",
                folderPath.constData());
        return false;
    }
    target->topdir = top;
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));

    // $topdir/.Trash/$uid, only under a real folder with the sticky bit.
    Fd shared(::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat sharedStat;
    if (shared.isValid() && ::fstat(shared.get(), &sharedStat) == 0 && S_ISDIR(sharedStat.st_mode)
        && (sharedStat.st_mode & S_ISVTX)) {
        target->parent = std::move(shared);
        target->dirName = uid;
        if (openOwnTrash(target))
            return true;
    }
    target->parent = Fd(::dup(topFd.get()));
    target->dirName = ".Trash-" + uid;
    return openOwnTrash(target);
}

bool TrashState::openOwnTrash(TrashTarget *target)
{
    bool made = false;
    target->dir = openOwnFolder(target->parent.get(), target->dirName.constData(), &target->dirStat, &made);
    if (target->dir.isValid() && openParts(target))
        return true;
    target->dir.reset();
    // A trash folder this run made and may not use (a file system that shows
    // it as someone else's) is taken away again: left there, it would refuse
    // every later run too. Only an empty folder can be removed.
    if (made && ::unlinkat(target->parent.get(), target->dirName.constData(), AT_REMOVEDIR) != 0)
        qCWarning(lcTrash, "cannot remove the refused trash folder %s: %s", target->dirName.constData(),
                  std::strerror(errno));
    return false;
}

bool TrashState::openParts(TrashTarget *target)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (target->followLinks ? 0 : O_NOFOLLOW);
    const char *const parts[] = {"files", "info"};
    bool made[] = {false, false};
    auto refuse = [&] {
        target->files.reset();
        target->info.reset();
        for (int i = 0; i < 2; ++i) {
            if (made[i])
                ::unlinkat(target->dir.get(), parts[i], AT_REMOVEDIR);
        }
        return false;
    };
    for (int i = 0; i < 2; ++i) {
        made[i] = ::mkdirat(target->dir.get(), parts[i], 0700) == 0;
        if (!made[i] && errno != EEXIST)
            return refuse();
    }
    target->files = Fd(::openat(target->dir.get(), "files", flags));
    target->info = Fd(::openat(target->dir.get(), "info", flags));
    const uid_t me = ::geteuid();
    if (!target->files.isValid() || !target->info.isValid()
        || ::fstat(target->files.get(), &target->filesStat) != 0 || ::fstat(target->info.get(), &target->infoStat) != 0
        || !S_ISDIR(target->filesStat.st_mode) || !S_ISDIR(target->infoStat.st_mode)
        || target->filesStat.st_uid != me || target->infoStat.st_uid != me
        || target->filesStat.st_dev != target->infoStat.st_dev)
        return refuse();
    const long nameMax = ::fpathconf(target->info.get(), _PC_NAME_MAX);
    target->nameMax = nameMax > kInfoSuffixLength + 16 ? int(qMin(nameMax, 255L)) : 255;
    const unsigned long type = fileSystemType(target->files.get());
    target->lastingInodes = keepsInodeNumbers(type);
    target->fillsListings = fillsListings(type);
    target->ordersRenames = commitsRenamesInOrder(target->files.get(), type);
    removeLeftoversOfDeadRuns(*target);
    return true;
}

/// Whether `text` is a number as QByteArray::number writes one: digits
/// only, without a sign or a leading zero.
bool isPlainNumber(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 18 || text.at(0) == '0')
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Whether `name` is one that a run gives its own folder.
bool isRunFolderName(const QByteArray &name)
{
    if (!name.startsWith(kRunFolderPrefix))
        return false;
    const QList<QByteArray> parts = name.mid(int(qstrlen(kRunFolderPrefix))).split('-');
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), isPlainNumber);
}

/// The content of the file `name` in `dirFd` when it is one a run of this
/// user may have written: a regular file (never through a link, never a
/// pipe that would hold the run), the user's own, of one name, not larger
/// than `limit`.
std::optional<QByteArray> readOwnFile(int dirFd, const char *name, qint64 limit)
{
    const Fd fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || st.st_nlink != 1 || st.st_size > limit)
        return std::nullopt;
    QByteArray content;
    char buffer[65536];
    ssize_t n = 0;
    while (content.size() <= limit && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0)
        content.append(buffer, int(n));
    if (n < 0 || content.size() > limit)
        return std::nullopt;
    return content;
}

/// Whether `content` is an info file as a run writes it, or the start of one.
bool isInfoFileOrItsStart(const QByteArray &content)
{
    static const QByteArray start("[Trash Info]\nPath=");
    return content.startsWith(start) || start.startsWith(content);
}

/// A lock held while it lives on a run folder whose run is dead.
struct DeadRunFolder
{
    QByteArray name;
    Fd fd;
};

/// Takes away what dead runs left in this trash, and only what they can be
/// shown to have made. A dead run's folder is one named as a run names its
/// own, the user's, whose lock is free (a live run holds it, in whatever pid
/// namespace) and which holds a run's record. Of it go: the info files the
/// record names that still have no item in files/ and are unchanged since
/// that run wrote them; the unfinished info files in the folder whose items
/// are still in place, or that were cut short; then the record, and the
/// folder once empty. What anyone else put there stays.
void TrashState::removeLeftoversOfDeadRuns(const TrashTarget &target)
{
    std::vector<DeadRunFolder> dead;
    forEachName(target.dir.get(), [&](const char *entry, unsigned char) {
        const QByteArray name(entry);
        if (!isRunFolderName(name))
            return;
        Fd folder(::openat(target.dir.get(), entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (folder.isValid() && ::fstat(folder.get(), &st) == 0 && st.st_uid == ::geteuid()
            && st.st_dev == target.infoStat.st_dev && ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0)
            dead.push_back({name, std::move(folder)});
    });
    for (const DeadRunFolder &folder : dead) {
        const std::optional<QByteArray> record = readOwnFile(folder.fd.get(), kBatchRecord, kMaxRecordBytes);
        if (record) {
            for (const QByteArray &line : record->split('\n')) {
                const int space = line.indexOf(' ');
                const QByteArray trashName = QByteArray::fromPercentEncoding(line.left(space));
                const QByteArray infoName = trashName + kInfoSuffix;
                if (space <= 0 || trashName.contains('/') || isDotOrDotDot(trashName.constData()))
                    continue;
                const std::optional<QByteArray> info = readOwnFile(target.info.get(), infoName.constData(), kMaxInfoFileBytes);
                struct stat item;
                if (!info || infoDigest(*info) != line.mid(space + 1)
                    || ::fstatat(target.files.get(), trashName.constData(), &item, AT_SYMLINK_NOFOLLOW) == 0
                    || errno != ENOENT)
                    continue;
                if (::unlinkat(target.info.get(), infoName.constData(), 0) == 0)
                    qCDebug(lcTrash, "took back the info file %s of a dead run, whose item never moved", infoName.constData());
            }
        }
        forEachName(folder.fd.get(), [&](const char *entry, unsigned char) {
            if (!record || !isPlainNumber(QByteArray(entry)))
                return;
            const std::optional<QByteArray> content = readOwnFile(folder.fd.get(), entry, kMaxInfoFileBytes);
            if (!content || !isInfoFileOrItsStart(*content))
                return;
            // A complete one whose item left its place is kept: a rename torn
            // by a power cut on a file system without a journal may have left
            // it the item's only info file.
            const QByteArray path = recordedPathIn(*content);
            struct stat item;
            const bool itemInPlace =
                !path.isEmpty()
                && ::fstatat(AT_FDCWD, (path.startsWith('/') ? path : target.topdir + '/' + path).constData(), &item,
                             AT_SYMLINK_NOFOLLOW)
                       == 0;
            if ((path.isEmpty() || itemInPlace) && ::unlinkat(folder.fd.get(), entry, 0) == 0)
                qCDebug(lcTrash, "removed the unfinished info file %s/%s of a dead run", folder.name.constData(), entry);
        });
        if (record)
            ::unlinkat(folder.fd.get(), kBatchRecord, 0);
        ::unlinkat(target.dir.get(), folder.name.constData(), AT_REMOVEDIR);
    }
}

/// Whether the trash folders still stand under their names: a trash client
/// would not find what went into a folder renamed away.
bool TrashState::stillInPlace(const TrashTarget &target) const
{
    const int flags = target.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    struct stat st;
    return ::fstatat(target.parent.get(), target.dirName.constData(), &st, flags) == 0 && sameObject(st, target.dirStat)
           && ::fstatat(target.dir.get(), "files", &st, flags) == 0 && sameObject(st, target.filesStat)
           && ::fstatat(target.dir.get(), "info", &st, flags) == 0 && sameObject(st, target.infoStat);
}

QVector<QByteArray> currentMountPoints()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? mountPoints(table.readAll()) : QVector<QByteArray>();
}

/// Whether the folder item `name` of `folderPath` has another file system
/// mounted anywhere inside it: moving it would take the mount along, and
/// emptying the trash would delete that file system's files.
bool holdsMountPoint(const QByteArray &folderPath, const QByteArray &name, const QVector<QByteArray> &mounts)
{
    if (folderPath.isEmpty())
        return false;
    const QByteArray itemPath = (folderPath == "/" ? QByteArray() : folderPath) + '/' + name;
    for (const QByteArray &point : mounts) {
        if (isInside(point, itemPath))
            return true;
    }
    return false;
}

/// A folder held open, and where it was when it was opened.
struct OpenFolder
{
    Folder::Status status = Folder::Status::Missing;
    Fd fd;
    struct stat st {};
    quint64 mountId = 0;       ///< 0 where the kernel does not tell
    bool lastingInodes = true; ///< see isJudgedItem
    bool fillsListings = false; ///< see fillsListings()
    QByteArray openedPath;     ///< free of links
    /// Opened inside another folder, whose path at that moment `openedPath`
    /// goes on from; a folder opened by its path is asked where it is now.
    bool openedInside = false;

    /// Takes `fd`, a folder just opened by its path, and reads what it is.
    void adopt(Fd opened)
    {
        if (!readStatus(std::move(opened)))
            return;
        readFileSystem(fileSystemType(fd.get()));
        openedPath = currentPathOf(fd.get());
    }

    /// Takes `fd`, the folder `name` just opened in `parent`: its file
    /// system is the parent's unless it lies on another device, and its
    /// path goes on from the parent's.
    void adoptInside(Fd opened, const OpenFolder &parent, const QByteArray &name)
    {
        if (!readStatus(std::move(opened)))
            return;
        if (st.st_dev == parent.st.st_dev) {
            lastingInodes = parent.lastingInodes;
            fillsListings = parent.fillsListings;
        } else {
            readFileSystem(fileSystemType(fd.get()));
        }
        if (!parent.openedPath.isEmpty())
            openedPath = (parent.openedPath == "/" ? QByteArray() : parent.openedPath) + '/' + name;
        openedInside = true;
    }

    /// Where the folder is now: it may have been renamed since it was
    /// opened. One opened inside another a moment ago, as each chat's month
    /// folders are, by the thousand, is taken to be where it was.
    QByteArray currentPath() const
    {
        const QByteArray now = openedInside ? QByteArray() : currentPathOf(fd.get());
        return now.isEmpty() ? openedPath : now;
    }

private:
    void readFileSystem(unsigned long type)
    {
        lastingInodes = keepsInodeNumbers(type);
        fillsListings = ::fillsListings(type);
    }

    bool readStatus(Fd opened)
    {
        ItemStat own;
        if (!statItem(opened.get(), "", false, &own)) {
            status = Folder::Status::Unreadable;
            return false;
        }
        fd = std::move(opened);
        st = own.st;
        mountId = own.mountId;
        status = Folder::Status::Open;
        return true;
    }
};

} // namespace

// --- Folder ----------------------------------------------------------------

struct Folder::Private : OpenFolder
{
};

QString FolderEntry::displayName() const
{
    return QFile::decodeName(name);
}

Folder::Folder(const QString &path) : d(new Private)
{
    // Opened by the kernel, never by folding "x/../y" as text: what the
    // listing shows is what moves.
    const QByteArray encoded = QFile::encodeName(path);
    Fd fd(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid()) {
        // Told by what is there, not by the error of the open alone: a
        // folder that exists and will not open is one that cannot be read.
        struct stat st;
        if (errno == EMFILE || errno == ENFILE)
            d->status = Status::TooManyOpen;
        else if (::stat(encoded.constData(), &st) != 0)
            d->status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Unreadable;
        else
            d->status = S_ISDIR(st.st_mode) ? Status::Unreadable : Status::NotAFolder;
        return;
    }
    d->adopt(std::move(fd));
    if (d->status == Status::Open && d->openedPath.isEmpty()) {
        if (char *real = ::realpath(encoded.constData(), nullptr)) {
            d->openedPath = QByteArray(real);
            std::free(real);
        }
    }
}

Folder::Folder() : d(new Private) {}

Folder::~Folder() = default;
Folder::Folder(Folder &&other) noexcept = default;
Folder &Folder::operator=(Folder &&other) noexcept = default;

Folder::Status Folder::status() const
{
    return d->status;
}

int Folder::mostHeldOpen()
{
    return descriptorBudget().heldFolders;
}

QVector<FolderEntry> Folder::entries(bool *complete) const
{
    QVector<FolderEntry> entries;
    bool whole = isOpen() && forEachName(d->fd.get(), [&](const char *name, unsigned char) {
        entries.append(readEntry(d->fd.get(), name));
    });
    for (const FolderEntry &entry : qAsConst(entries))
        whole = whole && entry.kind != FolderEntry::Unreadable;
    if (complete)
        *complete = whole || !isOpen();
    return entries;
}

Folder Folder::openChild(const FolderEntry &child) const
{
    Folder opened = openChild(child.name);
    if (opened.isOpen() && !isJudgedItem(child, opened.d->st, d->lastingInodes)) {
        // Not the folder the listing found: what took its name is not entered.
        opened = Folder();
    }
    return opened;
}

Folder Folder::openChild(const QByteArray &name) const
{
    Folder opened;
    if (!isOpen() || name.isEmpty() || name.contains('/') || isDotOrDotDot(name.constData()))
        return opened;
    Fd fd(::openat(d->fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) {
        opened.d->status = errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Status::Missing
                           : errno == EMFILE || errno == ENFILE                 ? Status::TooManyOpen
                                                                                : Status::Unreadable;
        return opened;
    }
    opened.d->adoptInside(std::move(fd), *d, name);
    return opened;
}

QVector<FolderName> Folder::names(bool *complete) const
{
    QVector<FolderName> names;
    const bool whole = isOpen() && forEachName(d->fd.get(), [&](const char *name, unsigned char type) {
        names.append({QByteArray(name), type == DT_DIR || type == DT_UNKNOWN});
    });
    if (complete)
        *complete = whole || !isOpen();
    return names;
}

FolderEntry Folder::entry(const QByteArray &name) const
{
    if (!isOpen() || name.isEmpty() || name.contains('/') || isDotOrDotDot(name.constData())) {
        FolderEntry none;
        none.name = name;
        return none;
    }
    return readEntry(d->fd.get(), name.constData());
}

struct SpaceTally::Private
{
    QSet<QPair<dev_t, ino_t>> seen;
    std::optional<QVector<QByteArray>> mounts; ///< read at the first folder
};

SpaceTally::SpaceTally() : d(new Private) {}

SpaceTally::~SpaceTally() = default;

std::optional<qint64> SpaceTally::spaceOf(const TrashItem &item)
{
    // The checks a move makes of an item right before its rename, but for
    // those of the trash, which an estimate never opens.
    const OpenFolder &folder = *item.folder->d;
    const FolderEntry &entry = item.entry;
    ItemStat now;
    if (!folder.fd.isValid() || entry.name.isEmpty() || entry.name.contains('/') || isDotOrDotDot(entry.name.constData())
        || !statItem(folder.fd.get(), entry.name.constData(), false, &now) || !isJudgedItem(entry, now.st, folder.lastingInodes)
        || (now.mountId && folder.mountId && now.mountId != folder.mountId))
        return std::nullopt;
    if (S_ISDIR(now.st.st_mode)) {
        if (!d->mounts)
            d->mounts = currentMountPoints();
        if (holdsMountPoint(folder.currentPath(), entry.name, *d->mounts))
            return std::nullopt;
    }
    return allocatedBytes(folder.fd.get(), entry.name.constData(), now.st, folder.fillsListings, &d->seen);
}

namespace {

/// An item of a batch on its way into the trash.
struct Pending
{
    int index = -1;
    TrashTarget *target = nullptr;
    QByteArray content;      ///< its info file's text
    QByteArray trashName;    ///< its name in files/, its info file's in info/ with the suffix
    QByteArray unfinished;   ///< its info file's name in the run's folder while written
    int nameless = -1;       ///< or the descriptor of its info file written without a name
    QByteArray recordedName; ///< the trash name the batch's record gives it
    int recordedAttempt = 0; ///< the try of its trash names that gives that one
};

/// Where the items of one folder go in a batch: the trash of the folder's
/// file system, and the folder's path as that trash records it.
struct Place
{
    TrashTarget *target = nullptr; ///< none when nothing of the folder may go to the trash
    StayReason refusal = StayReason::None;
    QByteArray folderPath;         ///< where the folder is now
    QByteArray recordedFolder;
};

/// One call of Trash::moveToTrash, in its steps. Per batch: find the trash
/// of each folder, write the info files in the unfinished folder and flush
/// them, give them their names in info/ (flushing those where renames may
/// reach the disk out of order), then judge each item again and rename it
/// in, checking what landed; last, write again any info file that vanished
/// meanwhile. At the end, flush and clean up.
class TrashMove
{
public:
    TrashMove(TrashState &trash, const TrashTuning &tuning, const MoveWatch &watch,
              const QVector<const OpenFolder *> &folders, const QVector<TrashItem> &items,
              QVector<MoveOutcome> &outcomes)
        : m_trash(trash), m_tuning(tuning), m_watch(watch), m_folders(folders), m_items(items), m_outcomes(outcomes)
    {
    }

    void moveBatch(int start, int end)
    {
        if (stopRequested()) {
            for (int i = start; i < end; ++i)
                stay(i, StayReason::Stopped);
            return;
        }
        const QHash<const OpenFolder *, Place> places = placesOf(start, end);
        const QVector<QByteArray> mounts = mountsBelow(commonAncestor(places), currentMountPoints());
        const QByteArray date = deletionDate();
        QVector<Pending> pending;
        for (int i = start; i < end; ++i) {
            const Place place = places.value(m_folders.at(i));
            if (!place.target) {
                stay(i, place.refusal);
                continue;
            }
            Pending item;
            item.index = i;
            item.target = place.target;
            item.content = infoContent(place.recordedFolder, i, date);
            if (isEntryName(i) && writeUnfinished(&item))
                pending.append(item);
        }
        // The record is on disk with the info files, before any has its name.
        recordBatch(&pending);
        flush(&pending, false);
        nameInfoFiles(&pending);
        recordNamesTakenOtherwise(pending);
        // Where renames reach the disk in order, an item's rename is never on
        // disk without its info file's name: no flush is needed for that.
        flush(&pending, true);
        QVector<Pending> moved;
        for (int k = 0; k < pending.size(); ++k) {
            Pending &p = pending[k];
            if (stopRequested()) {
                // The items not yet moved stay, their info files taken back.
                QVector<Pending> rest = pending.mid(k);
                dropIf(&rest, [this](const Pending &left) {
                    stay(left.index, StayReason::Stopped);
                    return true;
                });
                break;
            }
            const Place place = places.value(m_folders.at(p.index));
            if (renameInto(p, place.folderPath, mounts))
                moved.append(p);
            if (m_watch.itemSettled)
                m_watch.itemSettled(m_outcomes.at(p.index));
        }
        rewriteVanishedInfoFiles(moved);
        Q_ASSERT(m_namelessOpen == 0);
    }

    void finish()
    {
        m_trash.retryOrphans();
        for (int i = 0; i < m_items.size(); ++i) {
            const MoveOutcome &outcome = m_outcomes.at(i);
            if (!outcome.moved())
                qCDebug(lcTrash, "%s stays: %s%s%s", m_items.at(i).entry.name.constData(),
                        stayReasonText(outcome.stayed), outcome.systemError ? ": " : "",
                        outcome.systemError ? std::strerror(outcome.systemError) : "");
        }
    }

private:
    /// Whether the watch asks the run to stop; once it has, for good.
    bool stopRequested()
    {
        m_stopped = m_stopped || (m_watch.stopRequested && m_watch.stopRequested());
        return m_stopped;
    }

    void stay(int i, StayReason reason, int error = 0)
    {
        m_outcomes[i].stayed = reason;
        m_outcomes[i].systemError = error;
        m_outcomes[i].allocatedBytes = 0;
    }

    /// The place of each folder of the batch, found before any item of it
    /// moves: the trash of each file system is looked up once a batch, so
    /// that no item's info file is written into a trash given up later.
    QHash<const OpenFolder *, Place> placesOf(int start, int end)
    {
        QHash<const OpenFolder *, Place> places;
        QHash<dev_t, TrashTarget *> targets;
        for (int i = start; i < end; ++i) {
            const OpenFolder *folder = m_folders.at(i);
            if (places.contains(folder))
                continue;
            Place &place = places[folder];
            if (!folder->fd.isValid()) {
                place.refusal = StayReason::FolderNotOpen;
                continue;
            }
            place.folderPath = folder->currentPath();
            const dev_t device = folder->st.st_dev;
            if (!targets.contains(device))
                targets.insert(device, m_trash.targetFor(device, place.folderPath));
            TrashTarget *target = targets.value(device);
            if (target->refusal != StayReason::None || target->dirStat.st_dev != device) {
                place.refusal = StayReason::NoUsableTrash;
                continue;
            }
            place.recordedFolder = place.folderPath;
            if (!target->topdir.isEmpty()) {
                // A mount's trash records paths relative to the mount's top.
                if (!isInside(place.folderPath, target->topdir)) {
                    place.refusal = StayReason::NotUnderTrashTop;
                    continue;
                }
                place.recordedFolder = place.folderPath.mid(target->topdir == "/" ? 1 : target->topdir.size() + 1);
            }
            place.target = target;
        }
        return places;
    }

    /// The deepest folder that holds every folder of `places`; empty when
    /// there is none to tell.
    static QByteArray commonAncestor(const QHash<const OpenFolder *, Place> &places)
    {
        QByteArray common;
        bool first = true;
        bool allSame = true;
        for (const Place &place : places) {
            if (place.folderPath.isEmpty())
                continue;
            if (first) {
                common = place.folderPath;
                first = false;
                continue;
            }
            int same = 0;
            const int limit = qMin(common.size(), place.folderPath.size());
            while (same < limit && common.at(same) == place.folderPath.at(same))
                ++same;
            allSame = allSame && same == common.size() && same == place.folderPath.size();
            common.truncate(same);
        }
        if (allSame)
            return common;
        // The bytes in common may end inside a name: the folder above it.
        const int slash = common.lastIndexOf('/');
        return slash <= 0 ? QByteArray("/") : common.left(slash);
    }

    /// Of `mounts`, the ones strictly below `folder`: only those can lie
    /// inside an item of it. Most batches have none, and their items are not
    /// each compared with every mount of the system.
    static QVector<QByteArray> mountsBelow(const QByteArray &folder, const QVector<QByteArray> &mounts)
    {
        if (folder.isEmpty())
            return mounts;
        QVector<QByteArray> below;
        for (const QByteArray &point : mounts) {
            if (point != folder && isInside(point, folder))
                below.append(point);
        }
        return below;
    }

    bool isEntryName(int i)
    {
        const QByteArray &name = m_items.at(i).entry.name;
        if (!name.isEmpty() && !name.contains('/') && !isDotOrDotDot(name.constData()))
            return true;
        stay(i, StayReason::NotAnEntry);
        return false;
    }

    QByteArray infoContent(const QByteArray &recordedFolder, int i, const QByteArray &date) const
    {
        const QByteArray &name = m_items.at(i).entry.name;
        const QByteArray path = recordedFolder.isEmpty() ? name
                                : recordedFolder == "/" ? '/' + name
                                                        : recordedFolder + '/' + name;
        return "[Trash Info]\nPath=" + percentEncodedPath(path) + "\nDeletionDate=" + date + '\n';
    }

    /// Writes the info file of `p` in full where no client reads it: as a
    /// file without a name in info/, else in the unfinished folder.
    bool writeUnfinished(Pending *p)
    {
        if (p->target->namelessFiles && m_namelessOpen < m_trash.namelessBudget) {
            const int fd = ::openat(p->target->info.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                if (!writeAll(fd, p->content)) {
                    stay(p->index, StayReason::InfoFileNotWritten, errno);
                    ::close(fd);
                    return false;
                }
                p->nameless = fd;
                ++m_namelessOpen;
                return true;
            }
            const int error = errno;
            if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT) {
                p->target->namelessFiles = false; // not on this file system
            } else if (error != EMFILE && error != ENFILE) {
                stay(p->index, StayReason::InfoFileNotWritten, error);
                return false;
            }
            // Short of descriptors, this one is written the other way, which
            // holds none once written.
        }
        const int folder = m_trash.runFolder(p->target);
        p->unfinished = QByteArray::number(++m_trash.infoFilesWritten);
        Fd info(folder < 0 ? -1
                           : ::openat(folder, p->unfinished.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info.isValid()) {
            stay(p->index, StayReason::InfoFileNotWritten, errno);
            return false;
        }
        const bool complete = writeAll(info.get(), p->content);
        const int writeError = errno;
        if (!complete || ::close(info.release()) != 0) {
            stay(p->index, StayReason::InfoFileNotWritten, complete ? errno : writeError);
            m_trash.removeInfoFile(p->target, p->unfinished, true);
            return false;
        }
        return true;
    }

    /// Gives the unfinished info file of `p` the name `infoName` in info/,
    /// never replacing anything; -1 with errno if it cannot.
    int nameUnfinished(Pending *p, const QByteArray &infoName)
    {
        if (p->nameless < 0)
            return renameNoReplace(p->target->runFolder.get(), p->unfinished.constData(), p->target->info.get(),
                                   infoName.constData());
        char path[48];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", p->nameless);
        return ::linkat(AT_FDCWD, path, p->target->info.get(), infoName.constData(), AT_SYMLINK_FOLLOW);
    }

    /// Lets go of the unfinished info file of `p`; one without a name, and
    /// not given one, vanishes with its descriptor.
    void dropUnfinished(Pending *p)
    {
        if (p->nameless >= 0) {
            ::close(p->nameless);
            p->nameless = -1;
            --m_namelessOpen;
        } else if (!p->unfinished.isEmpty()) {
            m_trash.removeInfoFile(p->target, p->unfinished, true);
        }
    }

    /// Makes the info files of `pending` durable, each file system once (with
    /// `onlyUnordered`, those that may commit renames out of order); the
    /// items of one whose flush failed stay, their info files taken back.
    void flush(QVector<Pending> *pending, bool onlyUnordered)
    {
        if (!m_tuning.durable)
            return;
        QHash<TrashTarget *, int> errors;
        for (const Pending &p : qAsConst(*pending)) {
            if (!errors.contains(p.target))
                errors.insert(p.target, (onlyUnordered && p.target->ordersRenames) || flushTarget(p.target) ? 0 : errno);
        }
        dropIf(pending, [&](const Pending &p) {
            const int error = errors.value(p.target);
            if (error)
                stay(p.index, StayReason::NotFlushed, error);
            return error != 0;
        });
    }

    /// Notes that the file system of `target` has changes that the run's
    /// last flush is to make durable.
    void noteUnflushed(TrashTarget *target)
    {
        if (m_tuning.durable && m_trash.unflushed.find(target->dirStat.st_dev) == m_trash.unflushed.end())
            m_trash.unflushed.emplace(target->dirStat.st_dev, Fd(::dup(target->files.get())));
    }

    /// Flushes the file system of `target`, which makes the renames made into
    /// it before durable too.
    bool flushTarget(TrashTarget *target)
    {
        if (!flushFileSystem(target->info.get()))
            return false;
        m_trash.unflushed.erase(target->dirStat.st_dev);
        return true;
    }

    /// Removes from `pending` each item for which `drops` holds, taking back
    /// its info file under whichever name it has.
    template<typename Drops>
    void dropIf(QVector<Pending> *pending, Drops drops)
    {
        QVector<Pending> kept;
        kept.reserve(pending->size());
        for (Pending &p : *pending) {
            if (!drops(p))
                kept.append(p);
            else if (p.trashName.isEmpty())
                dropUnfinished(&p);
            else
                m_trash.removeInfoFile(p.target, p.trashName + kInfoSuffix);
        }
        *pending = kept;
    }

    /// Gives each info file its final name: the first trash name of its item
    /// that it can take in info/ without replacing anything there.
    void nameInfoFiles(QVector<Pending> *pending)
    {
        dropIf(pending, [&](Pending &p) { return !takeInfoName(&p, true); });
    }

    static QByteArray recordLine(const QByteArray &trashName, const QByteArray &content)
    {
        QByteArray line;
        appendRecordLine(&line, trashName, content);
        return line;
    }

    static void appendRecordLine(QByteArray *record, const QByteArray &trashName, const QByteArray &content)
    {
        // A name that could pass for the record's blanks, line ends or
        // escapes is written percent-encoded; most need nothing.
        const bool plain = std::all_of(trashName.cbegin(), trashName.cend(),
                                       [](char c) { return uchar(c) > ' ' && uchar(c) != 0x7f && c != '%'; });
        record->append(plain ? trashName : trashName.toPercentEncoding()).append(' ').append(infoDigest(content)).append('\n');
    }

    /// Writes the batch's record in each trash folder it goes to, in place of
    /// the last batch's: the trash name each info file will take unless
    /// something holds it (the names given in this run count on) and its
    /// digest. A trash folder whose run folder cannot be had keeps none.
    void recordBatch(QVector<Pending> *pending)
    {
        QHash<TrashTarget *, QByteArray> records;
        QHash<TrashTarget *, QHash<QByteArray, int>> nextAttempts;
        for (Pending &p : *pending) {
            const QByteArray &name = m_items.at(p.index).entry.name;
            QHash<QByteArray, int> &next = nextAttempts[p.target];
            auto attempt = next.find(name);
            if (attempt == next.end())
                attempt = next.insert(name, p.target->nextAttempt.value(name, 1));
            p.recordedAttempt = attempt.value()++;
            p.recordedName = trashNameFor(name, p.recordedAttempt, p.target->nameMax);
            QByteArray &record = records[p.target];
            if (record.isEmpty())
                record.reserve(int(pending->size()) * (p.recordedName.size() + 24));
            appendRecordLine(&record, p.recordedName, p.content);
        }
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            TrashTarget *target = it.key();
            if (m_trash.runFolder(target) < 0 || !target->record.isValid())
                continue;
            if (::ftruncate(target->record.get(), 0) != 0 || !writeAllAt(target->record.get(), it.value(), 0)) {
                qCWarning(lcTrash, "cannot write the batch's record: %s", std::strerror(errno));
                target->recordSize = 0;
                continue;
            }
            target->recordSize = it.value().size();
        }
    }

    /// Adds to the record the names that info files took in place of the
    /// ones it gives them.
    void recordNamesTakenOtherwise(const QVector<Pending> &pending)
    {
        QHash<TrashTarget *, QByteArray> lines;
        for (const Pending &p : pending) {
            if (p.trashName != p.recordedName)
                lines[p.target] += recordLine(p.trashName, p.content);
        }
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            appendToRecord(it.key(), it.value());
    }

    static void appendToRecord(TrashTarget *target, const QByteArray &lines)
    {
        if (target->record.isValid() && writeAllAt(target->record.get(), lines, target->recordSize))
            target->recordSize += lines.size();
    }

    /// Gives the info file of `p`, `unfinished` or else the one in info/
    /// under its current trash name, the first free name in info/ of its
    /// item's trash names, which becomes the item's trash name. A name that
    /// took a numbered trash name in this run goes on from the number after
    /// it: the thousands of items of one name (each chat's Img of each
    /// month) take theirs in one try each.
    bool takeInfoName(Pending *p, bool unfinished)
    {
        const QByteArray from = unfinished ? QByteArray() : p->trashName + kInfoSuffix;
        const QByteArray &name = m_items.at(p->index).entry.name;
        TrashTarget *target = p->target;
        const int first = target->nextAttempt.value(name, 1);
        for (int attempt = first; attempt < first + kMaxNameAttempts; ++attempt) {
            const QByteArray trashName =
                attempt == p->recordedAttempt ? p->recordedName : trashNameFor(name, attempt, target->nameMax);
            const QByteArray infoName = trashName + kInfoSuffix;
            if ((unfinished ? nameUnfinished(p, infoName)
                            : renameNoReplace(target->info.get(), from.constData(), target->info.get(), infoName.constData()))
                != 0) {
                if (errno == EEXIST)
                    continue;
                stay(p->index, StayReason::InfoFileNotWritten, errno);
                return false;
            }
            p->trashName = trashName;
            if (attempt > 1)
                target->nextAttempt.insert(name, attempt + 1);
            if (unfinished) {
                if (p->nameless >= 0)
                    dropUnfinished(p); // named now: its descriptor is no longer needed
                p->unfinished.clear();
            }
            return true;
        }
        stay(p->index, StayReason::NoFreeTrashName);
        return false;
    }

    /// Judges item `p` once more, right before its rename, and renames it into
    /// files/; then checks that what landed there is what was judged, and if
    /// not, puts that back.
    bool renameInto(Pending &p, const QByteArray &folderPath, const QVector<QByteArray> &mounts)
    {
        const OpenFolder &folder = *m_folders.at(p.index);
        const FolderEntry &entry = m_items.at(p.index).entry;
        const char *name = entry.name.constData();
        ItemStat now;
        StayReason refusal = StayReason::None;
        int error = 0;
        if (!statItem(folder.fd.get(), name, false, &now)) {
            error = errno;
            refusal = error == ENOENT ? StayReason::Gone : StayReason::Unreadable;
        } else if (!isJudgedItem(entry, now.st, folder.lastingInodes)) {
            refusal = StayReason::ChangedSinceListed;
        } else if ((now.mountId && folder.mountId && now.mountId != folder.mountId)
                   || (S_ISDIR(now.st.st_mode) && holdsMountPoint(folderPath, entry.name, mounts))) {
            refusal = StayReason::MountPoint;
        }
        if (refusal == StayReason::None) {
            noteUnflushed(p.target);
            int result = renameNoReplace(folder.fd.get(), name, p.target->files.get(), p.trashName.constData());
            // Something without an info file holds the name in files/: the
            // item takes the next name, and its info file with it.
            for (int tries = 0; result != 0 && errno == EEXIST && tries < 100; ++tries) {
                if (!takeInfoName(&p, false)) {
                    m_trash.removeInfoFile(p.target, p.trashName + kInfoSuffix);
                    return false;
                }
                appendToRecord(p.target, recordLine(p.trashName, p.content));
                // The info file's new name reaches the disk before the item
                // takes it, on file systems that keep no order.
                if (m_tuning.durable && !p.target->ordersRenames && !flushFileSystem(p.target->info.get())) {
                    stay(p.index, StayReason::NotFlushed, errno);
                    m_trash.removeInfoFile(p.target, p.trashName + kInfoSuffix);
                    return false;
                }
                result = renameNoReplace(folder.fd.get(), name, p.target->files.get(), p.trashName.constData());
            }
            if (result != 0) {
                error = errno;
                struct stat still;
                refusal = error == ENOENT && ::fstatat(folder.fd.get(), name, &still, AT_SYMLINK_NOFOLLOW) != 0
                              ? StayReason::Gone
                              : StayReason::RenameFailed;
            }
        }
        if (refusal == StayReason::None) {
            ItemStat landed;
            const bool landedRead = statItem(p.target->files.get(), p.trashName.constData(), false, &landed);
            if (!landedRead || !isJudgedItem(entry, landed.st, p.target->lastingInodes)) {
                if (!landedRead || putBack(p)) {
                    refusal = StayReason::ChangedSinceListed;
                } else {
                    // Its place is taken again: it stays in the trash with its
                    // complete info file, restorable and counted, rather than
                    // in files/ without one, where no client shows it and the
                    // next emptying deletes it.
                    qCWarning(lcTrash, "%s took the name of a judged item, cannot go back as its place is taken "
                                       "again, and stays in the trash",
                              entry.name.constData());
                }
            }
            if (refusal == StayReason::None && m_tuning.measureSizes)
                m_outcomes[p.index].allocatedBytes =
                    allocatedBytes(p.target->files.get(), p.trashName.constData(), landed.st, p.target->fillsListings,
                                   &m_seen);
        }
        if (refusal == StayReason::None)
            return true;
        stay(p.index, refusal, error);
        m_trash.removeInfoFile(p.target, p.trashName + kInfoSuffix);
        return false;
    }

    /// Takes the item of `p` from files/ back to its place, never replacing
    /// anything there; false when it cannot go.
    bool putBack(const Pending &p)
    {
        const OpenFolder &folder = *m_folders.at(p.index);
        return renameNoReplace(p.target->files.get(), p.trashName.constData(), folder.fd.get(),
                               m_items.at(p.index).entry.name.constData())
               == 0;
    }

    /// Every item this batch moved has its info file: the user may have
    /// emptied the trash while the batch went on, taking the info files of
    /// items not yet in it. One that vanished is written again, on disk
    /// before it has its name as the first time; an item whose info file
    /// cannot be written again goes back to its place.
    void rewriteVanishedInfoFiles(QVector<Pending> moved)
    {
        // The batch's info names that the listing of info/ does not show.
        QHash<TrashTarget *, QSet<QByteArray>> missing;
        for (const Pending &p : qAsConst(moved))
            missing[p.target].insert(p.trashName + kInfoSuffix);
        for (auto it = missing.begin(); it != missing.end(); ++it) {
            QSet<QByteArray> &names = it.value();
            forEachName(it.key()->info.get(),
                        [&](const char *name, unsigned char) { names.remove(QByteArray::fromRawData(name, int(qstrlen(name)))); });
        }
        QVector<Pending> rewritten;
        for (Pending &p : moved) {
            const QByteArray infoName = p.trashName + kInfoSuffix;
            struct stat info;
            if (!missing.value(p.target).contains(infoName)
                || ::fstatat(p.target->info.get(), infoName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            struct stat item;
            if (::fstatat(p.target->files.get(), p.trashName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // emptied with its info file: the user's own choice
            if (writeUnfinished(&p))
                rewritten.append(p);
            else
                goBackWithoutInfoFile(p);
        }
        QHash<TrashTarget *, int> flushErrors;
        for (const Pending &p : qAsConst(rewritten)) {
            if (!flushErrors.contains(p.target))
                flushErrors.insert(p.target, !m_tuning.durable || flushTarget(p.target) ? 0 : errno);
        }
        for (Pending &p : rewritten) {
            const int flushError = flushErrors.value(p.target);
            const bool named = flushError == 0 && nameUnfinished(&p, p.trashName + kInfoSuffix) == 0;
            const int nameError = errno;
            if (!named || p.nameless >= 0)
                dropUnfinished(&p);
            if (named) {
                // The name is on disk with the run's last flush.
                noteUnflushed(p.target);
                continue;
            }
            stay(p.index, flushError ? StayReason::NotFlushed : StayReason::InfoFileNotWritten,
                 flushError ? flushError : nameError);
            goBackWithoutInfoFile(p);
        }
    }

    /// An item in files/ whose info file cannot be written again goes back
    /// to its place.
    void goBackWithoutInfoFile(const Pending &p)
    {
        if (!putBack(p))
            qCWarning(lcTrash, "%s is in the trash without its info file: %s",
                      m_items.at(p.index).entry.name.constData(), std::strerror(errno));
    }

    TrashState &m_trash;
    const TrashTuning &m_tuning;
    const MoveWatch &m_watch;
    bool m_stopped = false;
    const QVector<const OpenFolder *> &m_folders; ///< the folder of each item
    const QVector<TrashItem> &m_items;
    QVector<MoveOutcome> &m_outcomes;
    QSet<QPair<dev_t, ino_t>> m_seen;  ///< files of several names counted once
    int m_namelessOpen = 0;            ///< info files without a name held open
};

} // namespace

bool Trash::flush()
{
    return d->flushRenames();
}

QVector<MoveOutcome> Trash::moveToTrash(const QVector<TrashItem> &items, const MoveWatch &watch)
{
    QVector<MoveOutcome> outcomes(items.size());
    QVector<const OpenFolder *> folders;
    folders.reserve(items.size());
    for (const TrashItem &item : items)
        folders.append(item.folder->d.get());
    TrashMove move(*d, m_tuning, watch, folders, items, outcomes);
    for (int start = 0; start < items.size(); start += kBatchSize)
        move.moveBatch(start, qMin(start + kBatchSize, int(items.size())));
    move.finish();
    return outcomes;
}
