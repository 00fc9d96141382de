// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ui_mainwin.h"

#include "cleaning/categories.h"
#include "cleaning/monthcount.h"
#include "cleaning/run.h"
#include "cleaning/summary.h"
#include "form/backgroundrun.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

#include <iterator>

void Ui_MainWin::confirm()
{
    fileNum = 0;
    dirNum = 0;
    QWidget *window = centralwidget->window();

    if (lineEdit_2->text().isEmpty()) {
        QMessageBox::critical(window, tr("缺少月份"), tr("请输入需要删除多久以前的文件"));
        return;
    }
    if (lineEdit->text().isEmpty()) {
        QMessageBox::critical(window, tr("缺失路径"), tr("请输入微信文件的存储路径"));
        return;
    }
    const std::optional<int> month = readMonthCount(lineEdit_2->text());
    if (!month) {
        QMessageBox::critical(window, tr("月份无效"), tr("月份须为整数，例如 24"));
        return;
    }

    RunRequest request;
    request.rootText = lineEdit->text();
    request.month = *month;
    // All four boxes are read before the first sweep starts.
    const QCheckBox *const boxes[] = {checkBox, checkBox_2, checkBox_3, checkBox_4};
    static_assert(std::size(boxes) == std::size(kCategories), "one box per category");
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
        if (boxes[i]->isChecked())
            request.kinds.append(&kCategories[i]);
    }

    // The kinds' sweeps share the run: the root is read once, and one trash
    // takes every move, each on disk before the summary says so.
    BackgroundRun run(window, request);
    const RunResult result = run.exec();
    fileNum = result.files;
    dirNum = result.folders;
    // The user closed the window during the run: it has stopped cleanly, and
    // the program ends without a summary.
    if (run.windowClosed()) {
        window->close();
        return;
    }
    QMessageBox::information(window, tr("清理完成"), runSummary(result));
}
