// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef OPENFOLDER_WIN_H
#define OPENFOLDER_WIN_H

// A folder as the Windows layer holds it, shared by the folder's own
// operations, the tally, the bin's room and the moves out of it. Windows
// folders are named, not held: each operation names the folder again, and
// checks that what it finds is the entry the listing found.

#include "platform/binroom_win.h"
#include "platform/systemdisk.h"

#include <memory>
#include <string>

namespace Windows {

/// A folder as it was named when it was opened.
struct OpenFolder
{
    std::wstring path; ///< long form
    Folder::Status status = Folder::Status::Missing;
    /// Shared with the folders opened inside it.
    std::shared_ptr<VolumeOnce> volume = std::make_shared<VolumeOnce>();

    bool open() const { return status == Folder::Status::Open; }
    const BinVolume &binVolume() const { return volume->of(path); }
};

} // namespace Windows

struct SystemFolder::Private : Windows::OpenFolder
{};

#endif
