// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ui_mainwin.h"

#include "cleaning/categories.h"
#include "cleaning/sweep.h"
#include "platform/folder.h"
#include "platform/windowspath.h"

#include <QDateTime>

#include <optional>

void Ui_MainWin::deleteFile(const QString &path, int month, const QString &type)
{
    const QString root = nativePathFromWindowsText(path);
    const QDateTime now = QDateTime::currentDateTime();
    const Category *category = findCategory(type);
    if (!category)
        return;
    std::optional<Trash> ownTrash;
    Trash &trash = runTrash ? *runTrash : ownTrash.emplace();
    const QString separator = QStringLiteral("/");

    const SweepCounts loose =
        sweepLooseFiles(root + separator + QLatin1String(category->pathOne), now, month, trash);
    fileNum += loose.moved;
    skipNum += loose.failed;
    movedBytes += loose.movedBytes;

    const SweepCounts months =
        sweepMonthFolders(root + separator + QLatin1String(category->pathTwo), now, month, trash);
    dirNum += months.moved;
    skipNum += months.failed;
    movedBytes += months.movedBytes;
}
