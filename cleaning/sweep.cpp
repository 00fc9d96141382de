// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/sweep.h"

#include "cleaning/age.h"
#include "cleaning/monthfolder.h"
#include "platform/folder.h"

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

namespace {

/// Moves the chosen entries of `folder` in one go and counts the outcomes.
SweepCounts moveCounted(Folder &folder, const QVector<FolderEntry> &chosen, Trash &trash)
{
    SweepCounts counts;
    if (chosen.isEmpty())
        return counts;
    for (const MoveOutcome &outcome : folder.moveToTrash(chosen, trash)) {
        if (outcome.moved()) {
            ++counts.moved;
            counts.movedBytes += outcome.allocatedBytes;
        } else {
            counts.stayed.add(outcome.stayed);
        }
    }
    return counts;
}

} // namespace

// Both passes judge the whole listing before anything moves, so moving cannot
// disturb the directory stream being read; what moves is exactly what was
// judged, through the same open folder.

SweepCounts sweepLooseFiles(const QString &folderPath, const QDateTime &now, int month, Trash &trash)
{
    Folder folder(folderPath);
    const WallClock wallNow = WallClock::of(now);
    QVector<FolderEntry> chosen;
    // The status follows links: a link to a file is judged by its target's
    // time, and the link itself is what moves.
    for (const FolderEntry &entry : folder.entries()) {
        if (entry.kind == FolderEntry::File && entry.hasTime
            && wholeMonthsBetween(entry.modified, wallNow) > month)
            chosen.append(entry);
    }
    return moveCounted(folder, chosen, trash);
}

SweepCounts sweepMonthFolders(const QString &folderPath, const QDateTime &now, int month, Trash &trash)
{
    Folder folder(folderPath);
    QVector<FolderEntry> chosen;
    for (const FolderEntry &entry : folder.entries()) {
        if (entry.kind != FolderEntry::Folder)
            continue;
        const std::optional<MonthFolderName> monthName = readMonthFolderName(entry.displayName());
        if (monthName && monthFolderDiff(*monthName, now) > month)
            chosen.append(entry);
    }
    return moveCounted(folder, chosen, trash);
}
