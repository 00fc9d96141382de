// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/movecall_freedesktop.h"

#include "platform/trashfolders_freedesktop.h"
#include "platform/trashinfo.h"

#include <cstring>
#include <utility>

namespace Freedesktop {

MoveCall::MoveCall(const QVector<TrashItem> &items, QVector<const OpenFolder *> folders, const MoveWatch &watch)
    : m_items(items), m_folders(std::move(folders)), m_watch(watch), m_outcomes(items.size())
{}

bool MoveCall::stopRequested()
{
    m_stopped = m_stopped || (m_watch.stopRequested && m_watch.stopRequested());
    return m_stopped;
}

void MoveCall::stay(int i, StayReason reason, int error)
{
    m_outcomes[i].stayed = reason;
    m_outcomes[i].systemError = error;
    m_outcomes[i].measuredAs(ItemSpace());
    m_outcomes[i].entry = TrashEntry();
}

void MoveCall::stayAfterAll(int i, StayReason reason, int error)
{
    const MoveOutcome told = m_outcomes.at(i);
    stay(i, reason, error);
    if (m_watch.itemTakenBack)
        m_watch.itemTakenBack(told);
}

void MoveCall::tellSettled(int i) const
{
    if (m_watch.itemSettled)
        m_watch.itemSettled(m_outcomes.at(i));
}

bool MoveCall::hasEntryName(int i)
{
    if (isEntryName(m_items.at(i).entry.name))
        return true;
    stay(i, StayReason::NotAnEntry);
    return false;
}

void MoveCall::logStays() const
{
    for (int i = 0; i < m_items.size(); ++i) {
        const MoveOutcome &outcome = m_outcomes.at(i);
        if (!outcome.moved())
            qCDebug(lcTrash, "%s stays: %s%s%s", m_items.at(i).entry.name.constData(), stayReasonText(outcome.stayed),
                    outcome.systemError ? ": " : "", outcome.systemError ? std::strerror(outcome.systemError) : "");
    }
}

} // namespace Freedesktop
