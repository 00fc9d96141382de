// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIZEWALK_WIN_H
#define SIZEWALK_WIN_H

// The space an item takes where it lies, both as the disk allocates it and
// as the recycle bin counts it, read from folder listings: a folder costs
// one call per bufferful of its entries, not one per file.

#include "platform/trashroom.h"

#include <QPair>
#include <QSet>

#include <string>

#include <windows.h>

namespace Windows {

/// One file on one volume, to count a file with several names once.
using FileKey = QPair<quint32, quint64>;

/// The space of the item at the long path `path`, which the listing found
/// as `data`, with everything inside when it is a folder: allocated as the
/// file system allocates it, a file of several names once over `seen`;
/// sizes as each name's own end of file. A link, junction or mounted
/// volume counts as itself and is not entered. Nothing where the item
/// cannot be opened.
ItemSpace spaceOfItem(const std::wstring &path, const WIN32_FIND_DATAW &data, QSet<FileKey> *seen);

} // namespace Windows

#endif
