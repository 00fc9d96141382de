// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PUTBACKRUN_H
#define PUTBACKRUN_H

#include "cleaning/sweep.h"
#include "platform/putback.h"

#include <QVector>

#include <array>

class RunProgress;

/// What a put-back of a run did: what came back to its place, and what is
/// still in the trash, or no longer there, and why.
struct PutBackResult
{
    struct Count
    {
        int files = 0;
        int folders = 0;
        int total() const { return files + folders; }
    };

    Count back;                                 ///< in its place again
    std::array<Count, kKeptReasonCount> kept{}; ///< the rest, by reason (None unused)
    /// The put-back was stopped before it was done: the rest stays in the
    /// trash.
    bool stopped = false;
    /// What is still in the trash for a reason that may pass (its place
    /// taken, a failure, the stop), which the run's ledger keeps for a
    /// later put-back, and the space it takes.
    Count stillInTrash;
    qint64 stillInTrashBytes = 0;

    /// An item that did not come back: where it would have gone, and why.
    struct KeptItem
    {
        QString place;
        KeptReason reason = KeptReason::None;
        bool isFolder = false;
    };
    /// The items that did not come back, in their order, as many as
    /// kMostKeptItems: what the summary lets the user look through.
    QVector<KeptItem> keptItems;
    static const int kMostKeptItems = 10000;

    /// Every item that did not come back.
    Count keptTotal() const;
};

struct RecordedRun;

/// Puts back what `run` moved, as its ledger keeps it, each item only where
/// it is still in the trash as the run left it and its place is free; told
/// to `progress` and stopped by it where given. Everything it counts back
/// is on disk when it returns; the ledger then keeps only what may still
/// come back, or goes where nothing may. Put back from `disk`'s trash.
PutBackResult putBackRun(const RecordedRun &run, RunProgress *progress = nullptr, Disk &disk = systemDisk());

#endif
