// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/storageroot.h"

#include <QDir>
#include <QRegularExpression>

namespace {

bool hasFolder(Disk &disk, const QString &folder, const char *relative)
{
    return disk.isFolder(folder + QLatin1Char('/') + QLatin1String(relative));
}

/// Whether `name` is one the client gives an account's folder: the
/// account's wxid, or (the current clients) its name with an underscore and
/// four hex digits.
bool isAccountFolderName(const QString &name)
{
    static const QRegularExpression accountName(QStringLiteral("^wxid_|_[0-9a-fA-F]{4}$"));
    return accountName.match(name).hasMatch();
}

} // namespace

std::optional<ClientLayout> layoutOf(const QString &folder, Disk &disk)
{
    for (const Category &category : kCategories) {
        if (hasFolder(disk, folder, category.pathOne) || hasFolder(disk, folder, category.pathTwo))
            return ClientLayout::Classic;
    }
    if (hasFolder(disk, folder, "db_storage"))
        return ClientLayout::Current;
    return std::nullopt;
}

StorageRootCheck checkStorageRoot(const QString &root, Disk &disk)
{
    StorageRootCheck check;
    if (!disk.exists(root)) {
        check.verdict = StorageRootCheck::Missing;
        return check;
    }
    if (const std::optional<ClientLayout> layout = layoutOf(root, disk)) {
        check.layout = *layout;
        return check;
    }
    check.verdict = StorageRootCheck::NoStorageFolders;
    if (!disk.isFolder(root))
        return check;
    // A copy the user made (a "Backup" of the account folder) may sort
    // first: a folder named like an account is the better guess.
    const QDir dir(root);
    QString chosen;
    for (const QString &name : disk.folderNames(root)) {
        if (!layoutOf(dir.filePath(name), disk))
            continue;
        if (isAccountFolderName(name)) {
            chosen = name;
            break;
        }
        if (chosen.isEmpty())
            chosen = name;
    }
    if (!chosen.isEmpty())
        check.likelyRoot = QDir::toNativeSeparators(dir.filePath(chosen));
    return check;
}
