// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef QTTRANSLATION_H
#define QTTRANSLATION_H

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QCoreApplication;
QT_END_NAMESPACE

/// Installs Qt's own Simplified Chinese texts (the standard buttons' 确定
/// and 取消, the text menus' 复制 …), where a copy is at hand: the program's
/// own (translations/ beside it, or in its installed data folder), else
/// Qt's. The window's texts are its own and stay as written. False when no
/// copy was found.
bool installQtTranslation(QCoreApplication *app);

#endif
