#ifndef CATEGORIES_H
#define CATEGORIES_H

#include "form/ui_mainwin.h"

#include <QString>

/// One kind of the chat client's stored data: the check box that selects it,
/// the folder of its loose files and the folder of its month folders, both
/// relative to the storage root.
struct Category
{
    const char *key;
    QCheckBox *Ui_MainWin::*checkBox;
    const char *pathOne;
    const char *pathTwo;
};

/// The categories in the fixed order in which a run sweeps them.
extern const Category kCategories[4];

const Category *findCategory(const QString &key);

#endif
