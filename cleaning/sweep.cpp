// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/sweep.h"

#include "cleaning/age.h"
#include "cleaning/monthfolder.h"
#include "cleaning/progress.h"
#include "cleaning/runledger.h"
#include "platform/folder.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <deque>

int StayTally::total() const
{
    int sum = 0;
    for (const int n : byReason)
        sum += n;
    return sum;
}

StayTally &StayTally::operator+=(const StayTally &other)
{
    for (size_t i = 0; i < byReason.size(); ++i)
        byReason[i] += other.byReason[i];
    return *this;
}

SweepCounts &SweepCounts::operator+=(const SweepCounts &other)
{
    moved += other.moved;
    movedBytes += other.movedBytes;
    spaceIncomplete += other.spaceIncomplete;
    stayed += other.stayed;
    vanished += other.vanished;
    unreadableFolders += other.unreadableFolders;
    stopped = stopped || other.stopped;
    halted = halted || other.halted;
    return *this;
}

bool ChosenItems::stopRequested() const
{
    return m_halted || (m_progress && m_progress->stopRequested());
}

void ChosenItems::noteListed(int entries)
{
    if (m_progress)
        m_progress->addListed(entries);
}

/// Where each of `items` lies, each folder's place found once.
static QVector<QString> placesOf(const QVector<TrashItem> &items)
{
    QHash<const Folder *, QVector<int>> byFolder;
    for (int i = 0; i < items.size(); ++i)
        byFolder[items.at(i).folder].append(i);
    QVector<QString> places(items.size());
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        QVector<const FolderEntry *> entries;
        entries.reserve(it.value().size());
        for (int i : it.value())
            entries.append(&items.at(i).entry);
        const QStringList paths = it.key()->pathsOf(entries);
        for (int k = 0; k < paths.size(); ++k)
            places[it.value().at(k)] = paths.at(k);
    }
    return places;
}

SweepCounts MovedToTrash::settle(const QVector<TrashItem> &items, bool folders)
{
    SweepCounts counts;
    if (items.isEmpty())
        return counts;
    MoveWatch watch;
    RunProgress *const progress = m_progress;
    if (progress) {
        progress->addJudged(int(items.size()));
        watch.stopRequested = [progress] { return progress->stopRequested(); };
        watch.itemSettled = [progress, folders](const MoveOutcome &outcome) {
            progress->itemSettled(outcome, folders);
        };
        watch.itemTakenBack = [progress, folders](const MoveOutcome &outcome) {
            progress->itemTakenBack(outcome, folders);
        };
    }
    const QVector<MoveOutcome> outcomes = m_trash.moveToTrash(items, watch);
    if (progress)
        progress->settleJudged();
    // What moved goes into the run's ledger, where its put-back finds it:
    // none of it is held beyond this batch.
    const QVector<QString> places = m_ledger ? placesOf(items) : QVector<QString>();
    QVector<MovedItem> moved;
    for (int i = 0; i < outcomes.size(); ++i) {
        const MoveOutcome &outcome = outcomes.at(i);
        if (outcome.stayed == StayReason::Stopped) {
            // Left in place by the user's stop, not by a fault.
            counts.stopped = true;
        } else if (outcome.stayed == StayReason::TrashHalted) {
            // Left in place as the trash could take no more: the summary
            // says so, and the next press, after the trash is emptied,
            // takes them.
            counts.halted = true;
            m_halted = true;
        } else if (outcome.moved()) {
            ++counts.moved;
            counts.movedBytes += outcome.allocatedBytes;
            counts.spaceIncomplete += outcome.spaceIncomplete ? 1 : 0;
            if (m_ledger)
                moved.append({outcome.entry, folders, outcome.allocatedBytes, places.at(i)});
        } else if (outcome.stayed == StayReason::Gone) {
            // Someone else took it away (the client, or a second run): it is
            // neither moved by this run nor still in its place.
            ++counts.vanished;
        } else {
            counts.stayed.add(outcome.stayed);
        }
    }
    if (m_ledger)
        m_ledger->add(moved);
    return counts;
}

CountedOnly::CountedOnly(Disk &disk, RunProgress *progress)
    : ChosenItems(progress), m_tally(disk.spaceTally()), m_rooms(disk.trashRooms())
{}

SweepCounts CountedOnly::settle(const QVector<TrashItem> &items, bool folders)
{
    SweepCounts counts;
    for (const TrashItem &item : items) {
        if (stopRequested()) {
            counts.stopped = true;
            break;
        }
        // What a move would leave in place is no part of what it frees; what
        // it would leave for a reason of its own is told, as the summary
        // tells it.
        // The trash first, as a move finds it before it judges its items.
        const int trash = m_rooms->trashOf(*item.folder);
        if (trash < 0) {
            counts.stayed.add(StayReason::NoUsableTrash);
            continue;
        }
        StayReason stays = StayReason::None;
        const std::optional<ItemSpace> space = m_tally->spaceOf(item, &stays);
        if (!space) {
            if (stays != StayReason::Gone && stays != StayReason::ChangedSinceListed)
                counts.stayed.add(stays);
            continue;
        }
        {
            const TrashRoom &room = m_rooms->room(trash);
            if (room.limit == TrashRoom::Limit::Bytes
                && space->counted() > room.capacity - TrashRoom::marginBelow(room.capacity)) {
                counts.stayed.add(StayReason::LargerThanTrash);
                continue;
            }
            TrashShortfall &wanted = m_wanted[trash];
            wanted.room = room;
            wanted.wanted += space->counted();
            ++wanted.items;
            if (room.limit == TrashRoom::Limit::TakesNothing)
                continue;
        }
        ++counts.moved;
        counts.movedBytes += space->allocated;
        keepIfLarge(item, folders, *space);
        counts.spaceIncomplete += space->incomplete ? 1 : 0;
    }
    return counts;
}

namespace {

bool largerFirst(const ChosenItem &a, const ChosenItem &b)
{
    return a.bytes > b.bytes;
}

} // namespace

void CountedOnly::keepIfLarge(const TrashItem &item, bool folder, const ItemSpace &space)
{
    const qint64 bytes = space.allocated;
    // A heap whose top is the smallest kept: an item no larger than that
    // costs no more than the comparison.
    if (m_largest.size() >= size_t(kMostLargest) && bytes <= m_largest.front().bytes)
        return;
    ChosenItem chosen;
    chosen.place = item.folder->pathOf(item.entry);
    chosen.isFolder = folder;
    chosen.bytes = bytes;
    chosen.spaceIncomplete = space.incomplete;
    if (!folder && item.entry.hasTime) {
        const WallClock &at = item.entry.modified;
        chosen.modified = QDateTime(QDate(at.year, at.month, at.day), QTime::fromMSecsSinceStartOfDay(at.msecs));
    }
    m_largest.push_back(std::move(chosen));
    std::push_heap(m_largest.begin(), m_largest.end(), largerFirst);
    if (m_largest.size() > size_t(kMostLargest)) {
        std::pop_heap(m_largest.begin(), m_largest.end(), largerFirst);
        m_largest.pop_back();
    }
}

QVector<ChosenItem> CountedOnly::takeLargest()
{
    std::sort(m_largest.begin(), m_largest.end(), largerFirst);
    QVector<ChosenItem> largest(m_largest.begin(), m_largest.end());
    m_largest.clear();
    return largest;
}

QVector<TrashShortfall> CountedOnly::shortfalls() const
{
    QVector<TrashShortfall> shortfalls;
    for (const TrashShortfall &wanted : m_wanted) {
        if (wanted.room.limit == TrashRoom::Limit::TakesNothing
            || (wanted.room.limit == TrashRoom::Limit::Bytes && wanted.wanted > wanted.room.free))
            shortfalls.append(wanted);
    }
    std::sort(shortfalls.begin(), shortfalls.end(),
              [](const TrashShortfall &a, const TrashShortfall &b) { return a.room.place < b.room.place; });
    return shortfalls;
}

namespace {

/// How many entries of a folder a sweep judges at once: enough for a call of
/// the move to reach its largest batches, few enough that what is held at
/// once stays a few megabytes.
const int kListedAtOnce = 32768;

/// Whether `name` is a month more than `month` calendar months before the
/// month of `now`.
bool isOldMonthName(const QString &name, const QDateTime &now, int month)
{
    const std::optional<MonthFolderName> monthName = readMonthFolderName(name);
    return monthName && monthFolderDiff(*monthName, now) > month;
}

/// Whether `entry` is a folder (or a link to one) named like a month more
/// than `month` calendar months before the month of `now`.
bool isOldMonthFolder(const FolderEntry &entry, const QDateTime &now, int month)
{
    return entry.kind == FolderEntry::Folder && isOldMonthName(entry.displayName(), now, month);
}

/// What a listing of `chosen`'s sweep is told as it goes: it is counted, and
/// stops where the sweep is to stop.
Folder::ListingWatch listingWatchOf(ChosenItems &chosen)
{
    return [&chosen](int listed) {
        chosen.noteListed(listed);
        return !chosen.stopRequested();
    };
}

/// The entries of `folder`, opened from `path`, read for `chosen`; a folder
/// that exists but cannot be read whole is noted in `counts`, and one whose
/// listing was stopped marks the sweep stopped.
QVector<FolderEntry> listedEntries(const Folder &folder, const QString &path, ChosenItems &chosen, SweepCounts *counts)
{
    bool complete = true;
    const QVector<FolderEntry> entries = folder.entries(&complete, listingWatchOf(chosen));
    if (!complete && chosen.stopRequested())
        (chosen.halted() ? counts->halted : counts->stopped) = true;
    else if (folder.status() == Folder::Status::Unreadable || folder.status() == Folder::Status::TooManyOpen
             || !complete)
        counts->unreadableFolders.append(path);
    return counts->stopped || counts->halted ? QVector<FolderEntry>() : entries;
}

/// Hands `judge` the entries of `folder`, opened from `path`, a batch at a
/// time as the listing reads them, for `chosen`, until it or the sweep is to
/// stop; a folder that exists but cannot be read whole is noted in
/// `counts`, and one whose listing was stopped marks the sweep stopped.
template <typename Judge>
void judgeInBatches(const Folder &folder, const QString &path, ChosenItems &chosen, SweepCounts *counts, Judge judge)
{
    bool complete = true;
    bool stopped = false;
    folder.entriesInBatches(
        kListedAtOnce,
        [&](const QVector<FolderEntry> &entries) {
            judge(entries);
            stopped = chosen.stopRequested();
            return !stopped;
        },
        &complete, listingWatchOf(chosen));
    if ((!complete || stopped) && chosen.stopRequested())
        (chosen.halted() ? counts->halted : counts->stopped) = true;
    else if (folder.status() == Folder::Status::Unreadable || folder.status() == Folder::Status::TooManyOpen
             || !complete)
        counts->unreadableFolders.append(path);
}

/// The names in `folder`, opened from `path`, read as listedEntries reads.
QVector<FolderName> listedNames(const Folder &folder, const QString &path, ChosenItems &chosen, SweepCounts *counts)
{
    bool complete = true;
    const QVector<FolderName> names = folder.names(&complete, listingWatchOf(chosen));
    if (!complete && chosen.stopRequested())
        (chosen.halted() ? counts->halted : counts->stopped) = true;
    else if (folder.status() == Folder::Status::Unreadable || folder.status() == Folder::Status::TooManyOpen
             || !complete)
        counts->unreadableFolders.append(path);
    return counts->stopped || counts->halted ? QVector<FolderName>() : names;
}

} // namespace

// The passes judge a folder's listing a batch at a time and hand what they
// chose to be moved before the next batch is read, so that what they hold
// does not grow with the folder: the listing keeps its place whatever
// leaves the folder. What moves is exactly what was judged, through the
// same open folder.

SweepCounts sweepLooseFiles(Disk &disk, const QString &folderPath, const QDateTime &now, int month, ChosenItems &chosen)
{
    const std::unique_ptr<Folder> opened = disk.openFolder(folderPath);
    const Folder &folder = *opened;
    const WallClock wallNow = WallClock::of(now);
    SweepCounts counts;
    judgeInBatches(folder, folderPath, chosen, &counts, [&](const QVector<FolderEntry> &entries) {
        QVector<TrashItem> batch;
        // The status follows links: a link to a file is judged by its
        // target's time, and the link itself is what moves.
        for (const FolderEntry &entry : entries) {
            if (entry.kind == FolderEntry::File && entry.hasTime && wholeMonthsBetween(entry.modified, wallNow) > month)
                batch.append({&folder, entry});
        }
        counts += chosen.settle(batch, false);
    });
    return counts;
}

SweepCounts sweepMonthFolders(Disk &disk, const QString &folderPath, const QDateTime &now, int month,
                              ChosenItems &chosen)
{
    const std::unique_ptr<Folder> opened = disk.openFolder(folderPath);
    const Folder &folder = *opened;
    SweepCounts counts;
    judgeInBatches(folder, folderPath, chosen, &counts, [&](const QVector<FolderEntry> &entries) {
        QVector<TrashItem> batch;
        for (const FolderEntry &entry : entries) {
            if (isOldMonthFolder(entry, now, month))
                batch.append({&folder, entry});
        }
        counts += chosen.settle(batch, true);
    });
    return counts;
}

SweepCounts sweepChatMonthParts(Disk &disk, const QString &chatsPath, const QByteArray &part, const QDateTime &now,
                                int month, ChosenItems &chosen)
{
    SweepCounts counts;
    const std::unique_ptr<Folder> openedChats = disk.openFolder(chatsPath);
    const Folder &chats = *openedChats;
    // The month folders whose parts are chosen stay open until they move,
    // as many as descriptors allow.
    std::deque<std::unique_ptr<Folder>> monthFolders;
    const size_t mostHeld = size_t(disk.mostHeldOpen());
    QVector<TrashItem> batch;
    auto pathOf = [](const QString &folder, const FolderEntry &entry) {
        return folder + QLatin1Char('/') + entry.displayName();
    };
    for (const FolderEntry &chat : listedEntries(chats, chatsPath, chosen, &counts)) {
        // Folders are entered only as themselves: a link leads out of the
        // storage folder.
        if (chat.kind != FolderEntry::Folder || chat.isLink)
            continue;
        if (chosen.stopRequested()) {
            counts.stopped = true;
            break;
        }
        const QString chatPath = pathOf(chatsPath, chat);
        std::unique_ptr<Folder> chatFolder = chats.openChild(chat);
        if (chatFolder->status() == Folder::Status::TooManyOpen && !monthFolders.empty()) {
            // The month folders held for the moves let go, it may open.
            counts += chosen.settle(batch, true);
            batch.clear();
            monthFolders.clear();
            chatFolder = chats.openChild(chat);
        }
        // Month folders are judged by their names, and the one opened is the
        // one that moves: the name is all the listing needs to tell.
        for (const FolderName &monthName : listedNames(*chatFolder, chatPath, chosen, &counts)) {
            const QString monthText = QFile::decodeName(monthName.name);
            if (!monthName.mayBeFolder || !isOldMonthName(monthText, now, month))
                continue;
            // Never through a link: one opens as nothing.
            std::unique_ptr<Folder> monthFolder = chatFolder->openChild(monthName.name);
            if (monthFolder->status() == Folder::Status::TooManyOpen && !monthFolders.empty()) {
                // The month folders held for the moves let go, it may open.
                counts += chosen.settle(batch, true);
                batch.clear();
                monthFolders.clear();
                monthFolder = chatFolder->openChild(monthName.name);
            }
            if (monthFolder->status() == Folder::Status::Missing)
                continue;
            const FolderEntry partEntry = monthFolder->entry(part);
            if (monthFolder->status() == Folder::Status::Unreadable
                || monthFolder->status() == Folder::Status::TooManyOpen || partEntry.kind == FolderEntry::Unreadable)
                counts.unreadableFolders.append(chatPath + QLatin1Char('/') + monthText);
            if (partEntry.kind != FolderEntry::Folder)
                continue;
            monthFolders.push_back(std::move(monthFolder));
            batch.append({monthFolders.back().get(), partEntry});
            if (monthFolders.size() >= mostHeld) {
                counts += chosen.settle(batch, true);
                batch.clear();
                monthFolders.clear();
            }
        }
    }
    counts += chosen.settle(batch, true);
    return counts;
}
