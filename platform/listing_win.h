// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LISTING_WIN_H
#define LISTING_WIN_H

// A folder's listing and its entries as Windows tells them: each entry is
// read off the listing itself (FindFirstFileExW), what a link or junction
// leads to through a handle of its own, and an entry is told again right
// before it moves by its own times, as the listing gives no file number.

#include "platform/folder.h"

#include <string>

#include <windows.h>

namespace Windows {

/// A file time read on the local wall clock of that date, with the daylight
/// saving rules Windows applies to it.
WallClock wallClockOf(const FILETIME &time, bool *ok);

/// What a link or junction leads to: its target's attributes and times.
bool followLink(const std::wstring &path, DWORD *attributes, FILETIME *written);

EntryIdentity identityOf(const WIN32_FIND_DATAW &data);

/// An entry of the folder at the long path `folder` as a listing shows it.
FolderEntry entryOf(const std::wstring &folder, const WIN32_FIND_DATAW &data);

/// Calls `take(data)` for each entry of `folder` while it returns true;
/// false when the folder could not be listed to its end, or `take` stopped it.
bool forEachEntry(const std::wstring &folder, const std::function<bool(const WIN32_FIND_DATAW &)> &take);

/// The entry at `path` as it is now; false when it is gone.
bool currentData(const std::wstring &path, WIN32_FIND_DATAW *data);

/// Whether `attributes` are those of a folder to be entered: a folder, and no link,
/// junction or mounted volume.
inline bool isRealFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

/// Whether `error` says no file can be there, as opposed to one that is
/// there but may not be read: a path that names nothing on the disk, or
/// cannot name anything (a pasted path in quotes, a drive with no disc).
bool namesNothing(DWORD error);

} // namespace Windows

#endif
