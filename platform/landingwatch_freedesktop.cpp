// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/landingwatch_freedesktop.h"

#include "platform/itemrename_freedesktop.h"
#include "platform/movecall_freedesktop.h"

#include <QHash>

#include <algorithm>

namespace Freedesktop {

namespace {

// A folder with this many items in a batch has the names that arrive in it
// watched, the first few such folders of a move: each watch holds a
// descriptor for the whole move.
const int kLeastWatchedItems = 32;
const size_t kMostWatchedFolders = 4;

// Items renamed, where a watch vouches for them, before the watch is read
// and what landed of those it told is checked: a few hundred, so that a
// name taken twice over is put back soon after the rename.
const size_t kCheckedTogether = 256;

} // namespace

void LandingWatch::watch(const OpenFolder *folder, int items)
{
    if (items < kLeastWatchedItems)
        return;
    if (indexOf(folder) >= 0 || m_arrivals.size() >= kMostWatchedFolders || !folder->fileSystem.reportsEveryChange)
        return;
    m_arrivals.emplace_back(folder, NameWatch::on(folder->fd.get(), NameWatch::Change::Arrived));
}

int LandingWatch::indexOf(const OpenFolder *folder) const
{
    for (size_t i = 0; i < m_arrivals.size(); ++i) {
        if (m_arrivals[i].first == folder)
            return int(i);
    }
    return -1;
}

bool LandingWatch::isWatching(const OpenFolder *folder) const
{
    const int watched = indexOf(folder);
    return watched >= 0 && m_arrivals[watched].second.isWatching();
}

std::optional<QSet<QByteArray>> LandingWatch::arrivalsIn(const OpenFolder *folder)
{
    QSet<QByteArray> names;
    const int watched = indexOf(folder);
    if (watched < 0 || !m_arrivals[watched].second.takeNames(&names))
        return std::nullopt;
    return names;
}

bool LandingWatch::checkDue() const
{
    return m_unchecked.size() >= kCheckedTogether;
}

void LandingWatch::checkLeft(std::vector<PendingItem *> *moved)
{
    // Read after the renames: a name taken before a rename was told
    // before it, by the kernel, in the call that took it.
    QHash<const OpenFolder *, std::optional<QSet<QByteArray>>> arrived;
    for (PendingItem *p : m_unchecked) {
        const OpenFolder *folder = m_call.folderOf(p->index());
        auto names = arrived.find(folder);
        if (names == arrived.end())
            names = arrived.insert(folder, arrivalsIn(folder));
        if (!*names || (*names)->contains(m_call.entry(p->index()).name))
            checkLanding(p, moved);
        else
            p->info().keep();
    }
    m_unchecked.clear();
}

void LandingWatch::checkLanding(PendingItem *p, std::vector<PendingItem *> *moved)
{
    ItemStat landed;
    const StayReason refusal = m_rename.checkLanded(*p, &landed);
    if (refusal != StayReason::None) {
        m_call.stayAfterAll(p->index(), refusal);
        p->info().takeBack();
        moved->erase(std::find(moved->begin(), moved->end(), p));
        return;
    }
    const OpenFolder *folder = m_call.folderOf(p->index());
    if (!isJudgedItem(m_call.entry(p->index()).identity, landed.st, folder->fileSystem.lastingInodes)) {
        // Something else took the name and cannot go back (see
        // checkLanded): it is what lies in the trash now.
        MoveOutcome &outcome = m_call.outcome(p->index());
        if (m_tuning.measureSizes)
            outcome.measuredAs(m_rename.spaceInTrash(*p, landed.st));
        outcome.entry.item = identityOf(landed.st);
    }
    p->info().keep();
}

} // namespace Freedesktop
