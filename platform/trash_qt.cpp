/*
 * Trashes a path through QFile; a non-null error is set only on failure.
 */
#include "platform/trash.h"

#include <QFile>

bool moveToTrash(const QString &path, QString *error)
{
    QFile file(path);
    const bool moved = file.moveToTrash();
    if (!moved && error)
        *error = file.errorString();
    return moved;
}
