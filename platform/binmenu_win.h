// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BINMENU_WIN_H
#define BINMENU_WIN_H

// The context menu of items of the shell's recycle bin, which carries the
// shell's own restore: the command whose canonical verb is "undelete". A
// put-back asks the bin's folder for it; a test may hand it a stand-in that
// answers as Microsoft documents the shell's menus do, where Wine's names
// no command (see putback_win.cpp).

#include <functional>

#include <windows.h>
#include <shobjidl.h>

namespace Windows {

/// Makes the context menu of the items `ids` of the bin's folder `bin`.
using BinMenuMaker = std::function<HRESULT(IShellFolder2 *bin, UINT count, PCUITEMID_CHILD *ids, IContextMenu **menu)>;

/// Has the put-backs from now on make the bin's menus with `maker`; an
/// empty one brings back the bin's own.
void setBinMenuMakerForTesting(BinMenuMaker maker);

/// The canonical verb of the bin's restore.
const wchar_t *const kRestoreVerb = L"undelete";

/// How long a restore's handlers may go on with it after its call has
/// returned (they hold the calling thread's reference meanwhile) before
/// its items are judged as they are.
const int kRestoreWaitMilliseconds = 30000;

} // namespace Windows

#endif
