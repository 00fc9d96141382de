// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vanishedinfofiles_freedesktop.h"

#include "platform/batchinfofiles_freedesktop.h"
#include "platform/itemrename_freedesktop.h"
#include "platform/movecall_freedesktop.h"
#include "platform/moveflushes_freedesktop.h"
#include "platform/trashfolders_freedesktop.h"
#include "platform/trashinfo.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace Freedesktop {

// Restores the info files that moved items lost while their batch ran. One pass finds the vanished
// ones and writes their content again, still unnamed; a second flushes each trash concerned and
// only then gives the files their names. An item that fails in either pass is recorded as staying
// and its move is undone. The order matters: a name must not appear before the content behind it
// has been flushed, when the run is durable.
void VanishedInfoFiles::rewrite(const std::vector<PendingItem *> &moved, const BatchInFlight &batch)
{
    nameAgain(writeAgain(moved, batch));
}

std::optional<QSet<QByteArray>> VanishedInfoFiles::trashNamesOfRemovedInfoFiles(TrashTarget *target)
{
    QSet<QByteArray> names;
    if (!target->takeRemovedInfoNames(&names))
        return std::nullopt;
    QSet<QByteArray> trashNames;
    for (const QByteArray &name : qAsConst(names)) {
        // Names without the suffix are dropped; "a.trashinfo" becomes "a", the form that
        // trashName() has.
        if (name.endsWith(kInfoSuffix))
            trashNames.insert(name.chopped(kInfoSuffixLength));
    }
    return trashNames;
}

bool VanishedInfoFiles::vanished(const PendingItem &p, RemovedNames *removedFrom)
{
    // Where the kernel tells what was removed from info/, only those
    // names are looked for; elsewhere each info file is, by its name: a
    // listing of info/ would cost as much again as the trash held before
    // the run.
    auto removed = removedFrom->find(p.target());
    // Taking the names uses them up, so the first item of a trash asks and the answer, even an
    // empty optional, is kept for the others.
    if (removed == removedFrom->end())
        removed = removedFrom->insert(p.target(), trashNamesOfRemovedInfoFiles(p.target()));
    // A name told as removed is still looked up below, since a file may have that name again.
    if (*removed && !(*removed)->contains(p.trashName()))
        return false;
    const QByteArray infoName = p.trashName() + kInfoSuffix;
    struct stat info;
    return ::fstatat(p.target()->info.get(), infoName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0;
}

std::vector<PendingItem *> VanishedInfoFiles::writeAgain(const std::vector<PendingItem *> &moved,
                                                         const BatchInFlight &batch)
{
    RemovedNames removedFrom;
    std::vector<PendingItem *> rewritten;
    for (PendingItem *p : moved) {
        if (!vanished(*p, &removedFrom))
            continue;
        struct stat item;
        if (::fstatat(p->target()->files.get(), p->trashName().constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // emptied with its info file: the user's own choice
        p->info() = m_infoFiles.infoFileFor(p->target());
        const QByteArray content = m_infoFiles.contentOf(
            batch.places().of(m_call.folderOf(p->index())).recordedFolder(), p->index(), batch.date());
        // The content is built anew, so it must hash to the digest kept in the item before
        // anything is written; a mismatch sends the item back just as a failed write does.
        if (infoHash(content) == p->digest()
            && p->info().write(content, false, false) == PendingInfoFile::Written::Done)
            rewritten.push_back(p);
        else
            goBackWithoutInfoFile(p, StayReason::InfoFileNotWritten, errno);
    }
    return rewritten;
}

void VanishedInfoFiles::nameAgain(const std::vector<PendingItem *> &rewritten)
{
    // One flush serves all items of a trash: three items in one trash cost one flush, and if it
    // fails all three go back with its errno. 0 stands for flushed, or for no flush needed.
    QHash<TrashTarget *, int> flushErrors;
    for (const PendingItem *p : rewritten) {
        if (!flushErrors.contains(p->target()))
            flushErrors.insert(p->target(), !m_tuning.durable || m_flushes.flushTarget(p->target()) ? 0 : errno);
    }
    for (PendingItem *p : rewritten) {
        const int flushError = flushErrors.value(p->target());
        if (flushError == 0 && p->info().takeName(p->trashName() + kInfoSuffix) == 0) {
            // The name is on disk with the run's last flush.
            p->info().keep();
            m_flushes.noteUnflushed(p->target());
            continue;
        }
        goBackWithoutInfoFile(p, flushError ? StayReason::NotFlushed : StayReason::InfoFileNotWritten,
                              flushError ? flushError : errno);
    }
}

void VanishedInfoFiles::goBackWithoutInfoFile(PendingItem *p, StayReason reason, int error)
{
    m_call.stayAfterAll(p->index(), reason, error);
    p->info().takeBack();
    // If this fails too, the item remains in files/ with no info file, and the warning is the only
    // further step.
    if (!m_rename.putBack(*p))
        qCWarning(lcTrash, "%s is in the trash without its info file: %s", m_call.entry(p->index()).name.constData(),
                  std::strerror(errno));
}

} // namespace Freedesktop
