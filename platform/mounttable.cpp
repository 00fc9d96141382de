// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounttable.h"

#include <QFile>
#include <QList>

namespace {

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

/// Whether `field` holds at `i` an escape as the kernel writes one: a
/// backslash and three octal digits of a byte's value.
bool isOctalEscapeAt(const QByteArray &field, int i)
{
    return i + 3 < field.size() && field.at(i) == '\\' && field.at(i + 1) >= '0' && field.at(i + 1) <= '3'
           && isOctalDigit(field.at(i + 2)) && isOctalDigit(field.at(i + 3));
}

/// Reads the octal escapes (\040 for a blank) of a mount table field; any
/// other backslash stays as it is.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (isOctalEscapeAt(field, i)) {
            out.append(char((field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 + (field.at(i + 3) - '0')));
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
