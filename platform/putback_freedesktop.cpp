// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/putback.h"

#include "platform/datahome.h"
#include "platform/openfolder_freedesktop.h"
#include "platform/posixfs.h"
#include "platform/trashfolders_freedesktop.h"
#include "platform/trashinfo.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// The freedesktop.org trash's own restore: each item is renamed from files/
// back to the path its info file records, never over anything there, and
// then its info file is removed. Everything goes through the trash folders'
// descriptors as the run that moved the items opened and checked them.
//
// Only an entry still as its run left it goes back: its info file holds the
// very text the run wrote (by its digest), and what lies in files/ under its
// name is the item that landed there. Anything else is the user's or another
// client's doing and is left alone.
//
// Order, so that a kill or a power cut can never lose an item: per batch,
// a record of the entries about to go back (each trash name and its info
// file's digest, as a run keeps for the info files it writes) is written in
// the put-back's own folder and made durable first. Then each item is
// renamed back; where the file system commits renames in the order made
// (one with a journal), its info file is taken out of info/ right after it,
// since that can never reach the disk before the rename. Elsewhere the
// batch's renames are made durable first, then their info files taken out.
// An item is therefore always either in files/ with its info file, or back
// in its place; the one state in between is an item back in place whose
// info file is still in info/ (killed between the two steps, or a power cut
// before the second reached the disk). Trash clients show such an info file
// as an entry whose file is missing; restoring it does nothing, emptying
// the trash removes only it. The next run or put-back on that trash takes
// it away: the record names it, its item is no longer in files/, and its
// content is the run's own. Never the other way round: an item in files/
// without an info file is one no client can restore, and the next emptying
// deletes it.
//
// An info file is taken out of info/ by a rename into the put-back's own
// folder, where no client reads it, and removed from there once the
// put-back has returned, on a thread of its own: on a disk that discards
// each freed block at once, a removal waits on the disk many times as long
// as a rename, and the summary need not wait for it. A put-back killed
// before it is done leaves them to the next run on that trash, which takes
// them away with the rest of a dead run's folder.
//
// A folder goes back whole, in one rename, as it came.

using namespace Freedesktop;

namespace {

/// An entry checked and about to go back.
struct Returning
{
    int index = -1;
    TrashTarget *target = nullptr;
    QByteArray parentPath; ///< the folder it came from
    QByteArray name;       ///< its name there
};

/// Whether `st` is the item that landed in the trash as `identity`: the
/// same inode where the file system keeps them, and, since a number freed
/// is soon given again, still of the type, size and time it landed with.
bool isTrashedItem(const EntryIdentity &identity, const struct stat &st, bool lastingInodes)
{
    const EntryIdentity now = identityOf(st);
    return isJudgedItem(identity, st, lastingInodes) && now.type == identity.type && now.size == identity.size
           && now.modifiedNs == identity.modifiedNs;
}

/// The content of the info file `name` in `infoFd`, read through no link and
/// never waiting on a pipe; false with errno set when it cannot be read.
bool readInfoFile(int infoFd, const char *name, QByteArray *content)
{
    const Fd fd(::openat(infoFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return false;
    // An info file is a line or two: one read takes it whole, and a read
    // that leaves room is the end of a regular file.
    char buffer[4096];
    content->clear();
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        content->append(buffer, int(n));
        if (size_t(n) < sizeof buffer)
            return true;
        if (content->size() > 65536) {
            errno = EFBIG;
            return false;
        }
    }
}

/// One call of putBackFromTrash, in batches as large as a run's.
class PutBack
{
public:
    PutBack(const QVector<TrashEntry> &entries, const PutBackWatch &watch, QVector<PutBackOutcome> &outcomes)
        : m_entries(entries), m_watch(watch), m_outcomes(outcomes)
    {}

    void putBackBatch(int start, int end)
    {
        QVector<Returning> checked;
        for (int i = start; i < end; ++i) {
            Returning r;
            if (check(i, &r))
                checked.append(r);
            else
                settle(i);
        }
        recordBatch(&checked);
        QHash<TrashTarget *, QVector<int>> awaitingFlush;
        for (const Returning &r : qAsConst(checked)) {
            if (stopRequested()) {
                keep(r.index, KeptReason::Stopped);
            } else if (moveBack(r)) {
                if (r.target->ordersRenames)
                    takeInfoFileAway(r.target, infoNameOf(r.index));
                else
                    awaitingFlush[r.target].append(r.index);
            }
            settle(r.index);
        }
        for (auto it = awaitingFlush.cbegin(); it != awaitingFlush.cend(); ++it) {
            // Should the flush fail, the info files stay: an entry whose file
            // is missing is harmless, an item without its info file is not.
            if (!flushFileSystem(it.key()->files.get())) {
                qCWarning(lcTrash, "cannot flush the items put back: their info files stay: %s", std::strerror(errno));
                continue;
            }
            for (const int index : it.value())
                takeInfoFileAway(it.key(), infoNameOf(index));
        }
    }

    /// Makes everything put back durable; the put-back's own folder goes
    /// with the trash state.
    void finish()
    {
        m_trash->retryOrphans();
        for (TrashTarget *target : m_trash->adopted()) {
            if (!flushFileSystem(target->files.get()))
                qCWarning(lcTrash, "cannot flush the items put back: %s", std::strerror(errno));
        }
        for (int i = 0; i < m_outcomes.size(); ++i) {
            const PutBackOutcome &outcome = m_outcomes.at(i);
            if (!outcome.back())
                qCDebug(lcTrash, "%s stays in the trash: %s%s%s", m_entries.at(i).trashName.constData(),
                        keptReasonKey(outcome.kept), outcome.systemError ? ": " : "",
                        outcome.systemError ? std::strerror(outcome.systemError) : "");
        }
    }

    /// The trash folders of the put-back, with the info files it set aside.
    std::unique_ptr<TrashState> releaseTrash() { return std::move(m_trash); }

private:
    bool stopRequested()
    {
        m_stopped = m_stopped || (m_watch.stopRequested && m_watch.stopRequested());
        return m_stopped;
    }

    bool keep(int i, KeptReason reason, int error = 0)
    {
        m_outcomes[i].kept = reason;
        m_outcomes[i].systemError = error;
        return false;
    }

    void settle(int i)
    {
        if (m_watch.itemSettled)
            m_watch.itemSettled(i, m_outcomes.at(i));
    }

    QByteArray infoNameOf(int i) const { return m_entries.at(i).trashName + kInfoSuffix; }

    /// Takes the info file `infoName` of an item back in its place out of
    /// info/: set aside for later where it can be, else removed now.
    void takeInfoFileAway(TrashTarget *target, const QByteArray &infoName)
    {
        if (!target->journal().setAside(*target, target->info.get(), infoName))
            m_trash->removeInfoFile(target, infoName);
    }

    /// The run's trash folder of `entry`, taken up once per put-back; null
    /// when it is no longer where the run found it.
    TrashTarget *targetOf(const TrashEntry &entry)
    {
        auto known = m_targets.constFind(entry.folder.get());
        if (known != m_targets.constEnd())
            return known.value();
        TrashTarget *target = m_trash->adopt(*entry.folder);
        m_targets.insert(entry.folder.get(), target);
        return target;
    }

    /// Whether entry `i` is still as its run left it, and where it goes back.
    bool check(int i, Returning *r)
    {
        const TrashEntry &entry = m_entries.at(i);
        if (!entry.isValid())
            return keep(i, KeptReason::NoRestore);
        if (stopRequested())
            return keep(i, KeptReason::Stopped);
        r->index = i;
        r->target = targetOf(entry);
        if (!r->target)
            return keep(i, KeptReason::NotInTrash);
        QByteArray info;
        if (!readInfoFile(r->target->info.get(), infoNameOf(i).constData(), &info))
            return keep(i, errno == ENOENT ? KeptReason::NotInTrash : KeptReason::Unreadable, errno);
        if (infoHash(info) != entry.infoDigest)
            return keep(i, KeptReason::ChangedInTrash);
        ItemStat item;
        if (!statItem(r->target->files.get(), entry.trashName.constData(), false, &item))
            return keep(i, errno == ENOENT ? KeptReason::NotInTrash : KeptReason::Unreadable, errno);
        if (!isTrashedItem(entry.item, item.st, r->target->fileSystem.lastingInodes))
            return keep(i, KeptReason::ChangedInTrash);
        // The path as the run wrote it: absolute, or under the mount's top.
        const QByteArray recorded = recordedPathIn(info);
        const QByteArray path = recorded.startsWith('/') || r->target->topdir.isEmpty() ? recorded
                                : r->target->topdir == "/"                              ? '/' + recorded
                                                           : r->target->topdir + '/' + recorded;
        const int slash = path.lastIndexOf('/');
        if (slash < 0 || !isEntryName(path.mid(slash + 1)))
            return keep(i, KeptReason::ChangedInTrash);
        r->parentPath = slash == 0 ? QByteArray("/") : path.left(slash);
        r->name = path.mid(slash + 1);
        return true;
    }

    /// Writes the batch's record in each trash folder it comes from and makes
    /// it durable before anything goes back; an item whose trash cannot
    /// make it durable stays.
    void recordBatch(QVector<Returning> *checked)
    {
        QHash<TrashTarget *, QByteArray> records;
        for (const Returning &r : qAsConst(*checked))
            appendRecordLine(&records[r.target], m_entries.at(r.index).trashName, m_entries.at(r.index).infoDigest);
        QHash<TrashTarget *, int> flushErrors;
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            // Without a record, a kill could leave an entry whose file is
            // missing for good: worth a warning, not a refusal.
            if (!it.key()->journal().writeRecord(*it.key(), it.value()))
                qCWarning(lcTrash, "the put-back keeps no record in this trash");
            flushErrors.insert(it.key(), flushFileSystem(it.key()->files.get()) ? 0 : errno);
        }
        QVector<Returning> kept;
        for (const Returning &r : qAsConst(*checked)) {
            if (const int error = flushErrors.value(r.target)) {
                keep(r.index, KeptReason::NotFlushed, error);
                settle(r.index);
            } else {
                kept.append(r);
            }
        }
        *checked = kept;
    }

    /// The folder at `path`, opened as itself: reached through no link on
    /// the way, as the path was written free of links. -1 with `reason`
    /// set otherwise. The last one is kept, as a kind's items share it.
    int parentFolder(const QByteArray &path, KeptReason *reason, int *error)
    {
        if (path != m_parentPath) {
            m_parentPath = path;
            m_parent.reset(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            m_parentError = m_parent.isValid() ? 0 : errno;
            if (m_parent.isValid() && currentPathOf(m_parent.get()) != path) {
                m_parent.reset();
                m_parentError = ENOENT;
            }
        }
        *error = m_parentError;
        *reason = m_parentError == ENOENT || m_parentError == ENOTDIR || m_parentError == ELOOP
                      ? KeptReason::FolderGone
                      : KeptReason::Unreadable;
        return m_parent.get();
    }

    /// Renames the item of `r` back to its place, never over anything, and
    /// checks that what came back is the item the run moved; false, with
    /// the reason kept, when it stays in the trash.
    bool moveBack(const Returning &r)
    {
        const TrashEntry &entry = m_entries.at(r.index);
        KeptReason reason = KeptReason::None;
        int error = 0;
        const int parent = parentFolder(r.parentPath, &reason, &error);
        if (parent < 0)
            return keep(r.index, reason, error);
        const char *name = r.name.constData();
        if (renameNoReplace(r.target->files.get(), entry.trashName.constData(), parent, name, OldName::OursAlone,
                            reservationRecorded(r, ReservedAt::Place))
            != 0) {
            error = errno;
            struct stat still;
            if (error == EEXIST)
                return keep(r.index, KeptReason::PlaceTaken);
            if (error == ENOENT
                && ::fstatat(r.target->files.get(), entry.trashName.constData(), &still, AT_SYMLINK_NOFOLLOW) != 0)
                return keep(r.index, KeptReason::NotInTrash);
            // Its folder was removed, or now lies on another file system.
            return keep(r.index, error == ENOENT || error == EXDEV ? KeptReason::FolderGone : KeptReason::RestoreFailed,
                        error);
        }
        ItemStat back;
        if (statItem(parent, name, false, &back)
            && isJudgedItem(entry.item, back.st, r.target->fileSystem.lastingInodes))
            return true;
        // Something took the entry's name in files/ a moment before: it goes
        // back there, and the entry stays as it is.
        if (renameNoReplace(parent, name, r.target->files.get(), entry.trashName.constData(), OldName::Shared,
                            reservationRecorded(r, ReservedAt::Files))
            != 0)
            qCWarning(lcTrash, "%s took the place of an entry being put back and stays at %s/%s",
                      entry.trashName.constData(), r.parentPath.constData(), name);
        return keep(r.index, KeptReason::ChangedInTrash);
    }

    /// Records in the put-back's record the empty file or folder made to
    /// hold a name for the entry of `r`, where its file system has no rename
    /// that refuses to replace: a kill before the rename takes its place
    /// leaves it to the next run on that trash, which takes it away.
    ReservationNoted reservationRecorded(const Returning &r, ReservedAt where) const
    {
        const QByteArray &trashName = m_entries.at(r.index).trashName;
        TrashTarget *target = r.target;
        return [&trashName, target, where](const struct stat &st) {
            QByteArray line;
            appendReservationLine(&line, {trashName, where, S_ISDIR(st.st_mode), st.st_mtim});
            target->journal().appendToRecord(line);
        };
    }

    const QVector<TrashEntry> &m_entries;
    const PutBackWatch &m_watch;
    QVector<PutBackOutcome> &m_outcomes;
    std::unique_ptr<TrashState> m_trash = std::make_unique<TrashState>();
    QHash<const TrashFolder *, TrashTarget *> m_targets;
    bool m_stopped = false;
    QByteArray m_parentPath;
    Fd m_parent;
    int m_parentError = 0;
};

/// Removes the info files put-backs set aside, each put-back's on a thread
/// of its own once it has returned; it keeps its folder, locked, until
/// they are gone.
class TidyUps
{
public:
    static TidyUps &instance()
    {
        static TidyUps tidyUps;
        return tidyUps;
    }
    ~TidyUps() { waitForAll(); }

    void start(std::unique_ptr<TrashState> trash)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back([this, trash = std::move(trash)]() mutable {
            holdIfAsked();
            for (TrashTarget *target : trash->adopted())
                target->journal().removeSetAside();
            trash.reset(); // and with it the put-back's folders
        });
    }

    void waitForAll()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread &thread : threads)
            thread.join();
    }

    void setHold(std::function<void()> hold)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = std::move(hold);
    }

private:
    void holdIfAsked()
    {
        std::function<void()> held;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            held = m_hold;
        }
        if (held)
            held();
    }

    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::function<void()> m_hold;
};

/// Whether `entry` is still in its trash folder as its move left it: its
/// info file holds the very text the run wrote, and what lies in files/
/// under its name is the item that landed there.
bool stillAsMoved(const TrashEntry &entry)
{
    QByteArray info;
    ItemStat item;
    return entry.isValid() && readInfoFile(entry.folder->info.get(), (entry.trashName + kInfoSuffix).constData(), &info)
           && infoHash(info) == entry.infoDigest
           && statItem(entry.folder->files.get(), entry.trashName.constData(), false, &item)
           && isTrashedItem(entry.item, item.st, entry.folder->fileSystem.lastingInodes);
}

QByteArray percentEncoded(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QByteArray("-") : bytes.toPercentEncoding("/");
}

QByteArray percentDecoded(const QByteArray &text)
{
    return text == "-" ? QByteArray() : QByteArray::fromPercentEncoding(text);
}

// The fields of an entry's text, in their order.
enum EntryField {
    FolderPath,
    FolderTop,
    FolderFollowsLinks,
    FolderDevice,
    FolderInode,
    FilesInode,
    InfoInode,
    TrashName,
    InfoDigest,
    ItemDevice,
    ItemInode,
    ItemType,
    ItemSize,
    ItemModified,
    EntryFieldCount
};

} // namespace

bool canPutBack(const TrashEntry &moved)
{
    return moved.isValid();
}

QByteArray entryText(const TrashEntry &entry)
{
    if (!entry.isValid())
        return QByteArray();
    const RecordedTrashFolder folder = RecordedTrashFolder::of(*entry.folder);
    QList<QByteArray> fields;
    fields << percentEncoded(folder.path) << percentEncoded(folder.topdir) << QByteArray(folder.followLinks ? "1" : "0")
           << QByteArray::number(folder.device) << QByteArray::number(folder.dirInode)
           << QByteArray::number(folder.filesInode) << QByteArray::number(folder.infoInode)
           << percentEncoded(entry.trashName) << digestText(entry.infoDigest) << QByteArray::number(entry.item.device)
           << QByteArray::number(entry.item.inode) << QByteArray::number(entry.item.type)
           << QByteArray::number(entry.item.size) << QByteArray::number(entry.item.modifiedNs);
    return fields.join(' ');
}

QVector<TrashEntry> entriesFromText(const QVector<QByteArray> &texts)
{
    QVector<TrashEntry> entries(texts.size());
    // Each trash folder is opened again once, for all its entries.
    QHash<QByteArray, std::shared_ptr<const TrashFolder>> folders;
    for (int i = 0; i < texts.size(); ++i) {
        const QList<QByteArray> fields = texts.at(i).split(' ');
        if (fields.size() != EntryFieldCount)
            continue;
        bool ok = true;
        auto number = [&ok](const QByteArray &field) {
            bool read = false;
            const qlonglong value = field.toLongLong(&read);
            ok = ok && read;
            return value;
        };
        auto unsignedNumber = [&ok](const QByteArray &field) {
            bool read = false;
            const qulonglong value = field.toULongLong(&read);
            ok = ok && read;
            return value;
        };
        RecordedTrashFolder recorded;
        recorded.path = percentDecoded(fields.at(FolderPath));
        recorded.topdir = percentDecoded(fields.at(FolderTop));
        recorded.followLinks = fields.at(FolderFollowsLinks) == "1";
        recorded.device = unsignedNumber(fields.at(FolderDevice));
        recorded.dirInode = unsignedNumber(fields.at(FolderInode));
        recorded.filesInode = unsignedNumber(fields.at(FilesInode));
        recorded.infoInode = unsignedNumber(fields.at(InfoInode));
        TrashEntry entry;
        entry.trashName = percentDecoded(fields.at(TrashName));
        bool digestRead = false;
        entry.infoDigest = fields.at(InfoDigest).toULongLong(&digestRead, 16);
        ok = ok && digestRead && fields.at(InfoDigest).size() == 16;
        entry.item.device = unsignedNumber(fields.at(ItemDevice));
        entry.item.inode = unsignedNumber(fields.at(ItemInode));
        entry.item.type = quint32(unsignedNumber(fields.at(ItemType)));
        entry.item.size = number(fields.at(ItemSize));
        entry.item.modifiedNs = number(fields.at(ItemModified));
        if (!ok || !isEntryName(entry.trashName))
            continue;
        const QByteArray key = fields.mid(FolderPath, TrashName).join(' ');
        auto folder = folders.find(key);
        if (folder == folders.end())
            folder = folders.insert(key, reopenTrashFolder(recorded));
        if (!*folder)
            continue;
        // A disk plugged in again may have another device number: its items
        // are the same inodes on it.
        if (entry.item.device == recorded.device)
            entry.item.device = quint64((*folder)->dirStat.st_dev);
        entry.folder = *folder;
        entries[i] = entry;
    }
    return entries;
}

QVector<bool> stillInTrash(const QVector<TrashEntry> &entries)
{
    QVector<bool> still(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        still[i] = stillAsMoved(entries.at(i));
    return still;
}

QVector<PutBackOutcome> putBackFromTrash(const QVector<TrashEntry> &entries, const PutBackWatch &watch)
{
    QVector<PutBackOutcome> outcomes(entries.size());
    PutBack putBack(entries, watch, outcomes);
    for (int start = 0; start < entries.size(); start += kBatchSize)
        putBack.putBackBatch(start, qMin(start + kBatchSize, int(entries.size())));
    putBack.finish();
    TidyUps::instance().start(putBack.releaseTrash());
    return outcomes;
}

void waitForPutBackTidyUp()
{
    TidyUps::instance().waitForAll();
}

void setPutBackTidyUpHoldForTesting(std::function<void()> hold)
{
    TidyUps::instance().waitForAll();
    TidyUps::instance().setHold(std::move(hold));
}

namespace {

/// Tries the desktop's openers of trash:/// in turn until one starts
/// something, then tells `done` and goes.
class TrashViewOpener : public QObject
{
public:
    TrashViewOpener(QObject *context, const std::function<void(bool)> &done) : QObject(context), m_done(done)
    {
        // GIO resolves trash:/// through the session's virtual file systems
        // to the file manager's own view; KDE's opener takes it where GIO
        // has no handler.
        m_openers = {{QStringLiteral("gio"), QStringLiteral("open"), QStringLiteral("trash:///")},
                     {QStringLiteral("kioclient5"), QStringLiteral("exec"), QStringLiteral("trash:/")}};
        tryNext();
    }

private:
    void tryNext()
    {
        if (m_openers.isEmpty()) {
            finish(false);
            return;
        }
        const QStringList opener = m_openers.takeFirst();
        auto *process = new QProcess(this);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this, process](int code, QProcess::ExitStatus status) {
                    process->deleteLater();
                    if (status == QProcess::NormalExit && code == 0)
                        finish(true);
                    else
                        tryNext();
                });
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            process->deleteLater();
            tryNext();
        });
        process->start(opener.first(), opener.mid(1));
    }

    void finish(bool opened)
    {
        m_done(opened);
        deleteLater();
    }

    std::function<void(bool)> m_done;
    QVector<QStringList> m_openers;
};

} // namespace

QString userTrashFolder()
{
    const QByteArray dataHome = freedesktopDataHome();
    return dataHome.isEmpty() ? QString() : QFile::decodeName(dataHome + "/Trash");
}

void openTrashView(QObject *context, const std::function<void(bool)> &done)
{
    new TrashViewOpener(context, done);
}
