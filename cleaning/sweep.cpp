// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/sweep.h"

#include "cleaning/age.h"
#include "cleaning/monthfolder.h"
#include "cleaning/progress.h"
#include "platform/folder.h"

#include <QFile>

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
    movedItems += other.movedItems;
    movedBytes += other.movedBytes;
    stayed += other.stayed;
    vanished += other.vanished;
    unreadableFolders += other.unreadableFolders;
    stopped = stopped || other.stopped;
    return *this;
}

bool ChosenItems::stopRequested() const
{
    return m_progress && m_progress->stopRequested();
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
        watch.itemSettled = [progress, folders](const MoveOutcome &outcome) { progress->itemSettled(outcome, folders); };
    }
    const QVector<MoveOutcome> outcomes = m_trash.moveToTrash(items, watch);
    if (progress)
        progress->settleJudged();
    for (const MoveOutcome &outcome : outcomes) {
        if (outcome.stayed == StayReason::Stopped) {
            // Left in place by the user's stop, not by a fault.
            counts.stopped = true;
        } else if (outcome.moved()) {
            ++counts.moved;
            counts.movedBytes += outcome.allocatedBytes;
            counts.movedItems.append({outcome.entry, folders});
        } else if (outcome.stayed == StayReason::Gone) {
            // Someone else took it away (the client, or a second run): it is
            // neither moved by this run nor still in its place.
            ++counts.vanished;
        } else {
            counts.stayed.add(outcome.stayed);
        }
    }
    return counts;
}

SweepCounts CountedOnly::settle(const QVector<TrashItem> &items, bool)
{
    SweepCounts counts;
    for (const TrashItem &item : items) {
        if (stopRequested()) {
            counts.stopped = true;
            break;
        }
        // What a move would leave in place is no part of what it frees.
        if (const std::optional<qint64> bytes = m_tally.spaceOf(item)) {
            ++counts.moved;
            counts.movedBytes += *bytes;
        }
    }
    return counts;
}

namespace {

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

/// The entries of `folder`, opened from `path`; a folder that exists but
/// cannot be read whole is noted in `counts`.
QVector<FolderEntry> listedEntries(const Folder &folder, const QString &path, SweepCounts *counts)
{
    bool complete = true;
    const QVector<FolderEntry> entries = folder.entries(&complete);
    if (folder.status() == Folder::Status::Unreadable || folder.status() == Folder::Status::TooManyOpen || !complete)
        counts->unreadableFolders.append(path);
    return entries;
}

/// The names in `folder`, opened from `path`, noting it in `counts` as
/// listedEntries does.
QVector<FolderName> listedNames(const Folder &folder, const QString &path, SweepCounts *counts)
{
    bool complete = true;
    const QVector<FolderName> names = folder.names(&complete);
    if (folder.status() == Folder::Status::Unreadable || folder.status() == Folder::Status::TooManyOpen || !complete)
        counts->unreadableFolders.append(path);
    return names;
}

} // namespace

// The passes judge the whole listing before anything moves, so moving cannot
// disturb the directory stream being read; what moves is exactly what was
// judged, through the same open folder.

SweepCounts sweepLooseFiles(const QString &folderPath, const QDateTime &now, int month, ChosenItems &chosen)
{
    const Folder folder(folderPath);
    const WallClock wallNow = WallClock::of(now);
    SweepCounts counts;
    QVector<TrashItem> batch;
    // The status follows links: a link to a file is judged by its target's
    // time, and the link itself is what moves.
    for (const FolderEntry &entry : listedEntries(folder, folderPath, &counts)) {
        if (entry.kind == FolderEntry::File && entry.hasTime
            && wholeMonthsBetween(entry.modified, wallNow) > month)
            batch.append({&folder, entry});
    }
    return counts += chosen.settle(batch, false);
}

SweepCounts sweepMonthFolders(const QString &folderPath, const QDateTime &now, int month, ChosenItems &chosen)
{
    const Folder folder(folderPath);
    SweepCounts counts;
    QVector<TrashItem> batch;
    for (const FolderEntry &entry : listedEntries(folder, folderPath, &counts)) {
        if (isOldMonthFolder(entry, now, month))
            batch.append({&folder, entry});
    }
    return counts += chosen.settle(batch, true);
}

SweepCounts sweepChatMonthParts(const QString &chatsPath, const QByteArray &part, const QDateTime &now, int month,
                                ChosenItems &chosen)
{
    SweepCounts counts;
    const Folder chats(chatsPath);
    // The month folders whose parts are chosen stay open until they move.
    std::deque<Folder> monthFolders;
    QVector<TrashItem> batch;
    auto pathOf = [](const QString &folder, const FolderEntry &entry) {
        return folder + QLatin1Char('/') + entry.displayName();
    };
    for (const FolderEntry &chat : listedEntries(chats, chatsPath, &counts)) {
        // Folders are entered only as themselves: a link leads out of the
        // storage folder.
        if (chat.kind != FolderEntry::Folder || chat.isLink)
            continue;
        if (chosen.stopRequested()) {
            counts.stopped = true;
            break;
        }
        const QString chatPath = pathOf(chatsPath, chat);
        const Folder chatFolder = chats.openChild(chat);
        // Month folders are judged by their names, and the one opened is the
        // one that moves: the name is all the listing needs to tell.
        for (const FolderName &monthName : listedNames(chatFolder, chatPath, &counts)) {
            const QString monthText = QFile::decodeName(monthName.name);
            if (!monthName.mayBeFolder || !isOldMonthName(monthText, now, month))
                continue;
            // Never through a link: one opens as nothing.
            Folder monthFolder = chatFolder.openChild(monthName.name);
            if (monthFolder.status() == Folder::Status::TooManyOpen && !monthFolders.empty()) {
                // The month folders held for the moves let go, it may open.
                counts += chosen.settle(batch, true);
                batch.clear();
                monthFolders.clear();
                monthFolder = chatFolder.openChild(monthName.name);
            }
            if (monthFolder.status() == Folder::Status::Missing)
                continue;
            const FolderEntry partEntry = monthFolder.entry(part);
            if (monthFolder.status() == Folder::Status::Unreadable || monthFolder.status() == Folder::Status::TooManyOpen
                || partEntry.kind == FolderEntry::Unreadable)
                counts.unreadableFolders.append(chatPath + QLatin1Char('/') + monthText);
            if (partEntry.kind != FolderEntry::Folder)
                continue;
            monthFolders.push_back(std::move(monthFolder));
            batch.append({&monthFolders.back(), partEntry});
            if (monthFolders.size() >= size_t(Folder::mostHeldOpen())) {
                counts += chosen.settle(batch, true);
                batch.clear();
                monthFolders.clear();
            }
        }
    }
    counts += chosen.settle(batch, true);
    return counts;
}
