// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/itemrename_freedesktop.h"

#include "platform/batchinfofiles_freedesktop.h"
#include "platform/batchrecord_freedesktop.h"
#include "platform/mounttable.h"
#include "platform/movecall_freedesktop.h"
#include "platform/moveflushes_freedesktop.h"
#include "platform/trashfolders_freedesktop.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>

namespace Freedesktop {

/// Room taken in a trash for an item on its way there, given back unless
/// the item arrived.
class RoomTaken
{
public:
    RoomTaken() = default;
    ~RoomTaken()
    {
        if (m_target)
            m_target->addTaken(-m_bytes);
    }
    RoomTaken(const RoomTaken &) = delete;
    RoomTaken &operator=(const RoomTaken &) = delete;

    void take(TrashTarget *target, qint64 bytes)
    {
        m_target = target;
        m_bytes = bytes;
        target->addTaken(bytes);
    }
    /// The item arrived, as `trashName`: the room is its own.
    void keep(const QByteArray &trashName)
    {
        if (m_target)
            m_target->noteArrived(trashName);
        m_target = nullptr;
    }

private:
    TrashTarget *m_target = nullptr;
    qint64 m_bytes = 0;
};

ItemRename::Renamed ItemRename::renameInto(PendingItem &p, const QByteArray &folderPath,
                                           const QVector<QByteArray> &mounts, bool arrivalsWatched)
{
    ItemStat now;
    int error = 0;
    // Where the trash keeps a limit, the item is measured where it lies
    // and goes only while the trash has room for it; elsewhere a folder
    // is measured once it has landed, through a descriptor held from
    // before its rename: looking it up again by its name in a files/ of
    // many thousand entries would cost more than the walk.
    const bool limited = p.target()->room().limit != TrashRoom::Limit::None;
    // Where the folder's watch, taken before the judging, will tell
    // whether anything took the item's name between its judging and its
    // rename, what landed is looked up only if it did: until then it is
    // what was judged.
    const bool vouched = !limited && arrivalsWatched;
    Fd movingFolder;
    StayReason refusal =
        judgeAgain(p, folderPath, mounts, &now, &error, !limited && m_tuning.measureSizes ? &movingFolder : nullptr);
    std::optional<ItemSpace> measured;
    RoomTaken roomTaken;
    if (refusal == StayReason::None && limited)
        refusal = takeRoomFor(p, now, &measured, &roomTaken);
    if (refusal == StayReason::None) {
        const std::optional<StayReason> renamed = renameToFreeName(p, &error);
        if (!renamed)
            return Renamed::Not; // settled already
        refusal = *renamed;
    }
    ItemStat landed = now;
    if (refusal == StayReason::None && !vouched)
        refusal = checkLanded(p, &landed);
    if (refusal != StayReason::None) {
        m_call.stay(p.index(), refusal, error);
        return Renamed::Not;
    }
    measureLanded(p, landed, measured, movingFolder);
    roomTaken.keep(p.trashName());
    if (vouched)
        return Renamed::LeftToWatch; // its info file is kept once the watch vouches
    p.info().keep();
    return Renamed::Landed;
}

/// Tells the item of `p` moved, as it landed: `landed` its status in files/,
/// `measured` its space where the trash measured it before its rename, else
/// walked through `movingFolder` where that holds it, else where it landed.
void ItemRename::measureLanded(const PendingItem &p, const ItemStat &landed, const std::optional<ItemSpace> &measured,
                               const Fd &movingFolder)
{
    MoveOutcome &outcome = m_call.outcome(p.index());
    if (measured)
        outcome.measuredAs(*measured);
    else if (movingFolder.isValid())
        outcome.measuredAs(spaceOfOpenFolder(movingFolder.get(), landed.st, p.target()->fileSystem.fillsListings,
                                             m_trash.countedFiles()));
    else if (m_tuning.measureSizes)
        outcome.measuredAs(spaceInTrash(p, landed.st));
    // What a put-back needs to find it again as it lies now.
    outcome.entry = {TrashState::heldFolder(p.target()), p.trashName(), p.digest(), identityOf(landed.st)};
}

const char *ItemRename::itemName(const PendingItem &p) const
{
    return m_call.entry(p.index()).name.constData();
}

ItemSpace ItemRename::spaceInTrash(const PendingItem &p, const struct stat &st)
{
    return spaceOfEntry(p.target()->files.get(), p.trashName().constData(), st, p.target()->fileSystem.fillsListings,
                        m_trash.countedFiles());
}

/// Why the item of `p` may not go now, or None; `now` is what is found
/// at its place. Judged by the path its info file records: where a
/// folder on the way is no longer the one opened (renamed, or swapped for
/// a link), that path leads elsewhere, and the item stays rather than be
/// recorded where it never was.
/// With `opened`, a folder is opened there and its status read through
/// the descriptor, which `opened` then holds: the one lookup of its path
/// serves the judging and the walk after its rename.
StayReason ItemRename::judgeAgain(const PendingItem &p, const QByteArray &folderPath, const QVector<QByteArray> &mounts,
                                  ItemStat *now, int *error, Fd *opened) const
{
    const OpenFolder &folder = *m_call.folderOf(p.index());
    const FolderEntry &entry = m_call.entry(p.index());
    const char *name = entry.name.constData();
    const bool byPath = !folderPath.isEmpty();
    const QByteArray recorded =
        byPath ? (folderPath == "/" ? QByteArray() : folderPath) + '/' + entry.name : QByteArray();
    const int dirFd = byPath ? AT_FDCWD : folder.fd.get();
    const char *path = byPath ? recorded.constData() : name;
    bool found = false;
    if (opened && entry.kind == FolderEntry::Folder && !entry.isLink) {
        Fd fd(::openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        found = fd.isValid() && statItem(fd.get(), "", false, now);
        if (found)
            *opened = std::move(fd);
    }
    if (!found && !statItem(dirFd, path, false, now)) {
        *error = errno;
        struct stat inFolder;
        return byPath && ::fstatat(folder.fd.get(), name, &inFolder, AT_SYMLINK_NOFOLLOW) == 0
                   ? StayReason::ChangedSinceListed
               : *error == ENOENT ? StayReason::Gone
                                  : StayReason::Unreadable;
    }
    if (!isJudgedItem(entry.identity, now->st, folder.fileSystem.lastingInodes))
        return StayReason::ChangedSinceListed;
    if ((now->mountId && folder.mountId && now->mountId != folder.mountId)
        || (S_ISDIR(now->st.st_mode) && holdsMountPoint(folderPath, entry.name, mounts)))
        return StayReason::MountPoint;
    return StayReason::None;
}

/// Renames the item of `p` into files/ under its trash name, or where
/// something without an info file holds that name, under the next free
/// one, its info file with it. None once it is there; why it is not;
/// nothing where a step on the way has settled it already.
std::optional<StayReason> ItemRename::renameToFreeName(PendingItem &p, int *error)
{
    const OpenFolder &folder = *m_call.folderOf(p.index());
    const char *name = itemName(p);
    m_flushes.noteUnflushed(p.target());
    int result = renameNoReplace(folder.fd.get(), name, p.target()->files.get(), p.trashName().constData(),
                                 OldName::Shared, reservationRecorded(p, ReservedAt::Files));
    for (int tries = 0; result != 0 && errno == EEXIST && tries < 100; ++tries) {
        if (!m_infoFiles.takeInfoName(&p))
            return std::nullopt;
        p.target()->journal().appendToRecord(BatchRecord::line(p.trashName(), p.digest()));
        // The info file's new name reaches the disk before the item
        // takes it, on file systems that keep no order.
        if (m_tuning.durable && !p.target()->ordersRenames && !m_flushes.flushTarget(p.target())) {
            m_call.stay(p.index(), StayReason::NotFlushed, errno);
            return std::nullopt;
        }
        result = renameNoReplace(folder.fd.get(), name, p.target()->files.get(), p.trashName().constData(),
                                 OldName::Shared, reservationRecorded(p, ReservedAt::Files));
    }
    if (result == 0)
        return StayReason::None;
    *error = errno;
    struct stat still;
    return *error == ENOENT && ::fstatat(folder.fd.get(), name, &still, AT_SYMLINK_NOFOLLOW) != 0 ? StayReason::Gone
           : *error == EACCES || *error == EPERM || *error == EROFS ? StayReason::NotPermitted
                                                                    : StayReason::RenameFailed;
}

StayReason ItemRename::checkLanded(const PendingItem &p, ItemStat *landed)
{
    const FolderEntry &entry = m_call.entry(p.index());
    const bool landedRead = statItem(p.target()->files.get(), p.trashName().constData(), false, landed);
    if (landedRead && isJudgedItem(entry.identity, landed->st, p.target()->fileSystem.lastingInodes))
        return StayReason::None;
    if (!landedRead || putBack(p))
        return StayReason::ChangedSinceListed;
    // Its place is taken again: it stays in the trash with its complete
    // info file, restorable and counted, rather than in files/ without
    // one, where no client shows it and the next emptying deletes it.
    qCWarning(lcTrash,
              "%s took the name of a judged item, cannot go back as its place is taken again, and stays "
              "in the trash",
              entry.name.constData());
    return StayReason::None;
}

/// Measures the item of `p`, which `now` found in its folder, and takes
/// the room it needs in its trash; why it stays where the trash cannot
/// take it: it is larger than all the trash may keep, or it does not fit
/// in what is left, which halts the run.
StayReason ItemRename::takeRoomFor(const PendingItem &p, const ItemStat &now, std::optional<ItemSpace> *measured,
                                   RoomTaken *taken)
{
    TrashTarget *target = p.target();
    const OpenFolder &folder = *m_call.folderOf(p.index());
    // What others put there meanwhile counts: where the kernel tells
    // what arrives, from a watch that holds a descriptor for the run,
    // taken only where descriptors are plenty.
    target->readRoomAgain(m_tuning.watchRoom && descriptorBudget().namelessFiles >= kLeastNamelessShare);
    const TrashRoom &room = target->room();
    if (room.limit == TrashRoom::Limit::TakesNothing)
        return StayReason::TrashTakesNothing;
    *measured =
        spaceOfEntry(folder.fd.get(), itemName(p), now.st, folder.fileSystem.fillsListings, m_trash.countedFiles());
    const qint64 counted = (*measured)->counted();
    if (counted > room.capacity - TrashRoom::marginBelow(room.capacity))
        return StayReason::LargerThanTrash;
    if (counted > target->roomLeft()) {
        m_trash.haltFor({TrashHalt::Why::Full, room.place, target->took()});
        qCDebug(lcTrash, "the trash %s is full: it took %lld bytes of this run and has %lld left",
                target->path.constData(), qlonglong(target->took()), qlonglong(target->roomLeft()));
        return StayReason::TrashHalted;
    }
    taken->take(target, counted);
    return StayReason::None;
}

bool ItemRename::putBack(const PendingItem &p)
{
    const OpenFolder &folder = *m_call.folderOf(p.index());
    return renameNoReplace(p.target()->files.get(), p.trashName().constData(), folder.fd.get(), itemName(p),
                           OldName::OursAlone, reservationRecorded(p, ReservedAt::Place))
           == 0;
}

/// Records in the run's record the empty file or folder made to hold a
/// name for the item of `p`, where its file system has no rename that
/// refuses to replace: a kill before the rename takes its place leaves
/// it to the next run on that trash, which takes it away.
ReservationNoted ItemRename::reservationRecorded(const PendingItem &p, ReservedAt where)
{
    return [&p, where](const struct stat &st) {
        QByteArray line;
        appendReservationLine(&line, {p.trashName(), where, S_ISDIR(st.st_mode), st.st_mtim});
        p.target()->journal().appendToRecord(line);
    };
}

} // namespace Freedesktop
