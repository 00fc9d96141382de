// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/storageroot.h"

#include "cleaning/categories.h"

#include <QDir>
#include <QFileInfo>

bool holdsStorageFolders(const QString &folder)
{
    for (const Category &category : kCategories) {
        for (const char *relative : {category.pathOne, category.pathTwo}) {
            if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(relative)).isDir())
                return true;
        }
    }
    return false;
}

StorageRootCheck checkStorageRoot(const QString &root)
{
    StorageRootCheck check;
    const QFileInfo info(root);
    if (!info.exists()) {
        check.verdict = StorageRootCheck::Missing;
        return check;
    }
    if (holdsStorageFolders(root))
        return check;
    check.verdict = StorageRootCheck::NoStorageFolders;
    if (!info.isDir())
        return check;
    const QDir dir(root);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (holdsStorageFolders(dir.filePath(name))) {
            check.likelyRoot = dir.filePath(name);
            break;
        }
    }
    return check;
}
