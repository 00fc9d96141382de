// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MyWindow window;
    window.show();
    return app.exec();
}
