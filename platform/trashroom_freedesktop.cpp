// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trashroom_freedesktop.h"

#include "platform/posixfs.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <fcntl.h>
#include <sys/statvfs.h>

namespace Freedesktop {

namespace {

/// A group name of a KDE settings file as it is written, its escapes read.
QByteArray unescapedGroupName(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\\' || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const char next = text.at(++i);
        bool ok = false;
        switch (next) {
        case 's':
            out.append(' ');
            break;
        case 't':
            out.append('\t');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 'x': {
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok && i + 2 < text.size()) {
                out.append(char(value));
                i += 2;
            } else {
                out.append("\\x");
            }
            break;
        }
        default:
            out.append(next);
            break;
        }
    }
    return out;
}

/// The keys and values of the group `group` in the text of a KDE settings
/// file; whether it has that group at all in `found`.
QHash<QByteArray, QByteArray> groupIn(const QByteArray &config, const QByteArray &group, bool *found)
{
    QHash<QByteArray, QByteArray> values;
    bool inGroup = false;
    for (const QByteArray &rawLine : config.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // A nested group ("[a][b]") is another group than "a".
            const int close = line.indexOf(']');
            inGroup = close > 0 && close == line.size() - 1 && unescapedGroupName(line.mid(1, close - 1)) == group;
            if (inGroup)
                *found = true;
            continue;
        }
        const int equals = line.indexOf('=');
        if (!inGroup || equals <= 0)
            continue;
        QByteArray key = line.left(equals).trimmed();
        // "Percent[$i]" is Percent, made immutable; a key for one language
        // ("Name[de]") says nothing of these settings.
        const int bracket = key.indexOf('[');
        if (bracket > 0) {
            if (!key.mid(bracket).startsWith("[$"))
                continue;
            key.truncate(bracket);
        }
        values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

std::optional<bool> boolValue(const QByteArray &text)
{
    const QByteArray value = text.toLower();
    if (value == "true" || value == "on" || value == "yes" || value == "1")
        return true;
    if (value == "false" || value == "off" || value == "no" || value == "0")
        return false;
    return std::nullopt;
}

QByteArray configFile(const QByteArray &folder)
{
    QFile file(QFile::decodeName(folder + "/ktrashrc"));
    return file.open(QIODevice::ReadOnly) ? file.read(qint64(1) << 20) : QByteArray();
}

/// The entries of a trash's directorysizes cache: each folder's size and
/// the time of its info file when the size was taken, by the folder's name.
struct CachedSize
{
    qint64 size = 0;
    qint64 infoModifiedMs = 0;
};

QHash<QByteArray, CachedSize> directorySizes(int trashDirFd)
{
    QHash<QByteArray, CachedSize> sizes;
    const Fd fd(::openat(trashDirFd, "directorysizes", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QFile file;
    if (!fd.isValid() || !file.open(fd.get(), QIODevice::ReadOnly))
        return sizes;
    for (const QByteArray &line : file.read(qint64(64) << 20).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        bool sizeOk = false, timeOk = false;
        CachedSize cached;
        if (fields.size() != 3)
            continue;
        cached.size = fields.at(0).toLongLong(&sizeOk);
        cached.infoModifiedMs = fields.at(1).toLongLong(&timeOk);
        if (sizeOk && timeOk)
            sizes.insert(QByteArray::fromPercentEncoding(fields.at(2)), cached);
    }
    return sizes;
}

} // namespace

TrashSettings TrashSettings::read()
{
    TrashSettings settings;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray home = qgetenv("HOME");
    if (configHome.startsWith('/'))
        settings.configs.append(configFile(configHome));
    else if (home.startsWith('/'))
        settings.configs.append(configFile(home + "/.config"));
    QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = "/etc/xdg";
    for (const QByteArray &dir : dirs.split(':')) {
        if (dir.startsWith('/'))
            settings.configs.append(configFile(dir));
    }
    for (const QByteArray &desktop : qgetenv("XDG_CURRENT_DESKTOP").split(':'))
        settings.kdeDesktop = settings.kdeDesktop || desktop.compare("KDE", Qt::CaseInsensitive) == 0;
    return settings;
}

std::optional<TrashSizeLimit> TrashSettings::limitOf(const QByteArray &trashPath) const
{
    // KDE's defaults, then each file from the system's to the user's.
    bool useSizeLimit = true;
    TrashSizeLimit limit;
    bool named = false;
    for (auto config = configs.crbegin(); config != configs.crend(); ++config) {
        const QHash<QByteArray, QByteArray> values = groupIn(*config, trashPath, &named);
        if (const std::optional<bool> use = boolValue(values.value("UseSizeLimit")))
            useSizeLimit = *use;
        bool ok = false;
        const double percent = values.value("Percent").toDouble(&ok);
        if (ok && percent >= 0)
            limit.percent = percent;
    }
    if ((!named && !kdeDesktop) || !useSizeLimit)
        return std::nullopt;
    return limit;
}

qint64 heldAsCounted(int trashDirFd)
{
    if (trashDirFd < 0)
        return 0;
    const Fd files(::openat(trashDirFd, "files", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Fd info(::openat(trashDirFd, "info", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!files.isValid())
        return 0;
    const QHash<QByteArray, CachedSize> cached = directorySizes(trashDirFd);
    const FileSystemTraits traits = FileSystemTraits::of(files.get());
    qint64 held = 0;
    QSet<QPair<dev_t, ino_t>> seen;
    forEachName(files.get(), [&](const char *name, unsigned char) {
        struct stat st;
        if (::fstatat(files.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (!S_ISDIR(st.st_mode)) {
            held += qint64(st.st_size);
            return;
        }
        // A folder's entry holds while its info file is the one it was
        // taken with.
        const auto entry = cached.constFind(QByteArray(name));
        struct stat infoStat;
        if (entry != cached.constEnd() && info.isValid()
            && ::fstatat(info.get(), (QByteArray(name) + ".trashinfo").constData(), &infoStat, 0) == 0
            && qint64(infoStat.st_mtim.tv_sec) * 1000 + infoStat.st_mtim.tv_nsec / 1000000 == entry->infoModifiedMs) {
            held += entry->size;
            return;
        }
        held += spaceOfEntry(files.get(), name, st, traits.fillsListings, &seen).sizes;
    });
    return held;
}

TrashRoom roomOf(const TrashLocation &location, int trashDirFd, const TrashSettings &settings)
{
    TrashRoom room;
    room.place = QFile::decodeName(location.mountPoint.isEmpty() ? location.path : location.mountPoint);
    const std::optional<TrashSizeLimit> limit = settings.limitOf(location.path);
    if (!limit)
        return room;
    // A percentage of the whole file system, as KDE reckons it.
    struct statvfs fs;
    const bool sized =
        trashDirFd >= 0 ? ::fstatvfs(trashDirFd, &fs) == 0 : ::statvfs(location.mountPoint.constData(), &fs) == 0;
    if (!sized) {
        room.limit = TrashRoom::Limit::TakesNothing;
        room.refusal = TrashRoom::Refusal::CapacityUnknown;
        return room;
    }
    const double total = double(fs.f_blocks) * double(fs.f_frsize);
    return TrashRoom::limitedTo(qint64(total * limit->percent / 100.0), heldAsCounted(trashDirFd), room.place);
}

} // namespace Freedesktop
