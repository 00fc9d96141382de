#include "cleaning/sweep.h"

#include "cleaning/age.h"
#include "cleaning/monthfolder.h"
#include "platform/directory.h"
#include "platform/trash.h"

namespace {

void moveCounted(const QString &path, SweepCounts *counts)
{
    if (moveToTrash(path))
        ++counts->moved;
    else
        ++counts->failed;
}

} // namespace

// Both passes take the whole listing before anything moves, so moving cannot
// disturb the directory stream being read.

SweepCounts sweepLooseFiles(const QString &folder, const QDateTime &now, int month)
{
    SweepCounts counts;
    const WallClock wallNow = WallClock::of(now);
    const QString prefix = folder + QLatin1Char('/');
    // The status follows links: a link to a file is judged by its target's
    // time, and the link itself is what moves.
    for (const DirectoryEntry &entry : entriesWithStatus(folder)) {
        const EntryStatus &status = entry.status;
        if (status.kind != EntryStatus::File || !status.hasTime)
            continue;
        if (wholeMonthsBetween(status.modified, wallNow) > month)
            moveCounted(prefix + entry.name, &counts);
    }
    return counts;
}

SweepCounts sweepMonthFolders(const QString &folder, const QDateTime &now, int month)
{
    SweepCounts counts;
    const QString prefix = folder + QLatin1Char('/');
    for (const QString &name : entryNames(folder)) {
        // The name is judged first: it costs no system call, and entries
        // that fail it need no stat at all.
        const std::optional<MonthFolderName> monthName = readMonthFolderName(name);
        if (!monthName || monthFolderDiff(*monthName, now) <= month)
            continue;
        const QString path = prefix + name;
        if (entryStatus(path).kind == EntryStatus::Folder)
            moveCounted(path, &counts);
    }
    return counts;
}
