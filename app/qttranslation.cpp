// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qttranslation.h"

#include "form/installedfiles.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Settles on one path, then loads it; Qt's folder is consulted only when installedFile gives an
// empty path.
bool installQtTranslation(QCoreApplication *app)
{
    const QString file = QStringLiteral("qtbase_zh_CN.qm");
    QString path = installedFile(QStringLiteral("translations/") + file);
    if (path.isEmpty())
        path = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + file;
    // Parented to app: installing takes no ownership, and the translator must outlive this call.
    auto *translator = new QTranslator(app);
    if (translator->load(path) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}
