// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MYWINDOW_H
#define MYWINDOW_H

#include "form/ui_mainwin.h"

#include <QMainWindow>

// Inherits the form as well, so its widgets are direct members, as in window.lineEdit.
class MyWindow : public QMainWindow, public Ui_MainWin
{
    Q_OBJECT

public:
    explicit MyWindow(QWidget *parent = nullptr);
};

#endif
