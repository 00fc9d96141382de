// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ui_mainwin.h"

#include "cleaning/categories.h"
#include "cleaning/monthcount.h"
#include "cleaning/storageroot.h"
#include "platform/folder.h"
#include "platform/windowspath.h"

#include <QCheckBox>
#include <iterator>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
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
    const QString path = lineEdit->text();

    // All four boxes are read before the first sweep starts.
    const bool ticked[] = {checkBox->isChecked(), checkBox_2->isChecked(), checkBox_3->isChecked(),
                           checkBox_4->isChecked()};
    static_assert(std::size(ticked) == std::size(kCategories), "one box per category");
    const QString root = nativePathFromWindowsText(path);
    const StorageRootCheck rootCheck = checkStorageRoot(root);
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

    QString summary = tr("本次共清理文件") + QString::number(fileNum) + tr("个，文件夹")
                      + QString::number(dirNum) + tr("个。请前往回收站检查并清空。");
    if (fileNum + dirNum > 0) {
        const QString size = QLocale(QLocale::Chinese, QLocale::China)
                                 .formattedDataSize(movedBytes, 1, QLocale::DataSizeTraditionalFormat);
        summary += QLatin1Char('\n') + tr("这些文件和文件夹共占用 %1，清空回收站后即可释放。").arg(size);
    }
    if (skipNum > 0)
        summary += QLatin1Char('\n') + tr("另有%1项未能移入回收站，仍在原处。").arg(skipNum);
    // No error, as a run over an empty storage folder is none; but a root
    // typed wrong must not read like a folder with nothing old in it.
    if (rootCheck.verdict == StorageRootCheck::Missing)
        summary += QLatin1Char('\n') + tr("找不到这个文件夹：%1").arg(root);
    if (rootCheck.verdict == StorageRootCheck::NoStorageFolders) {
        summary += QLatin1Char('\n')
                   + tr("这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 里的账号文件夹（其中有 FileStorage）。");
        if (!rootCheck.likelyRoot.isEmpty())
            summary += QLatin1Char('\n') + tr("是否应为：%1").arg(rootCheck.likelyRoot);
    }
    QMessageBox::information(window, tr("清理完成"), summary);
}
