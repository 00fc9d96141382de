// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/sweep.h"

#include "cleaning/age.h"
#include "cleaning/monthfolder.h"
#include "platform/folder.h"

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
    stayed += other.stayed;
    return *this;
}

namespace {

/// Moves the chosen items in one go and counts the outcomes.
SweepCounts moveCounted(const QVector<TrashItem> &chosen, Trash &trash)
{
    SweepCounts counts;
    if (chosen.isEmpty())
        return counts;
    for (const MoveOutcome &outcome : trash.moveToTrash(chosen)) {
        if (outcome.moved()) {
            ++counts.moved;
            counts.movedBytes += outcome.allocatedBytes;
        } else {
            counts.stayed.add(outcome.stayed);
        }
    }
    return counts;
}

/// Whether `entry` is a folder (or a link to one) named like a month more
/// than `month` calendar months before the month of `now`.
bool isOldMonthFolder(const FolderEntry &entry, const QDateTime &now, int month)
{
    if (entry.kind != FolderEntry::Folder)
        return false;
    const std::optional<MonthFolderName> monthName = readMonthFolderName(entry.displayName());
    return monthName && monthFolderDiff(*monthName, now) > month;
}

// A chat's month folders hold the parts that move; so many of them are kept
// open at once, at most, to move their parts together.
const size_t kOpenMonthFolders = 256;

} // namespace

// The passes judge the whole listing before anything moves, so moving cannot
// disturb the directory stream being read; what moves is exactly what was
// judged, through the same open folder.

SweepCounts sweepLooseFiles(const QString &folderPath, const QDateTime &now, int month, Trash &trash)
{
    const Folder folder(folderPath);
    const WallClock wallNow = WallClock::of(now);
    QVector<TrashItem> chosen;
    // The status follows links: a link to a file is judged by its target's
    // time, and the link itself is what moves.
    for (const FolderEntry &entry : folder.entries()) {
        if (entry.kind == FolderEntry::File && entry.hasTime
            && wholeMonthsBetween(entry.modified, wallNow) > month)
            chosen.append({&folder, entry});
    }
    return moveCounted(chosen, trash);
}

SweepCounts sweepMonthFolders(const QString &folderPath, const QDateTime &now, int month, Trash &trash)
{
    const Folder folder(folderPath);
    QVector<TrashItem> chosen;
    for (const FolderEntry &entry : folder.entries()) {
        if (isOldMonthFolder(entry, now, month))
            chosen.append({&folder, entry});
    }
    return moveCounted(chosen, trash);
}

SweepCounts sweepChatMonthParts(const QString &chatsPath, const QByteArray &part, const QDateTime &now, int month,
                                Trash &trash)
{
    SweepCounts counts;
    const Folder chats(chatsPath);
    // The month folders whose parts are chosen stay open until they move.
    std::deque<Folder> monthFolders;
    QVector<TrashItem> chosen;
    for (const FolderEntry &chat : chats.entries()) {
        // Folders are entered only as themselves: a link leads out of the
        // storage folder.
        if (chat.kind != FolderEntry::Folder || chat.isLink)
            continue;
        const Folder chatFolder = chats.openChild(chat);
        for (const FolderEntry &monthEntry : chatFolder.entries()) {
            if (monthEntry.isLink || !isOldMonthFolder(monthEntry, now, month))
                continue;
            Folder monthFolder = chatFolder.openChild(monthEntry);
            const FolderEntry partEntry = monthFolder.entry(part);
            if (partEntry.kind != FolderEntry::Folder)
                continue;
            monthFolders.push_back(std::move(monthFolder));
            chosen.append({&monthFolders.back(), partEntry});
            if (monthFolders.size() == kOpenMonthFolders) {
                counts += moveCounted(chosen, trash);
                chosen.clear();
                monthFolders.clear();
            }
        }
    }
    counts += moveCounted(chosen, trash);
    return counts;
}
