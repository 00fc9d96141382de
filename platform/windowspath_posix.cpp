// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windowspath.h"

#include "platform/wineprefix.h"

#include <QDir>

QString nativePathFromWindowsText(const QString &text)
{
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A path the chat client shows under Wine has one meaning here, through
    // the prefix that runs it.
    const QString throughWine = folderThroughWinePrefixes(path, QDir::homePath());
    return throughWine.isEmpty() ? path : throughWine;
}
