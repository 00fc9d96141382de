// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/summary.h"

#include "cleaning/categories.h"
#include "cleaning/putbackrun.h"
#include "cleaning/run.h"
#include "platform/enumtable.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace {

// The summary's texts are the window's own, looked up under its name.
class Summary
{
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    static QString of(const RunResult &result);
    static QStringList problemsOf(const RunResult &result);
    static QString estimateOf(const RunResult &estimate);
    static QStringList kindLinesOf(const RunResult &estimate);
    static QString haltOf(const TrashHalt &halt);
    static QString refusalOf(const TrashRoom &room);
    static QString shortfallOf(const TrashShortfall &shortfall);
    static QString reasonsOf(const StayTally &stayed);
    static QString putBackOf(const PutBackResult &result);
    static QString keptLine(KeptReason reason, int count);
    static QString keptItemsOf(const PutBackResult &result);
    static QString keptWhy(KeptReason reason);
    static QString timeOf(const QDateTime &when) { return when.toString(tr("M月d日 HH:mm")); }
    static QString spaceOf(qint64 bytes, int incomplete);
    static QString incompleteOf(int incomplete);
};

// Space that could not all be measured is told as the least it is, never
// as if the rest were nothing.
QString Summary::spaceOf(qint64 bytes, int incomplete)
{
    return incomplete > 0 ? tr("至少 %1").arg(spaceText(bytes)) : spaceText(bytes);
}

QString Summary::incompleteOf(int incomplete)
{
    return tr("其中%1项有部分内容无法读取，其大小未计在内。").arg(incomplete);
}

QString Summary::reasonsOf(const StayTally &stayed)
{
    // The reasons a user can act on, by name; the rest as faults.
    const struct
    {
        StayReason reason;
        const char *words;
    } named[] = {
        {StayReason::NotPermitted, QT_TR_NOOP("%1项没有移动的权限（或所在的文件夹只读、被锁定）")},
        {StayReason::NoUsableTrash, QT_TR_NOOP("%1项所在的磁盘没有可用的回收站")},
        {StayReason::MountPoint, QT_TR_NOOP("%1项里挂载着另一个磁盘")},
        {StayReason::LargerThanTrash, QT_TR_NOOP("%1项比回收站的全部容量还大")},
        {StayReason::InUse, QT_TR_NOOP("%1项正被其他程序使用（或其中有文件正被使用），关闭那个程序后可再清理")},
        {StayReason::PathTooLongForBin, QT_TR_NOOP("%1项的路径（或其中文件的路径）太长，回收站放不下")},
        {StayReason::NotLocal, QT_TR_NOOP("%1项的内容只在云端（如 OneDrive），查看就要先下载，没有动它")},
        {StayReason::BinWouldDelete, QT_TR_NOOP("%1项回收站不肯保留（放进去会被直接删除）")},
    };
    QStringList parts;
    int told = 0;
    for (const auto &reason : named) {
        if (const int count = stayed.count(reason.reason)) {
            parts << tr(reason.words).arg(count);
            told += count;
        }
    }
    // Each trash that took nothing has a line of its own.
    const int rest = stayed.total() - told - stayed.count(StayReason::TrashTakesNothing);
    if (parts.isEmpty())
        return QString();
    if (rest > 0)
        parts << tr("%1项移动时出错").arg(rest);
    return tr("其中%1。").arg(parts.join(tr("，")));
}

QString Summary::haltOf(const TrashHalt &halt)
{
    // The first line asks the user to check and empty the trash: these say
    // why the run stopped and what the next press does, not that again.
    if (halt.why == TrashHalt::Why::Full)
        return tr("回收站已满：%1 的回收站这次放进了 "
                  "%2，再放就会超出它的容量，其余的文件和文件夹仍在原处。清空回收站后再按确定，即可清理其余的。")
            .arg(halt.place, spaceText(halt.took));
    if (halt.why == TrashHalt::Why::Destroyed)
        return tr("%1 "
                  "的回收站没有保留交给它的%"
                  "2项，而是把它们直接删除了，回收站里找不回它们。清理已在此停止，其余的文件和文件"
                  "夹仍在原处。")
            .arg(halt.place)
            .arg(halt.lost);
    if (halt.why == TrashHalt::Why::Unchecked)
        return tr("无法确认 %1 "
                  "的回收站是否收好了移入的项目（回收站无法读取）。清理已在此停止，其余的文件和文件夹仍在原处。")
            .arg(halt.place);
    return tr("%1 "
              "的回收站里的项目比应有的少：清理期间有项目从回收站里被删除了（系统为腾出空间删除了较早的项目，或回收站被"
              "清空了）。清理已在此停止，其余的文件和文件夹仍在原处。")
        .arg(halt.place);
}

QString Summary::refusalOf(const TrashRoom &room)
{
    switch (room.refusal) {
    case TrashRoom::Refusal::DeletesOutright:
        return tr("%1 的回收站设为不保留文件（放进去的文件会被直接删除）").arg(room.place);
    case TrashRoom::Refusal::PolicyDeletes:
        return tr("系统策略设为不把文件移到回收站（放进去的文件会被直接删除）");
    case TrashRoom::Refusal::NoBin:
        return tr("%1 没有回收站").arg(room.place);
    case TrashRoom::Refusal::Unreachable:
        return tr("%1 的回收站无法访问").arg(room.place);
    case TrashRoom::Refusal::CapacityUnknown:
    case TrashRoom::Refusal::None:
        break;
    }
    return tr("无法确定 %1 的回收站还能放多少").arg(room.place);
}

QString Summary::shortfallOf(const TrashShortfall &shortfall)
{
    if (shortfall.room.limit == TrashRoom::Limit::TakesNothing)
        return tr("%1，按确定时其中的%2项（%3）不会移动，仍留在原处。")
            .arg(refusalOf(shortfall.room))
            .arg(shortfall.items)
            .arg(spaceText(shortfall.wanted));
    return tr("回收站空间不足：按确定将移入 %1，%2 的回收站只能再放 "
              "%3。请先检查并清空回收站，或在回收站属性中调大它的容量。")
        .arg(spaceText(shortfall.wanted), shortfall.room.place, spaceText(shortfall.room.free));
}

QString Summary::of(const RunResult &result)
{
    QStringList lines = {tr("本次共清理文件") + QString::number(result.files) + tr("个，文件夹")
                         + QString::number(result.folders) + tr("个。请前往回收站检查并清空。")};
    // What moved, that the run stopped, why, then the space.
    if (result.stopped)
        lines << tr("清理已停止，其余的文件和文件夹仍在原处。");
    if (result.halt.why != TrashHalt::Why::None)
        lines << haltOf(result.halt);
    if (result.files + result.folders > 0 && result.spaceIncomplete > 0)
        lines << tr("这些文件和文件夹至少占用 %1，清空回收站后即可释放。").arg(spaceText(result.bytes))
                     + incompleteOf(result.spaceIncomplete);
    else if (result.files + result.folders > 0)
        lines << tr("这些文件和文件夹共占用 %1，清空回收站后即可释放。").arg(spaceText(result.bytes));
    if (result.stayed.total() > 0)
        lines << tr("另有%1项未能移入回收站，仍在原处。").arg(result.stayed.total());
    if (const QString reasons = reasonsOf(result.stayed); !reasons.isEmpty())
        lines << reasons;
    for (const TrashRoom &room : result.refusingTrashes)
        lines << tr("%1，那里的文件和文件夹都没有移动，也没有删除任何东西。").arg(refusalOf(room));
    return (lines + problemsOf(result)).join(QLatin1Char('\n'));
}

QStringList Summary::problemsOf(const RunResult &result)
{
    QStringList lines;
    if (!result.unreadableFolders.isEmpty()) {
        // A few are named, enough to find the fault; a long list would not help.
        const int named = qMin(3, int(result.unreadableFolders.size()));
        QString folders = result.unreadableFolders.mid(0, named).join(tr("、"));
        if (named < result.unreadableFolders.size())
            folders += tr("等");
        lines << tr("有%1个文件夹无法读取，其中的内容未能清理：%2").arg(result.unreadableFolders.size()).arg(folders);
    }
    // No error, as a run over an empty storage folder is none; but a root
    // typed wrong must not read like a folder with nothing old in it.
    if (result.rootCheck.verdict == StorageRootCheck::Missing)
        lines << tr("找不到这个文件夹：%1").arg(result.root);
    if (result.rootCheck.verdict == StorageRootCheck::NoStorageFolders) {
        lines << tr("这个文件夹里没有微信的存储文件夹。请填写 WeChat Files 或 xwechat_files 里的账号文件夹（其中有 "
                    "FileStorage 或 db_storage）。");
        if (!result.rootCheck.likelyRoot.isEmpty())
            lines << tr("是否应为：%1").arg(result.rootCheck.likelyRoot);
    }
    return lines;
}

QString Summary::estimateOf(const RunResult &estimate)
{
    const int items = estimate.files + estimate.folders;
    const QString counts =
        (estimate.spaceIncomplete > 0 ? tr("文件%1个，文件夹%2个，至少占用 %3") : tr("文件%1个，文件夹%2个，共占用 %3"))
            .arg(estimate.files)
            .arg(estimate.folders)
            .arg(spaceText(estimate.bytes));
    QStringList lines;
    // Where the root is wrong, that is why nothing would move, and the
    // hints below say so.
    if (estimate.kinds.isEmpty())
        lines << tr("没有勾选任何文件类型：按确定不会移动任何文件。");
    else if (items == 0)
        // Nothing old enough, unless what is old enough would stay, as the
        // lines below tell.
        lines << (estimate.rootCheck.verdict == StorageRootCheck::HasStorageFolders && estimate.stayed.total() == 0
                          && estimate.shortfalls.isEmpty()
                      ? tr("按确定不会移动任何文件：所选类型里没有这么旧的文件或文件夹。")
                      : tr("按确定不会移动任何文件。"));
    else if (estimate.month < 0)
        lines << tr("注意：月份为%1，按确定将把所选类型的全部文件和文件夹移入回收站，本月的也不例外：%2")
                     .arg(QString::number(estimate.month), counts);
    else if (estimate.month == 0)
        lines
            << tr("注意：月份为0，按确定将把所选类型里满一个月的文件和本月以前的文件夹全部移入回收站：%1").arg(counts);
    else
        lines << tr("按确定将移入回收站：") + counts;
    if (items > 0 && estimate.spaceIncomplete > 0)
        lines << incompleteOf(estimate.spaceIncomplete);
    const int staying = estimate.stayed.total() - estimate.stayed.count(StayReason::TrashTakesNothing);
    if (staying > 0)
        lines << tr("另有%1项按确定时不会移动，会留在原处。").arg(staying);
    if (const QString reasons = reasonsOf(estimate.stayed); !reasons.isEmpty())
        lines << reasons;
    for (const TrashShortfall &shortfall : estimate.shortfalls)
        lines << shortfallOf(shortfall);
    if (items > 0)
        lines << kindLinesOf(estimate);
    return (lines + problemsOf(estimate)).join(QLatin1Char('\n'));
}

QStringList Summary::kindLinesOf(const RunResult &estimate)
{
    QStringList lines;
    const bool current = estimate.rootCheck.layout == ClientLayout::Current;
    for (const KindResult &kind : estimate.kinds) {
        QString what;
        if (kind.files + kind.folders == 0)
            what = tr("没有这么旧的");
        else if (current && kind.kind->movesChatMonthParts())
            what = tr("%1个聊天月份的图片，%2").arg(kind.folders).arg(spaceOf(kind.bytes, kind.spaceIncomplete));
        else if (current)
            what = tr("月份文件夹%1个，%2").arg(kind.folders).arg(spaceOf(kind.bytes, kind.spaceIncomplete));
        else
            what = tr("文件%1个，文件夹%2个，%3")
                       .arg(kind.files)
                       .arg(kind.folders)
                       .arg(spaceOf(kind.bytes, kind.spaceIncomplete));
        lines << tr("· %1：%2").arg(kind.kind->name(), what);
    }
    return lines;
}

QString Summary::putBackOf(const PutBackResult &result)
{
    QStringList lines = {tr("已放回原处：文件%1个，文件夹%2个。").arg(result.back.files).arg(result.back.folders)};
    const PutBackResult::Count kept = result.keptTotal();
    if (kept.total() > 0)
        lines << tr("另有文件%1个，文件夹%2个没有放回：").arg(kept.files).arg(kept.folders);
    // The reasons the user can act on first.
    static constexpr KeptReason order[] = {
        KeptReason::PlaceTaken, KeptReason::FolderGone,     KeptReason::Stopped,
        KeptReason::NoRestore,  KeptReason::ChangedInTrash, KeptReason::NotInTrash,
        KeptReason::Unreadable, KeptReason::NotFlushed,     KeptReason::RestoreFailed};
    static_assert(namesEachBut(order, kKeptReasonCount, KeptReason::None), "every reason kept has its place");
    for (const KeptReason reason : order) {
        if (const int count = result.kept[size_t(reason)].total())
            lines << keptLine(reason, count);
    }
    return lines.join(QLatin1Char('\n'));
}

QString Summary::keptLine(KeptReason reason, int count)
{
    switch (reason) {
    case KeptReason::PlaceTaken:
        return tr("· %1项的原处已有同名的文件或文件夹，仍在回收站里，原处的没有被覆盖。").arg(count);
    case KeptReason::FolderGone:
        return tr("· %1项原来所在的文件夹已不在，仍在回收站里。").arg(count);
    case KeptReason::Stopped:
        return tr("· %1项因放回被停止，仍在回收站里。").arg(count);
    case KeptReason::NoRestore:
        return tr("· %1项无法由本程序放回，仍在回收站里，请在回收站里还原。").arg(count);
    case KeptReason::ChangedInTrash:
        return tr("· %1项在回收站里已不是清理时的样子，没有动它。").arg(count);
    case KeptReason::NotInTrash:
        return tr("· %1项已不在回收站里（已被还原、删除或回收站已清空）。").arg(count);
    case KeptReason::Unreadable:
        return tr("· %1项无法读取它或它原来所在的文件夹，仍在回收站里。").arg(count);
    default:
        return tr("· %1项移回时出错，仍在回收站里。").arg(count);
    }
}

QString Summary::keptWhy(KeptReason reason)
{
    switch (reason) {
    case KeptReason::PlaceTaken:
        return tr("原处已有同名的文件或文件夹");
    case KeptReason::FolderGone:
        return tr("原来所在的文件夹已不在");
    case KeptReason::Stopped:
        return tr("因放回被停止");
    case KeptReason::NoRestore:
        return tr("无法由本程序放回");
    case KeptReason::ChangedInTrash:
        return tr("在回收站里已不是清理时的样子");
    case KeptReason::NotInTrash:
        return tr("已不在回收站里");
    case KeptReason::Unreadable:
        return tr("无法读取");
    default:
        return tr("移回时出错");
    }
}

QString Summary::keptItemsOf(const PutBackResult &result)
{
    QStringList lines;
    for (const PutBackResult::KeptItem &item : result.keptItems)
        lines << tr("%1（%2）").arg(item.place.isEmpty() ? tr("不知原处") : item.place, keptWhy(item.reason));
    const int unlisted = result.keptTotal().total() - int(result.keptItems.size());
    if (unlisted > 0)
        lines << tr("……另有%1项未列出").arg(unlisted);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString keptItemsText(const PutBackResult &result)
{
    return Summary::keptItemsOf(result);
}

QString runTimeText(const QDateTime &when)
{
    return Summary::timeOf(when);
}

QString runSummary(const RunResult &result)
{
    return Summary::of(result);
}

QString estimateKindLine(const RunResult &estimate, int kind)
{
    return Summary::kindLinesOf(estimate).value(kind);
}

QString estimateText(const RunResult &estimate)
{
    return Summary::estimateOf(estimate);
}

QString putBackSummary(const PutBackResult &result)
{
    return Summary::putBackOf(result);
}

QString spaceText(qint64 bytes)
{
    return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}
