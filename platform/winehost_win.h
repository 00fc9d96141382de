// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WINEHOST_WIN_H
#define WINEHOST_WIN_H

// Under Wine the recycle bin is the host's freedesktop trash, and Wine loses
// files two ways there: when that trash's folder does not exist it reports
// success and the items are gone, and for an item on another file system
// than the trash it copies files and drops folders. Both are refused here,
// per folder: one drive letter can span several host file systems.

#include <string>

namespace Windows {

bool underWine();

/// Under Wine: whether items of the folder at the long path `folder` lie on
/// the host file system of the host's trash, found without making anything.
bool wineTrashTakesFrom(const std::wstring &folder);

/// Under Wine: whether the host's trash folders are made. Wine makes them
/// at the first question to its bin in a process, and where it cannot (the
/// data folder above them is missing), its bin stays unusable in that
/// process: nothing is asked of it before they are made.
bool wineTrashIsMade();

/// Under Wine: whether items of `folder` may go to the bin, making the
/// host's trash folders where they are missing.
bool wineMayTrashFrom(const std::wstring &folder);

} // namespace Windows

#endif
