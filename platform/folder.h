// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FOLDER_H
#define FOLDER_H

#include "platform/stayreason.h"
#include "platform/trashroom.h"
#include "platform/wallclock.h"

// This platform's own, chosen by the build.
#include "entryidentity.h"
#include "trashentry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

/// One entry of a folder as the listing found it.
struct FolderEntry
{
    enum Kind {
        Missing,
        File,
        Folder,
        Other,
        Unreadable
    };

    QByteArray name;     ///< the name as the system gives it, never re-encoded
    Kind kind = Missing; ///< what it is, following a symbolic link; Unreadable when that could not be read
    bool isLink = false; ///< a symbolic link (on Windows any reparse point), judged by what it leads to
    bool hasTime = false;
    WallClock modified{}; ///< the last modification, on the local wall clock
    /// The entry itself as this platform tells it again, right before it
    /// moves; only the platform's own layer reads it.
    EntryIdentity identity;

    QString displayName() const;
};
Q_DECLARE_TYPEINFO(FolderEntry, Q_MOVABLE_TYPE);

/// A name in a folder's listing, with what the listing alone tells of it.
struct FolderName
{
    QByteArray name;  ///< as the system gives it
    bool mayBeFolder; ///< false only where the listing tells it is no folder
};
Q_DECLARE_TYPEINFO(FolderName, Q_MOVABLE_TYPE);

/// What became of one entry handed to Trash::moveToTrash.
struct MoveOutcome
{
    StayReason stayed = StayReason::None; ///< why it stayed; None when it moved
    int systemError = 0;                  ///< the system's error code behind the reason, where there is one
    qint64 allocatedBytes = 0;            ///< disk space the moved item takes, everything inside a folder included
    TrashEntry entry;                     ///< where it lies in the trash; not valid unless it moved
    /// Part of the moved item could not be measured: it takes more than
    /// allocatedBytes (see ItemSpace::incomplete).
    bool spaceIncomplete = false;

    bool moved() const { return stayed == StayReason::None; }
    /// Takes `space` as the moved item's.
    void measuredAs(const ItemSpace &space)
    {
        allocatedBytes = space.allocated;
        spaceIncomplete = space.incomplete;
    }
};

class Folder;

/// An entry of an open folder, to be moved into the trash.
struct TrashItem
{
    const Folder *folder;
    FolderEntry entry;
};
Q_DECLARE_TYPEINFO(TrashItem, Q_MOVABLE_TYPE);

/// Watches one call of Trash::moveToTrash from the thread that makes it.
struct MoveWatch
{
    /// Asked before each item's move (on Windows, before each call of the
    /// shell); once it holds, nothing more moves, and the items not yet
    /// moved stay, for StayReason::Stopped, with nothing of them left in the
    /// trash.
    std::function<bool()> stopRequested;
    /// Told of each item as its move is settled, moved or not.
    std::function<void(const MoveOutcome &)> itemSettled;
    /// Told of an item that itemSettled told moved and that turned out not
    /// to be in the trash after all, with what itemSettled was told.
    std::function<void(const MoveOutcome &)> itemTakenBack;
};

/// For measuring what a safeguard of the trash costs; a cleaning run always
/// keeps both.
struct TrashTuning
{
    bool durable = true;      ///< moves are on disk before they are reported
    bool measureSizes = true; ///< MoveOutcome::allocatedBytes is filled in
    /// Where the system tells what is removed from the trash while a run
    /// goes on, it is told so; else each item's info file is looked for.
    bool watchRemovals = true;
    /// Where the system tells what others put into a trash kept within a
    /// limit while a run goes on, it is told so; else the trash is listed
    /// again.
    bool watchRoom = true;
};

/// Called between two calls of the system's recycle bin, before the items
/// of the next are chosen, on the run's thread, so that a test can change
/// the bin at that point; none while empty. Only the Windows recycle bin is
/// called in steps.
void setBetweenBinCallsForTesting(std::function<void()> hook);

#ifndef Q_OS_WIN
/// Called by the walk that measures an item, right before it opens a folder
/// inside that item, with the folder's path from the item ("a/b", '/'
/// between names) and whether the walk comes back to
/// it after it ran short of descriptors; the system's error code it
/// returns (errno) is taken as that open's, 0
/// lets it open. On the thread that measures, so that a test can change or
/// refuse that folder at that point; none while empty. The Windows walk
/// keeps an item whose inside cannot be opened in place, whole, so that no
/// space is told in part there.
void setSpaceWalkOpenForTesting(std::function<int(const QByteArray &inside, bool deferred)> hook);
#endif

/// The trash of one cleaning run. The trash folders a run needs are found and
/// opened once, on first use, and held until the run ends; everything goes
/// into the folders that were checked, whatever happens to their names.
/// Each platform has its own (SystemTrash); the tests have one in memory.
class Trash
{
public:
    using Tuning = TrashTuning;

    virtual ~Trash() = default;

    /// Moves each item into the trash: a link as itself, a folder whole. An
    /// item that is no longer what its folder's listing found stays. Returns
    /// one outcome per item, in order. Each item it reports moved has its
    /// complete info file on disk; the move itself is on disk once the
    /// trash is flushed, at the latest when it ends. Nothing is ever
    /// deleted. The items' folders are of the disk that made this trash.
    virtual QVector<MoveOutcome> moveToTrash(const QVector<TrashItem> &items, const MoveWatch &watch = MoveWatch()) = 0;

    /// Makes every move reported so far durable; false when that failed
    /// (the moves are made, and the system will write them in its time).
    virtual bool flush() = 0;

    /// Why this trash took nothing more before the run was done: from then
    /// on every item stays, for StayReason::TrashHalted.
    virtual TrashHalt halt() const = 0;

    /// The trashes that took nothing of the run, each once: their items
    /// stayed for StayReason::TrashTakesNothing.
    virtual QVector<TrashRoom> refusals() const = 0;

    /// The window that any question of the system about a move belongs to,
    /// as its native handle (on Windows, the HWND the shell's calls are
    /// given); none by default. The freedesktop trash asks nothing.
    virtual void setOwnerWindow(quintptr nativeWindow) = 0;
};

/// The disk space items take where they lie, measured as a move into the
/// trash measures it (MoveOutcome::allocatedBytes), with a file of several
/// names counted once over the tally's life: what a run would free, told
/// without moving anything or making any file.
class SpaceTally
{
public:
    virtual ~SpaceTally() = default;

    /// The space of `item` as it is now; nothing when a move would leave it
    /// where it is, with why in `stays`: it is gone (Gone) or no longer the
    /// entry the listing found (ChangedSinceListed), another file system is
    /// mounted on it or inside it (MountPoint), or the user may not move it
    /// (NotPermitted).
    virtual std::optional<ItemSpace> spaceOf(const TrashItem &item, StayReason *stays = nullptr) = 0;
};

/// The trash that the items of each folder would go to and the room left
/// in it, found without making or changing anything: what a press would
/// find, told before it.
class TrashRooms
{
public:
    virtual ~TrashRooms() = default;

    /// The trash that items of `folder` would go to, as an index for
    /// room(); -1 where none would take them.
    virtual int trashOf(const Folder &folder) = 0;
    /// What the trash `trash` can take now.
    virtual const TrashRoom &room(int trash) const = 0;
};

/// A folder opened once (following links on the way to it): its listing,
/// the status of its entries and the moves out of it all go through the
/// folder that was opened, never through its path again.
class Folder
{
public:
    virtual ~Folder() = default;

    enum class Status {
        Open,
        Missing,
        NotAFolder,
        Unreadable,
        TooManyOpen
    };

    /// Missing when the path does not exist, NotAFolder when it is something
    /// else, Unreadable when it is a folder that cannot be opened, and
    /// TooManyOpen when the process may open nothing more for now.
    virtual Status status() const = 0;
    bool isOpen() const { return status() == Status::Open; }

    /// The entry `child` of this folder opened as a folder of its own, when it
    /// is a folder itself (never through a link) and still the one the
    /// listing found; a folder that is not open otherwise.
    virtual std::unique_ptr<Folder> openChild(const FolderEntry &child) const = 0;

    /// The entry `name` of this folder opened as a folder of its own, when it
    /// is a folder itself (never through a link); a folder that is not open
    /// otherwise. What the opened folder is, is what the sweep judges.
    virtual std::unique_ptr<Folder> openChild(const QByteArray &name) const = 0;

    /// Told how a listing goes, every kListingStep entries, with how many
    /// it has read since it was last told; the listing stops where it says
    /// so (and is then not complete).
    using ListingWatch = std::function<bool(int listed)>;
    static constexpr int kListingStep = 1024;

    /// The names of every entry, as entries() lists them, without reading
    /// what each is: for folders whose entries are judged by name first.
    virtual QVector<FolderName> names(bool *complete = nullptr, const ListingWatch &watch = {}) const = 0;

    /// Every entry, hidden ones included ("." and ".." not), in the order the
    /// file system gives them. `complete`, when given, becomes false when the
    /// folder could not be listed to its end or the status of an entry could
    /// not be read (that entry's kind is then Unreadable).
    virtual QVector<FolderEntry> entries(bool *complete = nullptr, const ListingWatch &watch = {}) const = 0;

    /// Told of each batch of entries as the listing reads them; it may move
    /// items out of the folder before the next batch is read, and returns
    /// false to stop there.
    using EntryBatch = std::function<bool(const QVector<FolderEntry> &entries)>;

    /// Every entry, as entries() gives them, handed to `take` at most
    /// `batch` at a time, so that what a listing holds at once does not
    /// grow with the folder: where the file system keeps a listing's place
    /// whatever leaves the folder (ext4, XFS, btrfs, tmpfs; NTFS), each
    /// batch is read as the one before is done with, and each entry that
    /// stays in the folder meanwhile is given once; elsewhere the folder is
    /// listed whole first. `complete` as for entries(); false also where
    /// `take` stopped the listing.
    virtual void entriesInBatches(int batch, const EntryBatch &take, bool *complete = nullptr,
                                  const ListingWatch &watch = {}) const = 0;

    /// The one entry called `name`; its kind is Missing when there is none.
    virtual FolderEntry entry(const QByteArray &name) const = 0;

    /// Where `entry` of this folder lies, as this system writes paths: what
    /// the user is told of it.
    virtual QString pathOf(const FolderEntry &entry) const = 0;

    /// Where each of `entries` lies, as pathOf gives it, for a batch: where
    /// finding the folder's own place costs a system call, it is found once.
    virtual QStringList pathsOf(const QVector<const FolderEntry *> &entries) const
    {
        QStringList paths;
        paths.reserve(entries.size());
        for (const FolderEntry *entry : entries)
            paths.append(pathOf(*entry));
        return paths;
    }
};

/// Counts a listing's entries for `watch`, which is told every
/// Folder::kListingStep of them, as each Folder's listings tell it.
class ListingCount
{
public:
    explicit ListingCount(const Folder::ListingWatch &watch) : m_watch(watch) {}
    /// One entry more; false once the watch says to stop.
    bool next()
    {
        if (!m_watch || ++m_sinceTold < Folder::kListingStep)
            return true;
        m_sinceTold = 0;
        m_stopped = !m_watch(Folder::kListingStep);
        return !m_stopped;
    }
    /// Tells the watch the entries read since it was last told.
    void finish()
    {
        if (m_watch && m_sinceTold > 0 && !m_stopped)
            m_watch(m_sinceTold);
    }

private:
    const Folder::ListingWatch &m_watch;
    int m_sinceTold = 0;
    bool m_stopped = false;
};

struct PutBackOutcome;
struct PutBackWatch;

/// What the cleaning core reads and changes of the disk, and nothing else:
/// the folders it lists, the trash it moves into and puts back from, the
/// tally of an estimate and the look at the storage root. The program runs
/// on the system's (systemDisk()); the tests hand the core one in memory.
/// The objects it makes are used on the thread that made them.
class Disk
{
public:
    virtual ~Disk() = default;

    /// The folder at `path`, opened as Folder tells.
    virtual std::unique_ptr<Folder> openFolder(const QString &path) = 0;
    /// How many folders a sweep may hold open at once for the moves of one
    /// batch, under the process's limit on open files and what it has open
    /// now: at least one.
    virtual int mostHeldOpen() = 0;
    /// The trash of one run.
    virtual std::unique_ptr<Trash> openTrash(const TrashTuning &tuning) = 0;
    /// The tally and the trashes' rooms of one estimate.
    virtual std::unique_ptr<SpaceTally> spaceTally() = 0;
    virtual std::unique_ptr<TrashRooms> trashRooms() = 0;

    // The storage root is looked at by its paths, each followed through
    // links, before anything is opened.
    virtual bool exists(const QString &path) = 0;
    virtual bool isFolder(const QString &path) = 0;
    /// The folders directly in `path`, hidden ones included, sorted by name.
    virtual QStringList folderNames(const QString &path) = 0;

    // What a run moved, kept and put back; as platform/putback.h tells.
    virtual bool canPutBack(const TrashEntry &moved) = 0;
    virtual QVector<PutBackOutcome> putBack(const QVector<TrashEntry> &entries, const PutBackWatch &watch) = 0;
    virtual QByteArray entryText(const TrashEntry &entry) = 0;
    virtual QVector<TrashEntry> entriesFromText(const QVector<QByteArray> &texts) = 0;
    virtual QVector<bool> stillInTrash(const QVector<TrashEntry> &entries) = 0;
};

/// This system's disk, through this platform's own Folder and Trash.
Disk &systemDisk();

#endif
