// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WINDOWSPATH_H
#define WINDOWSPATH_H

#include <QString>

/// Reads a path typed the Windows way into a path of this system: back and
/// forward slashes both separate components, and a drive letter or network
/// share at the start stays part of the path.
QString nativePathFromWindowsText(const QString &text);

#endif
