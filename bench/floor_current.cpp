// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a run over a storage folder of the client's current layout:
// the least work that gives the trash and the freed bytes a run gives. The
// month folders of the kinds that keep them whole are listed and judged by
// name, and every chat's month folders too, whose Img alone moves; each old
// item is moved with an O_EXCL info file and a rename, with one syncfs at
// the end; then each moved folder is walked as du walks it, an fstatat of
// every entry, for the bytes it takes.
//
//   floor-current N TRASH ROOT
//
// N: a month folder moves once its month is more than N calendar months
// before this one. TRASH: the trash folder (XDG_DATA_HOME/Trash), on ROOT's
// file system. Prints the items moved, the seconds in all, the seconds of
// the moves (the flush among them) and of the size walk, and the bytes; on
// stderr the seconds of the flush.

#include "floortrash.h"

#include <vector>

namespace {

// Where the current layout keeps month folders that move whole, and where
// its chats are, relative to the storage root.
const char *const kMonthPlaces[] = {"cache", "temp/RWTemp", "msg/file", "msg/video"};
const char *const kChats = "msg/attach";
const char *const kChatPictures = "Img";

/// The folders in `dir` (never links) whose names pass `keep`, listed
/// before anything moves.
template <typename Keep> std::vector<std::string> foldersIn(DIR *dir, Keep keep)
{
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR && entry->d_name[0] != '.' && keep(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    return names;
}

/// The blocks of the entry `name` of `dirFd` and of all inside it, links
/// not followed, in bytes.
long long bytesOf(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    long long bytes = static_cast<long long>(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode))
        return bytes;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return bytes;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            bytes += bytesOf(fd, entry->d_name);
    }
    ::closedir(dir);
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: floor-current N TRASH ROOT\n");
        return 2;
    }
    const int months = std::atoi(argv[1]);
    const std::string root = floortrash::absolutePath(argv[3]);
    const floortrash::Clock::time_point start = floortrash::Clock::now();
    const std::time_t realNow = std::time(nullptr);
    struct tm now;
    ::localtime_r(&realNow, &now);
    auto isOld = [&](const char *name) { return floortrash::isOldMonthName(name, now, months); };
    std::vector<std::string> moved;
    double moveSeconds = 0;
    long long bytes = 0;
    {
        floortrash::Trash trash(argv[2]);
        std::string path, trashName;
        for (const char *place : kMonthPlaces) {
            const std::string folder = root + '/' + place;
            DIR *dir = ::opendir(folder.c_str());
            if (!dir)
                continue;
            for (const std::string &name : foldersIn(dir, isOld)) {
                path.assign(folder).append("/").append(name);
                if (trash.move(::dirfd(dir), name.c_str(), name.c_str(), path.c_str(), &trashName))
                    moved.push_back(trashName);
            }
            ::closedir(dir);
        }
        const std::string chatsPath = root + '/' + kChats;
        DIR *chats = ::opendir(chatsPath.c_str());
        if (chats) {
            for (const std::string &chat : foldersIn(chats, [](const char *) { return true; })) {
                const int fd = ::openat(::dirfd(chats), chat.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                DIR *chatDir = fd < 0 ? nullptr : ::fdopendir(fd);
                if (!chatDir) {
                    if (fd >= 0)
                        ::close(fd);
                    continue;
                }
                // The month folder is never opened: the rename reaches its
                // Img through the chat's folder.
                std::string relative;
                for (const std::string &month : foldersIn(chatDir, isOld)) {
                    relative.assign(month).append("/").append(kChatPictures);
                    path.assign(chatsPath).append("/").append(chat).append("/").append(relative);
                    if (trash.move(fd, relative.c_str(), kChatPictures, path.c_str(), &trashName))
                        moved.push_back(trashName);
                }
                ::closedir(chatDir);
            }
            ::closedir(chats);
        }
        const floortrash::Clock::time_point flushStart = floortrash::Clock::now();
        trash.flush();
        moveSeconds = floortrash::secondsSince(start);
        std::fprintf(stderr, "the flush: %.6f s\n", floortrash::secondsSince(flushStart));
        const floortrash::Clock::time_point walkStart = floortrash::Clock::now();
        for (const std::string &name : moved)
            bytes += bytesOf(trash.files(), name.c_str());
        const double walkSeconds = floortrash::secondsSince(walkStart);
        std::printf("%d %.6f %.6f %.6f %lld\n", int(moved.size()), floortrash::secondsSince(start), moveSeconds,
                    walkSeconds, bytes);
    }
    return 0;
}
