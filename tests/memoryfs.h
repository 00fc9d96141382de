// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MEMORYFS_H
#define MEMORYFS_H

// A disk in memory for the cleaning core, as trash-cli tests its logic
// against a fake file system beside its end-to-end cases: a tree of folders,
// files with sizes and times, and symbolic links, and a trash that keeps
// what was moved into it (and can refuse a chosen item) and puts it back.
// The core reaches it through Disk, as it reaches the system's; what the
// system's trash promises of itself (info files, links raced, mounts) stays
// with the suites on real disks. Names are kept as UTF-8, as the tests
// run in a UTF-8 locale.

#include "platform/folder.h"
#include "platform/keptreason.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

// What this platform's own types carry of the disk in memory, in
// memoryentry_posix.cpp or memoryentry_win.cpp as the build chooses.

/// An entry's identity as the listing gives it: the node it is.
EntryIdentity memoryIdentity(quint64 node);
quint64 memoryNodeOf(const EntryIdentity &identity);
/// The trash entry of an item the memory trash keeps under `key`, moved
/// from `from` (empty where not known); and the key of an entry, empty for
/// one of no memory trash.
TrashEntry memoryTrashEntry(const QByteArray &key, const QString &from);
QByteArray memoryTrashKey(const TrashEntry &entry);

class MemoryDisk final : public Disk
{
public:
    MemoryDisk();
    ~MemoryDisk() override;
    MemoryDisk(const MemoryDisk &) = delete;
    MemoryDisk &operator=(const MemoryDisk &) = delete;

    /// The disk space a file of `size` bytes takes: whole blocks of 4 KiB.
    static qint64 allocatedFor(qint64 size);

    // The tree. Paths are absolute, '/' between names; the folders on the
    // way are made as needed. Each returns false where the path's folder is
    // not a folder, or something else has its name already (a folder
    // already there is taken as it is).
    bool addFile(const QString &path, const QDateTime &modified, qint64 size = 1000);
    bool addFolder(const QString &path, const QDateTime &modified = QDateTime());
    bool addLink(const QString &path, const QString &target);
    /// The folder at `path` (itself, not through a link) cannot be opened.
    void setUnreadable(const QString &path, bool unreadable = true);
    /// Removes the entry at `path` itself, whatever it is, as another
    /// program would; false where there is none.
    bool remove(const QString &path);

    /// Whether an entry lies at `path` itself (a link as itself).
    bool holds(const QString &path) const;
    /// The paths of every entry under `path`, itself not included, sorted.
    QStringList tree(const QString &path = QStringLiteral("/")) const;

    // The trash.
    /// Where each item in the trash was, in the order they moved.
    QStringList trashed() const;
    /// The item at `path` is left where it is whenever a move is asked of
    /// it, for `why`; with None, it moves again.
    void failMoveOf(const QString &path, StayReason why = StayReason::RenameFailed);
    /// The item that was at `path` stays in the trash whenever a put-back
    /// is asked of it, for `why`; with None, it may come back again.
    void failPutBackOf(const QString &path, KeptReason why = KeptReason::RestoreFailed);
    /// The item that was at `path` is deleted from the trash, as the user
    /// empties it; false where none lies there.
    bool emptyFromTrash(const QString &path);
    /// Called right before the move of each item, with its path: what
    /// another program does to it in between.
    void setBeforeMove(std::function<void(const QString &path)> hook) { m_beforeMove = std::move(hook); }
    /// What the trash can take; none by default.
    void setTrashRoom(const TrashRoom &room) { m_room = room; }
    /// How often a run's trash was asked to flush.
    int flushes() const { return m_flushes; }
    /// How many folders a sweep may hold open at once.
    void setMostHeldOpen(int most) { m_mostHeldOpen = most; }

    // Disk
    std::unique_ptr<Folder> openFolder(const QString &path) override;
    int mostHeldOpen() override { return m_mostHeldOpen; }
    std::unique_ptr<Trash> openTrash(const TrashTuning &tuning) override;
    std::unique_ptr<SpaceTally> spaceTally() override;
    std::unique_ptr<TrashRooms> trashRooms() override;
    bool exists(const QString &path) override;
    bool isFolder(const QString &path) override;
    QStringList folderNames(const QString &path) override;
    bool canPutBack(const TrashEntry &moved) override;
    QVector<PutBackOutcome> putBack(const QVector<TrashEntry> &entries, const PutBackWatch &watch) override;
    QByteArray entryText(const TrashEntry &entry) override;
    QVector<TrashEntry> entriesFromText(const QVector<QByteArray> &texts) override;
    QVector<bool> stillInTrash(const QVector<TrashEntry> &entries) override;

    struct Node;
    using NodePtr = std::shared_ptr<Node>;
    struct Node
    {
        enum Type {
            File,
            Folder,
            Link
        };
        Type type = File;
        quint64 id = 0;
        qint64 size = 0;
        QDateTime modified;
        QString target; ///< of a link
        bool unreadable = false;
        std::map<QByteArray, NodePtr> children; ///< of a folder, by name
    };

    /// The node at `path`, following links on the way and, with
    /// `followLast`, the last one too; none where nothing lies there.
    NodePtr resolve(const QString &path, bool followLast = true) const;
    /// The space `node` takes, everything inside a folder included, as a
    /// move measures it.
    static ItemSpace spaceOf(const Node &node);

    /// An item in the trash, and where it came from.
    struct Trashed
    {
        NodePtr node;
        QString from; ///< where it was, its folder's path and its name
    };

private:
    friend class MemoryTrash;
    NodePtr makeNode(Node::Type type);
    NodePtr parentFor(const QString &path, QByteArray *name, bool make);
    void collect(const NodePtr &node, const QString &path, QStringList *into) const;
    /// The item in the trash that `entry` tells of; end() where none.
    std::map<quint64, Trashed>::iterator trashedOf(const TrashEntry &entry);

    NodePtr m_root;
    quint64 m_nextId = 1;
    quint64 m_nextKey = 1;
    std::map<quint64, Trashed> m_trash; ///< by key, which grows with each move
    QHash<QString, StayReason> m_moveFailures;
    QHash<QString, KeptReason> m_putBackFailures;
    std::function<void(const QString &)> m_beforeMove;
    TrashRoom m_room;
    int m_flushes = 0;
    int m_mostHeldOpen = 256;
};

#endif
