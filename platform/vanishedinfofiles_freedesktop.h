// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VANISHEDINFOFILES_FREEDESKTOP_H
#define VANISHEDINFOFILES_FREEDESKTOP_H

// After each batch, every item it moved has its info file: the user may have
// emptied the trash while the batch went on, taking the info files of items
// not yet in it. Which ones vanished the kernel tells where it can (a watch
// on info/); each that did is written again, on disk before it has its name
// as the first time.

#include "platform/batchinflight_freedesktop.h"
#include "platform/folder.h"
#include "platform/stayreason.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace Freedesktop {

class BatchInfoFiles;
class ItemRename;
class MoveCall;
class MoveFlushes;
class TrashTarget;

/// Writes again the info files of a batch's moved items that vanished.
class VanishedInfoFiles
{
public:
    VanishedInfoFiles(const TrashTuning &tuning, MoveCall &call, BatchInfoFiles &infoFiles, ItemRename &rename,
                      MoveFlushes &flushes)
        : m_tuning(tuning), m_call(call), m_infoFiles(infoFiles), m_rename(rename), m_flushes(flushes)
    {}
    VanishedInfoFiles(const VanishedInfoFiles &) = delete;
    VanishedInfoFiles &operator=(const VanishedInfoFiles &) = delete;

    /// Every item of `batch` in `moved` has its info file: one that vanished
    /// is written again, on disk before it has its name as the first time;
    /// an item whose info file cannot be written again goes back to its
    /// place.
    void rewrite(const std::vector<PendingItem *> &moved, const BatchInFlight &batch);

private:
    using RemovedNames = QHash<TrashTarget *, std::optional<QSet<QByteArray>>>;
    /// Whether the info file of `p`, whose item is in the trash, is gone,
    /// with the names the kernel told removed in `removedFrom`.
    static bool vanished(const PendingItem &p, RemovedNames *removedFrom);
    /// The trash names whose info files were removed from info/ of `target`
    /// since the last call; none where the kernel cannot tell them all.
    static std::optional<QSet<QByteArray>> trashNamesOfRemovedInfoFiles(TrashTarget *target);
    /// Writes again the info file of each of `moved` that vanished; those
    /// written, still without their names.
    std::vector<PendingItem *> writeAgain(const std::vector<PendingItem *> &moved, const BatchInFlight &batch);
    /// Flushes the trash of each of `rewritten`, then gives each its name.
    void nameAgain(const std::vector<PendingItem *> &rewritten);
    /// The item of `p`, in files/, stays after all, for `reason` and the
    /// system's `error`: without its info file it goes back to its place.
    void goBackWithoutInfoFile(PendingItem *p, StayReason reason, int error);

    const TrashTuning &m_tuning;
    MoveCall &m_call;
    BatchInfoFiles &m_infoFiles;
    ItemRename &m_rename;
    MoveFlushes &m_flushes;
};

} // namespace Freedesktop

#endif
