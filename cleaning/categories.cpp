#include "cleaning/categories.h"

const Category kCategories[4] = {
    {"piccache", &Ui_MainWin::checkBox, "Attachment", "FileStorage/Cache"},
    {"file", &Ui_MainWin::checkBox_2, "Files", "FileStorage/File"},
    {"pic", &Ui_MainWin::checkBox_3, "Image/Image", "FileStorage/Image"},
    {"video", &Ui_MainWin::checkBox_4, "Video", "FileStorage/Video"},
};

const Category *findCategory(const QString &key)
{
    for (const Category &category : kCategories) {
        if (key == QLatin1String(category.key))
            return &category;
    }
    return nullptr;
}
