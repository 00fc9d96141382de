// SPDX-License-Identifier: GPL-3.0-or-later
// make-sample-storage DIR [options]: a storage tree of the chat client's
// layout to try the tool on. See --help.

#include "samplestorage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

// Turns the command line into a SampleOptions, has makeSampleStorage() write the tree, then
// reports from the SampleStorage it filled. Bad arguments end with 2 before anything is written; a
// tree or manifest that cannot be written ends with 1. The manifest and the closing counts both
// come from the same lists, so they describe what was built and not what was asked for.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds a sample storage folder of the WeChat client under DIR, in the layout of its 3.x "
                       "versions (loose files and month folders of every age in the four categories) or of its "
                       "current versions (month folders of every age, chats' pictures by month), with the folders "
                       "a run must leave alone."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("the storage root to create"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("random seed (1)"), QStringLiteral("N"),
                                  QStringLiteral("1"));
    const QCommandLineOption files(QStringLiteral("files"), QStringLiteral("loose files (2000)"), QStringLiteral("N"),
                                   QStringLiteral("2000"));
    const QCommandLineOption folders(QStringLiteral("month-folders"), QStringLiteral("month folders (120)"),
                                     QStringLiteral("N"), QStringLiteral("120"));
    const QCommandLineOption perFolder(QStringLiteral("files-per-folder"),
                                       QStringLiteral("files in each month folder (3)"), QStringLiteral("N"),
                                       QStringLiteral("3"));
    const QCommandLineOption years(QStringLiteral("years"), QStringLiteral("span of the ages in years (6)"),
                                   QStringLiteral("N"), QStringLiteral("6"));
    const QCommandLineOption bytes(QStringLiteral("bytes"), QStringLiteral("size of each file (256)"),
                                   QStringLiteral("N"), QStringLiteral("256"));
    const QCommandLineOption layout(
        QStringLiteral("layout"),
        QStringLiteral("3 for the layout of the 3.x clients (WeChat Files), 4 for the current one (xwechat_files) (3)"),
        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption chats(QStringLiteral("chats"), QStringLiteral("layout 4: chat folders in msg/attach (3)"),
                                   QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption chatMonths(QStringLiteral("chat-months"),
                                        QStringLiteral("layout 4: month folders in each chat folder (12)"),
                                        QStringLiteral("N"), QStringLiteral("12"));
    const QCommandLineOption category(QStringLiteral("category"),
                                      QStringLiteral("only this category: piccache, file, pic or video"),
                                      QStringLiteral("KEY"));
    const QCommandLineOption manifest(
        QStringLiteral("manifest"),
        QStringLiteral("write to FILE, a line each, what a run may move (\"file\" or \"folder\", its age in months, "
                       "its path, its category) and what it must leave alone (\"keep\", -, its path)"),
        QStringLiteral("FILE"));
    parser.addOptions({seed, layout, files, folders, chats, chatMonths, perFolder, years, bytes, category, manifest});
    parser.process(app);
    // showHelp() ends the process with status 2, so constFirst() further down has an element to
    // return.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    SampleOptions options;
    bool ok = true;
    // Reads one option as a whole number and clears `ok` for good when it is not one or is
    // negative: "--files=-5" parses but fails the range test, "--files=x" fails to parse. The
    // caller tests `ok` once, after the last conversion, so one message covers them all.
    auto number = [&](const QCommandLineOption &option) {
        bool good = false;
        const int value = parser.value(option).toInt(&good);
        ok = ok && good && value >= 0;
        return value;
    };
    options.seed = quint32(number(seed));
    // Only the 3.x layout uses this number; makeCurrent() makes no loose items.
    options.looseFiles = number(files);
    options.monthFolders = number(folders);
    options.filesPerFolder = number(perFolder);
    // 0 passes number() but is raised to 1: ages are drawn from -2 up to years * 12, so a span of
    // 0 would leave only times still to come.
    options.years = qMax(1, number(years));
    options.fileBytes = number(bytes);
    options.chats = number(chats);
    options.chatMonths = number(chatMonths);
    // Empty when the option is not given, which selects every category. A key that matches none is
    // refused by makeSampleStorage().
    options.category = parser.value(category);
    QTextStream err(stderr);
    if (!ok) {
        err << "the numbers must be whole and not negative\n";
        return 2;
    }
    // The value is compared as text, so "03" is refused too.
    if (parser.value(layout) != QLatin1String("3") && parser.value(layout) != QLatin1String("4")) {
        err << "the layout is 3 or 4\n";
        return 2;
    }
    options.layout = parser.value(layout) == QLatin1String("4") ? ClientLayout::Current : ClientLayout::Classic;

    SampleStorage storage;
    QString error;
    const QString root = parser.positionalArguments().constFirst();
    // A failure part way leaves the files already made in place, and a second try on the same DIR
    // is then refused because it is not empty.
    if (!makeSampleStorage(root, options, &storage, &error)) {
        err << error << '\n';
        return 1;
    }
    if (parser.isSet(manifest)) {
        QFile out(parser.value(manifest));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
            err << "cannot write " << out.fileName() << '\n';
            return 1;
        }
        QTextStream stream(&out);
        // Four fields between tabs, the path relative to DIR. In May 2024 a cache folder of age 14
        // reads "folder", 14, "FileStorage/Cache/2023-03", "piccache". The age is -1 or -2 for
        // items dated ahead.
        for (const SampleItem &item : storage.items)
            stream << (item.isFolder ? "folder" : "file") << '\t' << item.ageMonths << '\t' << item.path << '\t'
                   << item.kind << '\n';
        // The "-" holds the place of the age, so that the path is the third field here as well.
        for (const QString &path : storage.untouchable)
            stream << "keep\t-\t" << path << '\n';
    }
    // Each true isFolder adds 1, and what is left of the items are the loose files. The defaults
    // give 2000 and 120; with layout 4 they give 0 and 156, as the 3 chats' 12 Img folders each
    // count as month folders.
    int folderItems = 0;
    for (const SampleItem &item : storage.items)
        folderItems += item.isFolder;
    QTextStream(stdout) << "made " << root << ": " << storage.items.size() - folderItems << " loose files, "
                        << folderItems << " month folders, " << storage.untouchable.size() << " files to leave alone\n";
    return 0;
}
