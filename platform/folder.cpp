// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder.h"

// Shared by every platform's trash: a batch of one folder is a batch of the
// trash with that folder on each item.
QVector<MoveOutcome> Folder::moveToTrash(const QVector<FolderEntry> &batch, Trash &trash) const
{
    QVector<TrashItem> items;
    items.reserve(batch.size());
    for (const FolderEntry &entry : batch)
        items.append({this, entry});
    return trash.moveToTrash(items);
}
