// SPDX-License-Identifier: GPL-3.0-or-later
#include "memoryfs.h"

// The shell's bin names its items by their parsing names and their
// original paths, and an entry is told by its times.

EntryIdentity memoryIdentity(quint64 node)
{
    EntryIdentity identity;
    identity.created = node;
    return identity;
}

quint64 memoryNodeOf(const EntryIdentity &identity)
{
    return identity.created;
}

TrashEntry memoryTrashEntry(const QByteArray &key, const QString &from)
{
    TrashEntry entry;
    entry.binItem = QString::fromLatin1(key);
    entry.originalPath = from.isEmpty() ? entry.binItem : from;
    return entry;
}

QByteArray memoryTrashKey(const TrashEntry &entry)
{
    return entry.binItem.toLatin1();
}
