// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STORAGEROOT_H
#define STORAGEROOT_H

#include <QString>

/// What a storage root looks like before a run: missing, a folder without
/// any of the client's category folders, or one that has some.
struct StorageRootCheck
{
    enum Verdict { HasStorageFolders, Missing, NoStorageFolders };
    Verdict verdict = HasStorageFolders;
    /// For NoStorageFolders: the first subfolder, by name, that has some of
    /// them (the user pasted "WeChat Files" itself); empty when none has.
    QString likelyRoot;
};

/// Whether `folder` holds any of the category folders of the client's layout.
bool holdsStorageFolders(const QString &folder);

StorageRootCheck checkStorageRoot(const QString &root);

#endif
