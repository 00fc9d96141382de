// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SWEEP_H
#define SWEEP_H

#include "platform/folder.h"
#include "platform/stayreason.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <memory>
#include <vector>

class RunProgress;

/// How many items that were judged old enough stayed in place, by reason.
struct StayTally
{
    std::array<int, kStayReasonCount> byReason{};

    void add(StayReason reason) { ++byReason[size_t(reason)]; }
    int count(StayReason reason) const { return byReason[size_t(reason)]; }
    int total() const;
    StayTally &operator+=(const StayTally &other);
};

/// An item a run moved into the trash: where it lies there, and whether it
/// counts as a folder (a month folder, or a chat's month's part).
struct MovedItem
{
    TrashEntry entry;
    bool isFolder = false;
    qint64 bytes = 0; ///< the disk space it takes
    QString place;    ///< where it was, as this system writes paths
};

struct SweepCounts
{
    int moved = 0;         ///< items now in the trash
    qint64 movedBytes = 0; ///< disk space the moved items take
    StayTally stayed;      ///< items judged old enough whose move failed; they are still in place
    int vanished = 0;      ///< items judged old enough that were gone when their turn came
    /// Of the moved items, those whose space could not all be measured:
    /// they take more than movedBytes tells.
    int spaceIncomplete = 0;
    /// Folders that exist but could not be read whole: what they hold was
    /// not judged.
    QStringList unreadableFolders;
    bool stopped = false; ///< the run was stopped before the sweep was done
    bool halted = false;  ///< the trash took nothing more before the sweep was done

    SweepCounts &operator+=(const SweepCounts &other);
};

/// What becomes of the items a sweep chooses: a run moves them into the
/// trash, an estimate only counts them and the space they take. Both are
/// told of them in the same batches, after the same judging, so that on an
/// unchanged tree an estimate counts exactly what a run then moves.
class ChosenItems
{
public:
    virtual ~ChosenItems() = default;

    /// Settles `items`: loose files, or with `folders` month folders.
    virtual SweepCounts settle(const QVector<TrashItem> &items, bool folders) = 0;

    /// Whether the sweep is to stop at its next item: the user stopped the
    /// run, or the trash takes nothing more of it.
    bool stopRequested() const;

    /// Told of `entries` more entries of a folder read.
    void noteListed(int entries);

    /// Whether the trash takes nothing more of the run.
    bool halted() const { return m_halted; }

protected:
    explicit ChosenItems(RunProgress *progress) : m_progress(progress) {}

    /// Told what is judged and settled as it goes, and asked whether to
    /// stop; none when null.
    RunProgress *const m_progress;
    /// The trash takes nothing more: the run goes no further.
    bool m_halted = false;
};

/// An item a press would move, as the estimate found it where it lies: what
/// the look before the press shows of it.
struct ChosenItem
{
    QString place;         ///< where it lies, as this system writes paths
    bool isFolder = false; ///< a month folder, or a chat's month's part
    qint64 bytes = 0;      ///< the disk space it takes, everything inside a folder included
    /// Of a file, its last change; of a folder, none (its month is its name,
    /// or its folder's).
    QDateTime modified;
    /// Part of it could not be measured: it takes more than `bytes`.
    bool spaceIncomplete = false;
};

/// What the trash a press would move items into cannot take of them.
struct TrashShortfall
{
    TrashRoom room;
    qint64 wanted = 0; ///< what the press would move into it, as it counts it
    int items = 0;     ///< how many items that is
};

class RunLedger;

/// Chosen items moved into `trash`, and kept in `ledger` where one is given.
class MovedToTrash : public ChosenItems
{
public:
    explicit MovedToTrash(Trash &trash, RunProgress *progress = nullptr, RunLedger *ledger = nullptr)
        : ChosenItems(progress), m_trash(trash), m_ledger(ledger)
    {}
    SweepCounts settle(const QVector<TrashItem> &items, bool folders) override;

private:
    Trash &m_trash;
    RunLedger *const m_ledger;
};

/// Chosen items counted with the space they take, each as a move would
/// find it right before its rename, and against the room left in the trash
/// it would go to; nothing moves and no file is made.
class CountedOnly : public ChosenItems
{
public:
    explicit CountedOnly(Disk &disk, RunProgress *progress = nullptr);
    SweepCounts settle(const QVector<TrashItem> &items, bool folders) override;

    /// The trashes that cannot take all that the items counted so far
    /// would put in them.
    QVector<TrashShortfall> shortfalls() const;

    /// The largest of the items counted since the last call, at most
    /// kMostLargest, the largest first.
    QVector<ChosenItem> takeLargest();
    static const int kMostLargest = 1000;

private:
    /// Keeps `item` among the largest where it is one of them.
    void keepIfLarge(const TrashItem &item, bool folder, const ItemSpace &space);

    std::unique_ptr<SpaceTally> m_tally;
    /// The largest counted so far, smallest first: a heap.
    std::vector<ChosenItem> m_largest;
    std::unique_ptr<TrashRooms> m_rooms;
    QHash<int, TrashShortfall> m_wanted; ///< what would go into each trash
};

// Each sweep reads `disk`, the disk of what `chosen` moves into or counts,
// and stops at its next item once `chosen` asks it to.

/// Hands to `chosen` every regular file (or link to one) directly in
/// `folder` that is more than `month` whole months old at `now`.
/// Subfolders are neither entered nor chosen.
SweepCounts sweepLooseFiles(Disk &disk, const QString &folder, const QDateTime &now, int month, ChosenItems &chosen);

/// Hands to `chosen`, whole, every folder (or link to one) directly in
/// `folder` whose name is a month more than `month` calendar months before
/// the month of `now`. Everything else stays.
SweepCounts sweepMonthFolders(Disk &disk, const QString &folder, const QDateTime &now, int month, ChosenItems &chosen);

/// Of every folder in `chats` (one chat each), and of every folder in it
/// whose name is a month more than `month` calendar months before the month
/// of `now`, hands the subfolder `part` to `chosen`, whole; the month folder
/// and the rest of it stay. Chat and month folders are entered only as
/// themselves, never through a link.
SweepCounts sweepChatMonthParts(Disk &disk, const QString &chats, const QByteArray &part, const QDateTime &now,
                                int month, ChosenItems &chosen);

#endif
