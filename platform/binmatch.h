// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BINMATCH_H
#define BINMATCH_H

#include "platform/keptreason.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Which item of the Windows recycle bin is the one a run moved there, told
// from what the run recorded of it and what the bin's folder shows of each
// of its items. Nothing here reads a clock, a time zone or a setting of
// Explorer: the shell's readings come in as they are, every time in UTC.
//
// The bin names an item by the folder it was deleted from and its name,
// and may hold several under one path (a file deleted twice). The name it
// shows may lack its extension (Explorer hides known ones by default); the
// item's own file in the bin ($R… on Windows) keeps that extension. The
// item is told among those of its path by the bin item the shell said it
// put it in, where it said; else by its own size and times, which moving
// it into the bin keeps; the moment it was deleted only breaks a tie.

/// What a run recorded of one item it handed to the bin.
struct BinRecord
{
    QString originalPath;    ///< as the shell was given it: C:\…\name.ext
    QString binItem;         ///< the bin item the shell said it became (its parsing name); empty where not told
    qint64 size = -1;        ///< a file's own size in bytes; -1 where not recorded (a folder)
    quint64 created = 0;     ///< its own creation time, in FILETIME ticks (UTC); 0 where not recorded
    quint64 written = 0;     ///< its own last-write time, likewise
    quint64 movedAfter = 0;  ///< the call that moved it began, in FILETIME ticks (UTC)
    quint64 movedBefore = 0; ///< and had ended
};

/// One item of the bin as its folder shows it. A reading the shell did
/// not give is empty, -1 or 0.
struct BinListing
{
    QString parsingName; ///< its parsing name, whose last part is its own file in the bin
    QString folder;      ///< the folder it was deleted from
    QStringList names;   ///< its name in each reading the folder gives; one shown may lack its extension
    qint64 size = -1;    ///< its size in bytes
    quint64 created = 0; ///< its own creation time, in FILETIME ticks (UTC)
    quint64 written = 0; ///< its own last-write time
    quint64 deleted = 0; ///< when it was deleted, in FILETIME ticks (UTC)
};

/// The bin's items, looked up by what a run recorded.
class BinMatcher
{
public:
    explicit BinMatcher(const QVector<BinListing> &items);

    /// The index in the items of `record`'s own item; -1 where the bin
    /// holds none that can be it (`why` NotInTrash) or several that cannot
    /// be told apart (`why` ChangedInTrash).
    int itemOf(const BinRecord &record, KeptReason *why) const;

private:
    bool nameAgrees(const QString &name, const BinListing &item) const;
    bool disagrees(const BinRecord &record, const BinListing &item) const;

    QVector<BinListing> m_items;
    QHash<QString, QVector<int>> m_byFolder;
};

/// `folder` as the bin's items are looked up by it: either separator, no
/// separator at its end, case as Windows ignores it.
QString binFolderKey(const QString &folder);

/// The folder of `path`, C:\…\name.ext, as a bin names it.
QString binFolderOf(const QString &path);

/// How far apart the run's reading of a time and the bin's may lie and
/// still be one time: the bin may give whole seconds only.
const quint64 kBinTimeSlack = 10000000;

/// How far outside the span of its call a deletion time may lie and still
/// be the call's: whole seconds, and two clocks read.
const quint64 kBinDeletedSlack = 2 * 10000000;

/// `date`, an OLE Automation date (a VARIANT's VT_DATE: days since midnight
/// of 30 December 1899, the fraction the time of day), in FILETIME ticks,
/// in whatever zone the date is in; false where it is no time a FILETIME
/// holds.
bool ticksOfOleDate(double date, quint64 *ticks);

#endif
