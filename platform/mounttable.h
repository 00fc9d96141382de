// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MOUNTTABLE_H
#define MOUNTTABLE_H

#include <QByteArray>
#include <QString>
#include <QVector>

/// The text of a Linux mount table: this process's, or the one at `file`
/// (under Wine, the host's through its Z: drive); empty when unreadable.
QByteArray readMountTable(const QString &file = QStringLiteral("/proc/self/mountinfo"));

/// The mount point that a Linux mount table (the text of
/// /proc/self/mountinfo) gives for the absolute, link-free `path`: the
/// deepest one it lies under, the last of those mounted on the same point.
/// Empty when the table names none.
QByteArray deepestMountPoint(const QByteArray &mountInfo, const QByteArray &path);

/// Every mount point of a Linux mount table, as plain paths.
QVector<QByteArray> mountPoints(const QByteArray &mountInfo);

/// Whether the absolute `path` is `folder` or lies under it, by whole
/// components.
bool isInside(const QByteArray &path, const QByteArray &folder);

/// Whether the item `name` of the folder at `folderPath` has one of
/// `mounts` on it or anywhere inside it: moving it would take the mount
/// along, and emptying the trash would delete that file system's files.
bool holdsMountPoint(const QByteArray &folderPath, const QByteArray &name, const QVector<QByteArray> &mounts);

#endif
