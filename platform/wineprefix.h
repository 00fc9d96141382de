// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WINEPREFIX_H
#define WINEPREFIX_H

#include <QString>
#include <QStringList>

/// Reads a path with a drive letter ("C:/users/me/…", separators already
/// slashes) through the Wine prefixes under `home`: ~/.wine and the prefixes
/// below ~/.deepinwine/ and ~/.local/share/wineprefixes/. Each prefix maps
/// the letter through its dosdevices/<letter>: link. Returns the native
/// folder when exactly one folder results (prefixes that lead to the same
/// folder count once), and an empty string otherwise: no drive letter, no
/// prefix, no such folder, or several.
QString folderThroughWinePrefixes(const QString &path, const QString &home);

/// The Wine prefixes under `home` that exist or may: ~/.wine, and every
/// folder in ~/.deepinwine/ and ~/.local/share/wineprefixes/.
QStringList winePrefixes(const QString &home);

/// The native folder that `path` (a drive letter, separators slashes) leads
/// to in the one Wine prefix `prefix`; empty when it leads to none.
QString folderInWinePrefix(const QString &prefix, const QString &path);

#endif
