#include "platform/windowspath.h"

QString nativePathFromWindowsText(const QString &text)
{
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}
