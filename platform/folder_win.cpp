// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemdisk.h"

#include "platform/binroom_win.h"
#include "platform/itemwalk_win.h"
#include "platform/listing_win.h"
#include "platform/longpath_win.h"
#include "platform/openfolder_win.h"
#include "platform/recyclebin_win.h"
#include "platform/winehost_win.h"

#include <QHash>

// A folder is its long path, named again by each operation: the listing,
// the status of its entries, the folders opened inside it, the tally and
// the bin's room all check that what they find is the entry the listing
// found, and never go through a link or junction into a folder of its own.
// A cloud file's placeholder of a folder is entered as the folder it stands
// for, unless listing it would have the cloud send what it holds: then it
// is a folder that cannot be read, and the summary names it.

using namespace Windows;

QString FolderEntry::displayName() const
{
    return QString::fromUtf8(name);
}

SystemFolder::SystemFolder(const QString &path) : d(new Private)
{
    exposePlaceholders();
    d->path = longPath(path);
    const DWORD attributes = GetFileAttributesW(d->path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        d->status = namesNothing(GetLastError()) ? Status::Missing : Status::Unreadable;
        return;
    }
    // What a reparse point is, and whether opening it would recall it, its
    // folder's listing tells; the top of a drive has none.
    WIN32_FIND_DATAW listed;
    const EntryNature nature = currentData(d->path, &listed) ? natureOf(listed) : natureOf(attributes, 0);
    DWORD followed = attributes;
    FILETIME unused;
    if (nature.link && !followLink(d->path, &followed, &unused)) {
        d->status = Status::Missing;
        return;
    }
    if (!(followed & FILE_ATTRIBUTE_DIRECTORY)) {
        d->status = Status::NotAFolder;
        return;
    }
    d->status = !nature.link && nature.onlyInCloud() ? Status::Unreadable : Status::Open;
}

SystemFolder::SystemFolder() : d(new Private) {}

SystemFolder::~SystemFolder() = default;
SystemFolder::SystemFolder(SystemFolder &&other) noexcept = default;
SystemFolder &SystemFolder::operator=(SystemFolder &&other) noexcept = default;

std::unique_ptr<Folder> SystemFolder::openChild(const FolderEntry &child) const
{
    return std::make_unique<SystemFolder>(childFolder(child));
}

std::unique_ptr<Folder> SystemFolder::openChild(const QByteArray &name) const
{
    return std::make_unique<SystemFolder>(childFolder(name));
}

SystemFolder SystemFolder::childFolder(const QByteArray &name) const
{
    // Windows folders are named, not held: the entry as it is now.
    const FolderEntry child = entry(name);
    return child.kind == FolderEntry::Folder && !child.isLink ? childFolder(child) : SystemFolder();
}

QVector<FolderName> SystemFolder::names(bool *complete, const ListingWatch &watch) const
{
    // The listing tells what each entry is anyway.
    QVector<FolderName> names;
    for (const FolderEntry &listed : entries(complete, watch))
        names.append({listed.name, listed.kind == FolderEntry::Folder || listed.kind == FolderEntry::Unreadable});
    return names;
}

SystemFolder SystemFolder::childFolder(const FolderEntry &child) const
{
    SystemFolder opened;
    const QString text = QString::fromUtf8(child.name);
    WIN32_FIND_DATAW now;
    if (!d->open() || !isEntryName(text))
        return opened;
    const std::wstring path = childPath(d->path, text);
    // Never through a link or junction; and still the entry the listing found.
    if (currentData(path, &now) && natureOf(now).enter() && identityOf(now) == child.identity) {
        opened.d->path = path;
        opened.d->status = natureOf(now).onlyInCloud() ? Status::Unreadable : Status::Open;
        opened.d->volume = d->volume;
    }
    return opened;
}

Folder::Status SystemFolder::status() const
{
    return d->status;
}

int SystemFolder::mostHeldOpen()
{
    // A process's handles are counted in millions here, not in the
    // thousands of a POSIX limit on open files.
    return 256;
}

QVector<FolderEntry> SystemFolder::entries(bool *complete, const ListingWatch &watch) const
{
    QVector<FolderEntry> entries;
    ListingCount count(watch);
    const bool listed = d->open() && forEachEntry(d->path, [&](const WIN32_FIND_DATAW &data) {
                            entries.append(entryOf(d->path, data));
                            return count.next();
                        });
    count.finish();
    if (complete)
        *complete = listed || !d->open();
    return entries;
}

void SystemFolder::entriesInBatches(int batch, const EntryBatch &take, bool *complete, const ListingWatch &watch) const
{
    // Windows hands a folder's listing out in batches of its own; an entry
    // that stays while items leave is still listed once.
    QVector<FolderEntry> entries;
    entries.reserve(batch);
    ListingCount count(watch);
    bool taken = true;
    const bool listed = d->open() && forEachEntry(d->path, [&](const WIN32_FIND_DATAW &data) {
                            entries.append(entryOf(d->path, data));
                            if (entries.size() >= batch) {
                                taken = take(entries);
                                entries.clear();
                                if (!taken)
                                    return false;
                            }
                            return count.next();
                        });
    if (taken)
        count.finish();
    if (listed && !entries.isEmpty())
        taken = take(entries);
    if (complete)
        *complete = (listed && taken) || !d->open();
}

FolderEntry SystemFolder::entry(const QByteArray &name) const
{
    WIN32_FIND_DATAW data;
    const QString text = QString::fromUtf8(name);
    if (d->open() && isEntryName(text) && currentData(childPath(d->path, text), &data))
        return entryOf(d->path, data);
    FolderEntry none;
    none.name = name;
    return none;
}

QString SystemFolder::pathOf(const FolderEntry &entry) const
{
    return fromWide(shellPathOf(childPath(d->path, entry.displayName())).c_str());
}

struct SystemSpaceTally::Private
{
    QSet<FileKey> seen;
};

SystemSpaceTally::SystemSpaceTally() : d(new Private) {}

SystemSpaceTally::~SystemSpaceTally() = default;

std::optional<ItemSpace> SystemSpaceTally::spaceOf(const TrashItem &item, StayReason *stays)
{
    // The checks a move makes of an item before it calls the shell, but for
    // those of its bin, which TrashRooms tells.
    StayReason ignored;
    StayReason &why = stays ? *stays : ignored;
    const SystemFolder::Private &folder = SystemFolder::of(*item.folder);
    const QString text = item.entry.displayName();
    WIN32_FIND_DATAW now;
    why = !folder.open() ? StayReason::FolderNotOpen : !isEntryName(text) ? StayReason::NotAnEntry : StayReason::None;
    if (why != StayReason::None)
        return std::nullopt;
    const std::wstring path = childPath(folder.path, text);
    const size_t shellLength = shellPathOf(path).size();
    why = !currentData(path, &now)                 ? StayReason::Gone
          : identityOf(now) != item.entry.identity ? StayReason::ChangedSinceListed
          : shellLength >= MAX_PATH                ? StayReason::PathTooLongForBin
                                                   : StayReason::None;
    if (why != StayReason::None)
        return std::nullopt;
    const ItemVerdict verdict =
        judgeItem(realDisk(), path, shellLength, now.dwFileAttributes, now.dwReserved0, d->seen);
    why = verdict.stays;
    if (why != StayReason::None)
        return std::nullopt;
    d->seen.unite(verdict.counted);
    return verdict.space;
}

struct SystemTrashRooms::Private
{
    // SHQueryRecycleBinW is the shell's, asked on the estimate's own thread.
    ShellApartment apartment;
    QHash<QString, int> byVolume; ///< the bin of each volume
    QVector<TrashRoom> rooms;
    QHash<QString, bool> wineTakes; ///< under Wine, whether the bin takes from each folder
};

SystemTrashRooms::SystemTrashRooms() : d(new Private) {}

SystemTrashRooms::~SystemTrashRooms() = default;

int SystemTrashRooms::trashOf(const Folder &folder)
{
    const SystemFolder::Private &open = SystemFolder::of(folder);
    if (!open.open())
        return -1;
    if (underWine()) {
        const QString key = fromWide(open.path.c_str());
        auto takes = d->wineTakes.constFind(key);
        if (takes == d->wineTakes.constEnd())
            takes = d->wineTakes.insert(key, wineTrashTakesFrom(open.path));
        if (!takes.value())
            return -1;
    }
    const BinVolume &volume = open.binVolume();
    const auto known = d->byVolume.constFind(volume.key());
    if (known != d->byVolume.constEnd())
        return known.value();
    const int bin = int(d->rooms.size());
    // Under Wine a host trash not made yet holds nothing, and asking Wine
    // would make it.
    const bool askShell = !underWine() || wineTrashIsMade();
    d->rooms.append(binRoomOf(volume, askShell ? std::nullopt : std::make_optional(BinContents())));
    d->byVolume.insert(volume.key(), bin);
    return bin;
}

const TrashRoom &SystemTrashRooms::room(int trash) const
{
    return d->rooms.at(trash);
}
