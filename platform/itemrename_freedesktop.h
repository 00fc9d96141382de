// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ITEMRENAME_FREEDESKTOP_H
#define ITEMRENAME_FREEDESKTOP_H

// The way of one item into the trash, once its info file has its name:
// judged once more right before its rename, measured and fitted into the
// room its trash has where the trash keeps a limit, renamed into files/
// under a free trash name, and what landed there checked to be what was
// judged; what is not goes back to its place.

#include "platform/batchinflight_freedesktop.h"
#include "platform/folder.h"
#include "platform/posixfs.h"
#include "platform/stayreason.h"
#include "platform/trashinfo.h"
#include "platform/trashroom.h"

#include <QByteArray>
#include <QVector>

#include <optional>

#include <sys/stat.h>

namespace Freedesktop {

class BatchInfoFiles;
class MoveCall;
class MoveFlushes;
class RoomTaken;
class TrashState;

/// Renames the items of a move into the trash, one at a time.
class ItemRename
{
public:
    enum class Renamed {
        Not,        ///< it stays, its outcome told why
        Landed,     ///< in the trash, and what landed is what was judged
        LeftToWatch ///< in the trash, what landed left for its folder's watch to vouch for
    };

    ItemRename(TrashState &trash, const TrashTuning &tuning, MoveCall &call, BatchInfoFiles &infoFiles,
               MoveFlushes &flushes)
        : m_trash(trash), m_tuning(tuning), m_call(call), m_infoFiles(infoFiles), m_flushes(flushes)
    {}
    ItemRename(const ItemRename &) = delete;
    ItemRename &operator=(const ItemRename &) = delete;

    /// Judges item `p` once more, right before its rename, and renames it into
    /// files/; then checks that what landed there is what was judged, and if
    /// not, puts that back. Each step that keeps the item out of the trash
    /// leaves its info file and the room it took to take themselves back.
    /// `folderPath` is where its folder is now, `mounts` the mount points
    /// below the batch's folders; with `arrivalsWatched`, the folder's watch
    /// tells what arrived in it since before the judging: whether anything
    /// took the item's name between its judging and its rename.
    Renamed renameInto(PendingItem &p, const QByteArray &folderPath, const QVector<QByteArray> &mounts,
                       bool arrivalsWatched);

    /// Checks that what landed in files/ under the trash name of `p` is the
    /// item judged, as `landed` finds it; what is not goes back.
    StayReason checkLanded(const PendingItem &p, ItemStat *landed);

    /// Takes the item of `p` from files/ back to its place, never replacing
    /// anything there; false when it cannot go.
    bool putBack(const PendingItem &p);

    /// The space the item of `p` takes where it landed in files/, `st` its
    /// status there.
    ItemSpace spaceInTrash(const PendingItem &p, const struct stat &st);

private:
    StayReason judgeAgain(const PendingItem &p, const QByteArray &folderPath, const QVector<QByteArray> &mounts,
                          ItemStat *now, int *error, Fd *opened = nullptr) const;
    std::optional<StayReason> renameToFreeName(PendingItem &p, int *error);
    StayReason takeRoomFor(const PendingItem &p, const ItemStat &now, std::optional<ItemSpace> *measured,
                           RoomTaken *taken);
    void measureLanded(const PendingItem &p, const ItemStat &landed, const std::optional<ItemSpace> &measured,
                       const Fd &movingFolder);
    static ReservationNoted reservationRecorded(const PendingItem &p, ReservedAt where);
    const char *itemName(const PendingItem &p) const;

    TrashState &m_trash;
    const TrashTuning &m_tuning;
    MoveCall &m_call;
    BatchInfoFiles &m_infoFiles;
    MoveFlushes &m_flushes;
};

} // namespace Freedesktop

#endif
