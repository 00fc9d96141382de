// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SYSTEMDISK_H
#define SYSTEMDISK_H

// This platform's own Folder, Trash, SpaceTally and TrashRooms, each
// implemented once per platform (folder_*.cpp, trashmove_*.cpp) and chosen
// by the build; the cleaning core reaches them through systemDisk(). Each
// takes only this platform's folders: a Folder handed to them is one that
// this platform opened.

#include "platform/folder.h"

#include <memory>

class SystemFolder final : public Folder
{
public:
    explicit SystemFolder(const QString &path);
    ~SystemFolder() override;
    SystemFolder(SystemFolder &&other) noexcept;
    SystemFolder &operator=(SystemFolder &&other) noexcept;
    SystemFolder(const SystemFolder &) = delete;
    SystemFolder &operator=(const SystemFolder &) = delete;

    Status status() const override;
    /// As Disk::mostHeldOpen tells.
    static int mostHeldOpen();
    std::unique_ptr<Folder> openChild(const FolderEntry &child) const override;
    std::unique_ptr<Folder> openChild(const QByteArray &name) const override;
    QVector<FolderName> names(bool *complete = nullptr, const ListingWatch &watch = {}) const override;
    QVector<FolderEntry> entries(bool *complete = nullptr, const ListingWatch &watch = {}) const override;
    void entriesInBatches(int batch, const EntryBatch &take, bool *complete = nullptr,
                          const ListingWatch &watch = {}) const override;
    FolderEntry entry(const QByteArray &name) const override;
    QString pathOf(const FolderEntry &entry) const override;
#ifndef Q_OS_WIN
    QStringList pathsOf(const QVector<const FolderEntry *> &entries) const override;
#endif

    struct Private;
    /// The platform's own folder behind `folder`, which this platform opened.
    static const Private &of(const Folder &folder)
    {
        return *static_cast<const SystemFolder &>(folder).d;
    }

private:
    SystemFolder();
    // The child folders as this platform holds them.
    SystemFolder childFolder(const FolderEntry &child) const;
    SystemFolder childFolder(const QByteArray &name) const;

    std::unique_ptr<Private> d;
};

class SystemTrash final : public Trash
{
public:
    explicit SystemTrash(const Tuning &tuning = Tuning());
    ~SystemTrash() override;
    SystemTrash(const SystemTrash &) = delete;
    SystemTrash &operator=(const SystemTrash &) = delete;

    QVector<MoveOutcome> moveToTrash(const QVector<TrashItem> &items, const MoveWatch &watch = MoveWatch()) override;
    bool flush() override;
    TrashHalt halt() const override;
    QVector<TrashRoom> refusals() const override;
    void setOwnerWindow(quintptr nativeWindow) override { m_ownerWindow = nativeWindow; }

private:
    Tuning m_tuning;
    quintptr m_ownerWindow = 0;
    struct Private;
    std::unique_ptr<Private> d;
};

class SystemSpaceTally final : public SpaceTally
{
public:
    SystemSpaceTally();
    ~SystemSpaceTally() override;
    SystemSpaceTally(const SystemSpaceTally &) = delete;
    SystemSpaceTally &operator=(const SystemSpaceTally &) = delete;

    std::optional<ItemSpace> spaceOf(const TrashItem &item, StayReason *stays = nullptr) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class SystemTrashRooms final : public TrashRooms
{
public:
    SystemTrashRooms();
    ~SystemTrashRooms() override;
    SystemTrashRooms(const SystemTrashRooms &) = delete;
    SystemTrashRooms &operator=(const SystemTrashRooms &) = delete;

    int trashOf(const Folder &folder) override;
    const TrashRoom &room(int trash) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif
