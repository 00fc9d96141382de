// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/storageroot.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool hasFolder(const QString &folder, const char *relative)
{
    return QFileInfo(folder + QLatin1Char('/') + QLatin1String(relative)).isDir();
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
    // A copy the user made (a "Backup" of the account folder) may sort
    // first: a folder named like an account is the better guess.
    const QDir dir(root);
    QString chosen;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!layoutOf(dir.filePath(name)))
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
