// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ACCOUNTSEARCH_H
#define ACCOUNTSEARCH_H

#include "cleaning/categories.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

/// An account folder of the chat client found on this machine.
struct FoundAccount
{
    QString path; ///< as this system writes paths
    ClientLayout layout = ClientLayout::Classic;
    qint64 bytes = -1; ///< what the files in it take; -1 until measured
};

/// The account folders in `places`, each a folder that may hold the
/// client's "WeChat Files" (its 3.x versions) or "xwechat_files" (its
/// current ones), or be one of those itself: every folder in those that
/// holds either layout, each once (by where it leads), in the order of the
/// places and by name within each. Only reads.
QVector<FoundAccount> findAccountFolders(const QStringList &places);

/// The size of every file under `folder`, links not followed; -1 once
/// `stop` is set.
qint64 folderBytes(const QString &folder, const std::atomic<bool> &stop);

#endif
