// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// Where the system has a trash of its own behind Qt (Windows, macOS): names
// are the UTF-8 of Qt's names, and an item's identity is its path.

QString FolderEntry::displayName() const
{
    return QString::fromUtf8(name);
}

struct Trash::Private
{
    // Of the tuning, only measureSizes is read here, by Folder::moveToTrash().
    Tuning tuning;
};

Trash::Trash() : d(new Private) {}

// Defaulted here, where Private is complete, as the unique_ptr needs to delete it.
Trash::~Trash() = default;

void Trash::setTuning(const Tuning &tuning)
{
    d->tuning = tuning;
}

struct Folder::Private
{
    QString path;
    bool open = false;
};

namespace {

FolderEntry entryOf(const QFileInfo &info)
{
    FolderEntry entry;
    entry.name = info.fileName().toUtf8();
    // exists() follows links, so a dangling link keeps its name but stays Missing, without a time.
    if (!info.exists())
        return entry;
    entry.kind = info.isFile() ? FolderEntry::File : info.isDir() ? FolderEntry::Folder : FolderEntry::Other;
    const QDateTime modified = info.lastModified();
    if (modified.isValid()) {
        entry.modified = WallClock::of(modified);
        entry.hasTime = true;
    }
    return entry;
}

// Adds up file lengths, with links counting 0: a folder with files of 300 and 200 bytes and a link
// to a file of 1000 gives 500.
qint64 sizeOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return info.isSymLink() ? 0 : info.size();
    qint64 total = 0;
    // Without FollowSymlinks the walk stays out of linked folders, so it cannot loop or count what
    // lies elsewhere.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink() && it.fileInfo().isFile())
            total += it.fileInfo().size();
    }
    return total;
}

} // namespace

Folder::Folder(const QString &path) : d(new Private)
{
    d->path = path;
    // Judged once, through a link if there is one; no handle is held, and later calls go by the
    // path again.
    d->open = QFileInfo(path).isDir();
}

Folder::~Folder() = default;

bool Folder::isOpen() const
{
    return d->open;
}

QVector<FolderEntry> Folder::entries() const
{
    QVector<FolderEntry> entries;
    if (!d->open)
        return entries;
    QDirIterator it(d->path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        entries.append(entryOf(it.fileInfo()));
    }
    return entries;
}

FolderEntry Folder::entry(const QByteArray &name) const
{
    return entryOf(QFileInfo(d->path + QLatin1Char('/') + QString::fromUtf8(name)));
}

// Gives one outcome per entry, in the order of the batch; an entry that fails does not stop those
// after it.
QVector<MoveOutcome> Folder::moveToTrash(const QVector<FolderEntry> &batch, Trash &trash)
{
    QVector<MoveOutcome> outcomes(batch.size());
    for (int i = 0; i < batch.size(); ++i) {
        const QString path = d->path + QLatin1Char('/') + QString::fromUtf8(batch.at(i).name);
        MoveOutcome &outcome = outcomes[i];
        // Measured before the move, since afterwards the path no longer leads to the item.
        if (trash.d->tuning.measureSizes)
            outcome.allocatedBytes = sizeOf(path);
        QFile file(path);
        outcome.moved = file.moveToTrash();
        if (!outcome.moved) {
            outcome.reason = file.errorString();
            // Nothing went to the trash, so the size measured above must not count.
            outcome.allocatedBytes = 0;
        }
    }
    return outcomes;
}
