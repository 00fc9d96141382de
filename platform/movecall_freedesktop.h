// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MOVECALL_FREEDESKTOP_H
#define MOVECALL_FREEDESKTOP_H

// One call of SystemTrash::moveToTrash as the rooms of the freedesktop move share
// it: the items handed over, the open folder each lies in, what became of
// each, and the watch that is told as they settle.

#include "platform/folder.h"
#include "platform/openfolder_freedesktop.h"
#include "platform/stayreason.h"

#include <QVector>

#include <utility>

namespace Freedesktop {

/// The items of one call of SystemTrash::moveToTrash, each with its folder and
/// its outcome, told to the call's watch.
class MoveCall
{
public:
    /// `folders` holds the folder of each of `items`, in order.
    MoveCall(const QVector<TrashItem> &items, QVector<const OpenFolder *> folders, const MoveWatch &watch);
    MoveCall(const MoveCall &) = delete;
    MoveCall &operator=(const MoveCall &) = delete;

    int size() const { return m_items.size(); }
    /// The folder item `i` lies in.
    const OpenFolder *folderOf(int i) const { return m_folders.at(i); }
    const FolderEntry &entry(int i) const { return m_items.at(i).entry; }
    MoveOutcome &outcome(int i) { return m_outcomes[i]; }

    /// Whether the watch asks the run to stop; once it has, for good.
    bool stopRequested();
    /// Item `i` stays, for `reason`, the system's `error` behind it.
    void stay(int i, StayReason reason, int error = 0);
    /// The item `i`, told moved already, stays after all.
    void stayAfterAll(int i, StayReason reason, int error = 0);
    /// Tells the watch that the move of item `i` is settled, moved or not.
    void tellSettled(int i) const;
    /// Whether the name of item `i` can be an entry's in a folder; it stays
    /// where not.
    bool hasEntryName(int i);

    /// Logs each item that stays, with why.
    void logStays() const;
    /// The outcome of each item, in order: what the call returns.
    QVector<MoveOutcome> takeOutcomes() { return std::move(m_outcomes); }

private:
    const QVector<TrashItem> &m_items;
    const QVector<const OpenFolder *> m_folders;
    const MoveWatch &m_watch;
    QVector<MoveOutcome> m_outcomes;
    bool m_stopped = false;
};

} // namespace Freedesktop

#endif
