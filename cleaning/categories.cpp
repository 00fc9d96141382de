// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/categories.h"

// In the current layout the pictures of a chat lie in the Img folder of its
// month folder, beside what must stay (attachments of forwarded chat
// records in Rec); the client's cached pictures and the copies it makes to
// open or edit a picture are both picture cache.
const Category kCategories[4] = {
    {"piccache", "Attachment", "FileStorage/Cache", {{"cache"}, {"temp/RWTemp"}}},
    {"file", "Files", "FileStorage/File", {{"msg/file"}, {}}},
    {"pic", "Image/Image", "FileStorage/Image", {{"msg/attach", true, "Img"}, {}}},
    {"video", "Video", "FileStorage/Video", {{"msg/video"}, {}}},
};

const Category *findCategory(const QString &key)
{
    for (const Category &category : kCategories) {
        if (key == QLatin1String(category.key))
            return &category;
    }
    return nullptr;
}
