// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PROGRESSDIALOG_H
#define PROGRESSDIALOG_H

#include "cleaning/progress.h"
#include "cleaning/run.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
class QPushButton;
QT_END_NAMESPACE

/// What a long run shows while it goes: the kind being swept, what has
/// moved so far and the space it takes, what it is doing now (reading
/// folders, or readying items for the trash before any of them moves), and
/// a button to stop it. Given the
/// estimate of the run, its bar runs over everything the run will move, and
/// it tells what is left and, once it can, the time that will take;
/// without one, the bar runs kind by kind. A put-back shows what has come
/// back so far the same way, over everything its run moved.
class RunProgressDialog : public QDialog
{
    // Its texts are the window's own, looked up under its name.
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    enum class Purpose {
        Cleaning,
        PuttingBack
    };

    /// For a put-back, `expected` counts what its run moved.
    explicit RunProgressDialog(QWidget *window, const std::optional<RunResult> &expected = std::nullopt,
                               Purpose purpose = Purpose::Cleaning);

    void showCounts(const RunProgress::Counts &counts);
    /// Says that the run is stopping; the dialog stays until it has.
    void showStopping();

    /// Called when the user asks the run to stop: the button, Escape, or
    /// the dialog's own close button.
    std::function<void()> onStop;

    /// The time a run of `done` items out of `total` will still take, when
    /// `elapsedMs` have passed; none until it can be told.
    static std::optional<qint64> msLeft(qint64 elapsedMs, int done, int total);
    /// A length of time as the dialog writes it ("约1分20秒").
    static QString durationText(qint64 ms);

protected:
    void reject() override;

private:
    void showPutBack(const RunProgress::Counts &counts);

    const Purpose m_purpose;
    QLabel *m_kind;
    QLabel *m_moved;
    QLabel *m_work; ///< what the run is doing now, so that it is seen to go on
    QLabel *m_left;
    QLabel *m_time;
    QProgressBar *m_bar;
    QPushButton *m_stop;
    std::optional<RunResult> m_expected;
    QElapsedTimer m_clock;
};

#endif
