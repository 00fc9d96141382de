// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RECYCLEBIN_WIN_H
#define RECYCLEBIN_WIN_H

// The shell's recycle bin, as the Windows layer calls it: SHFileOperationW,
// which exists on every Windows from 7 on and under Wine, where
// IFileOperation does not, and SHQueryRecycleBinW for what a drive's bin
// holds.

#include <QLoggingCategory>
#include <QVector>

#include <optional>
#include <string>

#include <windows.h>

Q_DECLARE_LOGGING_CATEGORY(lcTrash)

namespace Windows {

/// The single-threaded COM apartment the shell's file operations want on
/// the thread that calls them, joined for as long as this lives, on the
/// thread that made it: a run's own thread has none yet, and the window's
/// has one already (Qt made it), which this joins.
class ShellApartment
{
public:
    ShellApartment();
    ~ShellApartment();
    ShellApartment(const ShellApartment &) = delete;
    ShellApartment &operator=(const ShellApartment &) = delete;

private:
    const bool m_joined;
};

/// What one drive's recycle bin holds, as the shell counts it.
struct BinContents
{
    qint64 bytes = 0;
    qint64 items = 0;
};

/// What the bin of the volume at `root` (as the shell takes it: "C:\")
/// holds; nothing where the shell cannot tell.
std::optional<BinContents> binContents(const std::wstring &root);

/// What one call of the shell returned.
struct RecycleCall
{
    int result = 0;       ///< SHFileOperationW's own code
    bool aborted = false; ///< the shell says some operation did not happen
    qint64 milliseconds = 0;
};

/// Hands `paths` (as the shell takes them) to the recycle bin in one call,
/// asking nothing and showing nothing. The shell is told to ask before it
/// would delete an item outright instead: with no question allowed
/// otherwise, that one is answered no, over `owner`. Whether each item
/// moved is for the caller to read off the file system.
RecycleCall recycle(const QVector<std::wstring> &paths, HWND owner);

} // namespace Windows

#endif
