// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CATEGORIES_H
#define CATEGORIES_H

#include <QString>

/// One kind of the chat client's stored data: the folder of its loose files
/// and the folder of its month folders, both relative to the storage root.
struct Category
{
    const char *key;
    const char *pathOne;
    const char *pathTwo;
};

/// The categories in the fixed order in which a run sweeps them.
extern const Category kCategories[4];

const Category *findCategory(const QString &key);

#endif
