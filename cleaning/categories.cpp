// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/categories.h"

#include <QCoreApplication>

// In the current layout the pictures of a chat lie in the Img folder of its
// month folder, beside what must stay (attachments of forwarded chat
// records in Rec); the client's cached pictures and the copies it makes to
// open or edit a picture are both picture cache.
const Category kCategories[4] = {
    {"piccache",
     QT_TRANSLATE_NOOP("MainWin", "图片类缓存"),
     "Attachment",
     "FileStorage/Cache",
     {{"cache"}, {"temp/RWTemp"}}},
    {"file", QT_TRANSLATE_NOOP("MainWin", "文件"), "Files", "FileStorage/File", {{"msg/file"}, {}}},
    {"pic",
     QT_TRANSLATE_NOOP("MainWin", "图片"),
     "Image/Image",
     "FileStorage/Image",
     {{"msg/attach", true, "Img"}, {}}},
    {"video", QT_TRANSLATE_NOOP("MainWin", "视频"), "Video", "FileStorage/Video", {{"msg/video"}, {}}},
};

QString Category::name() const
{
    return QCoreApplication::translate("MainWin", words);
}

const Category *findCategory(const QString &key)
{
    for (const Category &category : kCategories) {
        if (key == QLatin1String(category.key))
            return &category;
    }
    return nullptr;
}
