// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BATCHPLACES_FREEDESKTOP_H
#define BATCHPLACES_FREEDESKTOP_H

// Where the items of one batch of a move go: for each folder they lie in,
// the trash of its file system and the folder's path as that trash records
// it, found before any item of the batch moves.

#include "platform/openfolder_freedesktop.h"
#include "platform/stayreason.h"

#include <QByteArray>
#include <QHash>
#include <QVector>

namespace Freedesktop {

class MoveCall;
class TrashState;
class TrashTarget;

/// Where the items of one folder go in a batch: the trash of the folder's
/// file system, and the folder's path as that trash records it.
class Place
{
public:
    /// None when nothing of the folder may go to the trash.
    TrashTarget *target() const { return m_target; }
    /// Why nothing of the folder may go, where nothing may.
    StayReason refusal() const { return m_refusal; }
    /// Where the folder is now.
    const QByteArray &folderPath() const { return m_folderPath; }
    /// The folder's path as its trash records it.
    const QByteArray &recordedFolder() const { return m_recordedFolder; }
    /// How many items of the batch lie in the folder.
    int items() const { return m_items; }

private:
    friend class BatchPlaces;

    TrashTarget *m_target = nullptr;
    StayReason m_refusal = StayReason::None;
    QByteArray m_folderPath;
    QByteArray m_recordedFolder;
    int m_items = 0;
};

/// The place of each folder of a batch.
class BatchPlaces
{
public:
    /// The place of each folder of the items from `start` to `end` of
    /// `call`, found before any item of them moves: the trash of each file
    /// system is looked up once a batch, so that no item's info file is
    /// written into a trash given up later.
    static BatchPlaces find(TrashState &trash, const MoveCall &call, int start, int end);

    /// The place of the folder `folder`, as found: not copied, since in the
    /// current layout each month folder is a place of its own.
    const Place &of(const OpenFolder *folder) const;
    /// Every place found, by its folder.
    const QHash<const OpenFolder *, Place> &byFolder() const { return m_places; }

    /// Of `mounts`, the ones strictly below the batch's folders: only those
    /// can lie inside an item of them. Most batches have none, and their
    /// items are not each compared with every mount of the system.
    QVector<QByteArray> mountsBelow(const QVector<QByteArray> &mounts) const;

    /// Tells each trash that the batch is about to move into it.
    void beforeBatch() const;

private:
    /// Finds the place of `folder`, the first item of the batch in it, with
    /// the trash of each file system found so far in `targets`.
    static void find(Place *place, TrashState &trash, const OpenFolder &folder, QHash<quint64, TrashTarget *> *targets);
    /// The deepest folder that holds every folder of the batch; empty when
    /// there is none to tell.
    QByteArray commonAncestor() const;

    QHash<const OpenFolder *, Place> m_places;
};

} // namespace Freedesktop

#endif
