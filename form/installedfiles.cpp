// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/installedfiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

// Tries the program's own folder before the data folder, which exists only in builds that define
// it; a directory named `name` does not count as found.
QString installedFile(const QString &name)
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef DUSQUILL_DATA_DIR
    folders << QStringLiteral(DUSQUILL_DATA_DIR);
#endif
    for (const QString &folder : qAsConst(folders)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}
