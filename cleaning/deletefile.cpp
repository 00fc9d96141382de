#include "form/ui_mainwin.h"

#include "cleaning/categories.h"
#include "cleaning/sweep.h"
#include "platform/windowspath.h"

#include <QDateTime>

void Ui_MainWin::deleteFile(const QString &path, int month, const QString &type)
{
    const QString root = nativePathFromWindowsText(path);
    const QDateTime now = QDateTime::currentDateTime();
    const Category *category = findCategory(type);
    if (!category)
        return;
    const QString separator = QStringLiteral("/");

    const SweepCounts loose =
        sweepLooseFiles(root + separator + QLatin1String(category->pathOne), now, month);
    fileNum += loose.moved;
    skipNum += loose.failed;

    const SweepCounts months =
        sweepMonthFolders(root + separator + QLatin1String(category->pathTwo), now, month);
    dirNum += months.moved;
    skipNum += months.failed;
}
