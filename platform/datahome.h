// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DATAHOME_H
#define DATAHOME_H

#include <QByteArray>

/// The user's freedesktop.org data folder, where the home trash lies, as the
/// freedesktop layer and Wine's recycle bin both read it: $XDG_DATA_HOME,
/// else $HOME/.local/share; empty when neither names an absolute folder.
inline QByteArray freedesktopDataHome()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (dataHome.startsWith('/'))
        return dataHome;
    const QByteArray home = qgetenv("HOME");
    return home.startsWith('/') ? home + "/.local/share" : QByteArray();
}

#endif
