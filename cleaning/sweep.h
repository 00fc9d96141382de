// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SWEEP_H
#define SWEEP_H

#include <QDateTime>
#include <QString>

class Trash;

struct SweepCounts
{
    int moved = 0;             ///< items now in the trash
    int failed = 0;            ///< items judged old enough whose move failed; they are still in place
    qint64 movedBytes = 0;     ///< disk space the moved items take
};

/// Moves to `trash` every regular file (or link to one) directly in
/// `folder` that is more than `month` whole months old at `now`.
/// Subfolders are neither entered nor moved.
SweepCounts sweepLooseFiles(const QString &folder, const QDateTime &now, int month, Trash &trash);

/// Moves to `trash`, whole, every folder (or link to one) directly in
/// `folder` whose name is a month more than `month` calendar months before
/// the month of `now`. Everything else stays.
SweepCounts sweepMonthFolders(const QString &folder, const QDateTime &now, int month, Trash &trash);

#endif
