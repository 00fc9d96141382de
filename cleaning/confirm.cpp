#include "form/ui_mainwin.h"
#include "form/translate.h"

#include "cleaning/categories.h"
#include "cleaning/monthcount.h"
#include "platform/folder.h"

#include <QCheckBox>
#include <iterator>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

void Ui_MainWin::confirm()
{
    fileNum = 0;
    dirNum = 0;
    skipNum = 0;
    movedBytes = 0;
    QWidget *window = centralwidget->window();

    if (lineEdit_2->text().isEmpty()) {
        QMessageBox::critical(window, trMainWin("缺少月份"), trMainWin("请输入需要删除多久以前的文件"));
        return;
    }
    if (lineEdit->text().isEmpty()) {
        QMessageBox::critical(window, trMainWin("缺失路径"), trMainWin("请输入微信文件的存储路径"));
        return;
    }
    const std::optional<int> month = readMonthCount(lineEdit_2->text());
    if (!month) {
        QMessageBox::critical(window, trMainWin("月份无效"), trMainWin("月份须为整数，例如 24"));
        return;
    }
    const QString path = lineEdit->text();

    // All four boxes are read before the first sweep starts.
    const bool ticked[] = {checkBox->isChecked(), checkBox_2->isChecked(), checkBox_3->isChecked(),
                           checkBox_4->isChecked()};
    static_assert(std::size(ticked) == std::size(kCategories), "one box per category");
    {
        // One trash for the whole run: its folders are checked once, and
        // every move is on disk before the summary says so.
        Trash trash;
        runTrash = &trash;
        for (std::size_t i = 0; i < std::size(kCategories); ++i) {
            if (ticked[i])
                deleteFile(path, *month, QLatin1String(kCategories[i].key));
        }
        runTrash = nullptr;
    }

    QString summary = trMainWin("本次共清理文件") + QString::number(fileNum) + trMainWin("个，文件夹")
                      + QString::number(dirNum) + trMainWin("个。请前往回收站检查并清空。");
    if (skipNum > 0)
        summary += QLatin1Char('\n') + trMainWin("另有%1项未能移入回收站，仍在原处。").arg(skipNum);
    QMessageBox::information(window, trMainWin("清理完成"), summary);
}
