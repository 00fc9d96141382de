// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mywindow.h"
#include "app/qttranslation.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installQtTranslation(&app);
    MyWindow window;
    window.show();
    return app.exec();
}
