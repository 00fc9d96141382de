// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windowspath.h"

// Windows reads both separators itself.
QString nativePathFromWindowsText(const QString &text)
{
    return text;
}
