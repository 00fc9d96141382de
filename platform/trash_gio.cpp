// GLib's headers use `signals` as a name, so they come before any Qt header.
#include <gio/gio.h>

#include "platform/trash.h"

#include <QFile>

bool moveToTrash(const QString &path, QString *error)
{
    const QByteArray nativePath = QFile::encodeName(path);
    GFile *file = g_file_new_for_path(nativePath.constData());
    GError *gerror = nullptr;
    const bool moved = g_file_trash(file, nullptr, &gerror);
    if (!moved && error)
        *error = QString::fromUtf8(gerror ? gerror->message : "unknown error");
    if (gerror)
        g_error_free(gerror);
    g_object_unref(file);
    return moved;
}
