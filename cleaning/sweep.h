#ifndef SWEEP_H
#define SWEEP_H

#include <QDateTime>
#include <QString>

struct SweepCounts
{
    int moved = 0;  ///< items now in the trash
    int failed = 0; ///< items whose move failed; they are still in place
};

/// Moves to the trash every regular file (or link to one) directly in
/// `folder` that is more than `month` whole months old at `now`.
/// Subfolders are neither entered nor moved.
SweepCounts sweepLooseFiles(const QString &folder, const QDateTime &now, int month);

/// Moves to the trash, whole, every folder (or link to one) directly in
/// `folder` whose name is a month more than `month` calendar months before
/// the month of `now`. Everything else stays.
SweepCounts sweepMonthFolders(const QString &folder, const QDateTime &now, int month);

#endif
