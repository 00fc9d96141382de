// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PROGRESSDIALOG_H
#define PROGRESSDIALOG_H

#include "cleaning/progress.h"

#include <QCoreApplication>
#include <QDialog>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
class QPushButton;
QT_END_NAMESPACE

/// What a long run shows while it goes: the kind being swept, what has
/// moved so far and the space it takes, a bar, and a button to stop it. A
/// put-back shows what has come back so far the same way.
class RunProgressDialog : public QDialog
{
    // Its texts are the window's own, looked up under its name.
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    enum class Purpose { Cleaning, PuttingBack };

    explicit RunProgressDialog(QWidget *window, Purpose purpose = Purpose::Cleaning);

    void showCounts(const RunProgress::Counts &counts);
    /// Says that the run is stopping; the dialog stays until it has.
    void showStopping();

    /// Called when the user asks the run to stop: the button, Escape, or
    /// the dialog's own close button.
    std::function<void()> onStop;

protected:
    void reject() override;

private:
    const Purpose m_purpose;
    QLabel *m_kind;
    QLabel *m_moved;
    QProgressBar *m_bar;
    QPushButton *m_stop;
};

#endif
