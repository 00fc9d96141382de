// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CATEGORIES_H
#define CATEGORIES_H

#include <QString>

/// The two ways the chat client has kept its storage folder: its 3.x
/// versions ("WeChat Files\<account>", with FileStorage) and its current
/// versions (4.x: "xwechat_files\<account>", with db_storage).
enum class ClientLayout {
    Classic,
    Current
};

/// In the current layout, a folder of one kind's month folders: `parent`,
/// or with `inEachChat` every chat's folder inside `parent`. Of an old month
/// folder, all of it moves, or with `part` only its subfolder of that name.
struct MonthFolderPlace
{
    const char *parent = nullptr;
    bool inEachChat = false;
    const char *part = nullptr;
};

/// One kind of the chat client's stored data: its key, the words the window
/// names it by, and where each layout keeps it, relative to the storage
/// root. The classic layout has a folder of loose files and a folder of
/// month folders; the current one has month folders only, in one or two
/// places. Which check box ticks it is the form's own business.
struct Category
{
    const char *key;
    const char *words;                 ///< its name in the window (under MainWin, through tr())
    const char *pathOne;               ///< classic: the loose files
    const char *pathTwo;               ///< classic: the month folders
    MonthFolderPlace currentPlaces[2]; ///< current: where the month folders are; a second place may be empty

    /// The kind's name in the window's language.
    QString name() const;
    /// Whether, in the current layout, what moves of this kind are the
    /// parts of every chat's month folders (the pictures of chats by month).
    bool movesChatMonthParts() const { return currentPlaces[0].inEachChat; }
};

/// The categories in the fixed order in which a run sweeps them, which is
/// also the order of their check boxes on the form.
extern const Category kCategories[4];

const Category *findCategory(const QString &key);

#endif
