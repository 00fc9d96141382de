// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RUNLEDGER_H
#define RUNLEDGER_H

#include "cleaning/sweep.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

/// A run kept on disk with what it moved, so that it can be put back after
/// the window that ran it is closed.
struct RecordedRun
{
    QString ledger; ///< the file that keeps it
    QDateTime when; ///< when the run began, on the local clock
    QString root;   ///< the storage folder it cleaned
    int files = 0;  ///< what it moved, or what of that is still in the trash once checked
    int folders = 0;
    qint64 bytes = 0;

    bool isEmpty() const { return files + folders == 0; }
};

/// What one run moved, written into a file of its own in the user's data
/// folder as the run goes, a line an item: where each lies in the trash and
/// what tells it is still there as its move left it. Nothing is written
/// until something moves. The file is the user's own, readable by no one
/// else; a run killed before its end leaves the items written so far. Each
/// item's place in the trash is written as `disk` writes it.
class RunLedger
{
public:
    RunLedger(const QString &root, const QDateTime &when, Disk &disk = systemDisk());
    ~RunLedger();
    RunLedger(const RunLedger &) = delete;
    RunLedger &operator=(const RunLedger &) = delete;

    /// Adds what moved; written to the file before it returns.
    void add(const QVector<MovedItem> &moved);

    /// The first item added, where any was: what tells whether the
    /// system's trash lets the program put the run back.
    const TrashEntry &first() const { return m_first; }

    /// The file it writes; empty until something moved, or where none can
    /// be written.
    QString file() const { return m_file.isOpen() ? m_file.fileName() : QString(); }
    QDateTime when() const { return m_when; }

private:
    bool open();

    QString m_root;
    QDateTime m_when;
    Disk &m_disk;
    QFile m_file;
    bool m_tried = false;
    TrashEntry m_first;
};

/// A run's ledger written anew with what of it may still come back, a
/// batch at a time as a put-back goes; it takes the old one's place once
/// committed, and where nothing was added the old one goes. Unless
/// committed, the old one stays as it was.
class LedgerRewrite
{
public:
    explicit LedgerRewrite(const RecordedRun &run, Disk &disk = systemDisk());
    ~LedgerRewrite();
    LedgerRewrite(const LedgerRewrite &) = delete;
    LedgerRewrite &operator=(const LedgerRewrite &) = delete;

    void add(const QVector<MovedItem> &still);
    void commit();

private:
    RecordedRun m_run;
    Disk &m_disk;
    std::unique_ptr<QSaveFile> m_file;
    int m_added = 0;
};

/// The folder that keeps the runs: dusquill/runs in the user's data folder.
QString runLedgerFolder();

/// Keeps the runs in `folder` instead, from now on in this process; for
/// tests that share one profile (Windows suites under one Wine prefix)
/// and keep a trash each.
void setRunLedgerFolderForTesting(const QString &folder);

/// The runs kept, newest first, each as it moved: at most kKeptRuns; older
/// ledgers are removed as these are read.
QVector<RecordedRun> recordedRuns();
const int kKeptRuns = 10;

/// The run a ledger keeps; empty where the file is none.
RecordedRun recordedRun(const QString &ledger);

/// What `run`'s ledger says moved, each with where it lies in the trash,
/// its trash opened again as the put-back needs it, handed to `take` at
/// most `batch` at a time, in the order they moved; false from `take` stops
/// there. Each entry as `disk` reads it.
void forEachMovedBatch(const RecordedRun &run, int batch, const std::function<bool(const QVector<MovedItem> &)> &take,
                       Disk &disk = systemDisk());

/// The same, all at once: for runs of a few items.
QVector<MovedItem> movedItemsOf(const RecordedRun &run, Disk &disk = systemDisk());

/// `run` with only what of it is still in the trash as it left it counted,
/// and one of those entries in `still` where given; its ledger is removed
/// where nothing is left.
RecordedRun checkedAgainstTrash(const RecordedRun &run, TrashEntry *still = nullptr, Disk &disk = systemDisk());

/// Keeps of `run` only `still`, what may still come back: its ledger is
/// written anew, or removed when nothing is left.
void keepInLedger(const RecordedRun &run, const QVector<MovedItem> &still, Disk &disk = systemDisk());

/// How many items a ledger is read and written back at a time.
const int kLedgerBatch = 8192;

#endif
