// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BATCHINFLIGHT_FREEDESKTOP_H
#define BATCHINFLIGHT_FREEDESKTOP_H

// A batch of a move whose info files are written: each item with its info
// file until the item is in the trash, and where the batch's items go.

#include "platform/batchplaces_freedesktop.h"
#include "platform/pendinginfofile_freedesktop.h"

#include <QByteArray>
#include <QVector>

#include <algorithm>
#include <utility>
#include <vector>

namespace Freedesktop {

class TrashTarget;

/// An item of a batch on its way into the trash, with its info file and the
/// names it takes.
class PendingItem
{
public:
    /// Item `index` of its call, going to `target` with the info file
    /// `info`, whose text has the digest `digest`.
    PendingItem(int index, TrashTarget *target, quint64 digest, PendingInfoFile info)
        : m_index(index), m_target(target), m_digest(digest), m_info(std::move(info))
    {}

    int index() const { return m_index; }
    TrashTarget *target() const { return m_target; }
    /// Of its info file's text.
    quint64 digest() const { return m_digest; }
    /// That info file, until the item is in the trash.
    PendingInfoFile &info() { return m_info; }

    /// Its name in files/, its info file's in info/ with the suffix.
    const QByteArray &trashName() const { return m_trashName; }
    void setTrashName(const QByteArray &trashName) { m_trashName = trashName; }

    /// The trash name the batch's record gives it.
    const QByteArray &recordedName() const { return m_recordedName; }
    /// The try of its trash names that gives that one.
    int recordedAttempt() const { return m_recordedAttempt; }
    void recordAs(const QByteArray &trashName, int attempt)
    {
        m_recordedName = trashName;
        m_recordedAttempt = attempt;
    }

private:
    int m_index = -1;
    TrashTarget *m_target = nullptr;
    quint64 m_digest = 0;
    PendingInfoFile m_info;
    QByteArray m_trashName;
    QByteArray m_recordedName;
    int m_recordedAttempt = 0;
};
using Batch = std::vector<PendingItem>;

/// Removes from `pending` each item for which `drops` holds: its info file
/// takes itself back.
template <typename Drops> void dropFromBatch(Batch *pending, Drops drops)
{
    pending->erase(std::remove_if(pending->begin(), pending->end(), drops), pending->end());
}

/// A batch whose info files are written: its items, and where they go.
class BatchInFlight
{
public:
    BatchInFlight() = default;
    /// `mounts` the mount points below the batch's folders, `date` the
    /// deletion date its info files give.
    BatchInFlight(BatchPlaces places, QVector<QByteArray> mounts, QByteArray date, Batch pending)
        : m_pending(std::move(pending)), m_places(std::move(places)), m_mounts(std::move(mounts)),
          m_date(std::move(date))
    {}

    Batch &pending() { return m_pending; }
    const Batch &pending() const { return m_pending; }
    const BatchPlaces &places() const { return m_places; }
    /// The mount points below the batch's folders.
    const QVector<QByteArray> &mounts() const { return m_mounts; }
    /// The deletion date its info files give.
    const QByteArray &date() const { return m_date; }

private:
    Batch m_pending;
    BatchPlaces m_places;
    QVector<QByteArray> m_mounts;
    QByteArray m_date;
};

} // namespace Freedesktop

#endif
