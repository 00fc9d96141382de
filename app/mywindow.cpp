// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"

#include "form/putbackoffer.h"
#include "form/runestimate.h"

MyWindow::MyWindow(QWidget *parent) : QMainWindow(parent)
{
    setupUi(this);
    // Below the form, outside its grid: what a press would do.
    new RunEstimate(this, this);
    // Beside it, after a run: the way back.
    new PutBackOffer(this, this);
}
