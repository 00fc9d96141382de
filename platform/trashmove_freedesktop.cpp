// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemdisk.h"

#include "platform/batchinfofiles_freedesktop.h"
#include "platform/batchinflight_freedesktop.h"
#include "platform/batchplaces_freedesktop.h"
#include "platform/batchrecord_freedesktop.h"
#include "platform/itemrename_freedesktop.h"
#include "platform/landingwatch_freedesktop.h"
#include "platform/mounttable.h"
#include "platform/movecall_freedesktop.h"
#include "platform/moveflushes_freedesktop.h"
#include "platform/openfolder_freedesktop.h"
#include "platform/posixfs.h"
#include "platform/trashfolders_freedesktop.h"
#include "platform/trashinfo.h"
#include "platform/vanishedinfofiles_freedesktop.h"

#include <QHash>

#include <utility>
#include <vector>

// The trash in freedesktop.org's layout, which every trash client reads, as
// the freedesktop.org Trash specification sets it out:
// https://specifications.freedesktop.org/trash-spec/latest/
//
// Every move is made from handles: the folder being cleaned is opened once,
// listed, judged and moved out of through that handle, and each trash folder
// is opened once per run and checked, so that a rename or a link put in
// place of any of them while the run goes on can neither change what moves
// nor where it goes.
//
// Ordering per batch: each info file is written in full where no trash
// client reads it, in the run's own folder beside info/: as a file without
// a name (O_TMPFILE) where the file system has them and descriptors allow,
// else under a name of its own. With them the batch's record is written
// there: each info file's trash name and a digest of it. The batch's info
// files and its record are made durable, then each info file is linked or
// renamed into info/ under its final name (never replacing one), and those
// names made durable too, for a file system that may commit renames out of
// order (anything without a journal). Only then is each item judged once
// more and renamed into files/, and what landed there checked to be what was
// judged (in a folder of many items, looked up only where the kernel's watch
// on the folder tells that something took the item's name).
// Last, each of the batch's info files is looked for, any that vanished
// (the user emptied the trash meanwhile) written again and made durable
// before it has its name, and everything made durable before any move is
// reported. Batches overlap so that one flush serves two steps: the flush
// that makes a batch's names durable also makes the next batch's info files
// and its record durable, which are written before it; the record names
// both batches meanwhile. Flushes run on a thread of their own, and while
// one runs the info files of the batch after are written, which only the
// flush after it is relied on for.
// A power cut or a kill at any moment therefore leaves each item in place
// (at most beside a complete info file of the batch in progress) or in the
// trash with its complete info file. The next run on that trash takes back
// what the dead run can be shown to have made and left unused: info files
// its record names whose items never moved, and its unfinished ones. A run
// is told dead by the lock on its folder, which holds across pid
// namespaces. A rename never crosses file systems, so nothing is ever
// copied and nothing deleted.
//
// GIO's g_file_trash is not used: up to GLib 2.75.1 it moved the item even
// when writing its info file failed, leaving it in the trash with an empty
// info file that no client can restore from, and it never flushes anything.
//
// The move is written in rooms of one idea each: the call's items and what
// became of them (MoveCall), where a batch's items go (BatchPlaces), their
// info files written and named (BatchInfoFiles, each a PendingInfoFile),
// the run's record of the batches in flight (BatchRecord), the flushes
// (MoveFlushes), one item's rename and the check of what landed
// (ItemRename), the watch on what lands (LandingWatch), and the info files
// that vanished, written again (VanishedInfoFiles); TrashMove below takes
// each batch through them in the order set out above.

using namespace Freedesktop;

namespace {

// The most items the first batch of a call takes, but for the run's first
// batches: the flush of its info files waits for nothing else, and each
// batch after it, four times larger, has its own written during the flush
// of the one before.
const int kFirstBatchOfACall = 1024;

/// One call of Trash::moveToTrash, in its steps. Per batch: find the trash
/// of each folder and write the info files; with the next batch's written,
/// record both, give this one's their names in info/, flush once, then
/// judge each item again and rename it in, checking what landed; last,
/// write again any info file that vanished meanwhile. At the end, flush and
/// clean up.
class TrashMove
{
public:
    TrashMove(TrashState &trash, const TrashTuning &tuning, MoveCall &call)
        : m_trash(trash), m_tuning(tuning), m_call(call), m_infoFiles(trash, call), m_record(call),
          m_flushes(trash, tuning), m_rename(trash, tuning, call, m_infoFiles, m_flushes),
          m_landings(tuning, call, m_rename), m_vanished(tuning, call, m_infoFiles, m_rename, m_flushes)
    {}

    /// Writes the info files of the items from `start` to `end`, or the
    /// first of them, as many as the descriptors left allow it to hold at
    /// once, into `batch`; returns where it stopped: `end`, or the first item
    /// left for the next batch.
    int prepareBatch(int start, int end, BatchInFlight *batch)
    {
        if (stopRequested() || halted()) {
            for (int i = start; i < end; ++i)
                m_call.stay(i, halted() ? StayReason::TrashHalted : StayReason::Stopped);
            return end;
        }
        BatchPlaces places = BatchPlaces::find(m_trash, m_call, start, end);
        watch(places);
        QVector<QByteArray> mounts = places.mountsBelow(mountPoints(readMountTable()));
        m_infoFiles.shareOutDescriptors();
        int prepared = start;
        QByteArray date = deletionDate();
        Batch pending = m_infoFiles.write(places, date, &prepared, end);
        *batch = BatchInFlight(std::move(places), std::move(mounts), std::move(date), std::move(pending));
        return prepared;
    }

    /// Moves the items of `current`, whose info files are on disk, while
    /// the info files of `next` reach it: both batches' records are written,
    /// `current`'s info files given their names, then one flush makes the
    /// record, `next`'s info files and those names durable (on a file system
    /// that may commit renames out of order, the names must be on disk
    /// before any item takes its trash name), and `current`'s items are
    /// renamed in. One flush a batch, where waiting for `next` would take two.
    /// The flush runs beside `whileFlushing`, which writes the info files of
    /// the batch after `next`: the flush is not relied on for those, the
    /// next one is.
    template <typename WhileFlushing>
    void advance(BatchInFlight *current, BatchInFlight *next, WhileFlushing whileFlushing)
    {
        m_record.recordBatches(current->pending(), &next->pending());
        m_infoFiles.name(&current->pending());
        m_record.recordNamesTakenOtherwise(current->pending());
        MoveFlushes::Flushes flushes = m_flushes.start(current->pending(), next->pending());
        whileFlushing();
        const QHash<TrashTarget *, int> flushErrors = m_flushes.await(&flushes);
        dropUnflushed(flushErrors, &current->pending());
        dropUnflushed(flushErrors, &next->pending());
        m_vanished.rewrite(renameEach(current), *current);
        *current = BatchInFlight();
    }

    void finish()
    {
        Q_ASSERT(m_infoFiles.namelessHeldOpen() == 0);
        m_flushes.finish();
        m_trash.retryOrphans();
        m_call.logStays();
    }

private:
    bool stopRequested() { return m_call.stopRequested(); }

    /// Whether the run's trash takes nothing more; once it does not, for good.
    bool halted() const { return m_trash.halt().why != TrashHalt::Why::None; }

    /// Watches what is removed from the trash folders of `places`, and what
    /// arrives in their folders of many items.
    void watch(const BatchPlaces &places)
    {
        // A watch holds a descriptor for the whole run, taken from what the
        // folders held and the walks count on: only where descriptors are
        // plenty. Under a low limit each info file is looked for by name.
        if (!m_tuning.watchRemovals || descriptorBudget().namelessFiles < kLeastNamelessShare)
            return;
        for (auto place = places.byFolder().cbegin(); place != places.byFolder().cend(); ++place) {
            if (!place->target())
                continue;
            place->target()->watchInfoRemovals();
            m_landings.watch(place.key(), place->items());
        }
    }

    /// The items of `batch` whose flush met an error, as `errors` gives it
    /// per trash folder, stay, their info files taken back.
    void dropUnflushed(const QHash<TrashTarget *, int> &errors, Batch *batch)
    {
        dropFromBatch(batch, [&](const PendingItem &p) {
            const int error = errors.value(p.target());
            if (error)
                m_call.stay(p.index(), StayReason::NotFlushed, error);
            return error != 0;
        });
    }

    /// Renames each item of `batch` into the trash, in its order, until
    /// the run is stopped or its trash takes no more; returns those that
    /// moved. What does not move takes its info file back at once.
    std::vector<PendingItem *> renameEach(BatchInFlight *batch)
    {
        std::vector<PendingItem *> moved;
        batch->places().beforeBatch();
        for (PendingItem &p : batch->pending()) {
            renameOne(p, *batch, &moved);
            m_call.tellSettled(p.index());
            if (m_landings.checkDue())
                m_landings.checkLeft(&moved);
        }
        m_landings.checkLeft(&moved);
        return moved;
    }

    /// Renames `p` of `batch` into the trash, into `moved` once it is there.
    void renameOne(PendingItem &p, const BatchInFlight &batch, std::vector<PendingItem *> *moved)
    {
        if (stopRequested() || halted()) {
            m_call.stay(p.index(), halted() ? StayReason::TrashHalted : StayReason::Stopped);
            p.info().takeBack();
            return;
        }
        const OpenFolder *folder = m_call.folderOf(p.index());
        const ItemRename::Renamed renamed = m_rename.renameInto(p, batch.places().of(folder).folderPath(),
                                                                batch.mounts(), m_landings.isWatching(folder));
        if (renamed == ItemRename::Renamed::Not) {
            p.info().takeBack();
            return;
        }
        moved->push_back(&p);
        if (renamed == ItemRename::Renamed::LeftToWatch)
            m_landings.leaveToWatch(&p);
        m_flushes.flushAheadNowAndThen(p.target());
    }

    TrashState &m_trash;
    const TrashTuning &m_tuning;
    MoveCall &m_call;
    BatchInfoFiles m_infoFiles;
    BatchRecord m_record;
    MoveFlushes m_flushes;
    ItemRename m_rename;
    LandingWatch m_landings;
    VanishedInfoFiles m_vanished;
};

} // namespace

/// The run's trash folders, and the size of its next batch: small at first,
/// so that the first items move a moment after the press, then growing.
struct SystemTrash::Private
{
    TrashState &trash() { return m_trash; }
    /// The most items the first batch of a call takes.
    int firstBatchOfACall() const { return qMin(m_nextBatchSize, kFirstBatchOfACall); }
    /// A batch was prepared: the run's next one is larger.
    void batchPrepared() { m_nextBatchSize = qMin(4 * m_nextBatchSize, kMostBatchItems); }

private:
    TrashState m_trash;
    int m_nextBatchSize = kFirstBatchSize;
};

SystemTrash::SystemTrash(const Tuning &tuning) : m_tuning(tuning), d(new Private) {}

SystemTrash::~SystemTrash() = default;

bool SystemTrash::flush()
{
    return d->trash().flushRenames();
}

TrashHalt SystemTrash::halt() const
{
    return d->trash().halt();
}

QVector<TrashRoom> SystemTrash::refusals() const
{
    // A freedesktop trash either takes an item or refuses it for a reason of
    // its own (StayReason::NoUsableTrash): none deletes what it is given.
    return {};
}

void setBetweenBinCallsForTesting(std::function<void()>)
{
    // The freedesktop trash is written item by item, not called in steps.
}

QVector<MoveOutcome> SystemTrash::moveToTrash(const QVector<TrashItem> &items, const MoveWatch &watch)
{
    QVector<const OpenFolder *> folders;
    folders.reserve(items.size());
    for (const TrashItem &item : items)
        folders.append(&SystemFolder::of(*item.folder));
    MoveCall call(items, std::move(folders), watch);
    TrashMove move(d->trash(), m_tuning, call);
    int start = 0;
    // Each call starts small again: a call's first batch has its info files
    // flushed while nothing else is under way, and a sweep hands over its
    // items a few thousand at a time.
    int batchSize = d->firstBatchOfACall();
    const auto prepare = [&](BatchInFlight *batch) {
        if (start >= items.size())
            return;
        start = move.prepareBatch(start, qMin(start + batchSize, int(items.size())), batch);
        batchSize = qMin(4 * batchSize, kMostBatchItems);
        d->batchPrepared();
    };
    // Each batch's items move once the next batch's info files have reached
    // the disk, and the batch after that is written while they go there.
    BatchInFlight current, next;
    prepare(&next);
    while (!current.pending().empty() || !next.pending().empty() || start < items.size()) {
        BatchInFlight following;
        move.advance(&current, &next, [&] { prepare(&following); });
        current = std::move(next);
        next = std::move(following);
    }
    move.finish();
    d->trash().closeReplaced();
    return call.takeOutcomes();
}
