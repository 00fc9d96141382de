// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/summary.h"

#include "cleaning/run.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// The summary's texts are the window's own, looked up under its name.
class Summary
{
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    static QString of(const RunResult &result);
};

QString Summary::of(const RunResult &result)
{
    QString summary = tr("本次共清理文件") + QString::number(result.files) + tr("个，文件夹")
                      + QString::number(result.folders) + tr("个。请前往回收站检查并清空。");
    if (result.stopped)
        summary += QLatin1Char('\n') + tr("清理已停止，其余的文件和文件夹仍在原处。");
    if (result.files + result.folders > 0)
        summary += QLatin1Char('\n') + tr("这些文件和文件夹共占用 %1，清空回收站后即可释放。").arg(spaceText(result.bytes));
    if (result.stayed.total() > 0)
        summary += QLatin1Char('\n') + tr("另有%1项未能移入回收站，仍在原处。").arg(result.stayed.total());
    if (!result.unreadableFolders.isEmpty()) {
        // A few are named, enough to find the fault; a long list would not help.
        const int named = qMin(3, int(result.unreadableFolders.size()));
        QString folders = result.unreadableFolders.mid(0, named).join(tr("、"));
        if (named < result.unreadableFolders.size())
            folders += tr("等");
        summary += QLatin1Char('\n')
                   + tr("有%1个文件夹无法读取，其中的内容未能清理：%2").arg(result.unreadableFolders.size()).arg(folders);
    }
    // No error, as a run over an empty storage folder is none; but a root
    // typed wrong must not read like a folder with nothing old in it.
    if (result.rootCheck.verdict == StorageRootCheck::Missing)
        summary += QLatin1Char('\n') + tr("找不到这个文件夹：%1").arg(result.root);
    if (result.rootCheck.verdict == StorageRootCheck::NoStorageFolders) {
        summary += QLatin1Char('\n')
                   + tr("这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 或 xwechat_files 里的账号文件夹（其中有 FileStorage 或 db_storage）。");
        if (!result.rootCheck.likelyRoot.isEmpty())
            summary += QLatin1Char('\n') + tr("是否应为：%1").arg(result.rootCheck.likelyRoot);
    }
    return summary;
}

} // namespace

QString runSummary(const RunResult &result)
{
    return Summary::of(result);
}

QString spaceText(qint64 bytes)
{
    return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}
