// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MOVEFLUSHES_FREEDESKTOP_H
#define MOVEFLUSHES_FREEDESKTOP_H

// The flushes of a move: those its batches wait for, each on the trash's
// flush thread while the next batch's info files are written, and those
// started ahead of them now and then, which nothing waits for.

#include "platform/batchinflight_freedesktop.h"
#include "platform/folder.h"

#include <QHash>

#include <future>
#include <utility>
#include <vector>

namespace Freedesktop {

class TrashState;
class TrashTarget;

/// The flushes of one call of SystemTrash::moveToTrash.
class MoveFlushes
{
public:
    /// The flushes of one advance, a file system each, under way on the
    /// trash's flush thread: each gives the error it met, or 0.
    using Flushes = std::vector<std::pair<TrashTarget *, std::future<int>>>;

    MoveFlushes(TrashState &trash, const TrashTuning &tuning) : m_trash(trash), m_tuning(tuning) {}
    MoveFlushes(const MoveFlushes &) = delete;
    MoveFlushes &operator=(const MoveFlushes &) = delete;

    /// Starts making the info files of both batches durable, with the names
    /// `current`'s have taken, each file system once.
    Flushes start(const Batch &current, const Batch &next);
    /// Waits for `flushes`: the error that the flush of each trash folder
    /// met, 0 for none.
    QHash<TrashTarget *, int> await(Flushes *flushes);

    /// Notes that the file system of `target` has changes that the run's
    /// last flush is to make durable.
    void noteUnflushed(TrashTarget *target);
    /// Flushes the file system of `target`, which makes the renames made into
    /// it before durable too.
    bool flushTarget(TrashTarget *target);

    /// Starts a flush of the file system of `target` once enough renames
    /// were made since the last one began and it is done: the renames reach
    /// the disk while the run goes on, so that the flush each batch waits
    /// for, next on the flush thread, has little more to write than its
    /// names. Nothing relies on it: the flushes the order needs are the
    /// batches' own.
    void flushAheadNowAndThen(TrashTarget *target);
    /// Waits for the last flush started ahead: its descriptors are the trash
    /// folder's, which may close once the move returns.
    void finish();

private:
    TrashState &m_trash;
    const TrashTuning &m_tuning;
    std::future<int> m_flushAhead; ///< the last flush started ahead, while it may run
    int m_renamedSinceFlushAhead = 0;
};

} // namespace Freedesktop

#endif
