#ifndef TRASH_H
#define TRASH_H

#include <QString>

/// Moves the file, folder or symbolic link at `path` (the link itself, never
/// its target) into the desktop's trash, from where the user can restore it.
/// On failure nothing has moved and nothing is deleted; `error`, when given,
/// then says why.
bool moveToTrash(const QString &path, QString *error = nullptr);

#endif
