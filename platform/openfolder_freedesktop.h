// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef OPENFOLDER_FREEDESKTOP_H
#define OPENFOLDER_FREEDESKTOP_H

// A folder as the freedesktop layer holds it open, shared by the folder's
// own operations and the moves out of it.

#include "platform/systemdisk.h"
#include "platform/posixfs.h"

#include <QByteArray>

#include <sys/stat.h>

namespace Freedesktop {

/// A folder held open, and where it was when it was opened.
struct OpenFolder
{
    Folder::Status status = Folder::Status::Missing;
    Fd fd;
    struct stat st
    {};
    quint64 mountId = 0;         ///< 0 where the kernel does not tell
    FileSystemTraits fileSystem; ///< what its file system promises
    QByteArray openedPath;       ///< free of links
    /// Opened inside another folder, whose path at that moment `openedPath`
    /// goes on from; a folder opened by its path is asked where it is now.
    bool openedInside = false;

    /// Takes `opened`, a folder just opened by its path, and reads what it is.
    void adopt(Fd opened)
    {
        if (!readStatus(std::move(opened)))
            return;
        fileSystem = FileSystemTraits::of(fd.get());
        openedPath = currentPathOf(fd.get());
    }

    /// Takes `opened`, the folder `name` just opened in `parent`: its file
    /// system is the parent's unless it lies on another device, and its
    /// path goes on from the parent's.
    void adoptInside(Fd opened, const OpenFolder &parent, const QByteArray &name)
    {
        if (!readStatus(std::move(opened)))
            return;
        fileSystem = st.st_dev == parent.st.st_dev ? parent.fileSystem : FileSystemTraits::of(fd.get());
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

/// The identity of the entry `st` describes, itself and not what a link
/// leads to.
inline EntryIdentity identityOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), quint32(st.st_mode & S_IFMT), qint64(st.st_size),
            nanoseconds(st.st_mtim)};
}

/// Whether `st` is the entry the listing found as `identity`: by device and
/// inode where the file system keeps them, else by what the entry is.
inline bool isJudgedItem(const EntryIdentity &identity, const struct stat &st, bool lastingInodes)
{
    const EntryIdentity now = identityOf(st);
    if (lastingInodes)
        return now.device == identity.device && now.inode == identity.inode;
    return now.type == identity.type && now.size == identity.size && now.modifiedNs == identity.modifiedNs;
}

} // namespace Freedesktop

struct SystemFolder::Private : Freedesktop::OpenFolder
{};

#endif
