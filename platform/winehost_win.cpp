// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winehost_win.h"

#include "platform/datahome.h"
#include "platform/mounttable.h"
#include "platform/recyclebin_win.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace Windows {

namespace {

/// Under Wine: the host's path of a Windows path, through Wine's own export.
QByteArray hostPathOf(const std::wstring &path)
{
    using Convert = char *(CDECL *)(const wchar_t *);
    static const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return QByteArray();
    char *unix = convert(path.c_str());
    if (!unix)
        return QByteArray();
    const QByteArray result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

/// Under Wine: the host's mount point that `hostPath` lies under, read from
/// the host's mount table through Wine's Z: drive.
QByteArray hostMountPointOf(const QByteArray &hostPath)
{
    return hostPath.isEmpty() ? QByteArray()
                              : deepestMountPoint(readMountTable(QStringLiteral("Z:/proc/self/mountinfo")), hostPath);
}

/// The host's trash folder; empty when it cannot be found.
QByteArray hostTrash()
{
    const QByteArray dataHome = freedesktopDataHome();
    if (dataHome.isEmpty()) {
        qCDebug(lcTrash, "under Wine, the host's trash cannot be found");
        return QByteArray();
    }
    return dataHome + "/Trash";
}

/// A host path as this program reaches it, through Wine's Z: drive.
QString throughZ(const QByteArray &hostPath)
{
    return QStringLiteral("Z:") + QString::fromLocal8Bit(hostPath);
}

bool onFileSystemOf(const std::wstring &folder, const QByteArray &trash)
{
    const QByteArray hostFolder = hostPathOf(folder);
    const QByteArray folderMount = hostMountPointOf(hostFolder);
    if (folderMount.isEmpty() || folderMount != hostMountPointOf(trash)) {
        qCDebug(lcTrash, "under Wine, %s is not on the file system of the host's trash", hostFolder.constData());
        return false;
    }
    return true;
}

} // namespace

bool underWine()
{
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

bool wineTrashTakesFrom(const std::wstring &folder)
{
    const QByteArray trash = hostTrash();
    return !trash.isEmpty() && onFileSystemOf(folder, trash);
}

bool wineTrashIsMade()
{
    const QByteArray trash = hostTrash();
    return !trash.isEmpty() && QFileInfo(throughZ(trash + "/files")).isDir()
           && QFileInfo(throughZ(trash + "/info")).isDir();
}

bool wineMayTrashFrom(const std::wstring &folder)
{
    const QByteArray trash = hostTrash();
    if (trash.isEmpty())
        return false;
    for (const char *part : {"", "/files", "/info"}) {
        if (!QDir().mkpath(throughZ(trash + part))) {
            qCDebug(lcTrash, "under Wine, the host's trash %s cannot be made", trash.constData());
            return false;
        }
    }
    return onFileSystemOf(folder, trash);
}

} // namespace Windows
