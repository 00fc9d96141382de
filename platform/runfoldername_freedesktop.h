// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RUNFOLDERNAME_FREEDESKTOP_H
#define RUNFOLDERNAME_FREEDESKTOP_H

// The names a run gives its own folder in a trash folder, and the names of
// the unfinished info files in it: a later run takes back only what bears
// them.

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace Freedesktop {

// Each run keeps a folder of its own in each trash folder it uses, named
// with this prefix and its process (and a number where that name is
// taken): no trash client reads it. It is locked while the run lives, holds
// the record of the batch under way and, where the file system has no
// files without a name, the info files being written, so that creating
// them costs none of the work of a large info/.
const char kRunFolderPrefix[] = ".dusquill-run-";

/// Whether `text` is a number as QByteArray::number writes one: digits
/// only, without a sign or a leading zero.
inline bool isPlainNumber(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 18 || text.at(0) == '0')
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The info files of items a put-back returned to their places are set
// aside in its folder under this prefix and a number, until removed.
const char kSetAsidePrefix[] = "back-";

/// The name a put-back gives the `n`th info file it sets aside, from 1.
inline QByteArray setAsideName(qint64 n)
{
    return kSetAsidePrefix + QByteArray::number(n);
}

/// Whether `name` is one that a put-back gives an info file it set aside.
inline bool isSetAsideName(const QByteArray &name)
{
    return name.startsWith(kSetAsidePrefix) && isPlainNumber(name.mid(int(qstrlen(kSetAsidePrefix))));
}

/// Whether `name` is one that a run gives its own folder.
inline bool isRunFolderName(const QByteArray &name)
{
    if (!name.startsWith(kRunFolderPrefix))
        return false;
    const QList<QByteArray> parts = name.mid(int(qstrlen(kRunFolderPrefix))).split('-');
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), isPlainNumber);
}

} // namespace Freedesktop

#endif
