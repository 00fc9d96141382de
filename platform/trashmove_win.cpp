// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemdisk.h"

#include "platform/binroom_win.h"
#include "platform/itemwalk_win.h"
#include "platform/listing_win.h"
#include "platform/longpath_win.h"
#include "platform/openfolder_win.h"
#include "platform/recyclebin_win.h"
#include "platform/winehost_win.h"

#include <QHash>
#include <QSet>

#include <deque>

// The Windows recycle bin, through the shell, in calls of a few items each.
//
// The shell never destroys an item of a run. Before anything moves, each
// bin's room is read as Windows keeps it: a bin that would delete what it is
// given takes nothing, and the items of one that keeps a limit go only while
// they fit in what it has left, each measured where it lies before its call
// (what it holds read again after each call, so that what others put there
// meanwhile counts);
// an item larger than all the bin may keep stays, and where the next item
// does not fit, the call is cut there and the run halts, as past its limit
// Windows would delete the bin's oldest items, the run's own first moves
// among them, for good. Each item is walked all the way down before its call
// (itemwalk_win.h): a folder the shell could only take apart, or not at all
// (a path in it too long for the shell, a file in it open in another program
// without leave to delete it, something in it only in the cloud), stays
// whole, and nothing of it is handed over. Where the shell implements
// IFileOperation, its progress sink refuses anything the shell would not
// recycle before anything happens to it, and tells of each item what became
// of it and where it lies in the bin (recyclesink_win.h); an item the shell
// says it deleted outright halts the run. After each call the bin must hold
// at least what it held before and what the call moved; where it holds
// fewer, something deleted from it meanwhile and the run halts.
// FOF_WANTNUKEWARNING stays as the last guard: the shell asks before it
// would delete an item outright, and with no other question allowed that one
// is answered "no" and the item stays. Whatever the call returns, each
// item's outcome is read off the file system afterwards: gone from its place
// is moved, still there is not.

using namespace Windows;

namespace {

// The items of one call of the shell: as many as take about a quarter of
// a second, so that a stop is heard soon and what moved is told often,
// within these bounds.
const int kFirstCallSize = 16;
const int kMostPerCall = 256;
const qint64 kCallMilliseconds = 250;

std::function<void()> &betweenBinCalls()
{
    static std::function<void()> hook;
    return hook;
}

/// One volume's recycle bin as a run uses it.
struct Bin
{
    BinVolume volume;
    TrashRoom room;
    qint64 took = 0;          ///< what it took of the run, as it counts it
    qint64 tookAtReading = 0; ///< `took` when what it holds was last read
    qint64 items = -1;        ///< the items it held after the last call to it; -1 before the first
    bool refused = false;     ///< its room is among the trash's refusals
};

/// The recycle bins of one run, and what became of the run in them.
struct BinRun
{
    ShellApartment apartment;
    Recycler recycler;
    std::deque<Bin> bins; ///< the bins of the run, which stay where they are
    QHash<QString, Bin *> binByVolume;
    /// Under Wine, whether the bin takes from each folder.
    QHash<QString, bool> wineTakes;
    QVector<TrashRoom> refusals;
    TrashHalt halt;
    bool calledShell = false;
    /// The files of several names whose space the run has counted: each
    /// counts once in the whole run, whichever kinds' folders its names are in.
    QSet<FileKey> seen;

    bool halted() const { return halt.why != TrashHalt::Why::None; }

    Bin *binOf(const OpenFolder &folder)
    {
        const BinVolume &volume = folder.binVolume();
        const auto known = binByVolume.constFind(volume.key());
        if (known != binByVolume.constEnd())
            return known.value();
        bins.push_back({volume, binRoomOf(volume)});
        binByVolume.insert(volume.key(), &bins.back());
        return &bins.back();
    }

    bool wineMayTake(const std::wstring &folder)
    {
        const QString key = fromWide(folder.c_str());
        auto takes = wineTakes.constFind(key);
        if (takes == wineTakes.constEnd())
            takes = wineTakes.insert(key, wineMayTrashFrom(folder));
        return takes.value();
    }

    /// `bin` takes nothing of the run: told once among the refusals.
    void refuse(Bin *bin)
    {
        if (!bin->refused)
            refusals.append(bin->room);
        bin->refused = true;
    }
};

quint64 fileTimeTicks(const FILETIME &time)
{
    return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

/// An item chosen for the next call of the shell.
struct Chosen
{
    int index = -1;
    Bin *bin = nullptr;
    std::wstring path;      ///< long form
    std::wstring shellPath; ///< as the shell takes it
    EntryIdentity identity; ///< as it was right before the call
    qint64 fileSize = -1;   ///< a plain file's own size as the listing gave it right before the call; else -1
    ItemSpace space;
    qint64 counted = 0;      ///< what its bin counts of it
    QSet<FileKey> namesSeen; ///< its files of several names, counted once it has gone
};

/// One call of Trash::moveToTrash, in calls of the shell: each call's items
/// chosen, judged and measured right before it, the call, and what it moved
/// read off the file system and checked against its bins.
class BinMove
{
public:
    BinMove(BinRun &trash, HWND owner, const MoveWatch &watch, const QVector<const OpenFolder *> &folders,
            const QVector<TrashItem> &items, QVector<MoveOutcome> &outcomes)
        : m_trash(trash), m_owner(owner), m_watch(watch), m_folders(folders), m_items(items), m_outcomes(outcomes)
    {}

    void run()
    {
        int callSize = kFirstCallSize;
        for (int start = 0, end = 0; start < m_items.size(); start = end) {
            const bool stopped = m_watch.stopRequested && m_watch.stopRequested();
            if (stopped || m_trash.halted()) {
                for (int i = start; i < m_items.size(); ++i)
                    stay(i, stopped ? StayReason::Stopped : StayReason::TrashHalted);
                break;
            }
            end = qMin(start + callSize, int(m_items.size()));
            if (m_trash.calledShell && betweenBinCalls())
                betweenBinCalls()();
            Bin *full = nullptr;
            const QVector<Chosen> chosen = choose(start, end, &full);
            if (!chosen.isEmpty()) {
                const RecycleCall call = callShell(chosen);
                // The next call takes as many items as this one's pace allows.
                const int fitting = int(qint64(chosen.size()) * kCallMilliseconds / qMax<qint64>(call.milliseconds, 1));
                callSize = qBound(1, qMin(fitting, 2 * callSize), kMostPerCall);
            }
            if (full && !m_trash.halted()) {
                m_trash.halt = {TrashHalt::Why::Full, full->room.place, full->took};
                qCDebug(lcTrash, "the recycle bin of %s is full: it took %lld bytes of this run and has %lld left",
                        qPrintable(full->room.place), qlonglong(full->took),
                        qlonglong(full->room.free - (full->took - full->tookAtReading)));
            }
            if (m_watch.itemSettled) {
                for (int i = start; i < end; ++i)
                    m_watch.itemSettled(m_outcomes.at(i));
            }
        }
        for (int i = 0; i < m_items.size(); ++i) {
            if (!m_outcomes.at(i).moved())
                qCDebug(lcTrash, "%s stays: %s (code %d)", m_items.at(i).entry.name.constData(),
                        stayReasonText(m_outcomes.at(i).stayed), m_outcomes.at(i).systemError);
        }
    }

private:
    void stay(int i, StayReason reason, int error = 0)
    {
        m_outcomes[i].stayed = reason;
        m_outcomes[i].systemError = error;
        m_outcomes[i].measuredAs(ItemSpace());
        m_outcomes[i].entry = TrashEntry();
    }

    /// The items of [start, end) that the next call takes: each judged as
    /// the listing found it, and while its bin has room for it, as the bin
    /// holds now. Where one does not fit, the call ends before it, and
    /// `full` is its bin.
    QVector<Chosen> choose(int start, int end, Bin **full)
    {
        QVector<Chosen> chosen;
        QHash<Bin *, qint64> taking; ///< what the call takes of each bin
        QSet<Bin *> read;            ///< the bins whose room was read again for the call
        for (int i = start; i < end; ++i) {
            if (*full) {
                stay(i, StayReason::TrashHalted);
                continue;
            }
            Chosen item;
            item.index = i;
            const StayReason refusal = judge(&item);
            if (refusal != StayReason::None) {
                stay(i, refusal, m_outcomes.at(i).systemError);
                continue;
            }
            // A bin called before may hold more by now than the run put
            // there: what others put there meanwhile counts.
            if (item.bin->room.limit == TrashRoom::Limit::Bytes && item.bin->items >= 0 && !read.contains(item.bin)) {
                read.insert(item.bin);
                if (const std::optional<BinContents> held = binContents(item.bin->volume.root))
                    readRoomAgain(item.bin, held->bytes, 0);
            }
            if (item.bin->room.limit == TrashRoom::Limit::Bytes
                && item.counted
                       > item.bin->room.free - (item.bin->took - item.bin->tookAtReading) - taking.value(item.bin)) {
                *full = item.bin;
                stay(i, StayReason::TrashHalted);
                continue;
            }
            if (!countBefore(item.bin)) {
                stay(i, StayReason::TrashTakesNothing);
                continue;
            }
            taking[item.bin] += item.counted;
            // Its files of several names count once in the run, in the
            // calls after this one too.
            m_trash.seen.unite(item.namesSeen);
            chosen.append(item);
        }
        return chosen;
    }

    /// Why the item of `chosen` stays, or StayReason::None with its paths,
    /// its bin and its space filled in.
    StayReason judge(Chosen *chosen)
    {
        const TrashItem &item = m_items.at(chosen->index);
        const OpenFolder &folder = *m_folders.at(chosen->index);
        const QString name = item.entry.displayName();
        if (!folder.open())
            return StayReason::FolderNotOpen;
        if (!isEntryName(name))
            return StayReason::NotAnEntry;
        if (underWine() && !m_trash.wineMayTake(folder.path))
            return StayReason::NoUsableTrash;
        chosen->path = childPath(folder.path, name);
        WIN32_FIND_DATAW now;
        if (!currentData(chosen->path, &now))
            return StayReason::Gone;
        if (identityOf(now) != item.entry.identity)
            return StayReason::ChangedSinceListed;
        chosen->identity = identityOf(now);
        // The bin shows a file's own size, by which the put-back tells it
        // among others of its path; a folder's and a link's it counts its
        // own way.
        if (!(now.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            chosen->fileSize = qint64((quint64(now.nFileSizeHigh) << 32) | now.nFileSizeLow);
        // An item the shell cannot name stays.
        chosen->shellPath = shellPathOf(chosen->path);
        if (chosen->shellPath.size() >= MAX_PATH)
            return StayReason::PathTooLongForBin;
        chosen->bin = m_trash.binOf(folder);
        const TrashRoom &room = chosen->bin->room;
        if (room.limit == TrashRoom::Limit::TakesNothing) {
            m_trash.refuse(chosen->bin);
            return StayReason::TrashTakesNothing;
        }
        // Walked all the way down where it lies before it goes: whether the
        // shell can take it whole, and what it takes.
        const ItemVerdict verdict = judgeItem(realDisk(), chosen->path, chosen->shellPath.size(), now.dwFileAttributes,
                                              now.dwReserved0, m_trash.seen);
        if (verdict.stays != StayReason::None) {
            m_outcomes[chosen->index].systemError = int(verdict.error);
            return verdict.stays;
        }
        chosen->space = verdict.space;
        chosen->namesSeen = verdict.counted;
        chosen->counted = chosen->space.counted();
        if (room.limit == TrashRoom::Limit::Bytes
            && chosen->counted > room.capacity - TrashRoom::marginBelow(room.capacity))
            return StayReason::LargerThanTrash;
        return StayReason::None;
    }

    /// What `bin` holds before the first call to it, for the check after
    /// each; false where the shell cannot tell, and from then on the bin
    /// takes nothing.
    bool countBefore(Bin *bin)
    {
        if (bin->items >= 0)
            return true;
        const std::optional<BinContents> held = binContents(bin->volume.root);
        if (held) {
            bin->items = held->items;
            return true;
        }
        bin->room.limit = TrashRoom::Limit::TakesNothing;
        bin->room.refusal = TrashRoom::Refusal::Unreachable;
        m_trash.refuse(bin);
        return false;
    }

    /// One call of the shell with `chosen`; then each item's outcome as the
    /// file system shows it, and each bin checked to hold what it should.
    RecycleCall callShell(const QVector<Chosen> &chosen)
    {
        m_trash.calledShell = true;
        QVector<std::wstring> paths;
        paths.reserve(chosen.size());
        for (const Chosen &item : chosen)
            paths.append(item.shellPath);
        // The bin tells its items by their paths and deletion times.
        FILETIME began, ended;
        GetSystemTimeAsFileTime(&began);
        const RecycleCall call = m_trash.recycler.recycle(paths, m_owner);
        GetSystemTimeAsFileTime(&ended);
        QHash<Bin *, qint64> moved;        ///< how many items each bin of the call took
        QHash<Bin *, qint64> movedCounted; ///< and what it counts of them
        for (const Chosen &item : chosen)
            moved.insert(item.bin, 0);
        Bin *destroying = nullptr;
        int destroyed = 0;
        for (int k = 0; k < chosen.size(); ++k) {
            const Chosen &item = chosen.at(k);
            const RecycleReport report = k < call.reports.size() ? call.reports.at(k) : RecycleReport();
            WIN32_FIND_DATAW after;
            if (currentData(item.path, &after)) {
                const bool wouldDelete = report.told == RecycleReport::Told::WouldDelete;
                stay(item.index, wouldDelete ? StayReason::BinWouldDelete : StayReason::BinRefused,
                     report.told == RecycleReport::Told::Nothing ? call.result : int(report.result));
                continue;
            }
            if (report.told == RecycleReport::Told::Destroyed) {
                // Not in the bin, and not in its place: told as it is, and
                // the run goes no further.
                qCWarning(lcTrash, "the shell deleted %ls outright instead of recycling it", item.shellPath.c_str());
                stay(item.index, StayReason::TrashHalted, int(report.result));
                destroying = item.bin;
                ++destroyed;
                continue;
            }
            m_outcomes[item.index].measuredAs(item.space);
            m_outcomes[item.index].entry = {QString::fromWCharArray(item.shellPath.c_str()),
                                            fileTimeTicks(began),
                                            fileTimeTicks(ended),
                                            item.identity,
                                            report.binItem,
                                            item.fileSize};
            item.bin->took += item.counted;
            movedCounted[item.bin] += item.counted;
            ++moved[item.bin];
        }
        for (auto it = moved.constBegin(); it != moved.constEnd(); ++it)
            checkHolds(it.key(), it.value(), movedCounted.value(it.key()));
        if (destroying) {
            // What the shell was not told of after it destroyed one stays as
            // the rest of the run does.
            for (int k = 0; k < chosen.size(); ++k) {
                const bool untold = k >= call.reports.size() || call.reports.at(k).told == RecycleReport::Told::Nothing;
                if (untold && m_outcomes.at(chosen.at(k).index).stayed == StayReason::BinRefused)
                    stay(chosen.at(k).index, StayReason::TrashHalted);
            }
            m_trash.halt = {TrashHalt::Why::Destroyed, destroying->room.place, destroying->took,
                            (m_trash.halt.why == TrashHalt::Why::Destroyed ? m_trash.halt.lost : 0) + destroyed};
        }
        return call;
    }

    /// Halts the run where `bin` holds fewer items than before the call and
    /// the `moved` it took, `movedCounted` as it counts them; else reads
    /// its room again from what it holds now.
    void checkHolds(Bin *bin, qint64 moved, qint64 movedCounted)
    {
        const std::optional<BinContents> held = binContents(bin->volume.root);
        if (held && held->items >= bin->items + moved) {
            bin->items = held->items;
            readRoomAgain(bin, held->bytes, movedCounted);
            return;
        }
        if (!held) {
            // Nothing says the bin lost anything, and nothing says it did not.
            qCWarning(lcTrash, "the recycle bin of %s cannot be counted after a call", qPrintable(bin->room.place));
            m_trash.halt = {TrashHalt::Why::Unchecked, bin->room.place, bin->took};
            return;
        }
        qCWarning(lcTrash, "the recycle bin of %s holds %lld items where it should hold at least %lld",
                  qPrintable(bin->room.place), qlonglong(held->items), qlonglong(bin->items + moved));
        bin->items = held->items;
        m_trash.halt = {TrashHalt::Why::LostItems, bin->room.place, bin->took};
    }

    /// Where `bin` keeps a limit, its room from what the shell counts it
    /// holds now, `heldBytes`: what others put there since counts. Never
    /// less than it held before and what the call just moved,
    /// `movedCounted`, as the shell's count may lag behind or count a
    /// folder as less than its files; what is taken out meanwhile does not
    /// count off.
    static void readRoomAgain(Bin *bin, qint64 heldBytes, qint64 movedCounted)
    {
        if (bin->room.limit != TrashRoom::Limit::Bytes)
            return;
        const qint64 holds = qMax(heldBytes, bin->room.held + movedCounted);
        bin->room = TrashRoom::limitedTo(bin->room.capacity, holds, bin->room.place);
        bin->tookAtReading = bin->took;
    }

    BinRun &m_trash;
    const HWND m_owner;
    const MoveWatch &m_watch;
    const QVector<const OpenFolder *> &m_folders; ///< the folder of each item
    const QVector<TrashItem> &m_items;
    QVector<MoveOutcome> &m_outcomes;
};

} // namespace

struct SystemTrash::Private : BinRun
{};

void setBetweenBinCallsForTesting(std::function<void()> hook)
{
    betweenBinCalls() = std::move(hook);
}

// A trash lives and ends on one thread, which its apartment is of.
SystemTrash::SystemTrash(const Tuning &tuning) : m_tuning(tuning), d(new Private) {}

SystemTrash::~SystemTrash() = default;

bool SystemTrash::flush()
{
    // The shell has written each move by the time its call returns.
    return true;
}

TrashHalt SystemTrash::halt() const
{
    return d->halt;
}

QVector<TrashRoom> SystemTrash::refusals() const
{
    return d->refusals;
}

QVector<MoveOutcome> SystemTrash::moveToTrash(const QVector<TrashItem> &items, const MoveWatch &watch)
{
    QVector<MoveOutcome> outcomes(items.size());
    QVector<const OpenFolder *> folders;
    folders.reserve(items.size());
    for (const TrashItem &item : items)
        folders.append(&SystemFolder::of(*item.folder));
    // Under a platform of Qt's that draws no windows of the system's own
    // (offscreen), the handle is none of them.
    const HWND owner = reinterpret_cast<HWND>(m_ownerWindow);
    // Every item is walked and measured before its call whatever the tuning
    // says: the walk is what keeps a folder the shell cannot take whole.
    BinMove move(*d, IsWindow(owner) ? owner : nullptr, watch, folders, items, outcomes);
    move.run();
    return outcomes;
}
