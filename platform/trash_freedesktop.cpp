#include "platform/trash.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The trash in freedesktop.org's layout, which every trash client reads: an info
// file with the original path is written completely first, and only then is
// the item renamed into files/. A rename never crosses file systems, so an
// item is either still in place or in a trash with a complete info file.
//
// GIO's g_file_trash is not used: when writing the info file fails it still
// moves the item, which leaves it in the trash with an empty info file that
// no trash client can restore from.

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

enum class Links { Refused, Followed };

bool isOwnFolder(const QByteArray &path, Links links)
{
    struct stat st;
    const int read = links == Links::Followed ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return read == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

/// Makes `path` a folder of ours (mode 0700) unless it already is one; a
/// folder of somebody else, or with `Links::Refused` a link, is refused.
bool ensureOwnFolder(const QByteArray &path, Links links)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnFolder(path, links);
}

/// In a mount's shared trash a link could lead anywhere and is refused; the
/// home trash is the user's own, and some users link it to another disk.
bool ensureTrashFolders(const QByteArray &dir, Links links = Links::Refused)
{
    return ensureOwnFolder(dir, links) && ensureOwnFolder(dir + "/files", links)
           && ensureOwnFolder(dir + "/info", links);
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray homeTrashDir()
{
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (!dataHome.startsWith('/'))
        dataHome = QFile::encodeName(QDir::homePath()) + "/.local/share";
    return dataHome + "/Trash";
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

/// The device of the nearest folder up from `path` that exists.
dev_t deviceOfNearest(QByteArray path)
{
    struct stat st;
    while (::stat(path.constData(), &st) != 0 && path != "/")
        path = parentOf(path);
    return st.st_dev;
}

/// The top folder of the mount holding `realFolder` (a path free of links).
QByteArray mountTopOf(const QByteArray &realFolder, dev_t device)
{
    QByteArray top = realFolder;
    while (top != "/") {
        const QByteArray up = parentOf(top);
        struct stat st;
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

/// The trash of the mount at `topdir`: $topdir/.Trash/$uid when .Trash is a
/// real folder with the sticky bit, otherwise $topdir/.Trash-$uid.
bool findTopdirTrash(const QByteArray &topdir, QByteArray *dir)
{
    const QByteArray base = topdir == "/" ? QByteArray() : topdir;
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));
    struct stat st;
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && ensureTrashFolders(shared + '/' + uid)) {
        *dir = shared + '/' + uid;
        return true;
    }
    *dir = base + "/.Trash-" + uid;
    return ensureTrashFolders(*dir);
}

/// A trash folder known to be ready, for the device it serves: a sweep moves
/// many items to the same trash, and checking all its folders once is enough.
/// Should they vanish meanwhile, creating an info file fails, and the trash
/// is looked for afresh.
struct ReadyTrash
{
    QByteArray home;   ///< the home trash this was found for
    dev_t device = 0;
    QByteArray dir;
    QByteArray topdir; ///< empty for the home trash
    bool valid = false;
};

ReadyTrash &readyTrash()
{
    static ReadyTrash ready;
    return ready;
}

/// The home trash for items on its file system, else the trash of the mount
/// the item is on. `topdir` is that mount's top folder, empty for the home.
bool locateTrash(const QByteArray &parent, dev_t device, QByteArray *dir, QByteArray *topdir,
                 QString *error)
{
    const QByteArray home = homeTrashDir();
    ReadyTrash &ready = readyTrash();
    struct stat st;
    // One stat tells the folder is still there and still on that device: a
    // device number can come back for another disk.
    if (ready.valid && ready.home == home && ready.device == device
        && ::stat((ready.dir + "/files").constData(), &st) == 0 && st.st_dev == device) {
        *dir = ready.dir;
        *topdir = ready.topdir;
        return true;
    }
    if (deviceOfNearest(home) == device) {
        if (!makePath(parentOf(home)) || !ensureTrashFolders(home, Links::Followed))
            return fail(error, QStringLiteral("cannot create the trash folder %1").arg(QFile::decodeName(home)));
        *dir = home;
        topdir->clear();
    } else {
        char *real = ::realpath(parent.constData(), nullptr);
        if (!real)
            return fail(error, systemError(errno));
        *topdir = mountTopOf(QByteArray(real), device);
        std::free(real);
        if (!findTopdirTrash(*topdir, dir))
            return fail(error, QStringLiteral("no trash can be had on the file system of %1")
                                   .arg(QFile::decodeName(parent)));
    }
    ready = {home, device, *dir, *topdir, true};
    return true;
}

/// The path an info file records: absolute for the home trash, relative to
/// the mount's top folder, through the real folders, for a mount's trash.
bool recordedPathOf(const QByteArray &item, const QByteArray &parent, const QByteArray &topdir,
                    QByteArray *recorded, QString *error)
{
    if (topdir.isEmpty()) {
        *recorded = item;
        return true;
    }
    char *real = ::realpath(parent.constData(), nullptr);
    if (!real)
        return fail(error, systemError(errno));
    const QByteArray realParent(real);
    std::free(real);
    const QByteArray base = topdir == "/" ? QByteArray("/") : topdir + '/';
    if (realParent != topdir && !realParent.startsWith(base))
        return fail(error, QStringLiteral("%1 is not on the file system of its trash").arg(QFile::decodeName(item)));
    const QByteArray inside = realParent == topdir ? QByteArray() : realParent.mid(base.size());
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    *recorded = inside.isEmpty() ? name : inside + '/' + name;
    return true;
}

QByteArray infoFileContent(const QByteArray &recordedPath)
{
    // Local time without a zone, as trash clients read it.
    const std::time_t now = std::time(nullptr);
    struct tm local;
    char date[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/") + "\nDeletionDate=" + date + '\n';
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

/// Renames without ever replacing what is at `to`.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // Without kernel support, a check right before the rename.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

} // namespace

bool moveToTrash(const QString &path, QString *error)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray item = QFile::encodeName(absolute);
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return fail(error, QStringLiteral("not a file or folder name: %1").arg(path));

    struct stat itemStat;
    // The link itself, never its target, is what moves.
    if (::lstat(item.constData(), &itemStat) != 0)
        return fail(error, systemError(errno));
    const QByteArray parent = parentOf(item);
    struct stat parentStat;
    if (::stat(parent.constData(), &parentStat) != 0)
        return fail(error, systemError(errno));

    QByteArray trashDir, topdir, recordedPath;
    if (!locateTrash(parent, parentStat.st_dev, &trashDir, &topdir, error)
        || !recordedPathOf(item, parent, topdir, &recordedPath, error))
        return false;
    const QByteArray content = infoFileContent(recordedPath);

    bool lookedAfresh = false;
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        const QByteArray trashName = attempt == 1 ? name : name + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = trashDir + "/info/" + trashName + ".trashinfo";
        // O_EXCL claims the name: an info file of another item is never replaced.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if ((errno == ENOENT || errno == ENOTDIR) && !lookedAfresh) {
                // The trash known to be ready is gone: find or make it again.
                lookedAfresh = true;
                readyTrash().valid = false;
                if (!locateTrash(parent, parentStat.st_dev, &trashDir, &topdir, error))
                    return false;
                --attempt;
                continue;
            }
            return fail(error, QStringLiteral("cannot create the trash info file: %1").arg(systemError(errno)));
        }
        const bool written = writeAll(fd, content);
        const int writeErrno = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.constData());
            return fail(error, QStringLiteral("cannot write the trash info file: %1")
                                   .arg(systemError(written ? errno : writeErrno)));
        }
        if (renameNoReplace(item, trashDir + "/files/" + trashName) == 0)
            return true;
        const int renameErrno = errno;
        ::unlink(infoPath.constData());
        if (renameErrno != EEXIST && renameErrno != ENOTEMPTY)
            return fail(error, systemError(renameErrno));
    }
    return fail(error, QStringLiteral("no free name in the trash for %1").arg(path));
}
