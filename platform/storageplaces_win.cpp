// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storageplaces.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <windows.h>

QStringList storagePlaces()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QStringList places{documents};
    const QString roaming = qEnvironmentVariable("APPDATA");
    QFile settings(clientSettingsFile(QDir::fromNativeSeparators(roaming)));
    if (!roaming.isEmpty() && settings.open(QIODevice::ReadOnly)) {
        const QString named = folderOfClientSettings(settings.read(4096), documents);
        if (!named.isEmpty())
            places << QDir::fromNativeSeparators(named);
    }
    // Only fixed drives: a removable or network drive may be slow to answer
    // or ask for a disc.
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        const wchar_t root[] = {wchar_t(L'A' + letter), L':', L'\\', 0};
        if (GetDriveTypeW(root) == DRIVE_FIXED)
            places << QString(QChar(u'A' + letter)) + QLatin1String(":/");
    }
    return places;
}
