// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LONGPATH_WIN_H
#define LONGPATH_WIN_H

// Paths and names as the Windows layer holds them: every folder in the long
// form (\\?\C:\… or \\?\UNC\server\share\…), which passes MAX_PATH, and
// names as UTF-16 only at the call that takes them. The shell knows no long
// form: what goes to it is turned back into the plain one.

#include <QString>

#include <string>

namespace Windows {

std::wstring toWide(const QString &text);
QString fromWide(const wchar_t *text);

/// The long form of a path, which passes MAX_PATH: \\?\C:\… or \\?\UNC\server\share\….
std::wstring longPath(const QString &path);

/// A long path as the shell takes it, which knows no \\?\ form: C:\… or
/// \\server\share\…; a plain path stays as it is.
std::wstring shellPathOf(const std::wstring &longPath);

/// Whether `name` can be the name of an entry of a folder: not empty, and
/// no separator.
bool isEntryName(const QString &name);

/// The entry `name` of the folder at the long path `folder`.
std::wstring childPath(const std::wstring &folder, const QString &name);

} // namespace Windows

#endif
