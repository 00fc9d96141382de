// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storageplaces.h"

#include "platform/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

/// The places of one Wine prefix: each user's documents, the folder each
/// user's settings file of the 3.x client names, and the root of each drive.
QStringList placesOfPrefix(const QString &prefix)
{
    QStringList places;
    const QDir users(prefix + QLatin1String("/drive_c/users"));
    for (const QString &user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString profile = users.filePath(user);
        QString documents;
        for (const char *name : {"Documents", "My Documents"}) {
            const QString folder = profile + QLatin1Char('/') + QLatin1String(name);
            if (QFileInfo(folder).isDir()) {
                places << folder;
                if (documents.isEmpty())
                    documents = folder;
            }
        }
        for (const char *roaming : {"AppData/Roaming", "Application Data"}) {
            QFile settings(clientSettingsFile(profile + QLatin1Char('/') + QLatin1String(roaming)));
            if (!settings.open(QIODevice::ReadOnly))
                continue;
            // Either this user's documents, or a folder of the prefix's drives.
            const QString named = folderOfClientSettings(settings.read(4096), documents);
            if (!named.isEmpty())
                places << (named == documents ? documents
                                              : folderInWinePrefix(
                                                  prefix, QString(named).replace(QLatin1Char('\\'), QLatin1Char('/'))));
        }
    }
    static const QRegularExpression driveName(QStringLiteral("\\A[a-z]:\\z"));
    const QDir devices(prefix + QLatin1String("/dosdevices"));
    for (const QString &name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (driveName.match(name).hasMatch())
            places << QFileInfo(devices.filePath(name)).canonicalFilePath();
    }
    return places;
}

} // namespace

QStringList storagePlaces()
{
    const QString home = QDir::homePath();
    QStringList places{QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                       home + QLatin1String("/Documents")};
    for (const QString &prefix : winePrefixes(home))
        places << placesOfPrefix(prefix);
    places.removeAll(QString());
    places.removeDuplicates();
    return places;
}
