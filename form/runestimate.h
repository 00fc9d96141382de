// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RUNESTIMATE_H
#define RUNESTIMATE_H

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <memory>

QT_BEGIN_NAMESPACE
class QLabel;
class QMainWindow;
QT_END_NAMESPACE

class Ui_MainWin;

/// The line in the window's status bar that tells, for the form as it
/// stands, what a press of its button would move to the trash and the space
/// that takes, with the hints the summary would give. It is worked out on a
/// thread of its own a moment after the last change, by the judging of a
/// run with nothing moved; a newer change, or a run starting, cancels it.
class RunEstimate : public QObject
{
    // Its texts are the window's own, looked up under its name.
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    RunEstimate(QMainWindow *window, const Ui_MainWin *form);
    /// Stops what is in flight and waits for it.
    ~RunEstimate() override;

    /// How long after the last change an estimate starts.
    static const int kQuietMs = 400;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Job;

    void formChanged();
    void start();
    void finished(const std::shared_ptr<Job> &job);
    void cancelInFlight();

    QMainWindow *m_window;
    const Ui_MainWin *m_form;
    QLabel *m_line;
    QTimer m_quiet;
    QVector<std::shared_ptr<Job>> m_inFlight;
};

#endif
