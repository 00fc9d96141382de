#ifndef DIRECTORY_H
#define DIRECTORY_H

#include "cleaning/age.h"

#include <QString>
#include <QStringList>
#include <QVector>

/// Names of all entries directly in `folder`, hidden ones included ("." and
/// ".." not), in the order the file system gives them. Empty when `folder`
/// is missing, is no folder or cannot be read.
QStringList entryNames(const QString &folder);

struct EntryStatus
{
    enum Kind { Missing, File, Folder, Other };
    Kind kind = Missing;
    bool hasTime = false;
    WallClock modified{}; ///< the last modification, on the local wall clock
};

/// What `path` is, following symbolic links: a regular file, a folder,
/// something else, or nothing that can be read.
EntryStatus entryStatus(const QString &path);

struct DirectoryEntry
{
    QString name;
    EntryStatus status;
};
Q_DECLARE_TYPEINFO(DirectoryEntry, Q_MOVABLE_TYPE);

/// The entries of `folder` as entryNames() gives them, each with its status
/// as entryStatus() would read it, in one pass over the folder.
QVector<DirectoryEntry> entriesWithStatus(const QString &folder);

#endif
