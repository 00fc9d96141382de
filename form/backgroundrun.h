// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BACKGROUNDRUN_H
#define BACKGROUNDRUN_H

#include "cleaning/progress.h"
#include "cleaning/putbackrun.h"
#include "cleaning/run.h"

#include <QObject>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class RunProgressDialog;

/// A cleaning run on a thread of its own while the window's event loop goes
/// on: the window repaints and answers, but takes no input; a progress
/// dialog shows once the run has lasted half a second; 停止, Escape, or
/// closing the window stop the run at its next item. The window's board
/// (RunBoard) tells whatever else reads its folders that the run goes on,
/// and gives the estimate the dialog measures the run against. A put-back
/// of what a run moved goes the same way.
class BackgroundRun : public QObject
{
public:
    BackgroundRun(QWidget *window, const RunRequest &request);
    /// The put-back of `run`, of what its ledger keeps, read on the
    /// put-back's thread; what is left of it is kept in its ledger.
    BackgroundRun(QWidget *window, const RecordedRun &run);

    /// Runs to the end or to a stop, and returns what the run did: every
    /// move it counts is on disk by then.
    RunResult exec();

    /// The same for a put-back: what came back is on disk when it returns.
    PutBackResult execPutBack();

    /// Whether the window was closed during the run; it is for the caller
    /// to close it, now that the run has stopped.
    bool windowClosed() const { return m_windowClosed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Runs `work` on a thread of its own, told of and stopped through the
    /// run's progress, while the window goes on.
    void runOnThread(const std::function<void(RunProgress *)> &work, bool puttingBack);
    void stop();

    QWidget *m_window;
    RunRequest m_request;
    RecordedRun m_recorded;
    RunProgress m_progress;
    RunProgressDialog *m_dialog = nullptr;
    bool m_windowClosed = false;
};

#endif
