// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/runboard.h"

#include <QWidget>

// Keeps one board per window, made on first demand as its direct child, so that callers share one
// running flag and one estimate.
RunBoard::RunBoard(QWidget *window) : QObject(window) {}

RunBoard *RunBoard::of(QWidget *window)
{
    if (auto *board = window->findChild<RunBoard *>(QString(), Qt::FindDirectChildrenOnly))
        return board;
    return new RunBoard(window);
}

void RunBoard::setRunning(bool running)
{
    // Setting the same state again emits nothing.
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

void RunBoard::setEstimate(const RunRequest &request, const RunResult &estimate)
{
    m_estimated = request;
    m_estimate = estimate;
}

void RunBoard::clearEstimate()
{
    m_estimated.reset();
}

std::optional<RunResult> RunBoard::estimateFor(const RunRequest &request) const
{
    // The owner window, which BackgroundRun fills in, is not compared, so it cannot keep an
    // estimate from matching.
    if (!m_estimated || m_estimated->rootText != request.rootText || m_estimated->month != request.month
        || m_estimated->kinds != request.kinds)
        return std::nullopt;
    return m_estimate;
}
