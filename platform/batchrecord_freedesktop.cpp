// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/batchrecord_freedesktop.h"

#include "platform/movecall_freedesktop.h"
#include "platform/trashfolders_freedesktop.h"
#include "platform/trashinfo.h"

#include <utility>

namespace Freedesktop {

QByteArray BatchRecord::line(const QByteArray &trashName, quint64 digest)
{
    QByteArray line;
    appendRecordLine(&line, trashName, digest);
    return line;
}

void BatchRecord::recordBatches(const Batch &current, Batch *next)
{
    QHash<TrashTarget *, QByteArray> records;
    for (const PendingItem &p : current)
        appendRecordLine(&records[p.target()], p.recordedName(), p.digest());
    NextAttempts planned;
    for (PendingItem &p : *next) {
        plan(&p, &planned);
        QByteArray &record = records[p.target()];
        if (record.isEmpty())
            record.reserve(int(next->size()) * (p.recordedName().size() + 24));
        appendRecordLine(&record, p.recordedName(), p.digest());
    }
    m_planned = std::move(planned);
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        it.key()->journal().writeRecord(*it.key(), it.value());
}

void BatchRecord::plan(PendingItem *p, NextAttempts *planned) const
{
    const QByteArray &name = m_call.entry(p->index()).name;
    QHash<QByteArray, int> &nextAttempts = (*planned)[p->target()];
    auto attempt = nextAttempts.find(name);
    if (attempt == nextAttempts.end()) {
        const auto before = m_planned.constFind(p->target());
        const int afterPlanned = before == m_planned.constEnd() ? 1 : before->value(name, 1);
        attempt = nextAttempts.insert(name, qMax(p->target()->nextAttemptFor(name), afterPlanned));
    }
    const int recordedAttempt = attempt.value()++;
    p->recordAs(trashNameFor(name, recordedAttempt, p->target()->nameMax), recordedAttempt);
}

void BatchRecord::recordNamesTakenOtherwise(const Batch &pending)
{
    QHash<TrashTarget *, QByteArray> lines;
    for (const PendingItem &p : pending) {
        if (p.trashName() != p.recordedName())
            lines[p.target()] += line(p.trashName(), p.digest());
    }
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        it.key()->journal().appendToRecord(it.value());
}

} // namespace Freedesktop
