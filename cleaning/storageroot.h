// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STORAGEROOT_H
#define STORAGEROOT_H

#include "cleaning/categories.h"
#include "platform/folder.h"

#include <QString>

#include <optional>

/// What a storage root looks like before a run: missing, a folder that
/// holds neither of the client's layouts, or one that holds one of them.
struct StorageRootCheck
{
    enum Verdict {
        HasStorageFolders,
        Missing,
        NoStorageFolders
    };
    Verdict verdict = HasStorageFolders;
    /// The layout a run reads the root by: the current one where the root
    /// holds it, the classic one otherwise.
    ClientLayout layout = ClientLayout::Classic;
    /// For NoStorageFolders: the subfolder that holds either layout (the
    /// user pasted "WeChat Files" or "xwechat_files" itself), as this system
    /// writes paths: the first by name that is named like an account, else
    /// the first by name; empty when none holds either.
    QString likelyRoot;
};

/// The layout `folder` holds: the classic one when it has any of the
/// classic category folders, the current one when it has a db_storage
/// folder and none of those; nothing when it has neither. As `disk` has it.
std::optional<ClientLayout> layoutOf(const QString &folder, Disk &disk = systemDisk());

StorageRootCheck checkStorageRoot(const QString &root, Disk &disk = systemDisk());

#endif
