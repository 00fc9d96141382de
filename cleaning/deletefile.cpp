// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ui_mainwin.h"

#include "cleaning/categories.h"
#include "cleaning/run.h"

#include <optional>

void Ui_MainWin::deleteFile(const QString &path, int month, const QString &type)
{
    const Category *category = findCategory(type);
    if (!category)
        return;
    // Called outside a press of the button, the sweep is a run of its own.
    std::optional<CleaningRun> ownRun;
    CleaningRun &run = runInProgress ? *runInProgress : ownRun.emplace(path);
    const KindCounts moved = run.sweep(*category, month);
    fileNum += moved.files;
    dirNum += moved.folders;
}
