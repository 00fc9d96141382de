// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RUNJOURNAL_FREEDESKTOP_H
#define RUNJOURNAL_FREEDESKTOP_H

// A run's journal in one trash folder: the run's own folder there, locked
// while the run lives, and in it the record of the batches under way (each
// info file's trash name and a digest of its content). A run killed or cut
// off by a power failure leaves it behind; the next run to open the trash
// folder reads it and takes back only what that run can be shown to have
// made and never finished.

#include "platform/posixfs.h"

#include <QByteArray>

namespace Freedesktop {

struct TrashFolder;

class RunJournal
{
public:
    RunJournal() = default;
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    /// The run's folder in `trash`, made and locked on first use under a
    /// name no live run uses; -1 if it cannot be had (then or before).
    int folder(const TrashFolder &trash);
    /// The run's folder as made so far, or -1: never makes it.
    int folderIfMade() const { return m_folder.get(); }
    /// The record written last in it, or -1.
    int recordIfMade() const { return m_records[m_latest].get(); }

    /// Writes `lines` as the record of the batches under way, in place of
    /// the record before the last: the last stays whole, on disk, while
    /// this one is written, so that what it names is never out of any
    /// record a crash leaves; false when it could not.
    bool writeRecord(const TrashFolder &trash, const QByteArray &lines);
    /// Adds `lines` to the record written last, where there is one.
    void appendToRecord(const QByteArray &lines);

    /// Takes the info file `name` out of the folder `fromDir` of `trash`
    /// into the run's folder, for an item back in its place: a rename,
    /// which frees no block, where a removal would wait on a disk that
    /// discards each freed block at once. False, with errno, where it
    /// cannot; removeSetAside removes it later.
    bool setAside(const TrashFolder &trash, int fromDir, const QByteArray &name);
    /// Removes the info files set aside so far.
    void removeSetAside();

    /// Takes the record and then the run's folder away, once empty: the
    /// run lets go of `trash`.
    void close(const TrashFolder &trash);

    /// Takes away what dead runs left in `trash`, and only what they can be
    /// shown to have made.
    static void removeLeftoversOfDeadRuns(const TrashFolder &trash);

private:
    Fd m_folder;
    QByteArray m_name; ///< the folder's name in the trash folder
    bool m_tried = false;
    Fd m_records[2];
    qint64 m_recordSizes[2] = {0, 0};
    int m_latest = 0;      ///< the record written last
    bool m_wrote = false;  ///< any yet
    qint64 m_setAside = 0; ///< info files set aside, named by their numbers from 1
};

} // namespace Freedesktop

#endif
