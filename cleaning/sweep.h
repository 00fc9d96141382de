// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SWEEP_H
#define SWEEP_H

#include "platform/stayreason.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

class RunProgress;
class Trash;

/// How many items that were judged old enough stayed in place, by reason.
struct StayTally
{
    std::array<int, kStayReasonCount> byReason{};

    void add(StayReason reason) { ++byReason[size_t(reason)]; }
    int count(StayReason reason) const { return byReason[size_t(reason)]; }
    int total() const;
    StayTally &operator+=(const StayTally &other);
};

struct SweepCounts
{
    int moved = 0;          ///< items now in the trash
    qint64 movedBytes = 0;  ///< disk space the moved items take
    StayTally stayed;       ///< items judged old enough whose move failed; they are still in place
    int vanished = 0;       ///< items judged old enough that were gone when their turn came
    /// Folders that exist but could not be read whole: what they hold was
    /// not judged.
    QStringList unreadableFolders;
    bool stopped = false;   ///< the run was stopped before the sweep was done

    SweepCounts &operator+=(const SweepCounts &other);
};

// Each sweep tells `progress`, when given, what it judges and moves as it
// goes, and stops at its next item once `progress` asks it to.

/// Moves to `trash` every regular file (or link to one) directly in
/// `folder` that is more than `month` whole months old at `now`.
/// Subfolders are neither entered nor moved.
SweepCounts sweepLooseFiles(const QString &folder, const QDateTime &now, int month, Trash &trash,
                            RunProgress *progress = nullptr);

/// Moves to `trash`, whole, every folder (or link to one) directly in
/// `folder` whose name is a month more than `month` calendar months before
/// the month of `now`. Everything else stays.
SweepCounts sweepMonthFolders(const QString &folder, const QDateTime &now, int month, Trash &trash,
                              RunProgress *progress = nullptr);

/// Of every folder in `chats` (one chat each), and of every folder in it
/// whose name is a month more than `month` calendar months before the month
/// of `now`, moves the subfolder `part` to `trash`, whole; the month folder
/// and the rest of it stay. Chat and month folders are entered only as
/// themselves, never through a link.
SweepCounts sweepChatMonthParts(const QString &chats, const QByteArray &part, const QDateTime &now, int month,
                                Trash &trash, RunProgress *progress = nullptr);

#endif
