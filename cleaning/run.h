// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RUN_H
#define RUN_H

#include "cleaning/runledger.h"
#include "cleaning/storageroot.h"
#include "cleaning/sweep.h"
#include "platform/folder.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

struct Category;
class RunProgress;

/// The clock a run judges ages by, read once at the start of each kind's
/// sweep.
using RunClock = std::function<QDateTime()>;

/// What a run, or an estimate, is asked to do.
struct RunRequest
{
    QString rootText;                ///< the path field's text, used as typed
    int month = 24;                  ///< N: only what is older than this many months moves
    QVector<const Category *> kinds; ///< the ticked kinds, swept in this order
    RunClock clock;                  ///< the local wall clock when empty
    /// The window a question of the system about a move belongs to, as its
    /// native handle; none when 0.
    quintptr ownerWindow = 0;
};

/// What a run did, or would do, of one kind.
struct KindResult
{
    const Category *kind = nullptr;
    int files = 0;    ///< loose files moved
    int folders = 0;  ///< month folders (or their parts) moved
    qint64 bytes = 0; ///< disk space those take
    /// Of an estimate: the largest of what a press would move of the kind,
    /// the largest first, at most CountedOnly::kMostLargest.
    QVector<ChosenItem> largest;
    /// Of the items moved, those whose space could not all be measured:
    /// they take more than `bytes`.
    int spaceIncomplete = 0;
};

/// What a run did, and what it found of the storage root before it began.
struct RunResult
{
    int files = 0;    ///< loose files moved
    int folders = 0;  ///< month folders moved
    qint64 bytes = 0; ///< disk space the moved items take
    /// Of the moved items, those whose space could not all be measured
    /// (something inside them could not be read): `bytes` is the least they
    /// take.
    int spaceIncomplete = 0;
    StayTally stayed; ///< items judged old enough that are still in place
    int vanished = 0; ///< items judged old enough that someone else took away meanwhile
    /// Folders of the kinds swept that exist but could not be read whole,
    /// relative to the root: what they hold was not judged.
    QStringList unreadableFolders;
    QString root; ///< the storage root as this system reads the typed text
    StorageRootCheck rootCheck;
    /// The run was stopped before it was done: what it had not moved by
    /// then stays in place, and is counted nowhere.
    bool stopped = false;
    /// Each kind swept, in the order swept: what it moved of the counts above.
    QVector<KindResult> kinds;
    int month = 24; ///< N, as the kinds were swept
    /// Why the trash took nothing more before the run was done: what the
    /// run had not moved by then stays in place, and is counted nowhere.
    TrashHalt halt;
    /// The trashes that took nothing of the run: their items stayed.
    QVector<TrashRoom> refusingTrashes;
    /// Of an estimate: the trashes that could not take what the press would
    /// move into them.
    QVector<TrashShortfall> shortfalls;
    /// Whether this system's trash lets the program put what moved back.
    bool canPutBack = false;
    /// The run as it is kept on disk, with what moved, in the order it
    /// moved, each with where it lies in the trash: what a put-back takes
    /// back; empty where nothing moved or it could not be kept.
    RecordedRun recorded;
};

/// What one kind's sweep moved.
struct KindCounts
{
    int files = 0;
    int folders = 0;
};

/// One cleaning run: the storage root read once, one trash for every move,
/// and the result added up over the kinds swept. It is made, used and ended
/// on one thread; `progress`, when given, is told how it goes and stops it.
/// An estimate is the same run with nothing moved: it counts what the run
/// would move and the space that takes, and makes no trash and no file.
/// Everything it reads and moves of the disk goes through `disk`.
class CleaningRun
{
public:
    explicit CleaningRun(const QString &rootText, const RunClock &clock = RunClock(),
                         const Trash::Tuning &tuning = Trash::Tuning(), RunProgress *progress = nullptr,
                         Disk &disk = systemDisk());

    struct Estimate
    {};
    CleaningRun(Estimate, const QString &rootText, const RunClock &clock = RunClock(), RunProgress *progress = nullptr,
                Disk &disk = systemDisk());
    ~CleaningRun();
    CleaningRun(const CleaningRun &) = delete;
    CleaningRun &operator=(const CleaningRun &) = delete;

    /// Sweeps one kind: its loose files, then its month folders, both judged
    /// against one reading of the clock. Its moves are on disk once the run
    /// is flushed, or has ended.
    KindCounts sweep(const Category &kind, int month);

    /// Makes every move of the run so far durable.
    void flush();

    /// The window a question of the system about a move belongs to.
    void setOwnerWindow(quintptr nativeWindow);

    RunResult result() const;
    /// The first item the run moved, where any did.
    TrashEntry firstMoved() const { return m_ledger ? m_ledger->first() : TrashEntry(); }

private:
    CleaningRun(const QString &rootText, const RunClock &clock, RunProgress *progress, Disk &disk);

    /// What the trash, or the estimate, tells of the run as a whole.
    void noteTrashState();

    RunClock m_clock;
    RunProgress *m_progress;
    Disk &m_disk;
    std::unique_ptr<Trash> m_trash;      ///< none for an estimate
    std::unique_ptr<RunLedger> m_ledger; ///< none for an estimate
    std::unique_ptr<ChosenItems> m_chosen;
    CountedOnly *m_counted = nullptr; ///< m_chosen, for an estimate
    RunResult m_result;
};

/// A whole run: every kind of the request, in its order, told to `progress`
/// and stopped by it where given, on `disk`. Every move it counts is on disk
/// when it returns.
RunResult runCleaning(const RunRequest &request, const Trash::Tuning &tuning = Trash::Tuning(),
                      RunProgress *progress = nullptr, Disk &disk = systemDisk());

/// What runCleaning would do now, found by the same judging without moving
/// anything or making any file: the items it would move and the space they
/// take, and what it would find of the storage root. `progress` stops it.
RunResult estimateCleaning(const RunRequest &request, RunProgress *progress = nullptr, Disk &disk = systemDisk());

#endif
