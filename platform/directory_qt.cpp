/*
 * Lists folders and reads statuses through Qt alone, following links. The listing with statuses
 * builds on the plain one, so every entry is looked up again by its path.
 */
#include "platform/directory.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

QStringList entryNames(const QString &folder)
{
    QStringList names;
    // System keeps dangling links and special files in the listing, which Qt would otherwise drop.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    return names;
}

EntryStatus entryStatus(const QString &path)
{
    EntryStatus status;
    const QFileInfo info(path);
    if (!info.exists())
        return status;
    status.kind = info.isFile() ? EntryStatus::File : info.isDir() ? EntryStatus::Folder : EntryStatus::Other;
    const QDateTime modified = info.lastModified();
    if (modified.isValid()) {
        status.modified = WallClock::of(modified);
        status.hasTime = true;
    }
    return status;
}

QVector<DirectoryEntry> entriesWithStatus(const QString &folder)
{
    QVector<DirectoryEntry> entries;
    const QString prefix = folder + QLatin1Char('/');
    // An entry removed after the listing stays in the result, as Missing.
    for (const QString &name : entryNames(folder))
        entries.append({name, entryStatus(prefix + name)});
    return entries;
}
