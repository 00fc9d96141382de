#ifndef TRANSLATE_H
#define TRANSLATE_H

#include <QCoreApplication>
#include <QString>

/// A text of the window, looked up in the form's translation context.
inline QString trMainWin(const char *source)
{
    return QCoreApplication::translate("MainWin", source, nullptr);
}

#endif
