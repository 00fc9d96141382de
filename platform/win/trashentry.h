// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRASHENTRY_H
#define TRASHENTRY_H

#include "entryidentity.h"

#include <QString>

/// Where a moved item lies in the shell's recycle bin, as far as the shell
/// tells: the bin names its items by the folder each was deleted from and
/// its name, so the entry keeps the path as the shell was given it; where
/// the shell told it, the new item in the bin; and what tells the item
/// among others of its path, which the bin keeps and shows: its own
/// creation and write times as the listing found them (which also tell it
/// again once back), a file's size, and the span of the call that moved it.
struct TrashEntry
{
    QString originalPath;    ///< as the shell took it: C:\… or \\server\share\…
    quint64 movedAfter = 0;  ///< the call that moved it began, in FILETIME ticks (UTC)
    quint64 movedBefore = 0; ///< and had ended
    EntryIdentity item;
    QString binItem;  ///< the item in the bin by the shell's parsing name; empty where the shell did not tell
    qint64 size = -1; ///< a file's own size in bytes; -1 for a folder or a link, and where not recorded

    bool isValid() const { return !originalPath.isEmpty(); }
};

#endif
