// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ui_mainwin.h"

#include "cleaning/categories.h"
#include "cleaning/run.h"

void Ui_MainWin::deleteFile(const QString &path, int month, const QString &type)
{
    const Category *category = findCategory(type);
    if (!category)
        return;
    // Outside a press of the button, the sweep of one kind is a run of its
    // own, on the caller's thread.
    CleaningRun run(path);
    const KindCounts moved = run.sweep(*category, month);
    fileNum += moved.files;
    dirNum += moved.folders;
}
