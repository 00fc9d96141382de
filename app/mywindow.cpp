// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"

MyWindow::MyWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi(this);
}
