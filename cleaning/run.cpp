// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/run.h"

#include "cleaning/categories.h"
#include "cleaning/progress.h"
#include "platform/windowspath.h"

#include <QDir>

CleaningRun::CleaningRun(const QString &rootText, const RunClock &clock, RunProgress *progress, Disk &disk)
    : m_clock(clock ? clock : RunClock(&QDateTime::currentDateTime)), m_progress(progress), m_disk(disk)
{
    m_result.root = nativePathFromWindowsText(rootText);
    m_result.rootCheck = checkStorageRoot(m_result.root, disk);
}

CleaningRun::CleaningRun(const QString &rootText, const RunClock &clock, const Trash::Tuning &tuning,
                         RunProgress *progress, Disk &disk)
    : CleaningRun(rootText, clock, progress, disk)
{
    m_trash = disk.openTrash(tuning);
    // Kept by when it ran on the user's clock, whatever the clock it judges by.
    m_ledger.reset(new RunLedger(m_result.root, QDateTime::currentDateTime(), disk));
    m_chosen.reset(new MovedToTrash(*m_trash, progress, m_ledger.get()));
}

CleaningRun::CleaningRun(Estimate, const QString &rootText, const RunClock &clock, RunProgress *progress, Disk &disk)
    : CleaningRun(rootText, clock, progress, disk)
{
    m_counted = new CountedOnly(disk, progress);
    m_chosen.reset(m_counted);
}

CleaningRun::~CleaningRun() = default;

void CleaningRun::flush()
{
    if (m_trash)
        m_trash->flush();
}

void CleaningRun::setOwnerWindow(quintptr nativeWindow)
{
    if (m_trash)
        m_trash->setOwnerWindow(nativeWindow);
}

void CleaningRun::noteTrashState()
{
    if (m_trash) {
        m_result.halt = m_trash->halt();
        m_result.refusingTrashes = m_trash->refusals();
    }
    if (m_counted)
        m_result.shortfalls = m_counted->shortfalls();
}

RunResult CleaningRun::result() const
{
    RunResult result = m_result;
    if (m_ledger && !m_ledger->file().isEmpty()) {
        result.recorded.ledger = m_ledger->file();
        result.recorded.when = m_ledger->when();
        result.recorded.root = m_result.root;
        result.recorded.files = m_result.files;
        result.recorded.folders = m_result.folders;
        result.recorded.bytes = m_result.bytes;
    }
    return result;
}

KindCounts CleaningRun::sweep(const Category &kind, int month)
{
    if (m_chosen->stopRequested()) {
        m_result.stopped = m_result.stopped || (m_progress && m_progress->stopRequested());
        return {};
    }
    const QDateTime now = m_clock();
    auto under = [this](const char *relative) { return m_result.root + QLatin1Char('/') + QLatin1String(relative); };
    SweepCounts loose;
    SweepCounts months;
    if (m_result.rootCheck.layout == ClientLayout::Classic) {
        loose = sweepLooseFiles(m_disk, under(kind.pathOne), now, month, *m_chosen);
        months = sweepMonthFolders(m_disk, under(kind.pathTwo), now, month, *m_chosen);
    } else {
        // The current layout keeps no loose files of these kinds: one found
        // there stays.
        for (const MonthFolderPlace &place : kind.currentPlaces) {
            if (!place.parent)
                continue;
            months += place.inEachChat
                          ? sweepChatMonthParts(m_disk, under(place.parent), place.part, now, month, *m_chosen)
                          : sweepMonthFolders(m_disk, under(place.parent), now, month, *m_chosen);
        }
    }

    m_result.month = month;
    m_result.kinds.append({&kind, loose.moved, months.moved, loose.movedBytes + months.movedBytes,
                           m_counted ? m_counted->takeLargest() : QVector<ChosenItem>(),
                           loose.spaceIncomplete + months.spaceIncomplete});
    m_result.files += loose.moved;
    m_result.folders += months.moved;
    m_result.bytes += loose.movedBytes + months.movedBytes;
    m_result.spaceIncomplete += loose.spaceIncomplete + months.spaceIncomplete;
    m_result.stayed += loose.stayed;
    m_result.stayed += months.stayed;
    m_result.vanished += loose.vanished + months.vanished;
    m_result.stopped = m_result.stopped || loose.stopped || months.stopped;
    noteTrashState();
    for (const QString &folder : loose.unreadableFolders + months.unreadableFolders)
        m_result.unreadableFolders.append(QDir::toNativeSeparators(folder.mid(m_result.root.size() + 1)));
    return {loose.moved, months.moved};
}

namespace {

void sweepEveryKind(CleaningRun &run, const RunRequest &request, RunProgress *progress)
{
    for (int i = 0; i < request.kinds.size(); ++i) {
        if (progress)
            progress->beginKind(i, int(request.kinds.size()), request.kinds.at(i));
        run.sweep(*request.kinds.at(i), request.month);
    }
}

} // namespace

RunResult runCleaning(const RunRequest &request, const Trash::Tuning &tuning, RunProgress *progress, Disk &disk)
{
    CleaningRun run(request.rootText, request.clock, tuning, progress, disk);
    run.setOwnerWindow(request.ownerWindow);
    sweepEveryKind(run, request, progress);
    // One flush for the whole run: each batch's first flush already makes
    // the batch before it durable.
    run.flush();
    RunResult result = run.result();
    // Asked while the run's trash is still open: on Windows the shell is
    // asked on this thread.
    result.canPutBack = !result.recorded.isEmpty() && disk.canPutBack(run.firstMoved());
    return result;
}

RunResult estimateCleaning(const RunRequest &request, RunProgress *progress, Disk &disk)
{
    CleaningRun run(CleaningRun::Estimate(), request.rootText, request.clock, progress, disk);
    sweepEveryKind(run, request, progress);
    return run.result();
}
