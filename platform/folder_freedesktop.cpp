// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemdisk.h"

#include "platform/mounttable.h"
#include "platform/openfolder_freedesktop.h"
#include "platform/trashfolders_freedesktop.h"
#include "platform/trashroom_freedesktop.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>

// A folder opened once and used through its handle: the listing, the
// status of its entries, the folders opened inside it and the moves out of
// it all go through the folder that was opened, so that a rename or a link
// put in place of it while a run goes on can change neither what is judged
// nor what moves.

using namespace Freedesktop;

namespace {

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
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, seconds * 1000 + int(time.tv_nsec / 1000000)};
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
    entry.identity = identityOf(own.st);
    entry.isLink = S_ISLNK(own.st.st_mode);
    struct stat target = own.st;
    if (S_ISLNK(own.st.st_mode) && ::fstatat(dirFd, name, &target, 0) != 0)
        return entry; // a dangling link is nothing that can be judged
    entry.kind = S_ISREG(target.st_mode)   ? FolderEntry::File
                 : S_ISDIR(target.st_mode) ? FolderEntry::Folder
                                           : FolderEntry::Other;
    entry.modified = wallClockOf(target.st_mtim, &entry.hasTime);
    return entry;
}

} // namespace

QString FolderEntry::displayName() const
{
    return QFile::decodeName(name);
}

SystemFolder::SystemFolder(const QString &path) : d(new Private)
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

SystemFolder::SystemFolder() : d(new Private) {}

SystemFolder::~SystemFolder() = default;
SystemFolder::SystemFolder(SystemFolder &&other) noexcept = default;
SystemFolder &SystemFolder::operator=(SystemFolder &&other) noexcept = default;

Folder::Status SystemFolder::status() const
{
    return d->status;
}

int SystemFolder::mostHeldOpen()
{
    // Of what may be opened now, half, after what a batch's move into the
    // trash needs for itself: a trash folder's parts, the run's folder and
    // record there, and an info file being written.
    const int reserve = 16;
    return qBound(1, (freeDescriptors() - reserve) / 2, descriptorBudget().heldFolders);
}

QVector<FolderEntry> SystemFolder::entries(bool *complete, const ListingWatch &watch) const
{
    QVector<FolderEntry> entries;
    ListingCount count(watch);
    bool whole = isOpen() && forEachName(d->fd.get(), [&](const char *name, unsigned char) {
                     entries.append(readEntry(d->fd.get(), name));
                     return count.next();
                 });
    count.finish();
    for (const FolderEntry &entry : qAsConst(entries))
        whole = whole && entry.kind != FolderEntry::Unreadable;
    if (complete)
        *complete = whole || !isOpen();
    return entries;
}

void SystemFolder::entriesInBatches(int batch, const EntryBatch &take, bool *complete, const ListingWatch &watch) const
{
    if (!d->fileSystem.fillsListings) {
        // A FUSE or network file system makes no promise of where a listing
        // is once entries leave the folder: listed whole first.
        bool whole = true;
        const QVector<FolderEntry> all = entries(&whole, watch);
        bool taken = true;
        for (int start = 0; taken && start < all.size(); start += batch)
            taken = take(all.mid(start, batch));
        if (complete)
            *complete = whole && taken;
        return;
    }
    QVector<FolderEntry> entries;
    entries.reserve(batch);
    ListingCount count(watch);
    bool readable = true;
    bool taken = true;
    auto handOver = [&] {
        for (const FolderEntry &entry : qAsConst(entries))
            readable = readable && entry.kind != FolderEntry::Unreadable;
        taken = take(entries);
        entries.clear();
        return taken;
    };
    bool whole = isOpen() && forEachName(d->fd.get(), [&](const char *name, unsigned char) {
                     entries.append(readEntry(d->fd.get(), name));
                     if (entries.size() >= batch && !handOver())
                         return false;
                     return count.next();
                 });
    count.finish();
    if (whole && !entries.isEmpty())
        whole = handOver();
    if (complete)
        *complete = (whole && readable) || !isOpen();
}

std::unique_ptr<Folder> SystemFolder::openChild(const FolderEntry &child) const
{
    return std::make_unique<SystemFolder>(childFolder(child));
}

std::unique_ptr<Folder> SystemFolder::openChild(const QByteArray &name) const
{
    return std::make_unique<SystemFolder>(childFolder(name));
}

SystemFolder SystemFolder::childFolder(const FolderEntry &child) const
{
    SystemFolder opened = childFolder(child.name);
    if (opened.isOpen() && !isJudgedItem(child.identity, opened.d->st, d->fileSystem.lastingInodes)) {
        // Not the folder the listing found: what took its name is not entered.
        opened = SystemFolder();
    }
    return opened;
}

SystemFolder SystemFolder::childFolder(const QByteArray &name) const
{
    SystemFolder opened;
    if (!isOpen() || !isEntryName(name))
        return opened;
    Fd fd(::openat(d->fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) {
        opened.d->status = errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Status::Missing
                           : errno == EMFILE || errno == ENFILE                  ? Status::TooManyOpen
                                                                                 : Status::Unreadable;
        return opened;
    }
    opened.d->adoptInside(std::move(fd), *d, name);
    return opened;
}

QVector<FolderName> SystemFolder::names(bool *complete, const ListingWatch &watch) const
{
    QVector<FolderName> names;
    ListingCount count(watch);
    const bool whole = isOpen() && forEachName(d->fd.get(), [&](const char *name, unsigned char type) {
                           names.append({QByteArray(name), type == DT_DIR || type == DT_UNKNOWN});
                           return count.next();
                       });
    count.finish();
    if (complete)
        *complete = whole || !isOpen();
    return names;
}

FolderEntry SystemFolder::entry(const QByteArray &name) const
{
    if (!isOpen() || !isEntryName(name)) {
        FolderEntry none;
        none.name = name;
        return none;
    }
    return readEntry(d->fd.get(), name.constData());
}

QString SystemFolder::pathOf(const FolderEntry &entry) const
{
    return pathsOf({&entry}).constFirst();
}

QStringList SystemFolder::pathsOf(const QVector<const FolderEntry *> &entries) const
{
    // The kernel builds the folder's whole path for each asking: once for
    // the batch, as the move itself reads it once a batch.
    QByteArray folder = d->currentPath();
    if (folder == "/")
        folder.clear();
    QStringList paths;
    paths.reserve(entries.size());
    for (const FolderEntry *entry : entries)
        paths.append(QFile::decodeName(folder + '/' + entry->name));
    return paths;
}

struct SystemSpaceTally::Private
{
    QSet<QPair<dev_t, ino_t>> seen;
    std::optional<QVector<QByteArray>> mounts; ///< read at the first folder
    /// Whether a rename may take anything out of each folder, by the folder.
    QHash<QPair<dev_t, ino_t>, bool> mayRenameOut;

    bool mayRenameOutOf(const OpenFolder &folder);
};

SystemSpaceTally::SystemSpaceTally() : d(new Private) {}

SystemSpaceTally::~SystemSpaceTally() = default;

bool SystemSpaceTally::Private::mayRenameOutOf(const OpenFolder &folder)
{
    const QPair<dev_t, ino_t> id(folder.st.st_dev, folder.st.st_ino);
    const auto known = mayRenameOut.constFind(id);
    if (known != mayRenameOut.constEnd())
        return known.value();
    // A rename changes the folder: it must be writable and searchable, on a
    // file system mounted for writing, and not fixed in place.
    ItemStat own;
    const bool may = ::faccessat(folder.fd.get(), ".", W_OK | X_OK, AT_EACCESS) == 0
                     && statItem(folder.fd.get(), "", false, &own) && !own.fixed;
    mayRenameOut.insert(id, may);
    return may;
}

namespace {

/// Whether the user may rename the entry `name` of `folder`, as `now` finds
/// it, into another folder, as far as the entry itself decides: a folder
/// must be writable itself (its ".." changes), nothing fixed in place moves,
/// and in a folder with the sticky bit, only one's own.
bool mayRenameEntry(const OpenFolder &folder, const char *name, const ItemStat &now)
{
    const uid_t me = ::geteuid();
    if (now.fixed)
        return false;
    if ((folder.st.st_mode & S_ISVTX) && me != 0 && me != folder.st.st_uid && me != now.st.st_uid)
        return false;
    return !S_ISDIR(now.st.st_mode) || ::faccessat(folder.fd.get(), name, W_OK, AT_EACCESS) == 0;
}

} // namespace

std::optional<ItemSpace> SystemSpaceTally::spaceOf(const TrashItem &item, StayReason *stays)
{
    // The checks a move makes of an item right before its rename, and what
    // decides whether the rename may be made, but for those of the trash,
    // which an estimate never opens.
    StayReason ignored;
    StayReason &why = stays ? *stays : ignored;
    const OpenFolder &folder = SystemFolder::of(*item.folder);
    const FolderEntry &entry = item.entry;
    ItemStat now;
    if (!folder.fd.isValid() || !isEntryName(entry.name)) {
        why = StayReason::FolderNotOpen;
        return std::nullopt;
    }
    if (!statItem(folder.fd.get(), entry.name.constData(), false, &now)) {
        why = errno == ENOENT ? StayReason::Gone : StayReason::Unreadable;
        return std::nullopt;
    }
    if (!isJudgedItem(entry.identity, now.st, folder.fileSystem.lastingInodes)) {
        why = StayReason::ChangedSinceListed;
        return std::nullopt;
    }
    if (now.mountId && folder.mountId && now.mountId != folder.mountId) {
        why = StayReason::MountPoint;
        return std::nullopt;
    }
    if (S_ISDIR(now.st.st_mode)) {
        if (!d->mounts)
            d->mounts = mountPoints(readMountTable());
        if (holdsMountPoint(folder.currentPath(), entry.name, *d->mounts)) {
            why = StayReason::MountPoint;
            return std::nullopt;
        }
    }
    if (!d->mayRenameOutOf(folder) || !mayRenameEntry(folder, entry.name.constData(), now)) {
        why = StayReason::NotPermitted;
        return std::nullopt;
    }
    why = StayReason::None;
    return spaceOfEntry(folder.fd.get(), entry.name.constData(), now.st, folder.fileSystem.fillsListings, &d->seen);
}

struct SystemTrashRooms::Private
{
    QHash<quint64, int> byPlace; ///< the trash of each mount (ItemPlace::key()), -1 for none
    QVector<TrashRoom> rooms;
    std::optional<TrashSettings> settings; ///< read at the first trash
};

SystemTrashRooms::SystemTrashRooms() : d(new Private) {}

SystemTrashRooms::~SystemTrashRooms() = default;

int SystemTrashRooms::trashOf(const Folder &folder)
{
    const OpenFolder &open = SystemFolder::of(folder);
    if (!open.fd.isValid())
        return -1;
    const ItemPlace place{open.st.st_dev, open.mountId};
    const auto known = d->byPlace.constFind(place.key());
    if (known != d->byPlace.constEnd())
        return known.value();
    const TrashLocation location = locateTrash(place, open.currentPath());
    int trash = -1;
    if (!location.path.isEmpty() && mayUseTrash(location)) {
        if (!d->settings)
            d->settings = TrashSettings::read();
        // Only read: a trash folder not made yet holds nothing.
        const Fd dir(
            ::open(location.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (location.home ? 0 : O_NOFOLLOW)));
        trash = int(d->rooms.size());
        d->rooms.append(roomOf(location, dir.get(), *d->settings));
    }
    d->byPlace.insert(place.key(), trash);
    return trash;
}

const TrashRoom &SystemTrashRooms::room(int trash) const
{
    return d->rooms.at(trash);
}
