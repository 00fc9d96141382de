// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemdisk.h"

#include "platform/putback.h"

#include <QDir>
#include <QFileInfo>

namespace {

class SystemDisk final : public Disk
{
public:
    std::unique_ptr<Folder> openFolder(const QString &path) override { return std::make_unique<SystemFolder>(path); }
    int mostHeldOpen() override { return SystemFolder::mostHeldOpen(); }
    std::unique_ptr<Trash> openTrash(const TrashTuning &tuning) override
    {
        return std::make_unique<SystemTrash>(tuning);
    }
    std::unique_ptr<SpaceTally> spaceTally() override { return std::make_unique<SystemSpaceTally>(); }
    std::unique_ptr<TrashRooms> trashRooms() override { return std::make_unique<SystemTrashRooms>(); }

    // As Qt reads them, through links: the storage root's look has always
    // been Qt's.
    bool exists(const QString &path) override { return QFileInfo::exists(path); }
    bool isFolder(const QString &path) override { return QFileInfo(path).isDir(); }
    QStringList folderNames(const QString &path) override
    {
        return QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    bool canPutBack(const TrashEntry &moved) override { return ::canPutBack(moved); }
    QVector<PutBackOutcome> putBack(const QVector<TrashEntry> &entries, const PutBackWatch &watch) override
    {
        return putBackFromTrash(entries, watch);
    }
    QByteArray entryText(const TrashEntry &entry) override { return ::entryText(entry); }
    QVector<TrashEntry> entriesFromText(const QVector<QByteArray> &texts) override { return ::entriesFromText(texts); }
    QVector<bool> stillInTrash(const QVector<TrashEntry> &entries) override { return ::stillInTrash(entries); }
};

} // namespace

Disk &systemDisk()
{
    static SystemDisk disk;
    return disk;
}
