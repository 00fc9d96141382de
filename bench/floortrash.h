// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FLOORTRASH_H
#define FLOORTRASH_H

// The least a move into a freedesktop trash can do, for the benchmark's
// floors: an info file made with O_EXCL under the item's own name (a
// numbered one where that is taken), its text written, and the item renamed
// into files/, with one syncfs when all are in. Plain POSIX and nothing of
// the tool's own trash layer, so that what it costs is what the file
// system itself must do. It checks nothing a careful move would check: the trash is
// the benchmark's own and empty, and nobody else writes in it.
//
// With FLOOR_NAMELESS=1 in the environment each info file is written
// without a name (O_TMPFILE) and linked into info/ once complete, as the
// tool writes them so that no trash client ever reads half of one: the
// floor with that promise kept, one call more an item.

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace floortrash {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// `path` from the root: an info file records where its item was.
inline std::string absolutePath(const char *path)
{
    if (path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + '/' + path;
}

/// `path` as an info file's Path= holds it: every byte but the unreserved
/// ones and '/' as %XX.
inline void appendPercentEncoded(std::string *out, const char *path)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char *p = path; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/') {
            out->push_back(char(c));
        } else {
            out->push_back('%');
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
        }
    }
}

/// Whether `name` reads as a month "yyyy-M…" of ASCII digits: the year and
/// month in `*year` and `*month`.
inline bool readMonthName(const char *name, int *year, long *month)
{
    const size_t length = std::strlen(name);
    if (length < 7 || name[4] != '-')
        return false;
    int y = 0;
    for (int i = 0; i < 4; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        y = y * 10 + (name[i] - '0');
    }
    long m = 0;
    for (size_t i = 5; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        m = m * 10 + (name[i] - '0');
        if (m > 0x7fffffffL)
            return false;
    }
    *year = y;
    *month = m;
    return true;
}

/// Whether the folder name `name` is a month more than `months` calendar
/// months before the month of `now`, as the tool judges month folders.
inline bool isOldMonthName(const char *name, const struct tm &now, int months)
{
    int year = 0;
    long month = 0;
    if (!readMonthName(name, &year, &month))
        return false;
    const long long diff = (static_cast<long long>(now.tm_year + 1900) - year) * 12 + (now.tm_mon + 1) - month;
    return diff > months;
}

/// The trash the floor moves into, its folders held open.
class Trash
{
public:
    /// Opens (making them where missing) `dir`, `dir`/info and `dir`/files.
    explicit Trash(const char *dir)
        : m_runFolder(std::getenv("FLOOR_RUN_FOLDER") && std::getenv("FLOOR_RUN_FOLDER")[0] == '1'),
          m_nameless(m_runFolder || (std::getenv("FLOOR_NAMELESS") && std::getenv("FLOOR_NAMELESS")[0] == '1'))
    {
        ::mkdir(dir, 0700);
        const int trash = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (trash < 0)
            fail(dir);
        ::mkdirat(trash, "info", 0700);
        ::mkdirat(trash, "files", 0700);
        m_info = ::openat(trash, "info", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_files = ::openat(trash, "files", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_runFolder) {
            ::mkdirat(trash, kRunFolder, 0700);
            m_made = ::openat(trash, kRunFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            m_trash = ::dup(trash);
        }
        ::close(trash);
        if (m_info < 0 || m_files < 0 || (m_runFolder && (m_made < 0 || m_trash < 0)))
            fail(dir);
    }
    ~Trash()
    {
        ::close(m_info);
        ::close(m_files);
        if (m_runFolder) {
            ::close(m_made);
            ::unlinkat(m_trash, kRunFolder, AT_REMOVEDIR);
            ::close(m_trash);
        }
    }
    Trash(const Trash &) = delete;
    Trash &operator=(const Trash &) = delete;

    int files() const { return m_files; }

    /// Moves `relative` (a name, or a path below `dirFd`) into files/ under
    /// the trash name of `name`, its info file recording `absolute`. The
    /// trash name is written to `*trashName`. False when it stays.
    bool move(int dirFd, const char *relative, const char *name, const char *absolute, std::string *trashName)
    {
        m_text.assign("[Trash Info]\nPath=");
        appendPercentEncoded(&m_text, absolute);
        m_text.append("\nDeletionDate=").append(deletionDate()).push_back('\n');
        const int fd = m_nameless ? writtenWithoutName() : -1;
        if (m_nameless && fd < 0)
            return false;
        std::string info;
        bool named = false;
        // Each name's next number is remembered: tens of thousands of
        // folders named Img would otherwise try every number taken before.
        int &attempt = m_nextAttempt[name];
        for (attempt = attempt > 0 ? attempt : 1; !named; ++attempt) {
            *trashName = name;
            if (attempt > 1)
                *trashName += '.' + std::to_string(attempt);
            info = *trashName + ".trashinfo";
            named = m_nameless ? linkNameless(fd, info.c_str()) : writtenAs(info.c_str());
            if (!named && errno != EEXIST)
                break;
        }
        if (fd >= 0)
            ::close(fd);
        if (!named)
            return false;
        if (::renameat2(dirFd, relative, m_files, trashName->c_str(), RENAME_NOREPLACE) != 0) {
            ::unlinkat(m_info, info.c_str(), 0);
            return false;
        }
        return true;
    }

    /// Everything moved on disk: the one flush of the run.
    void flush() const { ::syncfs(m_files); }

    [[noreturn]] static void fail(const char *what)
    {
        std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
        std::exit(2);
    }

private:
    /// The local time now without a zone, as trash clients read it; read
    /// again only when the second has changed.
    const char *deletionDate()
    {
        const std::time_t now = std::time(nullptr);
        if (now != m_dateOf) {
            struct tm local;
            m_date[0] = '\0';
            if (::localtime_r(&now, &local))
                std::strftime(m_date, sizeof m_date, "%Y-%m-%dT%H:%M:%S", &local);
            m_dateOf = now;
        }
        return m_date;
    }

    /// The info file made with O_EXCL as `info` and written; false with
    /// errno set where it cannot be.
    bool writtenAs(const char *info)
    {
        const int fd = ::openat(m_info, info, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, m_text.data(), m_text.size()) == ssize_t(m_text.size());
        ::close(fd);
        if (!written)
            ::unlinkat(m_info, info, 0);
        return written;
    }

    /// The info file written without a name: its descriptor, or -1.
    int writtenWithoutName()
    {
        const int fd = ::openat(m_runFolder ? m_made : m_info, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 && ::write(fd, m_text.data(), m_text.size()) != ssize_t(m_text.size())) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    /// Links the file without a name `fd` into info/ as `info`: straight
    /// from its descriptor, or where the kernel refuses that to this user
    /// (ENOENT before Linux 6.10) through its link in /proc.
    bool linkNameless(int fd, const char *info)
    {
        if (!m_throughProc) {
            if (::linkat(fd, "", m_info, info, AT_EMPTY_PATH) == 0)
                return true;
            if (errno != ENOENT)
                return false;
            m_throughProc = true;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return ::linkat(AT_FDCWD, self.c_str(), m_info, info, AT_SYMLINK_FOLLOW) == 0;
    }

    static constexpr const char *kRunFolder = ".floor-run";

    const bool m_runFolder;
    const bool m_nameless;
    bool m_throughProc = false;
    int m_made = -1;  ///< the folder of its own where the info files are made
    int m_trash = -1; ///< the trash folder, to take that folder away at the end
    int m_info = -1;
    int m_files = -1;
    std::string m_text;
    std::unordered_map<std::string, int> m_nextAttempt;
    std::time_t m_dateOf = -1;
    char m_date[32] = "";
};

} // namespace floortrash

#endif
