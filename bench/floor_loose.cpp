// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a run over folders of loose files: the least work that gives
// the trash a run gives. Each folder is listed once, each regular file in it
// judged by one fstatat of its time, and each old one moved with an O_EXCL
// info file and a rename; one syncfs at the end.
//
//   floor-loose N TRASH FOLDER...
//
// N: a file moves once more than N whole months old. TRASH: the trash
// folder (XDG_DATA_HOME/Trash), on the folders' file system. Prints the
// items moved, the seconds and the bytes they take, as bench_sweep's
// children print theirs, and on stderr the seconds of the flush.

#include "floortrash.h"

#include "cleaning/age.h"

#include <sys/types.h>

namespace {

/// The local wall clock's reading of a time, as the tool judges a file's
/// age by it; false for a time the local clock cannot read: such a file
/// stays.
bool wallOf(std::time_t at, long nanoseconds, WallClock *wall)
{
    struct tm local;
    if (!::localtime_r(&at, &local))
        return false;
    // A leap second reads as the last second of its minute.
    const int seconds = (local.tm_hour * 60 + local.tm_min) * 60 + (local.tm_sec < 59 ? local.tm_sec : 59);
    *wall = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, seconds * 1000 + int(nanoseconds / 1000000)};
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: floor-loose N TRASH FOLDER...\n");
        return 2;
    }
    const int months = std::atoi(argv[1]);
    const floortrash::Clock::time_point start = floortrash::Clock::now();
    const long long nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    WallClock now{};
    if (!wallOf(std::time_t(nowMs / 1000), long(nowMs % 1000) * 1000000, &now))
        floortrash::Trash::fail("the local time");
    int moved = 0;
    long long bytes = 0;
    {
        floortrash::Trash trash(argv[2]);
        std::string folder, path, trashName;
        for (int f = 3; f < argc; ++f) {
            folder = floortrash::absolutePath(argv[f]);
            DIR *dir = ::opendir(folder.c_str());
            if (!dir)
                floortrash::Trash::fail(argv[f]);
            const int dirFd = ::dirfd(dir);
            // The names judged old are gathered first, so that the moves
            // cannot disturb the listing.
            std::string old;
            while (const dirent *entry = ::readdir(dir)) {
                if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                    continue;
                struct stat st;
                if (::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue;
                WallClock modified{};
                if (wallOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, &modified)
                    && wholeMonthsBetween(modified, now) > months) {
                    old.append(entry->d_name).push_back('\0');
                    bytes += static_cast<long long>(st.st_blocks) * 512;
                }
            }
            for (size_t at = 0; at < old.size(); at = old.find('\0', at) + 1) {
                const char *name = old.c_str() + at;
                path.assign(folder).append("/").append(name);
                moved += trash.move(dirFd, name, name, path.c_str(), &trashName);
            }
            ::closedir(dir);
        }
        const floortrash::Clock::time_point flushStart = floortrash::Clock::now();
        trash.flush();
        std::fprintf(stderr, "the flush: %.6f s\n", floortrash::secondsSince(flushStart));
    }
    std::printf("%d %.6f %lld\n", moved, floortrash::secondsSince(start), bytes);
    return 0;
}
