// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/batchinfofiles_freedesktop.h"

#include "platform/movecall_freedesktop.h"
#include "platform/trashfolders_freedesktop.h"
#include "platform/trashinfo.h"

#include <cerrno>
#include <utility>

namespace Freedesktop {

namespace {

// Trash names tried for one item before it stays, their numbers leaping
// ever further: enough for any trash.
const int kMaxNameTries = 40;

} // namespace

void BatchInfoFiles::shareOutDescriptors()
{
    // Kept free besides the info files held open: the run's folder and
    // its record, an info file written there, the trash's flushes.
    const int spare = 8;
    // The batch before may still hold its own.
    m_nameless.shareOut(qBound(0, freeDescriptors() - spare - descriptorBudget().keptFree, m_trash.namelessBudget()));
}

Batch BatchInfoFiles::write(const BatchPlaces &places, const QByteArray &date, int *next, int end)
{
    Batch pending;
    for (; *next < end; ++*next) {
        const int i = *next;
        const Place &place = places.of(m_call.folderOf(i));
        if (!place.target()) {
            m_call.stay(i, place.refusal());
            continue;
        }
        if (!m_call.hasEntryName(i))
            continue;
        if (writeOne(i, place, date, &pending) == Wrote::Later)
            break;
    }
    return pending;
}

BatchInfoFiles::Wrote BatchInfoFiles::writeOne(int i, const Place &place, const QByteArray &date, Batch *pending)
{
    const bool namelessHere = place.target()->takesNamelessFiles();
    const bool withoutName = namelessHere && m_nameless.mayHoldAnother();
    // An info file written with a name costs one more rename than
    // one without: where a fair share could be held open, the batch
    // ends when the share is spent, and the next one takes the rest
    // the same way. Under a low limit on open files the rest is
    // written with names, not in many small batches of a flush each.
    if (namelessHere && !withoutName && m_nameless.shareIsFair() && !pending->empty())
        return Wrote::Later;
    // Not kept: a batch holds tens of thousands, and the text is
    // made again from the batch's date where it must be written again.
    const QByteArray content = contentOf(place.recordedFolder(), i, date);
    const quint64 digest = infoHash(content);
    PendingInfoFile info = infoFileFor(place.target());
    const PendingInfoFile::Written written = info.write(content, withoutName, !pending->empty());
    if (written == PendingInfoFile::Written::Later)
        return Wrote::Later; // once this batch lets go of its descriptors
    if (written == PendingInfoFile::Written::Failed) {
        m_call.stay(i, StayReason::InfoFileNotWritten, errno);
        return Wrote::Nothing;
    }
    pending->emplace_back(i, place.target(), digest, std::move(info));
    return Wrote::Item;
}

QByteArray BatchInfoFiles::contentOf(const QByteArray &recordedFolder, int i, const QByteArray &date) const
{
    const QByteArray &name = m_call.entry(i).name;
    const QByteArray path = recordedFolder.isEmpty() ? name
                            : recordedFolder == "/"  ? '/' + name
                                                     : recordedFolder + '/' + name;
    return infoFileContent(path, date);
}

void BatchInfoFiles::name(Batch *pending)
{
    dropFromBatch(pending, [&](PendingItem &p) { return !takeInfoName(&p); });
}

bool BatchInfoFiles::takeInfoName(PendingItem *p)
{
    const QByteArray &name = m_call.entry(p->index()).name;
    TrashTarget *target = p->target();
    const int first = target->nextAttemptFor(name);
    // Past the first few taken, the number leaps ever further: a trash
    // that holds a million items of one name already costs twenty tries,
    // not a million.
    qint64 step = 1;
    for (qint64 attempt = first, tries = 0; tries < kMaxNameTries && attempt < (qint64(1) << 30); ++tries) {
        const QByteArray trashName =
            attempt == p->recordedAttempt() ? p->recordedName() : trashNameFor(name, int(attempt), target->nameMax);
        const QByteArray infoName = trashName + kInfoSuffix;
        if (p->info().takeName(infoName) != 0) {
            if (errno == EEXIST) {
                attempt += step;
                if (tries >= 2)
                    step *= 2;
                continue;
            }
            m_call.stay(p->index(), StayReason::InfoFileNotWritten, errno);
            return false;
        }
        p->setTrashName(trashName);
        if (attempt > 1)
            target->noteAttemptTaken(name, int(attempt));
        return true;
    }
    m_call.stay(p->index(), StayReason::NoFreeTrashName);
    return false;
}

} // namespace Freedesktop
