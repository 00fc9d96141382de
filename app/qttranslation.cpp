// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

bool installQtTranslation(QCoreApplication *app)
{
    QStringList folders{QCoreApplication::applicationDirPath() + QLatin1String("/translations")};
#ifdef DUSQUILL_DATA_DIR
    folders << QStringLiteral(DUSQUILL_DATA_DIR "/translations");
#endif
    folders << QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(app);
    for (const QString &folder : qAsConst(folders)) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) && QCoreApplication::installTranslator(translator))
            return true;
    }
    delete translator;
    return false;
}
