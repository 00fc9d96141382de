// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemdisk.h"

#include "platform/mounttable.h"
#include "platform/openfolder_freedesktop.h"
#include "platform/posixfs.h"
#include "platform/trashfolders_freedesktop.h"
#include "platform/trashinfo.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

using namespace Freedesktop;

namespace {

// Trash names tried for one item before it stays, their numbers leaping
// ever further: enough for any trash.
const int kMaxNameTries = 40;

// A folder with this many items in a batch has the names that arrive in it
// watched, the first few such folders of a move: each watch holds a
// descriptor for the whole move.
const int kLeastWatchedItems = 32;
const int kMostWatchedFolders = 4;

// The most items the first batch of a call takes, but for the run's first
// batches: the flush of its info files waits for nothing else, and each
// batch after it, four times larger, has its own written during the flush
// of the one before.
const int kFirstBatchOfACall = 1024;

// Renames made before the run flushes ahead of its batches' own flushes.
const int kRenamesFlushedAhead = 1024;

// Items renamed, where a watch vouches for them, before the watch is read
// and what landed of those it told is checked: a few hundred, so that a
// name taken twice over is put back soon after the rename.
const size_t kCheckedTogether = 256;

/// The info file of an item on its way into the trash: written in full
/// where no trash client reads it (in the run's own folder, without a name
/// or under one of its own), then given its name in info/, never
/// replacing anything. Unless kept, once its item is in the trash, it takes
/// itself back, whatever it has become: one without a name vanishes with
/// its descriptor, one with a name is removed (and, should that fail, tried
/// again before the run ends).
class PendingInfoFile
{
public:
    enum class Written {
        Done,
        Failed,
        Later
    };

    PendingInfoFile() = default;
    /// For the trash folder `target` of `trash`; `namelessOpen` counts the
    /// files without a name held open.
    PendingInfoFile(TrashState *trash, TrashTarget *target, int *namelessOpen)
        : m_trash(trash), m_target(target), m_namelessOpen(namelessOpen)
    {}
    ~PendingInfoFile() { takeBack(); }
    PendingInfoFile(PendingInfoFile &&other) noexcept { *this = std::move(other); }
    PendingInfoFile &operator=(PendingInfoFile &&other) noexcept
    {
        if (this != &other) {
            takeBack();
            m_trash = other.m_trash;
            m_target = other.m_target;
            m_namelessOpen = other.m_namelessOpen;
            m_nameless = std::exchange(other.m_nameless, -1);
            m_unfinished = std::exchange(other.m_unfinished, QByteArray());
            m_name = std::exchange(other.m_name, QByteArray());
        }
        return *this;
    }
    PendingInfoFile(const PendingInfoFile &) = delete;
    PendingInfoFile &operator=(const PendingInfoFile &) = delete;

    /// Writes `content` in full: without a name when `withoutName`, else
    /// in the run's own folder. With `mayWait`, where no descriptor is left
    /// it is left for later; Failed with errno set otherwise.
    Written write(const QByteArray &content, bool withoutName, bool mayWait)
    {
        const int folder = m_target->journal().folder(*m_target);
        if (withoutName) {
            // Made in the run's own folder rather than in info/, where it is
            // linked all the same: a file system places a new file near the
            // folder it is made in, and about an info/ of a million entries
            // ext4 finds every group full and searches past them for each
            // one, which made a run into such a trash a sixth slower.
            const int fd =
                ::openat(folder >= 0 ? folder : m_target->info.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                m_nameless = fd;
                ++*m_namelessOpen;
                return writeAll(fd, content) ? Written::Done : Written::Failed;
            }
            const int error = errno;
            if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT)
                m_target->refuseNamelessFiles(); // not on this file system
            else if (error != EMFILE && error != ENFILE)
                return Written::Failed;
            // Short of descriptors, or without files of no name: written the
            // other way, which holds none once written.
        }
        const QByteArray name = QByteArray::number(++m_trash->infoFilesWritten);
        Fd info(folder < 0
                    ? -1
                    : ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info.isValid())
            return mayWait && (errno == EMFILE || errno == ENFILE) ? Written::Later : Written::Failed;
        m_unfinished = name;
        const bool complete = writeAll(info.get(), content);
        const int writeError = errno;
        if (::close(info.release()) != 0 || !complete) {
            if (!complete)
                errno = writeError;
            return Written::Failed;
        }
        return Written::Done;
    }

    /// Gives it the name `infoName` in info/, from where it was written or
    /// from the name it has there, never replacing anything; -1 with errno
    /// where it cannot (EEXIST where something holds the name).
    int takeName(const QByteArray &infoName)
    {
        int result;
        if (!m_name.isEmpty()) {
            result =
                renameNoReplace(m_target->info.get(), m_name.constData(), m_target->info.get(), infoName.constData());
        } else if (m_nameless >= 0) {
            result = linkNameless(m_nameless, m_target->info.get(), infoName.constData());
        } else {
            result = renameNoReplace(m_target->journal().folderIfMade(), m_unfinished.constData(), m_target->info.get(),
                                     infoName.constData(), OldName::OursAlone);
        }
        if (result != 0)
            return result;
        m_name = infoName;
        m_unfinished.clear();
        closeNameless(); // named now: its descriptor is no longer needed
        return 0;
    }

    /// Its item is in the trash: it is the item's, and stays.
    void keep()
    {
        closeNameless();
        m_unfinished.clear();
        m_name.clear();
    }

    /// Takes it back now, under whichever name it has.
    void takeBack()
    {
        closeNameless();
        if (!m_unfinished.isEmpty())
            m_trash->removeInfoFile(m_target, m_unfinished, true);
        if (!m_name.isEmpty())
            m_trash->removeInfoFile(m_target, m_name);
        m_unfinished.clear();
        m_name.clear();
    }

private:
    void closeNameless()
    {
        if (m_nameless < 0)
            return;
        ::close(m_nameless);
        m_nameless = -1;
        --*m_namelessOpen;
    }

    TrashState *m_trash = nullptr;
    TrashTarget *m_target = nullptr;
    int *m_namelessOpen = nullptr;
    int m_nameless = -1;     ///< written without a name: its descriptor
    QByteArray m_unfinished; ///< or its name in the run's own folder
    QByteArray m_name;       ///< its name in info/, once it has one
};

/// An item of a batch on its way into the trash.
struct Pending
{
    int index = -1;
    TrashTarget *target = nullptr;
    quint64 digest = 0;      ///< of that text
    PendingInfoFile info;    ///< that info file, until the item is in the trash
    QByteArray trashName;    ///< its name in files/, its info file's in info/ with the suffix
    QByteArray recordedName; ///< the trash name the batch's record gives it
    int recordedAttempt = 0; ///< the try of its trash names that gives that one
    /// Set where it was renamed in and what landed is left for its folder's
    /// watch to vouch for (whether anything took its name between its
    /// judging and its rename).
    bool landingUnchecked = false;
};
using Batch = std::vector<Pending>;

/// Where the items of one folder go in a batch: the trash of the folder's
/// file system, and the folder's path as that trash records it.
struct Place
{
    TrashTarget *target = nullptr; ///< none when nothing of the folder may go to the trash
    StayReason refusal = StayReason::None;
    QByteArray folderPath; ///< where the folder is now
    QByteArray recordedFolder;
    int items = 0; ///< of the batch
};

/// A batch whose info files are written: its items, and where they go.
struct BatchInFlight
{
    Batch pending;
    QHash<const OpenFolder *, Place> places;
    QVector<QByteArray> mounts; ///< the mount points below the batch's folders
    QByteArray date;            ///< the deletion date its info files give
};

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

/// One call of Trash::moveToTrash, in its steps. Per batch: find the trash
/// of each folder and write the info files; with the next batch's written,
/// record both, give this one's their names in info/, flush once, then
/// judge each item again and rename it in, checking what landed; last,
/// write again any info file that vanished meanwhile. At the end, flush and
/// clean up.
class TrashMove
{
public:
    TrashMove(TrashState &trash, const TrashTuning &tuning, const MoveWatch &watch,
              const QVector<const OpenFolder *> &folders, const QVector<TrashItem> &items,
              QVector<MoveOutcome> &outcomes)
        : m_trash(trash), m_tuning(tuning), m_watch(watch), m_folders(folders), m_items(items), m_outcomes(outcomes)
    {}

    /// Writes the info files of the items from `start` to `end`, or the
    /// first of them, as many as the descriptors left allow it to hold at
    /// once, into `batch`; returns where it stopped: `end`, or the first item
    /// left for the next batch.
    int prepareBatch(int start, int end, BatchInFlight *batch)
    {
        if (stopRequested() || halted()) {
            for (int i = start; i < end; ++i)
                stay(i, halted() ? StayReason::TrashHalted : StayReason::Stopped);
            return end;
        }
        batch->places = placesOf(start, end);
        // A watch holds a descriptor for the whole run, taken from what the
        // folders held and the walks count on: only where descriptors are
        // plenty. Under a low limit each info file is looked for by name.
        if (m_tuning.watchRemovals && descriptorBudget().namelessFiles >= kLeastNamelessShare) {
            for (auto place = batch->places.cbegin(); place != batch->places.cend(); ++place) {
                if (!place->target)
                    continue;
                place->target->watchInfoRemovals();
                if (place->items >= kLeastWatchedItems)
                    watchArrivals(place.key());
            }
        }
        batch->mounts = mountsBelow(commonAncestor(batch->places), mountPoints(readMountTable()));
        // Kept free besides the info files held open: the run's folder and
        // its record, an info file written there, the trash's flushes.
        const int spare = 8;
        // The batch before may still hold its own.
        m_namelessShare = qBound(0, freeDescriptors() - spare - descriptorBudget().keptFree, m_trash.namelessBudget);
        m_namelessLimit = m_namelessOpen + m_namelessShare;
        int prepared = start;
        batch->date = deletionDate();
        batch->pending = writeInfoFiles(batch->places, batch->date, &prepared, end);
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
        recordBatches(*current, &next->pending);
        nameInfoFiles(&current->pending);
        recordNamesTakenOtherwise(current->pending);
        Flushes flushes = startFlushes(current->pending, next->pending);
        whileFlushing();
        awaitFlushes(&flushes, &current->pending, &next->pending);
        rewriteVanishedInfoFiles(renameEach(&current->pending, current->places, current->mounts), *current);
        *current = BatchInFlight();
    }

    /// Writes the info file of each item from `*next` to `end` whose folder
    /// has a trash, as long as descriptors allow; `*next` becomes the first
    /// item left for the next batch, or `end`.
    Batch writeInfoFiles(const QHash<const OpenFolder *, Place> &places, const QByteArray &date, int *next, int end)
    {
        Batch pending;
        for (; *next < end; ++*next) {
            const int i = *next;
            const Place &place = placeOf(places, i);
            if (!place.target) {
                stay(i, place.refusal);
                continue;
            }
            if (!hasEntryName(i))
                continue;
            const bool namelessHere = place.target->takesNamelessFiles();
            const bool withoutName = namelessHere && m_namelessOpen < m_namelessLimit;
            // An info file written with a name costs one more rename than
            // one without: where a fair share could be held open, the batch
            // ends when the share is spent, and the next one takes the rest
            // the same way. Under a low limit on open files the rest is
            // written with names, not in many small batches of a flush each.
            if (namelessHere && !withoutName && m_namelessShare >= kLeastNamelessShare && !pending.empty())
                break;
            Pending item;
            item.index = i;
            item.target = place.target;
            // Not kept: a batch holds tens of thousands, and the text is
            // made again from the batch's date where it must be written again.
            const QByteArray content = infoContent(place.recordedFolder, i, date);
            item.digest = infoHash(content);
            item.info = PendingInfoFile(&m_trash, place.target, &m_namelessOpen);
            const PendingInfoFile::Written written = item.info.write(content, withoutName, !pending.empty());
            if (written == PendingInfoFile::Written::Later)
                break; // once this batch lets go of its descriptors
            if (written == PendingInfoFile::Written::Failed)
                stay(i, StayReason::InfoFileNotWritten, errno);
            else
                pending.push_back(std::move(item));
        }
        return pending;
    }

    /// Where item `i` goes, as `places` has it: not copied, since in the
    /// current layout each month folder is a place of its own.
    const Place &placeOf(const QHash<const OpenFolder *, Place> &places, int i) const
    {
        static const Place nowhere;
        const auto found = places.constFind(m_folders.at(i));
        return found == places.cend() ? nowhere : *found;
    }

    /// Renames each item of `pending` into the trash, in its order, until
    /// the run is stopped or its trash takes no more; returns those that
    /// moved. What does not move takes its info file back at once.
    std::vector<Pending *> renameEach(Batch *pending, const QHash<const OpenFolder *, Place> &places,
                                      const QVector<QByteArray> &mounts)
    {
        std::vector<Pending *> moved;
        std::vector<Pending *> unchecked;
        for (const Place &place : places) {
            if (place.target)
                place.target->beforeBatch();
        }
        for (Pending &p : *pending) {
            if (stopRequested() || halted()) {
                stay(p.index, halted() ? StayReason::TrashHalted : StayReason::Stopped);
                p.info.takeBack();
            } else if (renameInto(p, placeOf(places, p.index).folderPath, mounts)) {
                moved.push_back(&p);
                if (p.landingUnchecked)
                    unchecked.push_back(&p);
                flushAheadNowAndThen(p.target);
            } else {
                p.info.takeBack();
            }
            if (m_watch.itemSettled)
                m_watch.itemSettled(m_outcomes.at(p.index));
            if (unchecked.size() >= kCheckedTogether)
                checkVouchedLandings(&unchecked, &moved);
        }
        checkVouchedLandings(&unchecked, &moved);
        return moved;
    }

    /// Starts a flush of the file system of `target` once enough renames
    /// were made since the last one began and it is done: the renames reach
    /// the disk while the run goes on, so that the flush each batch waits
    /// for, next on the flush thread, has little more to write than its
    /// names. Nothing relies on it: the flushes the order needs are the
    /// batches' own.
    void flushAheadNowAndThen(TrashTarget *target)
    {
        if (!m_tuning.durable || ++m_renamedSinceFlushAhead < kRenamesFlushedAhead)
            return;
        if (m_flushAhead.valid() && m_flushAhead.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        m_flushAhead = m_trash.startFlush(*target);
        m_renamedSinceFlushAhead = 0;
    }

    /// Checks what landed of each item of `unchecked` whose folder's watch
    /// told its name since its judging, or cannot tell; one that fails the
    /// check leaves `moved`, and the run is told it did not move after all.
    /// Each item of `unchecked` keeps its info file once it passes.
    void checkVouchedLandings(std::vector<Pending *> *unchecked, std::vector<Pending *> *moved)
    {
        // Read after the renames: a name taken before a rename was told
        // before it, by the kernel, in the call that took it.
        QHash<const OpenFolder *, std::optional<QSet<QByteArray>>> arrived;
        for (Pending *p : *unchecked) {
            const OpenFolder *folder = m_folders.at(p->index);
            auto names = arrived.find(folder);
            if (names == arrived.end())
                names = arrived.insert(folder, arrivalsIn(folder));
            if (!*names || (*names)->contains(m_items.at(p->index).entry.name))
                checkVouchedLanding(p, moved);
            else
                p->info.keep();
        }
        unchecked->clear();
    }

    void checkVouchedLanding(Pending *p, std::vector<Pending *> *moved)
    {
        ItemStat landed;
        const StayReason refusal = checkLanded(*p, &landed);
        if (refusal != StayReason::None) {
            stayAfterAll(p->index, refusal);
            p->info.takeBack();
            moved->erase(std::find(moved->begin(), moved->end(), p));
            return;
        }
        const OpenFolder *folder = m_folders.at(p->index);
        if (!isJudgedItem(m_items.at(p->index).entry.identity, landed.st, folder->fileSystem.lastingInodes)) {
            // Something else took the name and cannot go back (see
            // checkLanded): it is what lies in the trash now.
            MoveOutcome &outcome = m_outcomes[p->index];
            if (m_tuning.measureSizes)
                outcome.measuredAs(spaceInTrash(*p, landed.st));
            outcome.entry.item = identityOf(landed.st);
        }
        p->info.keep();
    }

    /// Starts telling the names that arrive in `folder`, where its file
    /// system reports every change: from then on a rename out of it needs
    /// no lookup of what landed, unless the watch told its name. A few
    /// folders at most, each tried once.
    void watchArrivals(const OpenFolder *folder)
    {
        if (watchOf(folder) || m_arrivals.size() >= kMostWatchedFolders || !folder->fileSystem.reportsEveryChange)
            return;
        m_arrivals.emplace_back(folder, NameWatch::on(folder->fd.get(), NameWatch::Change::Arrived));
    }

    NameWatch *watchOf(const OpenFolder *folder)
    {
        for (auto &[watched, watch] : m_arrivals) {
            if (watched == folder)
                return &watch;
        }
        return nullptr;
    }

    bool arrivalsWatched(const OpenFolder *folder)
    {
        const NameWatch *watch = watchOf(folder);
        return watch && watch->isWatching();
    }

    /// The names that arrived in `folder` since the last call; none where
    /// the kernel cannot tell them all.
    std::optional<QSet<QByteArray>> arrivalsIn(const OpenFolder *folder)
    {
        QSet<QByteArray> names;
        NameWatch *watch = watchOf(folder);
        if (!watch || !watch->takeNames(&names))
            return std::nullopt;
        return names;
    }

    void finish()
    {
        Q_ASSERT(m_namelessOpen == 0);
        // Its descriptors are the trash folder's, which may close once the
        // move returns.
        if (m_flushAhead.valid())
            m_flushAhead.wait();
        m_trash.retryOrphans();
        for (int i = 0; i < m_items.size(); ++i) {
            const MoveOutcome &outcome = m_outcomes.at(i);
            if (!outcome.moved())
                qCDebug(lcTrash, "%s stays: %s%s%s", m_items.at(i).entry.name.constData(),
                        stayReasonText(outcome.stayed), outcome.systemError ? ": " : "",
                        outcome.systemError ? std::strerror(outcome.systemError) : "");
        }
    }

private:
    /// Whether the watch asks the run to stop; once it has, for good.
    bool stopRequested()
    {
        m_stopped = m_stopped || (m_watch.stopRequested && m_watch.stopRequested());
        return m_stopped;
    }

    /// Whether the run's trash takes nothing more; once it does not, for good.
    bool halted() const { return m_trash.halt.why != TrashHalt::Why::None; }

    void stay(int i, StayReason reason, int error = 0)
    {
        m_outcomes[i].stayed = reason;
        m_outcomes[i].systemError = error;
        m_outcomes[i].measuredAs(ItemSpace());
        m_outcomes[i].entry = TrashEntry();
    }

    /// The item `i`, told moved already, stays after all.
    void stayAfterAll(int i, StayReason reason, int error = 0)
    {
        const MoveOutcome told = m_outcomes.at(i);
        stay(i, reason, error);
        if (m_watch.itemTakenBack)
            m_watch.itemTakenBack(told);
    }

    /// The place of each folder of the batch, found before any item of it
    /// moves: the trash of each file system is looked up once a batch, so
    /// that no item's info file is written into a trash given up later.
    QHash<const OpenFolder *, Place> placesOf(int start, int end)
    {
        QHash<const OpenFolder *, Place> places;
        QHash<quint64, TrashTarget *> targets;
        for (int i = start; i < end; ++i) {
            const OpenFolder *folder = m_folders.at(i);
            const auto known = places.find(folder);
            if (known != places.end()) {
                ++known->items;
                continue;
            }
            Place &place = places[folder];
            place.items = 1;
            if (!folder->fd.isValid()) {
                place.refusal = StayReason::FolderNotOpen;
                continue;
            }
            place.folderPath = folder->currentPath();
            const ItemPlace where{folder->st.st_dev, folder->mountId};
            if (!targets.contains(where.key()))
                targets.insert(where.key(), m_trash.targetFor(where, place.folderPath));
            TrashTarget *target = targets.value(where.key());
            if (target->refusal() != StayReason::None || target->dirStat.st_dev != where.device) {
                place.refusal = StayReason::NoUsableTrash;
                continue;
            }
            place.recordedFolder = place.folderPath;
            if (!target->topdir.isEmpty()) {
                // A mount's trash records paths relative to the mount's top.
                if (!isInside(place.folderPath, target->topdir)) {
                    place.refusal = StayReason::NotUnderTrashTop;
                    continue;
                }
                place.recordedFolder = place.folderPath.mid(target->topdir == "/" ? 1 : target->topdir.size() + 1);
            }
            place.target = target;
        }
        return places;
    }

    /// The deepest folder that holds every folder of `places`; empty when
    /// there is none to tell.
    static QByteArray commonAncestor(const QHash<const OpenFolder *, Place> &places)
    {
        QByteArray common;
        bool first = true;
        bool allSame = true;
        for (const Place &place : places) {
            if (place.folderPath.isEmpty())
                continue;
            if (first) {
                common = place.folderPath;
                first = false;
                continue;
            }
            int same = 0;
            const int limit = qMin(common.size(), place.folderPath.size());
            while (same < limit && common.at(same) == place.folderPath.at(same))
                ++same;
            allSame = allSame && same == common.size() && same == place.folderPath.size();
            common.truncate(same);
        }
        if (allSame)
            return common;
        // The bytes in common may end inside a name: the folder above it.
        const int slash = common.lastIndexOf('/');
        return slash <= 0 ? QByteArray("/") : common.left(slash);
    }

    /// Of `mounts`, the ones strictly below `folder`: only those can lie
    /// inside an item of it. Most batches have none, and their items are not
    /// each compared with every mount of the system.
    static QVector<QByteArray> mountsBelow(const QByteArray &folder, const QVector<QByteArray> &mounts)
    {
        if (folder.isEmpty())
            return mounts;
        QVector<QByteArray> below;
        for (const QByteArray &point : mounts) {
            if (point != folder && isInside(point, folder))
                below.append(point);
        }
        return below;
    }

    bool hasEntryName(int i)
    {
        if (isEntryName(m_items.at(i).entry.name))
            return true;
        stay(i, StayReason::NotAnEntry);
        return false;
    }

    QByteArray infoContent(const QByteArray &recordedFolder, int i, const QByteArray &date) const
    {
        const QByteArray &name = m_items.at(i).entry.name;
        const QByteArray path = recordedFolder.isEmpty() ? name
                                : recordedFolder == "/"  ? '/' + name
                                                         : recordedFolder + '/' + name;
        return infoFileContent(path, date);
    }

    /// The flushes of one advance, a file system each, under way on the
    /// trash's flush thread: each gives the error it met, or 0.
    using Flushes = std::vector<std::pair<TrashTarget *, std::future<int>>>;

    /// Starts making the info files of both batches durable, with the names
    /// `current`'s have taken, each file system once.
    Flushes startFlushes(const Batch &current, const Batch &next)
    {
        Flushes flushes;
        if (!m_tuning.durable)
            return flushes;
        for (const Batch *batch : {&current, &next}) {
            for (const Pending &p : *batch) {
                if (std::any_of(flushes.cbegin(), flushes.cend(),
                                [&](const auto &flush) { return flush.first == p.target; }))
                    continue;
                // Only descriptors cross to the flush thread, and a folder
                // replaced meanwhile is held till the run ends.
                flushes.emplace_back(p.target, m_trash.startFlush(*p.target));
            }
        }
        return flushes;
    }

    /// Waits for `flushes`; the items of both batches whose flush failed
    /// stay, their info files taken back.
    void awaitFlushes(Flushes *flushes, Batch *current, Batch *next)
    {
        QHash<TrashTarget *, int> errors;
        for (auto &[target, flush] : *flushes) {
            const int error = flush.get();
            errors.insert(target, error);
            if (error == 0)
                m_trash.unflushed.erase(target->dirStat.st_dev);
        }
        for (Batch *batch : {current, next}) {
            dropIf(batch, [&](const Pending &p) {
                const int error = errors.value(p.target);
                if (error)
                    stay(p.index, StayReason::NotFlushed, error);
                return error != 0;
            });
        }
    }

    /// Notes that the file system of `target` has changes that the run's
    /// last flush is to make durable.
    void noteUnflushed(TrashTarget *target)
    {
        if (m_tuning.durable)
            m_trash.unflushed.emplace(target->dirStat.st_dev, target);
    }

    /// Flushes the file system of `target`, which makes the renames made into
    /// it before durable too.
    bool flushTarget(TrashTarget *target)
    {
        if (!m_trash.flushTarget(*target))
            return false;
        m_trash.unflushed.erase(target->dirStat.st_dev);
        return true;
    }

    /// Removes from `pending` each item for which `drops` holds: its info
    /// file takes itself back.
    template <typename Drops> static void dropIf(Batch *pending, Drops drops)
    {
        pending->erase(std::remove_if(pending->begin(), pending->end(), drops), pending->end());
    }

    /// Gives each info file its final name: the first trash name of its item
    /// that it can take in info/ without replacing anything there.
    void nameInfoFiles(Batch *pending)
    {
        dropIf(pending, [&](Pending &p) { return !takeInfoName(&p); });
    }

    static QByteArray recordLine(const QByteArray &trashName, quint64 digest)
    {
        QByteArray line;
        appendRecordLine(&line, trashName, digest);
        return line;
    }

    /// Writes the record in each trash folder the two batches go to, in
    /// place of the last one: for `current`, the trash names its info files
    /// are about to take; for `next`, the trash name each info file will
    /// take unless something holds it (the names given in this run, and
    /// those planned for `current`, count on) and its digest. A trash folder
    /// whose run folder cannot be had keeps none.
    void recordBatches(const BatchInFlight &current, Batch *next)
    {
        QHash<TrashTarget *, QByteArray> records;
        for (const Pending &p : current.pending)
            appendRecordLine(&records[p.target], p.recordedName, p.digest);
        QHash<TrashTarget *, QHash<QByteArray, int>> planned;
        for (Pending &p : *next) {
            const QByteArray &name = m_items.at(p.index).entry.name;
            QHash<QByteArray, int> &nextAttempts = planned[p.target];
            auto attempt = nextAttempts.find(name);
            if (attempt == nextAttempts.end()) {
                const auto before = m_planned.constFind(p.target);
                const int afterPlanned = before == m_planned.constEnd() ? 1 : before->value(name, 1);
                attempt = nextAttempts.insert(name, qMax(p.target->nextAttemptFor(name), afterPlanned));
            }
            p.recordedAttempt = attempt.value()++;
            p.recordedName = trashNameFor(name, p.recordedAttempt, p.target->nameMax);
            QByteArray &record = records[p.target];
            if (record.isEmpty())
                record.reserve(int(next->size()) * (p.recordedName.size() + 24));
            appendRecordLine(&record, p.recordedName, p.digest);
        }
        m_planned = std::move(planned);
        for (auto it = records.cbegin(); it != records.cend(); ++it)
            it.key()->journal().writeRecord(*it.key(), it.value());
    }

    /// Adds to the record the names that info files took in place of the
    /// ones it gives them.
    void recordNamesTakenOtherwise(const Batch &pending)
    {
        QHash<TrashTarget *, QByteArray> lines;
        for (const Pending &p : pending) {
            if (p.trashName != p.recordedName)
                lines[p.target] += recordLine(p.trashName, p.digest);
        }
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            it.key()->journal().appendToRecord(it.value());
    }

    /// Gives the info file of `p`, from where it was written or from its
    /// name in info/, the first free name in info/ of its item's trash names,
    /// which becomes the item's trash name. A name that took a numbered
    /// trash name in this run goes on from the number after it: the
    /// thousands of items of one name (each chat's Img of each month) take
    /// theirs in one try each.
    bool takeInfoName(Pending *p)
    {
        const QByteArray &name = m_items.at(p->index).entry.name;
        TrashTarget *target = p->target;
        const int first = target->nextAttemptFor(name);
        // Past the first few taken, the number leaps ever further: a trash
        // that holds a million items of one name already costs twenty tries,
        // not a million.
        qint64 step = 1;
        for (qint64 attempt = first, tries = 0; tries < kMaxNameTries && attempt < (qint64(1) << 30); ++tries) {
            const QByteArray trashName =
                attempt == p->recordedAttempt ? p->recordedName : trashNameFor(name, int(attempt), target->nameMax);
            const QByteArray infoName = trashName + kInfoSuffix;
            if (p->info.takeName(infoName) != 0) {
                if (errno == EEXIST) {
                    attempt += step;
                    if (tries >= 2)
                        step *= 2;
                    continue;
                }
                stay(p->index, StayReason::InfoFileNotWritten, errno);
                return false;
            }
            p->trashName = trashName;
            if (attempt > 1)
                target->noteAttemptTaken(name, int(attempt));
            return true;
        }
        stay(p->index, StayReason::NoFreeTrashName);
        return false;
    }

    /// Judges item `p` once more, right before its rename, and renames it into
    /// files/; then checks that what landed there is what was judged, and if
    /// not, puts that back. Each step that keeps the item out of the trash
    /// leaves its info file and the room it took to take themselves back.
    bool renameInto(Pending &p, const QByteArray &folderPath, const QVector<QByteArray> &mounts)
    {
        ItemStat now;
        int error = 0;
        // Where the trash keeps a limit, the item is measured where it lies
        // and goes only while the trash has room for it; elsewhere a folder
        // is measured once it has landed, through a descriptor held from
        // before its rename: looking it up again by its name in a files/ of
        // many thousand entries would cost more than the walk.
        const bool limited = p.target->room().limit != TrashRoom::Limit::None;
        // Where the folder's watch, taken before the judging, will tell
        // whether anything took the item's name between its judging and its
        // rename, what landed is looked up only if it did: until then it is
        // what was judged.
        const bool vouched = !limited && arrivalsWatched(m_folders.at(p.index));
        Fd movingFolder;
        StayReason refusal = judgeAgain(p, folderPath, mounts, &now, &error,
                                        !limited && m_tuning.measureSizes ? &movingFolder : nullptr);
        std::optional<ItemSpace> measured;
        RoomTaken roomTaken;
        if (refusal == StayReason::None && limited)
            refusal = takeRoomFor(p, *m_folders.at(p.index), now, &measured, &roomTaken);
        if (refusal == StayReason::None) {
            const std::optional<StayReason> renamed = renameToFreeName(p, &error);
            if (!renamed)
                return false; // settled already
            refusal = *renamed;
        }
        ItemStat landed = now;
        if (refusal == StayReason::None && !vouched)
            refusal = checkLanded(p, &landed);
        if (refusal != StayReason::None) {
            stay(p.index, refusal, error);
            return false;
        }
        MoveOutcome &outcome = m_outcomes[p.index];
        if (measured)
            outcome.measuredAs(*measured);
        else if (movingFolder.isValid())
            outcome.measuredAs(
                spaceOfOpenFolder(movingFolder.get(), landed.st, p.target->fileSystem.fillsListings, &m_trash.seen));
        else if (m_tuning.measureSizes)
            outcome.measuredAs(spaceInTrash(p, landed.st));
        // What a put-back needs to find it again as it lies now.
        outcome.entry = {TrashState::heldFolder(p.target), p.trashName, p.digest, identityOf(landed.st)};
        roomTaken.keep(p.trashName);
        if (vouched)
            p.landingUnchecked = true; // its info file is kept once the watch vouches
        else
            p.info.keep();
        return true;
    }

    const char *itemName(const Pending &p) const { return m_items.at(p.index).entry.name.constData(); }

    /// The space the item of `p` takes where it landed in files/, `st` its
    /// status there.
    ItemSpace spaceInTrash(const Pending &p, const struct stat &st)
    {
        return spaceOfEntry(p.target->files.get(), p.trashName.constData(), st, p.target->fileSystem.fillsListings,
                            &m_trash.seen);
    }

    /// Why the item of `p` may not go now, or None; `now` is what is found
    /// at its place. Judged by the path its info file records: where a
    /// folder on the way is no longer the one opened (renamed, or swapped for
    /// a link), that path leads elsewhere, and the item stays rather than be
    /// recorded where it never was.
    /// With `opened`, a folder is opened there and its status read through
    /// the descriptor, which `opened` then holds: the one lookup of its path
    /// serves the judging and the walk after its rename.
    StayReason judgeAgain(const Pending &p, const QByteArray &folderPath, const QVector<QByteArray> &mounts,
                          ItemStat *now, int *error, Fd *opened = nullptr) const
    {
        const OpenFolder &folder = *m_folders.at(p.index);
        const FolderEntry &entry = m_items.at(p.index).entry;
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
    std::optional<StayReason> renameToFreeName(Pending &p, int *error)
    {
        const OpenFolder &folder = *m_folders.at(p.index);
        const char *name = itemName(p);
        noteUnflushed(p.target);
        int result = renameNoReplace(folder.fd.get(), name, p.target->files.get(), p.trashName.constData(),
                                     OldName::Shared, reservationRecorded(p, ReservedAt::Files));
        for (int tries = 0; result != 0 && errno == EEXIST && tries < 100; ++tries) {
            if (!takeInfoName(&p))
                return std::nullopt;
            p.target->journal().appendToRecord(recordLine(p.trashName, p.digest));
            // The info file's new name reaches the disk before the item
            // takes it, on file systems that keep no order.
            if (m_tuning.durable && !p.target->ordersRenames && !flushTarget(p.target)) {
                stay(p.index, StayReason::NotFlushed, errno);
                return std::nullopt;
            }
            result = renameNoReplace(folder.fd.get(), name, p.target->files.get(), p.trashName.constData(),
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

    /// Checks that what landed in files/ under the trash name of `p` is the
    /// item judged, as `landed` finds it; what is not goes back.
    StayReason checkLanded(const Pending &p, ItemStat *landed)
    {
        const FolderEntry &entry = m_items.at(p.index).entry;
        const bool landedRead = statItem(p.target->files.get(), p.trashName.constData(), false, landed);
        if (landedRead && isJudgedItem(entry.identity, landed->st, p.target->fileSystem.lastingInodes))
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

    /// Measures the item of `p`, which `now` found in `folder`, and takes
    /// the room it needs in its trash; why it stays where the trash cannot
    /// take it: it is larger than all the trash may keep, or it does not fit
    /// in what is left, which halts the run.
    StayReason takeRoomFor(const Pending &p, const OpenFolder &folder, const ItemStat &now,
                           std::optional<ItemSpace> *measured, RoomTaken *taken)
    {
        TrashTarget *target = p.target;
        // What others put there meanwhile counts: where the kernel tells
        // what arrives, from a watch that holds a descriptor for the run,
        // taken only where descriptors are plenty.
        target->readRoomAgain(m_tuning.watchRoom && descriptorBudget().namelessFiles >= kLeastNamelessShare);
        const TrashRoom &room = target->room();
        if (room.limit == TrashRoom::Limit::TakesNothing)
            return StayReason::TrashTakesNothing;
        *measured = spaceOfEntry(folder.fd.get(), m_items.at(p.index).entry.name.constData(), now.st,
                                 folder.fileSystem.fillsListings, &m_trash.seen);
        const qint64 counted = (*measured)->counted();
        if (counted > room.capacity - TrashRoom::marginBelow(room.capacity))
            return StayReason::LargerThanTrash;
        if (counted > target->roomLeft()) {
            m_trash.halt = {TrashHalt::Why::Full, room.place, target->took()};
            qCDebug(lcTrash, "the trash %s is full: it took %lld bytes of this run and has %lld left",
                    target->path.constData(), qlonglong(target->took()), qlonglong(target->roomLeft()));
            return StayReason::TrashHalted;
        }
        taken->take(target, counted);
        return StayReason::None;
    }

    /// Takes the item of `p` from files/ back to its place, never replacing
    /// anything there; false when it cannot go.
    bool putBack(const Pending &p)
    {
        const OpenFolder &folder = *m_folders.at(p.index);
        return renameNoReplace(p.target->files.get(), p.trashName.constData(), folder.fd.get(),
                               m_items.at(p.index).entry.name.constData(), OldName::OursAlone,
                               reservationRecorded(p, ReservedAt::Place))
               == 0;
    }

    /// Records in the run's record the empty file or folder made to hold a
    /// name for the item of `p`, where its file system has no rename that
    /// refuses to replace: a kill before the rename takes its place leaves
    /// it to the next run on that trash, which takes it away.
    static ReservationNoted reservationRecorded(const Pending &p, ReservedAt where)
    {
        return [&p, where](const struct stat &st) {
            QByteArray line;
            appendReservationLine(&line, {p.trashName, where, S_ISDIR(st.st_mode), st.st_mtim});
            p.target->journal().appendToRecord(line);
        };
    }

    /// The trash names whose info files were removed from info/ of `target`
    /// since the last call; none where the kernel cannot tell them all.
    static std::optional<QSet<QByteArray>> trashNamesOfRemovedInfoFiles(TrashTarget *target)
    {
        QSet<QByteArray> names;
        if (!target->takeRemovedInfoNames(&names))
            return std::nullopt;
        QSet<QByteArray> trashNames;
        for (const QByteArray &name : qAsConst(names)) {
            if (name.endsWith(kInfoSuffix))
                trashNames.insert(name.chopped(kInfoSuffixLength));
        }
        return trashNames;
    }

    /// Every item this batch moved has its info file: the user may have
    /// emptied the trash while the batch went on, taking the info files of
    /// items not yet in it. One that vanished is written again, on disk
    /// before it has its name as the first time; an item whose info file
    /// cannot be written again goes back to its place.
    void rewriteVanishedInfoFiles(const std::vector<Pending *> &moved, const BatchInFlight &batch)
    {
        // Where the kernel tells what was removed from info/, only those
        // names are looked for; elsewhere each info file is, by its name: a
        // listing of info/ would cost as much again as the trash held before
        // the run.
        QHash<TrashTarget *, std::optional<QSet<QByteArray>>> removedFrom;
        std::vector<Pending *> rewritten;
        for (Pending *p : moved) {
            auto removed = removedFrom.find(p->target);
            if (removed == removedFrom.end())
                removed = removedFrom.insert(p->target, trashNamesOfRemovedInfoFiles(p->target));
            if (*removed && !(*removed)->contains(p->trashName))
                continue;
            const QByteArray infoName = p->trashName + kInfoSuffix;
            struct stat info;
            if (::fstatat(p->target->info.get(), infoName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            struct stat item;
            if (::fstatat(p->target->files.get(), p->trashName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // emptied with its info file: the user's own choice
            p->info = PendingInfoFile(&m_trash, p->target, &m_namelessOpen);
            const QByteArray content =
                infoContent(placeOf(batch.places, p->index).recordedFolder, p->index, batch.date);
            if (infoHash(content) == p->digest
                && p->info.write(content, false, false) == PendingInfoFile::Written::Done) {
                rewritten.push_back(p);
            } else {
                stayAfterAll(p->index, StayReason::InfoFileNotWritten, errno);
                p->info.takeBack();
                goBackWithoutInfoFile(*p);
            }
        }
        QHash<TrashTarget *, int> flushErrors;
        for (const Pending *p : rewritten) {
            if (!flushErrors.contains(p->target))
                flushErrors.insert(p->target, !m_tuning.durable || flushTarget(p->target) ? 0 : errno);
        }
        for (Pending *p : rewritten) {
            const int flushError = flushErrors.value(p->target);
            if (flushError == 0 && p->info.takeName(p->trashName + kInfoSuffix) == 0) {
                // The name is on disk with the run's last flush.
                p->info.keep();
                noteUnflushed(p->target);
                continue;
            }
            stayAfterAll(p->index, flushError ? StayReason::NotFlushed : StayReason::InfoFileNotWritten,
                         flushError ? flushError : errno);
            p->info.takeBack();
            goBackWithoutInfoFile(*p);
        }
    }

    /// An item in files/ whose info file cannot be written again goes back
    /// to its place.
    void goBackWithoutInfoFile(const Pending &p)
    {
        if (!putBack(p))
            qCWarning(lcTrash, "%s is in the trash without its info file: %s",
                      m_items.at(p.index).entry.name.constData(), std::strerror(errno));
    }

    TrashState &m_trash;
    const TrashTuning &m_tuning;
    const MoveWatch &m_watch;
    bool m_stopped = false;
    const QVector<const OpenFolder *> &m_folders; ///< the folder of each item
    const QVector<TrashItem> &m_items;
    QVector<MoveOutcome> &m_outcomes;
    int m_namelessOpen = 0;        ///< info files without a name held open
    int m_namelessLimit = 0;       ///< how many may be held open while this batch is written
    int m_namelessShare = 0;       ///< how many of those are this batch's
    std::future<int> m_flushAhead; ///< the last flush started ahead, while it may run
    int m_renamedSinceFlushAhead = 0;
    /// The folders whose arrivals are watched, or were tried.
    std::vector<std::pair<const OpenFolder *, NameWatch>> m_arrivals;
    /// The number of the next trash name of each name, per trash folder, past
    /// those planned for the batch whose info files have no names yet.
    QHash<TrashTarget *, QHash<QByteArray, int>> m_planned;
};

} // namespace

struct SystemTrash::Private : TrashState
{};

SystemTrash::SystemTrash(const Tuning &tuning) : m_tuning(tuning), d(new Private) {}

SystemTrash::~SystemTrash() = default;

bool SystemTrash::flush()
{
    return d->flushRenames();
}

TrashHalt SystemTrash::halt() const
{
    return d->halt;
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
    QVector<MoveOutcome> outcomes(items.size());
    QVector<const OpenFolder *> folders;
    folders.reserve(items.size());
    for (const TrashItem &item : items)
        folders.append(&SystemFolder::of(*item.folder));
    TrashMove move(*d, m_tuning, watch, folders, items, outcomes);
    int start = 0;
    // Each call starts small again: a call's first batch has its info files
    // flushed while nothing else is under way, and a sweep hands over its
    // items a few thousand at a time.
    int batchSize = qMin(d->nextBatchSize, kFirstBatchOfACall);
    const auto prepare = [&](BatchInFlight *batch) {
        if (start >= items.size())
            return;
        start = move.prepareBatch(start, qMin(start + batchSize, int(items.size())), batch);
        batchSize = qMin(4 * batchSize, kMostBatchItems);
        d->nextBatchSize = qMin(4 * d->nextBatchSize, kMostBatchItems);
    };
    // Each batch's items move once the next batch's info files have reached
    // the disk, and the batch after that is written while they go there.
    BatchInFlight current, next;
    prepare(&next);
    while (!current.pending.empty() || !next.pending.empty() || start < items.size()) {
        BatchInFlight following;
        move.advance(&current, &next, [&] { prepare(&following); });
        current = std::move(next);
        next = std::move(following);
    }
    move.finish();
    d->closeReplaced();
    return outcomes;
}
