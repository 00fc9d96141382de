// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RUNBOARD_H
#define RUNBOARD_H

#include "cleaning/run.h"

#include <QObject>

#include <optional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

/// What the parts of one window share about its runs: whether a run goes
/// on, which whatever else reads the window's folders follows, and the last
/// estimate of the form as it stood, which a run shows its progress against.
class RunBoard : public QObject
{
    Q_OBJECT

public:
    /// The board of `window`, made as its child on first use.
    static RunBoard *of(QWidget *window);

    bool running() const { return m_running; }
    void setRunning(bool running);

    /// What an estimate found for `request`; forgotten by clearEstimate().
    void setEstimate(const RunRequest &request, const RunResult &estimate);
    void clearEstimate();
    /// The estimate made for a request of the same root, month and kinds
    /// as `request`; none when there is none.
    std::optional<RunResult> estimateFor(const RunRequest &request) const;

signals:
    /// A run of the window starts (true) or has ended (false).
    void runningChanged(bool running);

private:
    explicit RunBoard(QWidget *window);

    bool m_running = false;
    std::optional<RunRequest> m_estimated;
    RunResult m_estimate;
};

#endif
