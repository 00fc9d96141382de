#include "cleaning/sweep.h"

#include "cleaning/age.h"
#include "cleaning/monthfolder.h"
#include "platform/trash.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

namespace {

/// Full paths of every entry directly in `folder`, hidden ones included, in
/// the order the file system gives. Empty when `folder` is missing, is no
/// folder or cannot be read.
QStringList listEntries(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        paths.append(it.next());
    return paths;
}

void moveCounted(const QString &path, SweepCounts *counts)
{
    if (moveToTrash(path))
        ++counts->moved;
    else
        ++counts->failed;
}

} // namespace

SweepCounts sweepLooseFiles(const QString &folder, const QDateTime &now, int month)
{
    SweepCounts counts;
    // The whole listing is taken before anything moves, so moving cannot
    // disturb the directory stream being read.
    for (const QString &path : listEntries(folder)) {
        // One stat, following links: a link to a file is judged by its
        // target's time, and the link itself is what moves.
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid())
            continue;
        if (wholeMonthsBetween(modified, now) > month)
            moveCounted(path, &counts);
    }
    return counts;
}

SweepCounts sweepMonthFolders(const QString &folder, const QDateTime &now, int month)
{
    SweepCounts counts;
    for (const QString &path : listEntries(folder)) {
        // The name is judged first: it costs no system call, and most
        // entries that fail it need no stat at all.
        const std::optional<MonthFolderName> name =
            readMonthFolderName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
        if (!name || monthFolderDiff(*name, now) <= month)
            continue;
        if (QFileInfo(path).isDir())
            moveCounted(path, &counts);
    }
    return counts;
}
