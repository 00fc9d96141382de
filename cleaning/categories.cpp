// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/categories.h"

const Category kCategories[4] = {
    {"piccache", "Attachment", "FileStorage/Cache"},
    {"file", "Files", "FileStorage/File"},
    {"pic", "Image/Image", "FileStorage/Image"},
    {"video", "Video", "FileStorage/Video"},
};

const Category *findCategory(const QString &key)
{
    for (const Category &category : kCategories) {
        if (key == QLatin1String(category.key))
            return &category;
    }
    return nullptr;
}
