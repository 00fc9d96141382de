// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/moveflushes_freedesktop.h"

#include "platform/folder.h"
#include "platform/trashfolders_freedesktop.h"

#include <algorithm>
#include <chrono>

namespace Freedesktop {

namespace {

// Renames made before the run flushes ahead of its batches' own flushes.
const int kRenamesFlushedAhead = 1024;

} // namespace

MoveFlushes::Flushes MoveFlushes::start(const Batch &current, const Batch &next)
{
    Flushes flushes;
    if (!m_tuning.durable)
        return flushes;
    for (const Batch *batch : {&current, &next}) {
        for (const PendingItem &p : *batch) {
            if (std::any_of(flushes.cbegin(), flushes.cend(),
                            [&](const auto &flush) { return flush.first == p.target(); }))
                continue;
            // Only descriptors cross to the flush thread, and a folder
            // replaced meanwhile is held till the run ends.
            flushes.emplace_back(p.target(), m_trash.startFlush(*p.target()));
        }
    }
    return flushes;
}

QHash<TrashTarget *, int> MoveFlushes::await(Flushes *flushes)
{
    QHash<TrashTarget *, int> errors;
    for (auto &[target, flush] : *flushes) {
        const int error = flush.get();
        errors.insert(target, error);
        if (error == 0)
            m_trash.noteFlushed(*target);
    }
    return errors;
}

void MoveFlushes::noteUnflushed(TrashTarget *target)
{
    if (m_tuning.durable)
        m_trash.noteUnflushed(target);
}

bool MoveFlushes::flushTarget(TrashTarget *target)
{
    if (!m_trash.flushTarget(*target))
        return false;
    m_trash.noteFlushed(*target);
    return true;
}

void MoveFlushes::flushAheadNowAndThen(TrashTarget *target)
{
    if (!m_tuning.durable || ++m_renamedSinceFlushAhead < kRenamesFlushedAhead)
        return;
    if (m_flushAhead.valid() && m_flushAhead.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    m_flushAhead = m_trash.startFlush(*target);
    m_renamedSinceFlushAhead = 0;
}

void MoveFlushes::finish()
{
    if (m_flushAhead.valid())
        m_flushAhead.wait();
}

} // namespace Freedesktop
