#include "platform/directory.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <ctime>

namespace {

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/// Calls `take(name)` for each entry of `folder`; `dir` is open meanwhile.
template<typename Take>
void forEachEntry(const QString &folder, Take take)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isDotOrDotDot(entry->d_name))
            take(dir, entry->d_name);
    }
    ::closedir(dir);
}

EntryStatus statusFromStat(const struct stat &st)
{
    EntryStatus status;
    status.kind = S_ISREG(st.st_mode) ? EntryStatus::File
                  : S_ISDIR(st.st_mode) ? EntryStatus::Folder
                                        : EntryStatus::Other;
    // localtime_r, unlike a QDateTime in local time, reads the zone rules
    // once per process, which matters over a hundred thousand files.
    struct tm local;
    if (!::localtime_r(&st.st_mtim.tv_sec, &local))
        return status;
    // A leap second reads as the last second of its minute.
    const int seconds = (local.tm_hour * 60 + local.tm_min) * 60 + qMin(local.tm_sec, 59);
    status.modified = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       seconds * 1000 + int(st.st_mtim.tv_nsec / 1000000)};
    status.hasTime = true;
    return status;
}

} // namespace

QStringList entryNames(const QString &folder)
{
    QStringList names;
    forEachEntry(folder, [&](DIR *, const char *name) { names.append(QFile::decodeName(name)); });
    return names;
}

EntryStatus entryStatus(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return EntryStatus();
    return statusFromStat(st);
}

QVector<DirectoryEntry> entriesWithStatus(const QString &folder)
{
    QVector<DirectoryEntry> entries;
    forEachEntry(folder, [&](DIR *dir, const char *name) {
        // Relative to the open folder: the kernel walks one name, not the whole path.
        struct stat st;
        const EntryStatus status =
            ::fstatat(::dirfd(dir), name, &st, 0) == 0 ? statusFromStat(st) : EntryStatus();
        entries.append({QFile::decodeName(name), status});
    });
    return entries;
}
