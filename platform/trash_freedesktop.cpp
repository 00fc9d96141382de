#include "platform/trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The trash as freedesktop.org's Trash specification lays it out: an info
// file with the original path is written completely first, and only then is
// the item renamed into files/. A rename never crosses file systems, so an
// item is either still in place or in a trash with a complete info file.
//
// GIO's g_file_trash is not used: when writing the info file fails it still
// moves the item, which leaves it in the trash with an empty info file that
// no trash client can restore from.

namespace {

struct Trash
{
    QByteArray dir;          ///< holds files/ and info/
    QByteArray recordedPath; ///< the item's path as its info file gives it
};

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

bool isOwnRealFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

/// Makes `path` a folder of ours (mode 0700) unless it already is one; a
/// link, or a folder of somebody else, is refused.
bool ensureOwnFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnRealFolder(path);
}

bool ensureTrashFolders(const QByteArray &dir)
{
    return ensureOwnFolder(dir) && ensureOwnFolder(dir + "/files") && ensureOwnFolder(dir + "/info");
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

/// The home trash for items on its file system, else the trash of the
/// item's own mount, which records the path relative to that mount.
bool findTrash(const QByteArray &item, const QByteArray &parent, dev_t device, Trash *trash,
               QString *error)
{
    const QByteArray home = homeTrashDir();
    if (deviceOfNearest(home) == device) {
        if (!makePath(parentOf(home)) || !ensureTrashFolders(home))
            return fail(error, QStringLiteral("cannot create the trash folder %1").arg(QFile::decodeName(home)));
        *trash = {home, item};
        return true;
    }
    char *real = ::realpath(parent.constData(), nullptr);
    if (!real)
        return fail(error, systemError(errno));
    const QByteArray realParent(real);
    std::free(real);
    const QByteArray topdir = mountTopOf(realParent, device);
    if (!findTopdirTrash(topdir, &trash->dir))
        return fail(error, QStringLiteral("no trash can be had on the file system of %1")
                               .arg(QFile::decodeName(parent)));
    const QByteArray inside = realParent.mid(topdir == "/" ? 1 : topdir.size() + 1);
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    trash->recordedPath = inside.isEmpty() ? name : inside + '/' + name;
    return true;
}

QByteArray infoFileContent(const QByteArray &recordedPath)
{
    const QByteArray date = QDateTime::currentDateTime()
                                .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                .toLatin1();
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

    Trash trash;
    if (!findTrash(item, parent, parentStat.st_dev, &trash, error))
        return false;
    const QByteArray content = infoFileContent(trash.recordedPath);

    for (int attempt = 1; attempt <= 10000; ++attempt) {
        const QByteArray trashName = attempt == 1 ? name : name + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = trash.dir + "/info/" + trashName + ".trashinfo";
        // O_EXCL claims the name: an info file of another item is never replaced.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(error, QStringLiteral("cannot create the trash info file: %1").arg(systemError(errno)));
        }
        const bool written = writeAll(fd, content);
        const int writeErrno = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.constData());
            return fail(error, QStringLiteral("cannot write the trash info file: %1")
                                   .arg(systemError(written ? errno : writeErrno)));
        }
        if (renameNoReplace(item, trash.dir + "/files/" + trashName) == 0)
            return true;
        const int renameErrno = errno;
        ::unlink(infoPath.constData());
        if (renameErrno != EEXIST && renameErrno != ENOTEMPTY)
            return fail(error, systemError(renameErrno));
    }
    return fail(error, QStringLiteral("no free name in the trash for %1").arg(path));
}
