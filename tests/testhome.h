// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TESTHOME_H
#define TESTHOME_H

// Shared by the tests: the temporary home each test runs in, fixture files
// with chosen modification times, and a reading of the home trash.

#include "cleaning/runledger.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TestHome {

/// A folder of the machine's own file system as this program reaches it:
/// under Wine, through the Z: drive that shows the host's root.
inline QString hostFolder(const QString &path)
{
#ifdef Q_OS_WIN
    return QLatin1String("Z:") + path;
#else
    return path;
#endif
}

/// The home the test harness gave this test, or an empty string when the
/// test runs outside it (and so might reach the real home). Under Wine the
/// home is the prefix's profile and only the trash is the harness's: it is
/// the host's trash, in XDG_DATA_HOME.
inline QString home()
{
    const QString harnessHome = qEnvironmentVariable("DUSQUILL_TEST_HOME");
#ifndef Q_OS_WIN
    if (harnessHome.isEmpty() || QDir::homePath() != harnessHome)
        return QString();
#endif
    if (harnessHome.isEmpty() || qEnvironmentVariable("XDG_DATA_HOME") != harnessHome + QLatin1String("/.local/share"))
        return QString();
    return harnessHome;
}

/// Creates the test's home and temporary folder; false when the test is not
/// running in a home of its own.
inline bool prepare()
{
    const QString h = home();
#ifdef Q_OS_WIN
    // The suites share one Wine prefix, and so one profile, but each has a
    // trash of its own: the runs it keeps are kept beside that trash.
    if (!h.isEmpty())
        setRunLedgerFolderForTesting(hostFolder(h) + QLatin1String("/.local/share/dusquill/runs"));
#endif
    return !h.isEmpty() && QDir().mkpath(hostFolder(h) + QLatin1String("/tmp"))
           && QDir().mkpath(hostFolder(h) + QLatin1String("/.local/share"));
}

inline QString trashDir()
{
    return hostFolder(home()) + QLatin1String("/.local/share/Trash");
}

/// Writes `content` to `path` (creating its folders) and sets its time.
inline bool writeFile(const QString &path, const QDateTime &modified, const QByteArray &content = QByteArray("content"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
#ifndef Q_OS_WIN
    // Written back now, so that what the file takes on disk is settled: while
    // ext4 writes a delayed file back, lstat can report it taking nothing, and
    // a test measuring it then would expect nothing of it.
    if (!file.flush() || ::fdatasync(file.handle()) != 0)
        return false;
#endif
    file.close();
    // Set once the file is closed: a FUSE file system writes the data back,
    // and stamps the file, when the last writer closes it; and both times
    // at once, as exfat-fuse takes a time left alone for one to set to now.
#ifdef Q_OS_WIN
    return file.open(QIODevice::ReadOnly) && file.setFileTime(modified, QFileDevice::FileModificationTime);
#else
    const qint64 msecs = modified.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(msecs / 1000);
    times[0].tv_nsec = times[1].tv_nsec = long(msecs % 1000) * 1000000;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
#endif
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// One entry of a trash: its name under files/ and what its info file says.
struct TrashEntry
{
    QString name;
    QString originalPath;   ///< Path= read back from its percent-encoding
    QByteArray rawPath;     ///< Path= as written
    QByteArray infoContent; ///< the whole info file
};

/// The path an item at `path` is recorded under in the trash: under Wine
/// the host's path of it, which is what Wine's recycle bin writes.
inline QString recordedPath(const QString &path)
{
#ifdef Q_OS_WIN
    using Convert = char *(CDECL *)(const wchar_t *);
    static const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const QString native = QDir::toNativeSeparators(path);
    char *host = convert ? convert(reinterpret_cast<const wchar_t *>(native.utf16())) : nullptr;
    if (!host)
        return path;
    const QString result = QString::fromUtf8(host);
    HeapFree(GetProcessHeap(), 0, host);
    return result;
#else
    return path;
#endif
}

/// Every entry of the trash folder `trash` that has an info file.
inline QList<TrashEntry> entryList(const QString &trash = trashDir())
{
    QList<TrashEntry> result;
    QDirIterator it(trash + QLatin1String("/info"), {QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        TrashEntry entry;
        entry.name = it.fileName().chopped(int(qstrlen(".trashinfo")));
        entry.infoContent = readAll(it.filePath());
        for (const QByteArray &line : entry.infoContent.split('\n')) {
            if (line.startsWith("Path=")) {
                entry.rawPath = line.mid(5);
                entry.originalPath = QString::fromUtf8(QByteArray::fromPercentEncoding(entry.rawPath));
            }
        }
        result.append(entry);
    }
    return result;
}

/// The same, keyed by original path.
inline QMap<QString, TrashEntry> entries(const QString &trash = trashDir())
{
    QMap<QString, TrashEntry> result;
    for (const TrashEntry &entry : entryList(trash))
        result.insert(entry.originalPath, entry);
    return result;
}

inline QString trashedFile(const TrashEntry &entry, const QString &trash = trashDir())
{
    return trash + QLatin1String("/files/") + entry.name;
}

#ifdef Q_OS_WIN
/// Runs `command`, a command line of the host's shell, from under Wine, and
/// gives what it wrote to its standard output; false when it failed. Wine
/// starts a host program as it starts a Windows one, but leaves no process
/// to wait for, no exit status and no pipe to its output: the command writes
/// its output and then its status into files of the test's home, read once
/// the status is there.
inline bool hostCommandOutput(const QString &command, QByteArray *output)
{
    static int runs = 0;
    const QString base = QStringLiteral("%1/tmp/host-command-%2-%3").arg(home()).arg(GetCurrentProcessId()).arg(++runs);
    const QString line = QStringLiteral("Z:\\bin\\sh -c \"%1 >'%2.out'; echo $? >'%2.part'; mv '%2.part' '%2.status'\"")
                             .arg(command, base);
    std::wstring wideLine(reinterpret_cast<const wchar_t *>(line.utf16()), size_t(line.size()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, &wideLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;
    const QString status = hostFolder(base + QLatin1String(".status"));
    for (int waited = 0; !QFileInfo::exists(status) && waited < 120000; waited += 50)
        Sleep(50);
    const bool succeeded = readAll(status).trimmed() == "0";
    *output = readAll(hostFolder(base + QLatin1String(".out")));
    QFile::remove(status);
    QFile::remove(hostFolder(base + QLatin1String(".out")));
    return succeeded;
}
#endif

/// trash-list's output, run in `env` (on the host, in this process's); false
/// when it is missing or fails three times.
inline bool trashListOutput(QByteArray *output, const QProcessEnvironment &env)
{
    // trash-list walks the trash of every mounted volume, and the suites
    // running beside this one mount and unmount theirs: a volume or its
    // trash that goes between trash-list's look and its listing makes it
    // fail with a traceback. Such a race is gone on the next look; a fault
    // that stays fails all three.
    for (int attempt = 1; attempt <= 3; ++attempt) {
#ifdef Q_OS_WIN
        Q_UNUSED(env)
        // Under Wine a program of the host starts like a Windows one, so the
        // host's own trash-list judges what Wine's recycle bin received.
        if (hostCommandOutput(QStringLiteral("trash-list"), output))
            return true;
        qWarning("trash-list failed (attempt %d of 3)", attempt);
#else
        const QString program = QStandardPaths::findExecutable(QStringLiteral("trash-list"));
        if (program.isEmpty())
            return false;
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, QStringList());
        const bool finished = process.waitForFinished(60000);
        if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
            *output = process.readAllStandardOutput();
            return true;
        }
        qWarning("trash-list failed (attempt %d of 3, %s): %s", attempt,
                 finished ? qPrintable(QStringLiteral("exit code %1").arg(process.exitCode())) : "no end in 60 s",
                 process.readAllStandardError().constData());
        process.kill();
        process.waitForFinished();
#endif
    }
    return false;
}

/// Original paths as trash-cli's trash-list prints them, run in `env` (on
/// the host, in this process's); `ok` is false when trash-list is missing or
/// fails.
inline QStringList trashListPaths(bool *ok, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QByteArray output;
    *ok = trashListOutput(&output, env);
    if (!*ok)
        return {};
    // Each entry: "YYYY-MM-DD HH:MM:SS /original/path"; a newline in a name
    // is printed as it is, so a line without a date goes on the entry before.
    static const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    QStringList paths;
    QString text = QString::fromUtf8(output);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (dated.match(line).hasMatch())
            paths.append(line.mid(20));
        else if (!paths.isEmpty())
            paths.last() += QLatin1Char('\n') + line;
    }
    return paths;
}

} // namespace TestHome

#endif
