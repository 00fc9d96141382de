// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ENTRYIDENTITY_H
#define ENTRYIDENTITY_H

#include <QtGlobal>

/// What tells an entry of a folder from anything that takes its name later,
/// read from the entry itself (of a link, the link): its device and inode;
/// and for file systems that number their inodes anew (FUSE file systems
/// such as exfat-fuse, once the kernel forgets them; overlayfs, which gives
/// a file its layer's device), what the entry is: its type, size and
/// modification time.
struct EntryIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    quint32 type = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

#endif
