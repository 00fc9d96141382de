// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRASHFOLDERS_FREEDESKTOP_H
#define TRASHFOLDERS_FREEDESKTOP_H

// The trash folders of the freedesktop.org layout that one run uses: found
// for each file system (the home trash, or a mount's own), checked to be the
// user's, opened once and held; and in each, the run's journal. What dead
// runs left there is taken back as each is opened, and only what they can be
// shown to have made.

#include "platform/posixfs.h"
#include "platform/runjournal_freedesktop.h"
#include "platform/stayreason.h"
#include "platform/trashroom.h"
#include "platform/trashroom_freedesktop.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QLoggingCategory>
#include <QVector>

#include <future>
#include <map>
#include <memory>
#include <vector>

#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcTrash)

namespace Freedesktop {

struct TrashSettings;

/// Where the trash folder for items of one file system lies, found without
/// making anything.
struct TrashLocation
{
    QByteArray path;       ///< the trash folder, which may not exist yet; empty where none may be used
    QByteArray mountPoint; ///< the top folder of its file system's mount: where it is, as the user knows it
    bool home = false;     ///< the home trash
};

/// Where the items of one folder lie: its file system and its mount.
struct ItemPlace
{
    dev_t device = 0;
    quint64 mountId = 0; ///< 0 where the kernel does not tell

    /// One key for each mount (each device where mounts are not told): a
    /// rename never crosses a mount, even to the same file system.
    quint64 key() const { return mountId ? mountId : quint64(device) | (quint64(1) << 63); }
};

/// The trash folder that items of the folder at `folderPath`, on `place`,
/// go to, as a run picks it: the home trash for items of the home trash's
/// mount, else the top folder of their own mount's.
TrashLocation locateTrash(const ItemPlace &place, const QByteArray &folderPath);

/// Whether a run could use the trash folder at `location` (make it where
/// it is missing), found without making or changing anything.
bool mayUseTrash(const TrashLocation &location);

/// A trash folder as a run found, checked and opened it, with its files/
/// and info/, and what its file system promises.
struct TrashFolder
{
    Fd parent;          ///< where the trash folder's name lives, while it is opened
    QByteArray dirName; ///< its name in `parent`
    bool followLinks = false;
    Fd dir, files, info;
    struct stat dirStat
    {
    }, filesStat{}, infoStat{};
    QByteArray topdir; ///< the mount's top folder; empty for the home trash
    QByteArray path;   ///< the trash folder's path when it was opened
    int nameMax = 255;
    FileSystemTraits fileSystem; ///< what the file system of files/ and info/ promises
    bool ordersRenames = false;  ///< whether its file system commits renames in the order made

    /// The same folder through descriptors of its own, which outlive these.
    TrashFolder duplicate() const;
    /// Whether its folders still stand under their names: a trash client
    /// would not find what went into a folder renamed away.
    bool stillInPlace() const;
};

/// What tells again, after the run is over, a trash folder that a run used:
/// kept on disk with what moved into it.
struct RecordedTrashFolder
{
    QByteArray path;
    QByteArray topdir; ///< the mount's top folder; empty for the home trash
    bool followLinks = false;
    quint64 device = 0; ///< of its file system, when the run used it
    quint64 dirInode = 0, filesInode = 0, infoInode = 0;

    static RecordedTrashFolder of(const TrashFolder &folder);
};

/// The trash folder a run used, opened again at its path as it was then
/// opened: the user's own, with files/ and info/, and, where its file system
/// keeps inode numbers, the very folders the run used (a device numbered
/// anew, as a disk plugged in again may be, is no other folder); none
/// where it is not.
std::shared_ptr<TrashFolder> reopenTrashFolder(const RecordedTrashFolder &recorded);

class TrashState;

/// One trash folder in use by a run: held open, with the run's own state in
/// it, which the run's trash folders set up and the move keeps.
class TrashTarget : public TrashFolder
{
public:
    /// Why nothing may go here; None when usable.
    StayReason refusal() const { return m_refusal; }
    /// What it could take when its room was last read (see readRoomAgain);
    /// where it keeps a limit, as if it held nothing until then.
    const TrashRoom &room() const { return m_room; }
    /// What it took of the run so far, as it counts it against its limit.
    qint64 took() const { return m_took; }
    /// Counts `bytes` more (or fewer, when negative) as taken by the run.
    void addTaken(qint64 bytes) { m_took += bytes; }
    /// What it can still take of the run: its room as last read, less what
    /// the run took since.
    qint64 roomLeft() const { return m_room.free - (m_took - m_tookAtReading); }
    /// Reads its room again where it keeps a limit: what it holds, with
    /// what others put there since the last reading (see TrashHolding);
    /// told by the kernel where `watch` and it can.
    void readRoomAgain(bool watch);
    /// A batch is about to move into it.
    void beforeBatch() { m_holding.beforeBatch(); }
    /// The run put `trashName` into its files/.
    void noteArrived(const QByteArray &trashName)
    {
        if (m_room.limit == TrashRoom::Limit::Bytes)
            m_holding.arrivedOwn(trashName);
    }

    /// Whether info files may be written without a name here.
    bool takesNamelessFiles() const { return m_namelessFiles; }
    /// Its file system writes no file without a name: info files are
    /// written the other way from now on.
    void refuseNamelessFiles() { m_namelessFiles = false; }

    /// The number of the next trash name to try for an item named `name`:
    /// past the last taken in this run, else the first.
    int nextAttemptFor(const QByteArray &name) const { return m_nextAttempt.value(name, 1); }
    /// Notes that an item named `name` took the trash name numbered `attempt`.
    void noteAttemptTaken(const QByteArray &name, int attempt) { m_nextAttempt.insert(name, attempt + 1); }

    /// Starts telling the names removed from info/, where its file system
    /// reports every change; before the run's first info file has its name
    /// there, as a removal before the watch goes untold.
    void watchInfoRemovals()
    {
        if (!m_infoRemovalsTried && fileSystem.reportsEveryChange)
            m_infoRemovals = NameWatch::on(info.get(), NameWatch::Change::Removed);
        m_infoRemovalsTried = true;
    }
    /// The names removed from info/ since the last call, into `names`;
    /// false where they cannot all be told (see NameWatch).
    bool takeRemovedInfoNames(QSet<QByteArray> *names) { return m_infoRemovals.takeNames(names); }

    /// The run's own folder in it, and its record.
    RunJournal &journal() { return m_journal; }
    const RunJournal &journal() const { return m_journal; }

private:
    friend class TrashState;

    StayReason m_refusal = StayReason::None;
    bool m_shortOfDescriptors = false; ///< refused only as no descriptor was left to open it
    TrashRoom m_room;
    qint64 m_took = 0;
    TrashHolding m_holding;
    qint64 m_tookAtReading = 0;  ///< m_took when what it holds was last counted in full
    bool m_namelessFiles = true; ///< until writing one fails for good
    RunJournal m_journal;
    QHash<QByteArray, int> m_nextAttempt;
    NameWatch m_infoRemovals;
    bool m_infoRemovalsTried = false;
    /// The folder as the entries of the items moved into it hold it, made
    /// at the first one; it takes the descriptors when the run lets go.
    std::shared_ptr<TrashFolder> m_held;
};

/// The trash folders of one run, opened as they are needed: it owns each
/// one it opens or adopts until it lets go of it; the moves and the
/// put-back hold them by plain pointers meanwhile.
class TrashState
{
public:
    TrashState();
    ~TrashState();
    TrashState(const TrashState &) = delete;
    TrashState &operator=(const TrashState &) = delete;

    /// The trash folder for items of the folder at `folderPath`, on
    /// `device`: found, checked and opened on first use, and again should
    /// its folders have gone from their names; one whose refusal is set
    /// takes nothing.
    TrashTarget *targetFor(const ItemPlace &place, const QByteArray &folderPath);

    /// How many info files without a name a batch may hold open at once:
    /// each is held by its descriptor until it has its name.
    int namelessBudget() const { return m_namelessBudget; }
    /// A name for an info file written in the run's own folder: one that no
    /// unfinished info file of this run had before.
    QByteArray unfinishedInfoName() { return QByteArray::number(++m_infoFilesWritten); }

    /// Why the run's trash takes nothing more, once it does not.
    const TrashHalt &halt() const { return m_halt; }
    /// From now on the run's trash takes nothing more, for `halt`.
    void haltFor(const TrashHalt &halt) { m_halt = halt; }

    /// The files of several names whose space the run has counted: each
    /// counts once in the whole run, whichever kinds' folders its names are in.
    QSet<QPair<dev_t, ino_t>> *countedFiles() { return &m_seen; }

    /// Makes the renames into every trash durable; false if a flush failed.
    bool flushRenames();
    /// Lets go of the folders replaced during the run, once no batch goes
    /// into them any more.
    void closeReplaced();

    /// Makes everything written into `target` durable, its info files and
    /// the run's record there among them.
    bool flushTarget(const TrashTarget &target);
    /// The same begun, on the run's flush thread: the future gives 0 once
    /// done, else the error it met.
    std::future<int> startFlush(const TrashTarget &target);
    /// Notes that something was renamed into `target` that the run's last
    /// flush is to make durable, unless a flush of its file system does first.
    void noteUnflushed(TrashTarget *target) { m_unflushed.emplace(target->dirStat.st_dev, target); }
    /// Notes that the file system of `target` was flushed.
    void noteFlushed(const TrashTarget &target) { m_unflushed.erase(target.dirStat.st_dev); }

    /// Takes back the info file `name` of an item that did not move, from
    /// info/ or, `unfinished`, from the run's own folder; should that fail,
    /// it is tried again before the run ends.
    void removeInfoFile(TrashTarget *target, const QByteArray &name, bool unfinished = false);
    /// Tries again to take back the info files whose removal failed.
    void retryOrphans();

    /// `target` as the entries of what moved into it hold it: for a
    /// put-back after the run, when the folder's descriptors are its.
    static std::shared_ptr<const TrashFolder> heldFolder(TrashTarget *target);

    /// A target of this run for the trash folder `folder`, which a run
    /// before opened and checked: what dead runs left there is taken back
    /// first, as when a run opens it. Null once the folder is no longer in
    /// its place.
    TrashTarget *adopt(const TrashFolder &folder);
    /// The folders adopted so far, in the order they were.
    std::vector<TrashTarget *> adopted() const;

private:
    /// An info file whose removal failed after its item could not move.
    struct Orphan
    {
        TrashTarget *target;
        QByteArray name;
        bool unfinished; ///< in the run's own folder, not in info/
    };

    /// The trash folders in use, by ItemPlace::key().
    std::map<quint64, std::unique_ptr<TrashTarget>> m_targets;
    /// Folders of an earlier run, taken up again.
    std::vector<std::unique_ptr<TrashTarget>> m_adopted;
    /// Folders gone from their names while batches of the run still go into
    /// them: a batch whose info files are written keeps its trash folder.
    std::vector<std::unique_ptr<TrashTarget>> m_replaced;
    qint64 m_infoFilesWritten = 0; ///< in this run, which names its unfinished info files
    const int m_namelessBudget = descriptorBudget().namelessFiles;
    QVector<Orphan> m_orphans;
    /// The trash folders something was renamed into since their last flush,
    /// by their file systems.
    std::map<dev_t, TrashTarget *> m_unflushed;
    TrashHalt m_halt;
    QSet<QPair<dev_t, ino_t>> m_seen;
    /// The limits on the trash folders, read at the first one opened.
    std::unique_ptr<TrashSettings> m_settings;
    /// Every flush of the run, in its order, on one thread.
    FlushThread m_flusher;

    /// Lets go of `target`, taking its run folder away once empty.
    static void closeTarget(std::unique_ptr<TrashTarget> target);
    bool openHome(TrashTarget *target, const QByteArray &home);
    bool openTopdir(TrashTarget *target, const ItemPlace &place, const QByteArray &folderPath);
    bool openOwnTrash(TrashTarget *target);
    bool openParts(TrashTarget *target);
};

} // namespace Freedesktop

#endif
