// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SAMPLESTORAGE_H
#define SAMPLESTORAGE_H

#include "cleaning/categories.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// Builds storage trees of either of the chat client's layouts for trying
// the tool safely, for the tests and for the benchmark.

struct SampleOptions
{
    quint32 seed = 1;
    ClientLayout layout = ClientLayout::Classic;
    int looseFiles = 2000;  ///< classic: spread over the four loose-file folders
    int monthFolders = 120; ///< spread over the kinds' folders of month folders (current: not the chats')
    int chats = 3;          ///< current: chat folders in msg/attach
    int chatMonths = 12;    ///< current: month folders in each chat folder
    int filesPerFolder = 3;
    int years = 6; ///< ages spread over this many years back
    int fileBytes = 256;
    QString category; ///< one of "piccache", "file", "pic", "video"; empty: all four
    QDateTime now = QDateTime::currentDateTime();
};

/// A loose file or a month folder that a run may move; its path is relative
/// to the storage root. `ageMonths` is the age a run at `now` judges it by:
/// whole months for a file (ten days away from any boundary), calendar
/// months for a folder; negative for times still to come.
struct SampleItem
{
    QString path;
    int ageMonths;
    bool isFolder;
    QString kind; ///< the key of its category
};

struct SampleStorage
{
    QVector<SampleItem> items;
    /// Files no run may touch, relative to the root: the client's other
    /// folders (its databases among them), subfolders of the loose-file
    /// folders, folders that only look like month folders, loose files where
    /// the current layout keeps month folders only, and what beside a chat's
    /// pictures its month folders hold.
    QStringList untouchable;
};

/// What the generator writes into the file at `relative`: `bytes` bytes
/// that differ from file to file, so that a restore compared byte for byte
/// tells which file came back.
QByteArray sampleFileContent(const QString &relative, int bytes);

/// Creates the tree under `root` (which must not exist yet or be empty).
bool makeSampleStorage(const QString &root, const SampleOptions &options, SampleStorage *storage, QString *error);

#endif
