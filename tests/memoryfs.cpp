// SPDX-License-Identifier: GPL-3.0-or-later
#include "memoryfs.h"

#include "platform/putback.h"

using Node = MemoryDisk::Node;
using NodePtr = MemoryDisk::NodePtr;

namespace {

const QByteArray kEntryPrefix = "memory-";

QVector<QByteArray> namesOf(const QString &path)
{
    QVector<QByteArray> names;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        names.append(part.toUtf8());
    return names;
}

QString childPath(const QString &folder, const QByteArray &name)
{
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + QString::fromUtf8(name);
}

/// What the listing tells of `node`, called `name`, with `target` what a
/// link leads to (the node itself otherwise; none for a dangling link).
FolderEntry entryOf(const QByteArray &name, const Node &node, const Node *target)
{
    FolderEntry entry;
    entry.name = name;
    entry.isLink = node.type == Node::Link;
    entry.identity = memoryIdentity(node.id);
    if (!target)
        return entry;
    entry.kind = target->type == Node::Folder ? FolderEntry::Folder : FolderEntry::File;
    if (target->modified.isValid()) {
        entry.hasTime = true;
        entry.modified = WallClock::of(target->modified);
    }
    return entry;
}

class MemoryFolder final : public Folder
{
public:
    MemoryFolder(const MemoryDisk *disk, NodePtr node, const QString &path, Status status)
        : m_disk(disk), m_node(std::move(node)), m_path(path), m_status(status)
    {}

    Status status() const override { return m_status; }

    std::unique_ptr<Folder> openChild(const FolderEntry &child) const override
    {
        const NodePtr node = childNode(child.name);
        if (!node || node->id != memoryNodeOf(child.identity))
            return notOpen();
        return openChild(child.name);
    }

    std::unique_ptr<Folder> openChild(const QByteArray &name) const override
    {
        // Never through a link, as the system's folders open theirs.
        const NodePtr node = childNode(name);
        if (!node || node->type != Node::Folder)
            return notOpen();
        return std::make_unique<MemoryFolder>(m_disk, node, childPath(m_path, name),
                                              node->unreadable ? Status::Unreadable : Status::Open);
    }

    QVector<FolderName> names(bool *complete, const ListingWatch &watch) const override
    {
        QVector<FolderName> names;
        ListingCount count(watch);
        bool whole = isOpen();
        if (whole) {
            for (const auto &child : m_node->children) {
                names.append({child.first, child.second->type == Node::Folder});
                if (!count.next()) {
                    whole = false;
                    break;
                }
            }
        }
        count.finish();
        if (complete)
            *complete = whole || !isOpen();
        return names;
    }

    QVector<FolderEntry> entries(bool *complete, const ListingWatch &watch) const override
    {
        QVector<FolderEntry> entries;
        ListingCount count(watch);
        bool whole = isOpen();
        if (whole) {
            for (const auto &child : m_node->children) {
                entries.append(entryFor(child.first, child.second));
                if (!count.next()) {
                    whole = false;
                    break;
                }
            }
        }
        count.finish();
        if (complete)
            *complete = whole || !isOpen();
        return entries;
    }

    void entriesInBatches(int batch, const EntryBatch &take, bool *complete, const ListingWatch &watch) const override
    {
        // The names as they are when the listing begins: an entry that
        // leaves meanwhile is not given, one that stays is given once.
        std::vector<std::pair<QByteArray, NodePtr>> listed;
        if (isOpen())
            listed.assign(m_node->children.begin(), m_node->children.end());
        ListingCount count(watch);
        bool whole = isOpen();
        QVector<FolderEntry> entries;
        for (size_t i = 0; whole && i < listed.size(); ++i) {
            const auto now = m_node->children.find(listed[i].first);
            if (now == m_node->children.end() || now->second != listed[i].second)
                continue;
            entries.append(entryFor(listed[i].first, listed[i].second));
            if (entries.size() >= batch) {
                whole = take(entries);
                entries.clear();
            }
            whole = whole && count.next();
        }
        count.finish();
        if (whole && !entries.isEmpty())
            whole = take(entries);
        if (complete)
            *complete = whole || !isOpen();
    }

    FolderEntry entry(const QByteArray &name) const override
    {
        const NodePtr node = childNode(name);
        if (!node) {
            FolderEntry none;
            none.name = name;
            return none;
        }
        return entryFor(name, node);
    }

    QString pathOf(const FolderEntry &entry) const override { return childPath(m_path, entry.name); }

    NodePtr childNode(const QByteArray &name) const
    {
        if (!isOpen())
            return nullptr;
        const auto found = m_node->children.find(name);
        return found == m_node->children.end() ? nullptr : found->second;
    }
    const NodePtr &node() const { return m_node; }
    const QString &path() const { return m_path; }

private:
    static std::unique_ptr<Folder> notOpen()
    {
        return std::make_unique<MemoryFolder>(nullptr, nullptr, QString(), Status::Missing);
    }

    FolderEntry entryFor(const QByteArray &name, const NodePtr &node) const
    {
        const NodePtr target = node->type == Node::Link ? m_disk->resolve(node->target) : node;
        return entryOf(name, *node, target.get());
    }

    const MemoryDisk *m_disk;
    NodePtr m_node;
    QString m_path;
    Status m_status;
};

const MemoryFolder &memoryFolder(const Folder &folder)
{
    return static_cast<const MemoryFolder &>(folder);
}

/// Why the item would stay where it is, as a move or the tally finds it
/// right before: None where it may move.
StayReason judged(const TrashItem &item, NodePtr *node)
{
    const MemoryFolder &folder = memoryFolder(*item.folder);
    if (!folder.isOpen())
        return StayReason::FolderNotOpen;
    *node = folder.childNode(item.entry.name);
    if (!*node)
        return StayReason::Gone;
    if ((*node)->id != memoryNodeOf(item.entry.identity))
        return StayReason::ChangedSinceListed;
    return StayReason::None;
}

class MemorySpaceTally final : public SpaceTally
{
public:
    std::optional<ItemSpace> spaceOf(const TrashItem &item, StayReason *stays) override
    {
        StayReason ignored;
        StayReason &why = stays ? *stays : ignored;
        NodePtr node;
        why = judged(item, &node);
        if (why != StayReason::None)
            return std::nullopt;
        return MemoryDisk::spaceOf(*node);
    }
};

class MemoryTrashRooms final : public TrashRooms
{
public:
    explicit MemoryTrashRooms(const TrashRoom &room) : m_room(room) {}
    int trashOf(const Folder &folder) override { return folder.isOpen() ? 0 : -1; }
    const TrashRoom &room(int) const override { return m_room; }

private:
    TrashRoom m_room;
};

} // namespace

class MemoryTrash final : public Trash
{
public:
    explicit MemoryTrash(MemoryDisk *disk) : m_disk(disk) {}

    QVector<MoveOutcome> moveToTrash(const QVector<TrashItem> &items, const MoveWatch &watch) override
    {
        QVector<MoveOutcome> outcomes(items.size());
        bool stopped = false;
        for (int i = 0; i < items.size(); ++i) {
            MoveOutcome &outcome = outcomes[i];
            stopped = stopped || (watch.stopRequested && watch.stopRequested());
            if (stopped || m_halt.why != TrashHalt::Why::None) {
                outcome.stayed = stopped ? StayReason::Stopped : StayReason::TrashHalted;
                continue;
            }
            const MemoryFolder &folder = memoryFolder(*items.at(i).folder);
            const QString path = folder.pathOf(items.at(i).entry);
            if (m_disk->m_beforeMove)
                m_disk->m_beforeMove(path);
            moveOne(folder, items.at(i).entry, path, &outcome);
            if (watch.itemSettled)
                watch.itemSettled(outcome);
        }
        return outcomes;
    }

    bool flush() override
    {
        ++m_disk->m_flushes;
        return true;
    }
    TrashHalt halt() const override { return m_halt; }
    QVector<TrashRoom> refusals() const override { return {}; }
    void setOwnerWindow(quintptr) override {}

private:
    void moveOne(const MemoryFolder &folder, const FolderEntry &entry, const QString &path, MoveOutcome *outcome)
    {
        NodePtr node;
        outcome->stayed = judged({&folder, entry}, &node);
        if (outcome->stayed == StayReason::None)
            outcome->stayed = m_disk->m_moveFailures.value(path, StayReason::None);
        if (outcome->stayed != StayReason::None)
            return;
        const ItemSpace space = MemoryDisk::spaceOf(*node);
        const TrashRoom &room = m_disk->m_room;
        if (room.limit == TrashRoom::Limit::Bytes) {
            if (space.counted() > room.capacity - TrashRoom::marginBelow(room.capacity)) {
                outcome->stayed = StayReason::LargerThanTrash;
                return;
            }
            if (m_took + space.counted() > room.free) {
                m_halt = {TrashHalt::Why::Full, room.place, m_took, 0};
                outcome->stayed = StayReason::TrashHalted;
                return;
            }
        }
        m_took += space.counted();
        folder.node()->children.erase(entry.name);
        const quint64 key = m_disk->m_nextKey++;
        m_disk->m_trash.emplace(key, MemoryDisk::Trashed{node, path});
        outcome->measuredAs(space);
        outcome->entry = memoryTrashEntry(kEntryPrefix + QByteArray::number(key), path);
        outcome->entry.item = entry.identity;
    }

    MemoryDisk *m_disk;
    TrashHalt m_halt;
    qint64 m_took = 0;
};

MemoryDisk::MemoryDisk() : m_root(makeNode(Node::Folder)) {}

MemoryDisk::~MemoryDisk() = default;

qint64 MemoryDisk::allocatedFor(qint64 size)
{
    return (size + 4095) / 4096 * 4096;
}

NodePtr MemoryDisk::makeNode(Node::Type type)
{
    auto node = std::make_shared<Node>();
    node->type = type;
    node->id = m_nextId++;
    return node;
}

NodePtr MemoryDisk::resolve(const QString &path, bool followLast) const
{
    // Links are followed as the kernel follows them, at most 40 deep.
    QVector<QByteArray> names = namesOf(path);
    NodePtr node = m_root;
    int links = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (node->type != Node::Folder)
            return nullptr;
        const auto found = node->children.find(names.at(i));
        if (found == node->children.end())
            return nullptr;
        NodePtr next = found->second;
        if (next->type == Node::Link && (followLast || i + 1 < names.size())) {
            if (++links > 40)
                return nullptr;
            names = namesOf(next->target) + names.mid(i + 1);
            node = m_root;
            i = -1;
            continue;
        }
        node = next;
    }
    return node;
}

NodePtr MemoryDisk::parentFor(const QString &path, QByteArray *name, bool make)
{
    const QVector<QByteArray> names = namesOf(path);
    if (names.isEmpty())
        return nullptr;
    *name = names.constLast();
    NodePtr node = m_root;
    for (int i = 0; i + 1 < names.size(); ++i) {
        auto found = node->children.find(names.at(i));
        if (found == node->children.end()) {
            if (!make)
                return nullptr;
            found = node->children.emplace(names.at(i), makeNode(Node::Folder)).first;
        }
        node = found->second;
        if (node->type != Node::Folder)
            return nullptr;
    }
    return node;
}

bool MemoryDisk::addFile(const QString &path, const QDateTime &modified, qint64 size)
{
    QByteArray name;
    const NodePtr parent = parentFor(path, &name, true);
    if (!parent || parent->children.count(name))
        return false;
    const NodePtr file = makeNode(Node::File);
    file->size = size;
    file->modified = modified;
    parent->children.emplace(name, file);
    return true;
}

bool MemoryDisk::addFolder(const QString &path, const QDateTime &modified)
{
    QByteArray name;
    const NodePtr parent = parentFor(path, &name, true);
    if (!parent)
        return false;
    const auto found = parent->children.find(name);
    if (found != parent->children.end())
        return found->second->type == Node::Folder;
    const NodePtr folder = makeNode(Node::Folder);
    folder->modified = modified.isValid() ? modified : QDateTime::currentDateTime();
    parent->children.emplace(name, folder);
    return true;
}

bool MemoryDisk::addLink(const QString &path, const QString &target)
{
    QByteArray name;
    const NodePtr parent = parentFor(path, &name, true);
    if (!parent || parent->children.count(name))
        return false;
    const NodePtr link = makeNode(Node::Link);
    link->target = target;
    parent->children.emplace(name, link);
    return true;
}

void MemoryDisk::setUnreadable(const QString &path, bool unreadable)
{
    if (const NodePtr node = resolve(path, false))
        node->unreadable = unreadable;
}

bool MemoryDisk::remove(const QString &path)
{
    QByteArray name;
    const NodePtr parent = parentFor(path, &name, false);
    return parent && parent->children.erase(name) > 0;
}

bool MemoryDisk::holds(const QString &path) const
{
    return resolve(path, false) != nullptr;
}

void MemoryDisk::collect(const NodePtr &node, const QString &path, QStringList *into) const
{
    for (const auto &child : node->children) {
        const QString inside = childPath(path, child.first);
        into->append(inside);
        if (child.second->type == Node::Folder)
            collect(child.second, inside, into);
    }
}

QStringList MemoryDisk::tree(const QString &path) const
{
    QStringList paths;
    const NodePtr node = resolve(path, false);
    if (node && node->type == Node::Folder)
        collect(node, path, &paths);
    paths.sort();
    return paths;
}

ItemSpace MemoryDisk::spaceOf(const Node &node)
{
    ItemSpace space;
    if (node.type == Node::File) {
        space.allocated = allocatedFor(node.size);
        space.sizes = node.size;
    } else if (node.type == Node::Folder) {
        space.allocated = allocatedFor(1);
        // What cannot be listed cannot be measured.
        space.incomplete = node.unreadable;
        if (!node.unreadable) {
            for (const auto &child : node.children) {
                const ItemSpace inside = spaceOf(*child.second);
                space.allocated += inside.allocated;
                space.sizes += inside.sizes;
                space.incomplete = space.incomplete || inside.incomplete;
            }
        }
    }
    return space;
}

QStringList MemoryDisk::trashed() const
{
    QStringList from;
    for (const auto &item : m_trash)
        from.append(item.second.from);
    return from;
}

void MemoryDisk::failMoveOf(const QString &path, StayReason why)
{
    if (why == StayReason::None)
        m_moveFailures.remove(path);
    else
        m_moveFailures.insert(path, why);
}

void MemoryDisk::failPutBackOf(const QString &path, KeptReason why)
{
    if (why == KeptReason::None)
        m_putBackFailures.remove(path);
    else
        m_putBackFailures.insert(path, why);
}

bool MemoryDisk::emptyFromTrash(const QString &path)
{
    for (auto it = m_trash.begin(); it != m_trash.end(); ++it) {
        if (it->second.from == path) {
            m_trash.erase(it);
            return true;
        }
    }
    return false;
}

std::unique_ptr<Folder> MemoryDisk::openFolder(const QString &path)
{
    const NodePtr node = resolve(path);
    const Folder::Status status = !node                        ? Folder::Status::Missing
                                  : node->type != Node::Folder ? Folder::Status::NotAFolder
                                  : node->unreadable           ? Folder::Status::Unreadable
                                                               : Folder::Status::Open;
    return std::make_unique<MemoryFolder>(this, node, path, status);
}

std::unique_ptr<Trash> MemoryDisk::openTrash(const TrashTuning &)
{
    return std::make_unique<MemoryTrash>(this);
}

std::unique_ptr<SpaceTally> MemoryDisk::spaceTally()
{
    return std::make_unique<MemorySpaceTally>();
}

std::unique_ptr<TrashRooms> MemoryDisk::trashRooms()
{
    return std::make_unique<MemoryTrashRooms>(m_room);
}

bool MemoryDisk::exists(const QString &path)
{
    return resolve(path) != nullptr;
}

bool MemoryDisk::isFolder(const QString &path)
{
    const NodePtr node = resolve(path);
    return node && node->type == Node::Folder;
}

QStringList MemoryDisk::folderNames(const QString &path)
{
    QStringList names;
    const NodePtr node = resolve(path);
    if (!node || node->type != Node::Folder || node->unreadable)
        return names;
    for (const auto &child : node->children) {
        const NodePtr target = child.second->type == Node::Link ? resolve(child.second->target) : child.second;
        if (target && target->type == Node::Folder)
            names.append(QString::fromUtf8(child.first));
    }
    names.sort();
    return names;
}

bool MemoryDisk::canPutBack(const TrashEntry &moved)
{
    return memoryTrashKey(moved).startsWith(kEntryPrefix);
}

QVector<PutBackOutcome> MemoryDisk::putBack(const QVector<TrashEntry> &entries, const PutBackWatch &watch)
{
    QVector<PutBackOutcome> outcomes(entries.size());
    bool stopped = false;
    for (int i = 0; i < entries.size(); ++i) {
        PutBackOutcome &outcome = outcomes[i];
        stopped = stopped || (watch.stopRequested && watch.stopRequested());
        const auto item = trashedOf(entries.at(i));
        const bool inTrash = item != m_trash.end();
        const QString from = inTrash ? item->second.from : QString();
        const NodePtr parent = inTrash ? resolve(from.section(QLatin1Char('/'), 0, -2)) : nullptr;
        const QByteArray name = from.section(QLatin1Char('/'), -1).toUtf8();
        outcome.kept = stopped                                   ? KeptReason::Stopped
                       : !inTrash                                ? KeptReason::NotInTrash
                       : m_putBackFailures.contains(from)        ? m_putBackFailures.value(from)
                       : !parent || parent->type != Node::Folder ? KeptReason::FolderGone
                       : parent->children.count(name)            ? KeptReason::PlaceTaken
                                                                 : KeptReason::None;
        if (outcome.back()) {
            parent->children.emplace(name, item->second.node);
            m_trash.erase(item);
        }
        if (watch.itemSettled)
            watch.itemSettled(i, outcome);
    }
    return outcomes;
}

QByteArray MemoryDisk::entryText(const TrashEntry &entry)
{
    return canPutBack(entry) ? memoryTrashKey(entry) : QByteArray();
}

QVector<TrashEntry> MemoryDisk::entriesFromText(const QVector<QByteArray> &texts)
{
    QVector<TrashEntry> entries(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        if (texts.at(i).startsWith(kEntryPrefix))
            entries[i] = memoryTrashEntry(texts.at(i), QString());
    }
    return entries;
}

QVector<bool> MemoryDisk::stillInTrash(const QVector<TrashEntry> &entries)
{
    QVector<bool> still;
    for (const TrashEntry &entry : entries)
        still.append(trashedOf(entry) != m_trash.end());
    return still;
}

std::map<quint64, MemoryDisk::Trashed>::iterator MemoryDisk::trashedOf(const TrashEntry &entry)
{
    const QByteArray text = memoryTrashKey(entry);
    if (!text.startsWith(kEntryPrefix))
        return m_trash.end();
    bool ok = false;
    const quint64 key = text.mid(kEntryPrefix.size()).toULongLong(&ok);
    return ok ? m_trash.find(key) : m_trash.end();
}
