// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wineprefix.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

// Turns a Windows path with a drive letter into the one native folder it can mean, by trying it in
// each candidate prefix and comparing the results. The drive letter is resolved through the
// prefix's own link, then the remaining components are walked down from that root. An empty string
// means failure at each stage, so a prefix that is missing or lacks the folder simply drops out.
QStringList winePrefixes(const QString &home)
{
    QStringList prefixes{home + QLatin1String("/.wine")};
    for (const char *parent : {"/.deepinwine", "/.local/share/wineprefixes"}) {
        const QDir dir(home + QLatin1String(parent));
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            prefixes << dir.filePath(name);
    }
    return prefixes;
}

namespace {

/// Follows `components` down from the folder `start`. Windows reads names
/// without regard to case, so a component that does not exist as written
/// is taken from the one entry that matches it ignoring case, if there is one.
QString descend(const QString &start, const QStringList &components)
{
    QString current = start;
    for (const QString &component : components) {
        const QString exact = current + QLatin1Char('/') + component;
        // The exact spelling wins, even if a sibling differs from it only in case.
        if (QFileInfo(exact).isDir()) {
            current = exact;
            continue;
        }
        const QStringList matches = QDir(current).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QString found;
        for (const QString &name : matches) {
            if (name.compare(component, Qt::CaseInsensitive) != 0)
                continue;
            if (!found.isNull())
                return QString(); // two folders differ only in case
            found = name;
        }
        if (found.isNull())
            return QString();
        current += QLatin1Char('/') + found;
    }
    return current;
}

} // namespace

QString folderInWinePrefix(const QString &prefix, const QString &path)
{
    // The slash after the colon is required, so "C:" and "C:/a" match but "C:a" does not.
    static const QRegularExpression drive(QStringLiteral("\\A([A-Za-z]):(/.*)?\\z"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = drive.match(path);
    if (!match.hasMatch())
        return QString();
    const QString letter = match.captured(1).toLower();
    const QString device = prefix + QLatin1String("/dosdevices/") + letter + QLatin1Char(':');
    // Empty when the link is missing or dangling.
    const QString driveRoot = QFileInfo(device).canonicalFilePath();
    if (driveRoot.isEmpty() || !QFileInfo(driveRoot).isDir())
        return QString();
    const QString folder = descend(driveRoot, match.captured(2).split(QLatin1Char('/'), Qt::SkipEmptyParts));
    // Links are resolved so that one folder reached by different routes compares equal in the
    // caller's set.
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

QString folderThroughWinePrefixes(const QString &path, const QString &home)
{
    // With an empty home the prefixes would be looked for from the root, as "/.wine".
    if (home.isEmpty())
        return QString();
    QSet<QString> found;
    for (const QString &prefix : winePrefixes(home)) {
        const QString folder = folderInWinePrefix(prefix, path);
        if (!folder.isEmpty())
            found.insert(folder);
    }
    // Two prefixes whose z: both lead to "/" give one entry for "Z:/srv", while separate
    // "C:/users" folders give two and so no answer.
    return found.size() == 1 ? *found.cbegin() : QString();
}
