// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ENTRYIDENTITY_H
#define ENTRYIDENTITY_H

#include <QtGlobal>

/// What tells an entry of a folder from anything that takes its name later,
/// as a folder listing shows it: Windows gives no file number there, so the
/// entry's own creation and last-write times stand for it.
struct EntryIdentity
{
    quint64 created = 0; ///< in FILETIME ticks
    quint64 written = 0;

    bool operator==(const EntryIdentity &other) const { return created == other.created && written == other.written; }
    bool operator!=(const EntryIdentity &other) const { return !(*this == other); }
};

#endif
