// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounttable.h"

#include <QFile>
#include <QList>

namespace {

/// Reads the octal escapes (\040 for a blank) of a mount table field.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        bool ok = false;
        const int value = field.at(i) == '\\' ? field.mid(i + 1, 3).toInt(&ok, 8) : 0;
        if (ok && i + 3 < field.size()) {
            out.append(char(value));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return out;
}

} // namespace

QByteArray readMountTable(const QString &file)
{
    QFile table(file);
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

bool isInside(const QByteArray &path, const QByteArray &folder)
{
    if (folder == "/")
        return path.startsWith('/');
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

QVector<QByteArray> mountPoints(const QByteArray &mountInfo)
{
    QVector<QByteArray> points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 5)
            points.append(unescapeMountField(fields.at(4)));
    }
    return points;
}

QByteArray deepestMountPoint(const QByteArray &mountInfo, const QByteArray &path)
{
    QByteArray best;
    for (const QByteArray &point : mountPoints(mountInfo)) {
        if (isInside(path, point) && point.size() >= best.size())
            best = point;
    }
    return best;
}

bool holdsMountPoint(const QByteArray &folderPath, const QByteArray &name, const QVector<QByteArray> &mounts)
{
    if (folderPath.isEmpty())
        return false;
    const QByteArray itemPath = (folderPath == "/" ? QByteArray() : folderPath) + '/' + name;
    for (const QByteArray &point : mounts) {
        if (isInside(point, itemPath))
            return true;
    }
    return false;
}
