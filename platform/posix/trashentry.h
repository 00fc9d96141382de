// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRASHENTRY_H
#define TRASHENTRY_H

#include "entryidentity.h"

#include <QByteArray>

#include <memory>

namespace Freedesktop {
struct TrashFolder;
}

/// Where a moved item lies in the freedesktop trash, and what tells that it
/// is still there as its move left it: the trash folder, held open as the
/// run checked it (so that a folder put in its place is never taken for
/// it), the item's name there, the digest of its info file as written, and
/// the item itself as it landed.
struct TrashEntry
{
    std::shared_ptr<const Freedesktop::TrashFolder> folder;
    QByteArray trashName;   ///< in files/; its info file's name in info/ with the suffix
    quint64 infoDigest = 0; ///< of its info file's content
    EntryIdentity item;

    bool isValid() const { return folder != nullptr; }
};

#endif
