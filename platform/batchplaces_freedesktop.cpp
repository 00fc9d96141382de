// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/batchplaces_freedesktop.h"

#include "platform/movecall_freedesktop.h"
#include "platform/mounttable.h"
#include "platform/trashfolders_freedesktop.h"

namespace Freedesktop {

BatchPlaces BatchPlaces::find(TrashState &trash, const MoveCall &call, int start, int end)
{
    BatchPlaces batch;
    QHash<quint64, TrashTarget *> targets;
    for (int i = start; i < end; ++i) {
        const OpenFolder *folder = call.folderOf(i);
        const auto known = batch.m_places.find(folder);
        if (known != batch.m_places.end()) {
            ++known->m_items;
            continue;
        }
        Place &place = batch.m_places[folder];
        place.m_items = 1;
        find(&place, trash, *folder, &targets);
    }
    return batch;
}

void BatchPlaces::find(Place *place, TrashState &trash, const OpenFolder &folder,
                       QHash<quint64, TrashTarget *> *targets)
{
    if (!folder.fd.isValid()) {
        place->m_refusal = StayReason::FolderNotOpen;
        return;
    }
    place->m_folderPath = folder.currentPath();
    const ItemPlace where{folder.st.st_dev, folder.mountId};
    if (!targets->contains(where.key()))
        targets->insert(where.key(), trash.targetFor(where, place->m_folderPath));
    TrashTarget *target = targets->value(where.key());
    if (target->refusal() != StayReason::None || target->dirStat.st_dev != where.device) {
        place->m_refusal = StayReason::NoUsableTrash;
        return;
    }
    place->m_recordedFolder = place->m_folderPath;
    if (!target->topdir.isEmpty()) {
        // A mount's trash records paths relative to the mount's top.
        if (!isInside(place->m_folderPath, target->topdir)) {
            place->m_refusal = StayReason::NotUnderTrashTop;
            return;
        }
        place->m_recordedFolder = place->m_folderPath.mid(target->topdir == "/" ? 1 : target->topdir.size() + 1);
    }
    place->m_target = target;
}

const Place &BatchPlaces::of(const OpenFolder *folder) const
{
    static const Place nowhere;
    const auto found = m_places.constFind(folder);
    return found == m_places.cend() ? nowhere : *found;
}

QByteArray BatchPlaces::commonAncestor() const
{
    QByteArray common;
    bool first = true;
    bool allSame = true;
    for (const Place &place : m_places) {
        if (place.m_folderPath.isEmpty())
            continue;
        if (first) {
            common = place.m_folderPath;
            first = false;
            continue;
        }
        int same = 0;
        const int limit = qMin(common.size(), place.m_folderPath.size());
        while (same < limit && common.at(same) == place.m_folderPath.at(same))
            ++same;
        allSame = allSame && same == common.size() && same == place.m_folderPath.size();
        common.truncate(same);
    }
    if (allSame)
        return common;
    // The bytes in common may end inside a name: the folder above it.
    const int slash = common.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : common.left(slash);
}

QVector<QByteArray> BatchPlaces::mountsBelow(const QVector<QByteArray> &mounts) const
{
    const QByteArray folder = commonAncestor();
    if (folder.isEmpty())
        return mounts;
    QVector<QByteArray> below;
    for (const QByteArray &point : mounts) {
        if (point != folder && isInside(point, folder))
            below.append(point);
    }
    return below;
}

void BatchPlaces::beforeBatch() const
{
    for (const Place &place : m_places) {
        if (place.m_target)
            place.m_target->beforeBatch();
    }
}

} // namespace Freedesktop
