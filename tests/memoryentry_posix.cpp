// SPDX-License-Identifier: GPL-3.0-or-later
#include "memoryfs.h"

// The freedesktop trash names its entries by their trash names, and tells
// an entry by its device and inode.

EntryIdentity memoryIdentity(quint64 node)
{
    EntryIdentity identity;
    identity.device = 1;
    identity.inode = node;
    return identity;
}

quint64 memoryNodeOf(const EntryIdentity &identity)
{
    return identity.inode;
}

TrashEntry memoryTrashEntry(const QByteArray &key, const QString &)
{
    TrashEntry entry;
    entry.trashName = key;
    return entry;
}

QByteArray memoryTrashKey(const TrashEntry &entry)
{
    return entry.trashName;
}
