// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BATCHINFOFILES_FREEDESKTOP_H
#define BATCHINFOFILES_FREEDESKTOP_H

// The info files of a move's batches: written in full where no trash client
// reads them, as many without a name as the descriptors left allow, then
// each given the first of its item's trash names free in info/.

#include "platform/batchinflight_freedesktop.h"
#include "platform/pendinginfofile_freedesktop.h"

#include <QByteArray>

namespace Freedesktop {

class MoveCall;
class Place;
class TrashState;
class TrashTarget;

/// Writes and names the info files of the move's batches.
class BatchInfoFiles
{
public:
    BatchInfoFiles(TrashState &trash, MoveCall &call) : m_trash(trash), m_call(call) {}
    BatchInfoFiles(const BatchInfoFiles &) = delete;
    BatchInfoFiles &operator=(const BatchInfoFiles &) = delete;

    /// Shares out the descriptors left now to the batch about to be
    /// written, as its info files without a name: the batch before may
    /// still hold its own.
    void shareOutDescriptors();

    /// Writes the info file of each item from `*next` to `end` whose folder
    /// has a trash in `places`, as long as descriptors allow; `*next`
    /// becomes the first item left for the next batch, or `end`.
    Batch write(const BatchPlaces &places, const QByteArray &date, int *next, int end);

    /// The text of the info file of item `i`, which lies in the folder that
    /// its trash records as `recordedFolder`, deleted at `date`.
    QByteArray contentOf(const QByteArray &recordedFolder, int i, const QByteArray &date) const;
    /// An info file for an item going to `target`, not written yet.
    PendingInfoFile infoFileFor(TrashTarget *target) { return PendingInfoFile(&m_trash, target, &m_nameless); }

    /// Gives each info file its final name: the first trash name of its item
    /// that it can take in info/ without replacing anything there.
    void name(Batch *pending);
    /// Gives the info file of `p`, from where it was written or from its
    /// name in info/, the first free name in info/ of its item's trash names,
    /// which becomes the item's trash name; false where it stays. A name
    /// that took a numbered trash name in this run goes on from the number
    /// after it: the thousands of items of one name (each chat's Img of each
    /// month) take theirs in one try each.
    bool takeInfoName(PendingItem *p);

    /// How many info files without a name are held open.
    int namelessHeldOpen() const { return m_nameless.heldOpen(); }

private:
    enum class Wrote {
        Item,
        Nothing,
        Later
    };
    /// Writes the info file of item `i` into `pending`, going to `place`;
    /// Later where the batch ends before it.
    Wrote writeOne(int i, const Place &place, const QByteArray &date, Batch *pending);

    TrashState &m_trash;
    MoveCall &m_call;
    NamelessInfoFiles m_nameless;
};

} // namespace Freedesktop

#endif
