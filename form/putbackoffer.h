// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PUTBACKOFFER_H
#define PUTBACKOFFER_H

#include "cleaning/run.h"

#include <QCoreApplication>
#include <QVector>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QMainWindow;
QT_END_NAMESPACE

class Ui_MainWin;

/// Beside the line under the form, after a run that moved something: what
/// that run moved, a way to put all of it back where the system's trash
/// allows it, and a way to open the trash. The run's moves are kept here,
/// in memory only, until the next press of the button or a change of the
/// form; closing the window forgets them.
class PutBackOffer : public QWidget
{
    // Its texts are the window's own, looked up under its name.
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    PutBackOffer(QMainWindow *window, const Ui_MainWin *form);

    /// The offer of `window`, where it has one.
    static PutBackOffer *of(QWidget *window);

    /// Offers to take back what `run` moved; nothing when it moved nothing.
    void offerAfter(const RunResult &run);
    /// Takes the offer back and forgets the moves.
    void withdraw();

private:
    /// Shows `heading` for `moved`, with the put-back where `canPutBack`.
    void offer(const QVector<MovedItem> &moved, bool canPutBack, const QString &heading);
    void putBack();
    void openTrash();

    QMainWindow *m_window;
    QLabel *m_heading;
    QLabel *m_putBack;
    QLabel *m_openTrash;
    QVector<MovedItem> m_moved;
    bool m_canPutBack = false;
};

#endif
