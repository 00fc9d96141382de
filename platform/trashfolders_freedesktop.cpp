// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trashfolders_freedesktop.h"

#include "platform/datahome.h"
#include "platform/mounttable.h"
#include "platform/trashinfo.h"
#include "platform/trashroom_freedesktop.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTrash, "dusquill.trash", QtInfoMsg)

namespace Freedesktop {

namespace {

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

/// The nearest folder up from `path` that exists.
QByteArray nearestExisting(QByteArray path)
{
    struct stat st;
    while (::stat(path.constData(), &st) != 0 && path != "/")
        path = parentOf(path);
    return path;
}

/// Where the item at `path` lies, through links.
ItemPlace placeOf(const QByteArray &path)
{
    ItemStat st;
    if (!statItem(AT_FDCWD, path.constData(), true, &st))
        return {};
    return {st.st.st_dev, st.mountId};
}

/// Whether `a` and `b` lie on one device of one mount: a btrfs subvolume is
/// a device of its own inside its mount, and a bind mount another mount of
/// the same device. Mounts are told where the kernel tells them.
bool sameMount(const ItemPlace &a, const ItemPlace &b)
{
    return a.device == b.device && (!a.mountId || !b.mountId || a.mountId == b.mountId);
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

/// The mount point that the mount table gives for `realPath`.
QByteArray mountPointOf(const QByteArray &realPath)
{
    return deepestMountPoint(readMountTable(), realPath);
}

} // namespace

TrashLocation locateTrash(const ItemPlace &place, const QByteArray &folderPath)
{
    TrashLocation location;
    const QByteArray home = homeTrashPath();
    // The same file system mounted twice (a bind mount) is two places: a
    // rename from one to the other fails.
    const QByteArray homeNearest = home.isEmpty() ? QByteArray() : nearestExisting(home);
    if (!home.isEmpty() && sameMount(placeOf(homeNearest), place)) {
        location.path = home;
        location.home = true;
        if (char *real = ::realpath(homeNearest.constData(), nullptr)) {
            location.mountPoint = mountPointOf(QByteArray(real));
            std::free(real);
        }
        return location;
    }
    const QByteArray top = mountPointOf(folderPath);
    if (top.isEmpty() || !sameMount(placeOf(top), place))
        return location;
    location.mountPoint = top;
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));
    // As openTopdir picks it: $topdir/.Trash/$uid under a real sticky
    // folder, unless it is there and not the user's, else $topdir/.Trash-$uid.
    struct stat shared, own;
    const QByteArray sharedPath = base + "/.Trash";
    if (::lstat(sharedPath.constData(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
        const QByteArray ownPath = sharedPath + '/' + uid;
        if (::lstat(ownPath.constData(), &own) != 0 || (S_ISDIR(own.st_mode) && own.st_uid == ::geteuid())) {
            location.path = ownPath;
            return location;
        }
    }
    location.path = base + "/.Trash-" + uid;
    return location;
}

bool mayUseTrash(const TrashLocation &location)
{
    const uid_t me = ::geteuid();
    // The home trash is followed through links, as a run opens it.
    auto ownFolder = [&](const QByteArray &path, struct stat *st) {
        const int found = location.home ? ::stat(path.constData(), st) : ::lstat(path.constData(), st);
        return found == 0 && S_ISDIR(st->st_mode) && st->st_uid == me
               && ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
    };
    struct stat st;
    if (::lstat(location.path.constData(), &st) != 0) {
        // Made when missing, in the nearest folder that exists.
        return errno == ENOENT
               && ::faccessat(AT_FDCWD, nearestExisting(parentOf(location.path)).constData(), W_OK | X_OK, AT_EACCESS)
                      == 0;
    }
    if (!ownFolder(location.path, &st))
        return false;
    for (const char *part : {"/files", "/info"}) {
        struct stat partStat;
        const QByteArray path = location.path + part;
        if (::lstat(path.constData(), &partStat) == 0 && (!ownFolder(path, &partStat) || partStat.st_dev != st.st_dev))
            return false;
    }
    return true;
}

TrashState::TrashState() = default;

TrashState::~TrashState()
{
    retryOrphans();
    flushRenames();
    closeReplaced();
    for (auto &target : m_targets)
        closeTarget(std::move(target.second));
    m_targets.clear();
    for (std::unique_ptr<TrashTarget> &target : m_adopted)
        closeTarget(std::move(target));
    m_adopted.clear();
}

bool TrashState::flushRenames()
{
    bool flushed = true;
    for (const auto &renamed : m_unflushed) {
        if (!flushTarget(*renamed.second)) {
            qCWarning(lcTrash, "cannot flush the moves into the trash: %s", std::strerror(errno));
            flushed = false;
        }
    }
    m_unflushed.clear();
    return flushed;
}

void TrashState::closeReplaced()
{
    if (m_replaced.empty())
        return;
    retryOrphans();
    for (std::unique_ptr<TrashTarget> &target : m_replaced) {
        const auto renamed = m_unflushed.find(target->dirStat.st_dev);
        if (renamed != m_unflushed.end() && renamed->second == target.get()) {
            if (!flushTarget(*target))
                qCWarning(lcTrash, "cannot flush the moves into the trash: %s", std::strerror(errno));
            m_unflushed.erase(renamed);
        }
        closeTarget(std::move(target));
    }
    m_replaced.clear();
}

bool TrashState::flushTarget(const TrashTarget &target)
{
    const int error = startFlush(target).get();
    errno = error;
    return error == 0;
}

std::future<int> TrashState::startFlush(const TrashTarget &target)
{
    // The record decides what a later run takes back: it is on the disk,
    // through whatever daemon serves the file system, before any info file
    // it names has its name.
    const bool throughFiles = target.fileSystem.flushedThroughFiles;
    return m_flusher.start(target.info.get(), throughFiles ? target.journal().recordIfMade() : -1,
                           throughFiles ? target.journal().folderIfMade() : -1);
}

void TrashState::removeInfoFile(TrashTarget *target, const QByteArray &name, bool unfinished)
{
    const int dirFd = unfinished ? target->m_journal.folderIfMade() : target->info.get();
    if (::unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT)
        m_orphans.append({target, name, unfinished});
}

void TrashState::retryOrphans()
{
    for (const Orphan &orphan : qAsConst(m_orphans)) {
        const int dirFd = orphan.unfinished ? orphan.target->m_journal.folderIfMade() : orphan.target->info.get();
        if (::unlinkat(dirFd, orphan.name.constData(), 0) != 0 && errno != ENOENT)
            qCWarning(lcTrash, "an info file without its item stays in the trash: %s", orphan.name.constData());
    }
    m_orphans.clear();
}

void TrashState::closeTarget(std::unique_ptr<TrashTarget> target)
{
    target->m_journal.close(*target);
    // What moved into it keeps the folder, through the very descriptors the
    // run checked: handed over only now, so that a run under a low limit on
    // open files spends none on it while it goes.
    if (target->m_held) {
        target->m_held->dir = std::move(target->dir);
        target->m_held->files = std::move(target->files);
        target->m_held->info = std::move(target->info);
    }
}

TrashTarget *TrashState::targetFor(const ItemPlace &place, const QByteArray &folderPath)
{
    const auto found = m_targets.find(place.key());
    if (found != m_targets.end()) {
        TrashTarget *known = found->second.get();
        if ((known->m_refusal != StayReason::None && !known->m_shortOfDescriptors) || known->stillInPlace())
            return known;
        // The user may empty the trash, folders and all, while a run goes on:
        // look again, with every check made afresh. The batch in flight
        // still goes into the folder it was written for.
        m_replaced.push_back(std::move(found->second));
        m_targets.erase(found);
    }
    std::unique_ptr<TrashTarget> &made = m_targets[place.key()];
    made = std::make_unique<TrashTarget>();
    TrashTarget *target = made.get();
    const TrashLocation location = locateTrash(place, folderPath);
    const bool usable = !location.path.isEmpty()
                        && (location.home ? openHome(target, location.path) : openTopdir(target, place, folderPath));
    if (!usable) {
        // Refused for good, unless only for want of a descriptor: the next
        // batch looks again.
        target->m_shortOfDescriptors = errno == EMFILE || errno == ENFILE;
        target->m_refusal = StayReason::NoUsableTrash;
        qCDebug(lcTrash, "no usable trash for %s", folderPath.constData());
        return target;
    }
    // Its name is checked by its path from now on, as clients find it: the
    // descriptor is free for the run.
    target->parent.reset();
    if (!m_settings)
        m_settings.reset(new TrashSettings(TrashSettings::read()));
    // What it holds is counted once the first item is about to go in.
    target->m_room =
        roomBeforeCounting({target->path, location.mountPoint, location.home}, target->dir.get(), *m_settings);
    return target;
}

void TrashTarget::readRoomAgain(bool watch)
{
    if (m_room.limit != TrashRoom::Limit::Bytes)
        return;
    bool countedInFull = false;
    const qint64 held = m_holding.heldNow(dir.get(), files.get(), watch, &countedInFull);
    if (countedInFull)
        m_tookAtReading = m_took;
    m_room = TrashRoom::limitedTo(m_room.capacity, held, m_room.place);
}

bool TrashState::openHome(TrashTarget *target, const QByteArray &home)
{
    // The home trash is the user's own, and some users link it to another
    // disk: links on the way to it are followed.
    if (!makePath(parentOf(home)))
        return false;
    target->parent = Fd(::open(parentOf(home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    target->dirName = home.mid(home.lastIndexOf('/') + 1);
    target->path = home;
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

bool TrashState::openTopdir(TrashTarget *target, const ItemPlace &place, const QByteArray &folderPath)
{
    const QByteArray top = mountPointOf(folderPath);
    const Fd topFd(top.isEmpty() ? -1 : ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ItemStat topStat;
    if (!topFd.isValid() || !statItem(topFd.get(), "", false, &topStat))
        return false;
    if (!sameMount({topStat.st.st_dev, topStat.mountId}, place)) {
        // A btrfs subvolume that is not mounted by itself: no trash there is
        // one that trash clients list, so emptying the bin would free nothing.
        qCDebug(lcTrash, "%s is on a device that no mount of the mount table has as its own", folderPath.constData());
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
        target->path = (top == "/" ? QByteArray() : top) + "/.Trash/" + uid;
        if (openOwnTrash(target))
            return true;
    }
    target->parent = Fd(::dup(topFd.get()));
    target->dirName = ".Trash-" + uid;
    target->path = (top == "/" ? QByteArray() : top) + "/.Trash-" + uid;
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
    if (!target->files.isValid() || !target->info.isValid() || ::fstat(target->files.get(), &target->filesStat) != 0
        || ::fstat(target->info.get(), &target->infoStat) != 0 || !S_ISDIR(target->filesStat.st_mode)
        || !S_ISDIR(target->infoStat.st_mode) || target->filesStat.st_uid != me || target->infoStat.st_uid != me
        || target->filesStat.st_dev != target->infoStat.st_dev)
        return refuse();
    const long nameMax = ::fpathconf(target->info.get(), _PC_NAME_MAX);
    target->nameMax = nameMax > kInfoSuffixLength + 16 ? int(qMin(nameMax, 255L)) : 255;
    target->fileSystem = FileSystemTraits::of(target->files.get());
    target->ordersRenames = commitsRenamesInOrder(target->files.get(), target->fileSystem.type);
    RunJournal::removeLeftoversOfDeadRuns(*target);
    return true;
}

TrashFolder TrashFolder::duplicate() const
{
    TrashFolder copy;
    auto dup = [](const Fd &fd) { return Fd(fd.isValid() ? ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0) : -1); };
    copy.parent = dup(parent);
    copy.dirName = dirName;
    copy.followLinks = followLinks;
    copy.dir = dup(dir);
    copy.files = dup(files);
    copy.info = dup(info);
    copy.dirStat = dirStat;
    copy.filesStat = filesStat;
    copy.infoStat = infoStat;
    copy.topdir = topdir;
    copy.path = path;
    copy.nameMax = nameMax;
    copy.fileSystem = fileSystem;
    copy.ordersRenames = ordersRenames;
    return copy;
}

RecordedTrashFolder RecordedTrashFolder::of(const TrashFolder &folder)
{
    return {folder.path,
            folder.topdir,
            folder.followLinks,
            quint64(folder.dirStat.st_dev),
            quint64(folder.dirStat.st_ino),
            quint64(folder.filesStat.st_ino),
            quint64(folder.infoStat.st_ino)};
}

std::shared_ptr<TrashFolder> reopenTrashFolder(const RecordedTrashFolder &recorded)
{
    auto folder = std::make_shared<TrashFolder>();
    folder->path = recorded.path;
    folder->topdir = recorded.topdir;
    folder->followLinks = recorded.followLinks;
    const int slash = recorded.path.lastIndexOf('/');
    if (slash < 0 || !recorded.path.startsWith('/'))
        return nullptr;
    folder->dirName = recorded.path.mid(slash + 1);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (recorded.followLinks ? 0 : O_NOFOLLOW);
    folder->dir = Fd(::open(recorded.path.constData(), flags));
    // A mount's trash is reached through no link, as the run reached it.
    if (!folder->dir.isValid() || (!recorded.followLinks && currentPathOf(folder->dir.get()) != recorded.path))
        return nullptr;
    folder->files = Fd(::openat(folder->dir.get(), "files", flags));
    folder->info = Fd(::openat(folder->dir.get(), "info", flags));
    const uid_t me = ::geteuid();
    if (!folder->files.isValid() || !folder->info.isValid() || ::fstat(folder->dir.get(), &folder->dirStat) != 0
        || ::fstat(folder->files.get(), &folder->filesStat) != 0 || ::fstat(folder->info.get(), &folder->infoStat) != 0
        || folder->dirStat.st_uid != me || folder->filesStat.st_uid != me || folder->infoStat.st_uid != me
        || folder->filesStat.st_dev != folder->infoStat.st_dev)
        return nullptr;
    folder->fileSystem = FileSystemTraits::of(folder->files.get());
    if (folder->fileSystem.lastingInodes
        && (quint64(folder->dirStat.st_ino) != recorded.dirInode
            || quint64(folder->filesStat.st_ino) != recorded.filesInode
            || quint64(folder->infoStat.st_ino) != recorded.infoInode))
        return nullptr;
    const long nameMax = ::fpathconf(folder->info.get(), _PC_NAME_MAX);
    folder->nameMax = nameMax > kInfoSuffixLength + 16 ? int(qMin(nameMax, 255L)) : 255;
    folder->ordersRenames = commitsRenamesInOrder(folder->files.get(), folder->fileSystem.type);
    return folder;
}

bool TrashFolder::stillInPlace() const
{
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    struct stat st;
    return !path.isEmpty() && ::fstatat(AT_FDCWD, path.constData(), &st, flags) == 0 && sameObject(st, dirStat)
           && ::fstatat(dir.get(), "files", &st, flags) == 0 && sameObject(st, filesStat)
           && ::fstatat(dir.get(), "info", &st, flags) == 0 && sameObject(st, infoStat);
}

std::shared_ptr<const TrashFolder> TrashState::heldFolder(TrashTarget *target)
{
    if (!target->m_held) {
        // Its descriptors follow when the run lets go of the folder.
        target->m_held = std::make_shared<TrashFolder>();
        TrashFolder &held = *target->m_held;
        held.dirName = target->dirName;
        held.followLinks = target->followLinks;
        held.dirStat = target->dirStat;
        held.filesStat = target->filesStat;
        held.infoStat = target->infoStat;
        held.topdir = target->topdir;
        held.path = target->path;
        held.nameMax = target->nameMax;
        held.fileSystem = target->fileSystem;
        held.ordersRenames = target->ordersRenames;
    }
    return target->m_held;
}

TrashTarget *TrashState::adopt(const TrashFolder &folder)
{
    if (!folder.stillInPlace())
        return nullptr;
    auto target = std::make_unique<TrashTarget>();
    static_cast<TrashFolder &>(*target) = folder.duplicate();
    if (!target->files.isValid() || !target->info.isValid() || !target->dir.isValid())
        return nullptr;
    m_adopted.push_back(std::move(target));
    TrashTarget *taken = m_adopted.back().get();
    RunJournal::removeLeftoversOfDeadRuns(*taken);
    return taken;
}

std::vector<TrashTarget *> TrashState::adopted() const
{
    std::vector<TrashTarget *> targets;
    targets.reserve(m_adopted.size());
    for (const std::unique_ptr<TrashTarget> &target : m_adopted)
        targets.push_back(target.get());
    return targets;
}

} // namespace Freedesktop
