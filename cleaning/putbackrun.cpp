// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/putbackrun.h"

#include "cleaning/progress.h"
#include "cleaning/runledger.h"

namespace {

/// Whether an item kept for `reason` may come back at a later try: once its
/// place is free, its folder there again, or the put-back not stopped.
bool mayComeBackLater(KeptReason reason)
{
    switch (reason) {
    case KeptReason::PlaceTaken:
    case KeptReason::FolderGone:
    case KeptReason::Unreadable:
    case KeptReason::NotFlushed:
    case KeptReason::RestoreFailed:
    case KeptReason::Stopped:
        return true;
    default:
        return false;
    }
}

/// Puts back one batch of what a run moved, into `result`; what may still
/// come back goes to `still`.
void putBackBatch(Disk &disk, const QVector<MovedItem> &moved, RunProgress *progress, PutBackResult *result,
                  QVector<MovedItem> *still)
{
    QVector<TrashEntry> entries;
    entries.reserve(moved.size());
    for (const MovedItem &item : moved)
        entries.append(item.entry);
    PutBackWatch watch;
    if (progress) {
        watch.stopRequested = [progress] { return progress->stopRequested(); };
        watch.itemSettled = [progress, &moved](int i, const PutBackOutcome &outcome) {
            progress->itemReturned(outcome.back(), moved.at(i).isFolder);
        };
    }
    const QVector<PutBackOutcome> outcomes = disk.putBack(entries, watch);
    for (int i = 0; i < outcomes.size(); ++i) {
        const KeptReason reason = outcomes.at(i).kept;
        PutBackResult::Count &count = reason == KeptReason::None ? result->back : result->kept[size_t(reason)];
        ++(moved.at(i).isFolder ? count.folders : count.files);
        result->stopped = result->stopped || reason == KeptReason::Stopped;
        if (mayComeBackLater(reason)) {
            still->append(moved.at(i));
            ++(moved.at(i).isFolder ? result->stillInTrash.folders : result->stillInTrash.files);
            result->stillInTrashBytes += moved.at(i).bytes;
        }
        if (reason != KeptReason::None && result->keptItems.size() < PutBackResult::kMostKeptItems)
            result->keptItems.append({moved.at(i).place, reason, moved.at(i).isFolder});
    }
}

} // namespace

PutBackResult::Count PutBackResult::keptTotal() const
{
    Count total;
    for (const Count &count : kept) {
        total.files += count.files;
        total.folders += count.folders;
    }
    return total;
}

PutBackResult putBackRun(const RecordedRun &run, RunProgress *progress, Disk &disk)
{
    PutBackResult result;
    if (progress) {
        progress->beginKind(0, 1, nullptr);
        progress->addJudged(run.files + run.folders);
    }
    // The ledger is read, and what may still come back written anew, a
    // batch at a time: what is held at once does not grow with the run.
    LedgerRewrite kept(run, disk);
    forEachMovedBatch(
        run, kLedgerBatch,
        [&](const QVector<MovedItem> &moved) {
            QVector<MovedItem> still;
            putBackBatch(disk, moved, progress, &result, &still);
            kept.add(still);
            return true;
        },
        disk);
    kept.commit();
    return result;
}
