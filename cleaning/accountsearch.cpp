// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/accountsearch.h"

#include "cleaning/storageroot.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace {

const char *const kStorageFolderNames[] = {"WeChat Files", "xwechat_files"};

bool isStorageFolderName(const QString &name)
{
    for (const char *storage : kStorageFolderNames) {
        if (name.compare(QLatin1String(storage), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QVector<FoundAccount> findAccountFolders(const QStringList &places)
{
    QVector<FoundAccount> found;
    QSet<QString> seen;
    for (const QString &place : places) {
        if (place.isEmpty())
            continue;
        QStringList storages;
        if (isStorageFolderName(QFileInfo(place).fileName()))
            storages << place;
        for (const char *storage : kStorageFolderNames)
            storages << QDir(place).filePath(QLatin1String(storage));
        for (const QString &storage : qAsConst(storages)) {
            const QDir dir(storage);
            if (!dir.exists())
                continue;
            for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
                const QString folder = dir.filePath(name);
                const std::optional<ClientLayout> layout = layoutOf(folder);
                const QString canonical = QFileInfo(folder).canonicalFilePath();
                if (!layout || canonical.isEmpty() || seen.contains(canonical))
                    continue;
                seen.insert(canonical);
                found.append({QDir::toNativeSeparators(folder), *layout});
            }
        }
    }
    return found;
}

qint64 folderBytes(const QString &folder, const std::atomic<bool> &stop)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (stop)
            return -1;
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            bytes += info.size();
    }
    return stop ? -1 : bytes;
}
