// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/storageroot.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool hasFolder(const QString &folder, const char *relative)
{
    return QFileInfo(folder + QLatin1Char('/') + QLatin1String(relative)).isDir();
}

} // namespace

std::optional<ClientLayout> layoutOf(const QString &folder)
{
    for (const Category &category : kCategories) {
        if (hasFolder(folder, category.pathOne) || hasFolder(folder, category.pathTwo))
            return ClientLayout::Classic;
    }
    if (hasFolder(folder, "db_storage"))
        return ClientLayout::Current;
    return std::nullopt;
}

StorageRootCheck checkStorageRoot(const QString &root)
{
    StorageRootCheck check;
    const QFileInfo info(root);
    if (!info.exists()) {
        check.verdict = StorageRootCheck::Missing;
        return check;
    }
    if (const std::optional<ClientLayout> layout = layoutOf(root)) {
        check.layout = *layout;
        return check;
    }
    check.verdict = StorageRootCheck::NoStorageFolders;
    if (!info.isDir())
        return check;
    const QDir dir(root);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (layoutOf(dir.filePath(name))) {
            check.likelyRoot = QDir::toNativeSeparators(dir.filePath(name));
            break;
        }
    }
    return check;
}
