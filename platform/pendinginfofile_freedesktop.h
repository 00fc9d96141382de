// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PENDINGINFOFILE_FREEDESKTOP_H
#define PENDINGINFOFILE_FREEDESKTOP_H

// The info file of one item on its way into the trash, an object that takes
// itself back unless its item stays in the trash; and the count of those
// held open without a name.

#include "platform/posixfs.h"

#include <QByteArray>

#include <utility>

namespace Freedesktop {

class TrashState;
class TrashTarget;

/// The info files without a name that a move holds open, each by its
/// descriptor until it has its name, and how many the batch being written
/// may hold.
class NamelessInfoFiles
{
public:
    /// The batch about to be written may hold `share` of its own, beside
    /// those that the batch before still holds.
    void shareOut(int share)
    {
        m_share = share;
        m_limit = m_open + share;
    }
    /// Whether one more may be held open now.
    bool mayHoldAnother() const { return m_open < m_limit; }
    /// Whether the batch's share is a fair one (see kLeastNamelessShare).
    bool shareIsFair() const { return m_share >= kLeastNamelessShare; }
    int heldOpen() const { return m_open; }

    void opened() { ++m_open; }
    void closed() { --m_open; }

private:
    int m_open = 0;  ///< info files without a name held open
    int m_limit = 0; ///< how many may be held open while this batch is written
    int m_share = 0; ///< how many of those are this batch's
};

/// The info file of an item on its way into the trash: written in full
/// where no trash client reads it (in the run's own folder, without a name
/// or under one of its own), then given its name in info/, never
/// replacing anything. Unless kept, once its item is in the trash, it takes
/// itself back, whatever it has become: one without a name vanishes with
/// its descriptor, one with a name is removed (and, should that fail, tried
/// again before the run ends).
class PendingInfoFile
{
public:
    enum class Written {
        Done,
        Failed,
        Later
    };

    PendingInfoFile() = default;
    /// For the trash folder `target` of `trash`; `nameless` counts the
    /// files without a name held open.
    PendingInfoFile(TrashState *trash, TrashTarget *target, NamelessInfoFiles *nameless)
        : m_trash(trash), m_target(target), m_heldOpen(nameless)
    {}
    ~PendingInfoFile() { takeBack(); }
    PendingInfoFile(PendingInfoFile &&other) noexcept { *this = std::move(other); }
    PendingInfoFile &operator=(PendingInfoFile &&other) noexcept;
    PendingInfoFile(const PendingInfoFile &) = delete;
    PendingInfoFile &operator=(const PendingInfoFile &) = delete;

    /// Writes `content` in full: without a name when `withoutName`, else
    /// in the run's own folder. With `mayWait`, where no descriptor is left
    /// it is left for later; Failed with errno set otherwise.
    Written write(const QByteArray &content, bool withoutName, bool mayWait);

    /// Gives it the name `infoName` in info/, from where it was written or
    /// from the name it has there, never replacing anything; -1 with errno
    /// where it cannot (EEXIST where something holds the name).
    int takeName(const QByteArray &infoName);

    /// Its item is in the trash: it is the item's, and stays.
    void keep();

    /// Takes it back now, under whichever name it has.
    void takeBack();

private:
    /// Written without a name, into `fd`: Done, or Failed with errno set.
    Written writeNameless(int fd, const QByteArray &content);
    /// Written in the run's own folder `folder`, under a name of its own.
    Written writeNamed(int folder, const QByteArray &content, bool mayWait);
    void closeNameless();

    TrashState *m_trash = nullptr;
    TrashTarget *m_target = nullptr;
    NamelessInfoFiles *m_heldOpen = nullptr;
    int m_nameless = -1;     ///< written without a name: its descriptor
    QByteArray m_unfinished; ///< or its name in the run's own folder
    QByteArray m_name;       ///< its name in info/, once it has one
};

} // namespace Freedesktop

#endif
