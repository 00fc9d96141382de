// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANDINGWATCH_FREEDESKTOP_H
#define LANDINGWATCH_FREEDESKTOP_H

// The watch on what lands: in a folder with many items in a batch, the
// names that arrive in it are watched from before the batch's judging, and
// what landed of an item is looked up only where the watch told its name
// (or cannot tell): nothing can take a name without the kernel telling it
// in the call that takes it.

#include "platform/batchinflight_freedesktop.h"
#include "platform/folder.h"
#include "platform/openfolder_freedesktop.h"
#include "platform/posixfs.h"

#include <QByteArray>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace Freedesktop {

class ItemRename;
class MoveCall;

/// The folders of a move whose arrivals are watched, and the items renamed
/// out of them whose landing is left to the watch to vouch for.
class LandingWatch
{
public:
    LandingWatch(const TrashTuning &tuning, MoveCall &call, ItemRename &rename)
        : m_tuning(tuning), m_call(call), m_rename(rename)
    {}
    LandingWatch(const LandingWatch &) = delete;
    LandingWatch &operator=(const LandingWatch &) = delete;

    /// Starts telling the names that arrive in `folder`, where `items` of
    /// the batch lie in it, many, and its file system reports every change:
    /// from then on a rename out of it needs no lookup of what landed,
    /// unless the watch told its name. A few folders at most, each tried
    /// once.
    void watch(const OpenFolder *folder, int items);
    /// Whether the names that arrive in `folder` are told.
    bool isWatching(const OpenFolder *folder) const;

    /// Leaves the check of what landed of `p`, renamed in, to the watch.
    void leaveToWatch(PendingItem *p) { m_unchecked.push_back(p); }
    /// Whether enough items are left to the watch to check them now.
    bool checkDue() const;
    /// Checks what landed of each item left to the watch whose folder's
    /// watch told its name since its judging, or cannot tell; one that fails
    /// the check leaves `moved`, and the run is told it did not move after
    /// all. Each item left keeps its info file once it passes.
    void checkLeft(std::vector<PendingItem *> *moved);

private:
    /// Where `folder` is in m_arrivals; -1 where it is not.
    int indexOf(const OpenFolder *folder) const;
    /// The names that arrived in `folder` since the last call; none where
    /// the kernel cannot tell them all.
    std::optional<QSet<QByteArray>> arrivalsIn(const OpenFolder *folder);
    void checkLanding(PendingItem *p, std::vector<PendingItem *> *moved);

    const TrashTuning &m_tuning;
    MoveCall &m_call;
    ItemRename &m_rename;
    /// The folders whose arrivals are watched, or were tried.
    std::vector<std::pair<const OpenFolder *, NameWatch>> m_arrivals;
    /// The items renamed in whose landing is left to the watch.
    std::vector<PendingItem *> m_unchecked;
};

} // namespace Freedesktop

#endif
