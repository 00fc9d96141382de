// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BATCHRECORD_FREEDESKTOP_H
#define BATCHRECORD_FREEDESKTOP_H

// What the run's record in each trash folder says of the batches in
// flight: the trash names their info files take or are about to take, each
// with its digest, so that a later run can take back what a dead one left.

#include "platform/batchinflight_freedesktop.h"

#include <QByteArray>
#include <QHash>

namespace Freedesktop {

class MoveCall;
class TrashTarget;

/// The record of the move's two batches in flight.
class BatchRecord
{
public:
    explicit BatchRecord(const MoveCall &call) : m_call(call) {}

    /// The line of the record that names `trashName`, of the digest `digest`.
    static QByteArray line(const QByteArray &trashName, quint64 digest);

    /// Writes the record in each trash folder the two batches go to, in
    /// place of the last one: for `current`, the trash names its info files
    /// are about to take; for `next`, the trash name each info file will
    /// take unless something holds it (the names given in this run, and
    /// those planned for `current`, count on) and its digest. A trash folder
    /// whose run folder cannot be had keeps none.
    void recordBatches(const Batch &current, Batch *next);

    /// Adds to the record the names that info files took in place of the
    /// ones it gives them.
    void recordNamesTakenOtherwise(const Batch &pending);

private:
    using NextAttempts = QHash<TrashTarget *, QHash<QByteArray, int>>;
    /// Gives `p` the trash name it is planned to take, the try after those
    /// `planned` gives its name in its trash folder.
    void plan(PendingItem *p, NextAttempts *planned) const;

    const MoveCall &m_call;
    /// The number of the next trash name of each name, per trash folder, past
    /// those planned for the batch whose info files have no names yet.
    NextAttempts m_planned;
};

} // namespace Freedesktop

#endif
