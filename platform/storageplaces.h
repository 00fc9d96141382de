// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STORAGEPLACES_H
#define STORAGEPLACES_H

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Where on this machine the chat client may keep its "WeChat Files" or
/// "xwechat_files": the user's documents folder, the folder the 3.x
/// client's settings file names, and the root of each fixed drive; on a
/// system where the client runs under Wine, those of each Wine prefix of
/// the home and the home's own documents. As this system writes paths; some
/// may not exist. Only reads.
QStringList storagePlaces();

/// Where the 3.x client's settings file (clientSettingsFile()) says
/// "WeChat Files" lies: the folder it holds, as written there, or `documents` for
/// "MyDocument:"; empty when it holds neither.
QString folderOfClientSettings(const QByteArray &content, const QString &documents);

/// The 3.x client's settings file below the roaming application data
/// folder (%APPDATA%).
inline QString clientSettingsFile(const QString &roamingAppData)
{
    return roamingAppData + QLatin1String("/Tencent/WeChat/All Users/config/3ebffe94.ini");
}

#endif
