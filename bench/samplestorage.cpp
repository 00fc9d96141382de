// SPDX-License-Identifier: GPL-3.0-or-later
#include "samplestorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <random>

namespace {

/// Where the chat client keeps each kind of its data, written out here in
/// the generator's own words and never taken from the cleaning code's
/// table: the tests that build their trees with it check that table from
/// outside.
struct KindFolders
{
    // Matched against SampleOptions::category and copied into the items as their kind.
    const char *key;
    const char *suffix; ///< the ending the client gives its files
    // Relative to the storage root, as are the folders below. The files lie directly in it; one in
    // a subfolder is among those to leave alone.
    const char *classicLooseFiles;
    const char *classicMonthFolders;
    QStringList currentMonthFolders; ///< folders of month folders of the current layout
    bool currentChatPictures;        ///< the current layout keeps it in each chat's months' Img
};

// The table is a static that is never changed, so the pointers to its entries that
// makeSampleStorage() hands on stay valid until the program ends.
const QVector<KindFolders> &kindFolders()
{
    static const QVector<KindFolders> kinds = {
        {"piccache",
         ".dat",
         "Attachment",
         "FileStorage/Cache",
         {QStringLiteral("cache"), QStringLiteral("temp/RWTemp")},
         false},
        {"file", ".pdf", "Files", "FileStorage/File", {QStringLiteral("msg/file")}, false},
        {"pic", ".jpg", "Image/Image", "FileStorage/Image", {}, true},
        {"video", ".mp4", "Video", "FileStorage/Video", {QStringLiteral("msg/video")}, false},
    };
    return kinds;
}

} // namespace

// The content depends on the relative path and the size alone, so it can be computed again to
// check a file wherever the root is. The 40 hex digits of the path's SHA-1 are repeated and cut:
// for 100 bytes three rounds make 120, then 20 go. A size of 0 or less gives empty content.
QByteArray sampleFileContent(const QString &relative, int bytes)
{
    const QByteArray digest = QCryptographicHash::hash(relative.toUtf8(), QCryptographicHash::Sha1).toHex();
    QByteArray content;
    content.reserve(qMax(0, bytes));
    while (content.size() < bytes)
        content += digest;
    content.truncate(qMax(0, bytes));
    return content;
}

namespace {

// Writes files below one root and draws the random ages of the loose ones. Its methods return
// false on failure and leave the reason in `error`, which the caller copies out.
class Builder
{
public:
    Builder(const QString &root, const SampleOptions &options)
        : m_root(root), m_options(options), m_random(options.seed)
    {}

    // Makes one file, with its folders, and gives it the time `modified`. NewOnly makes an
    // existing file an error, so two planned items with the same path stop the build instead of
    // silently becoming one.
    bool file(const QString &relative, const QDateTime &modified)
    {
        const QString path = m_root + QLatin1Char('/') + relative;
        const QString folder = QFileInfo(path).path();
        // Files of one folder usually come in a row, so mkpath() is called only when the folder
        // differs from the last one.
        if (folder != m_lastFolder) {
            if (!QDir().mkpath(folder))
                return fail(QStringLiteral("cannot create %1").arg(folder));
            m_lastFolder = folder;
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("cannot create %1: %2").arg(path, out.errorString()));
        const QByteArray content = sampleFileContent(relative, m_options.fileBytes);
        // The flush must come before the time is set: data still in the buffer would be written at
        // close and move the modification time to the present.
        if (out.write(content) != content.size() || !out.flush()
            || !out.setFileTime(modified, QFileDevice::FileModificationTime))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
        return true;
    }

    /// A time whose whole-month age at `now` is exactly `months`: ten days
    /// beyond the month boundary on the side away from `now`, at noon.
    QDateTime timeAged(int months) const
    {
        // With `now` on 15 May 2024, 3 months gives 15 February less ten days, so 5 February:
        // three whole months old, the fourth not reached until 5 June. For -2 it gives 15 July
        // plus ten days, so 25 July. Ten days is less than any month, so the shift never adds a
        // whole one.
        const QDate day = m_options.now.date().addMonths(-months).addDays(months >= 0 ? -10 : 10);
        return QDateTime(day, QTime(12, 0));
    }

    // The upper bound is excluded: 6 years give ages from -2 to 71. Each call moves the shared
    // generator on, so the same seed repeats the same ages only if the calls come in the same
    // order.
    int randomAge()
    {
        // A few times still to come, the rest spread over the years.
        return int(m_random.bounded(-2, m_options.years * 12));
    }

    quint32 next(quint32 bound) { return m_random.bounded(bound); }

    QString error;

private:
    // Returns false in every case, so that a caller can record the reason and leave in one
    // statement.
    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    QString m_root;
    SampleOptions m_options;
    QRandomGenerator m_random;
    // Set only after mkpath() has succeeded, and empty at the start, so the first file always
    // makes its folder.
    QString m_lastFolder;
};

// The month has two digits, as in "2024-05". The name alone carries a month folder's age, whatever
// the times of the files in it.
QString monthName(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

} // namespace

namespace {

/// `count` distinct month ages drawn from the span of years (a longer span
/// when there are more folders than months in it), a few still to come.
QVector<int> distinctMonthAges(int count, int years, quint32 seed)
{
    QVector<int> ages;
    // There are never fewer candidates than `count`: 30 folders over 6 years choose from the 74
    // ages -2 to 71, while 120 folders stretch the range to -2 to 117, exactly 120 ages.
    for (int age = -2; age < qMax(years * 12, count - 2); ++age)
        ages.append(age);
    // A generator of its own, not the Builder's, so the number of loose files drawn before has no
    // effect on the month folders.
    std::shuffle(ages.begin(), ages.end(), std::mt19937(seed));
    // Only ever cuts the list. The ages must be distinct because each becomes a folder name: a
    // repeated one would lead to the same file paths, and Builder::file() would refuse them.
    ages.resize(count);
    return ages;
}

// The MD5 of a text as 32 hex digits: names that look random but are the same in each run with the
// same input.
QString hexName(const QString &of)
{
    return QString::fromLatin1(QCryptographicHash::hash(of.toUtf8(), QCryptographicHash::Md5).toHex());
}

/// One place of month folders, and the kind it holds.
struct MonthPlace
{
    // Points into the static table of kindFolders(); not owned.
    const KindFolders *kind;
    QString parent;
};

// Gives all the paths the same time and stops at the first failure; files written before it stay.
bool writeAll(Builder &build, const QStringList &paths, const QDateTime &when, QString *error)
{
    for (const QString &path : paths) {
        if (!build.file(path, when)) {
            *error = build.error;
            return false;
        }
    }
    return true;
}

// Builds the 3.x layout: loose files, then month folders, then what must stay. An item is listed
// only once its files exist, so after a failure `storage` holds just the finished ones.
bool makeClassic(Builder &build, const QString &root, const SampleOptions &options,
                 const QVector<const KindFolders *> &kinds, SampleStorage *storage, QString *error)
{
    // Pads the numbers to the digits of the count: 2000 files run from 0000 to 1999.
    const int width = QString::number(qMax(options.looseFiles, 1)).size();
    for (int i = 0; i < options.looseFiles; ++i) {
        // The kinds take turns: with all four, file 5 of 2000 is of the second kind and becomes
        // Files/0005.pdf. makeSampleStorage() has made sure that `kinds` is not empty.
        const KindFolders *kind = kinds.at(i % kinds.size());
        const int age = build.randomAge();
        const QString path = QStringLiteral("%1/%2%3")
                                 .arg(QLatin1String(kind->classicLooseFiles))
                                 .arg(i, width, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(kind->suffix));
        if (!build.file(path, build.timeAged(age))) {
            *error = build.error;
            return false;
        }
        storage->items.append({path, age, false, QLatin1String(kind->key)});
    }

    // The day does not matter to the month names below: addMonths() falls back to the last day of
    // a shorter month, so 31 May less 3 months is still in February.
    const QDate thisMonth = options.now.date();
    for (int c = 0; c < kinds.size(); ++c) {
        // The first kinds take one more each until the remainder is used up: 122 folders over four
        // kinds are 31, 31, 30 and 30.
        const int count = options.monthFolders / kinds.size() + (c < options.monthFolders % kinds.size());
        for (const int age : distinctMonthAges(count, options.years, options.seed + quint32(c))) {
            const QString folder = QStringLiteral("%1/%2").arg(QLatin1String(kinds.at(c)->classicMonthFolders),
                                                               monthName(thisMonth.addMonths(-age)));
            for (int f = 0; f < options.filesPerFolder; ++f) {
                const QString file =
                    QStringLiteral("%1/%2%3").arg(folder).arg(f).arg(QLatin1String(kinds.at(c)->suffix));
                // A folder named for a month still to come gets files of age 0, so only its name
                // lies ahead, not the times in it.
                if (!build.file(file, build.timeAged(qMax(age, 0)))) {
                    *error = build.error;
                    return false;
                }
            }
            // With no files to write, Builder::file() is never called for this folder, so it has
            // to be made here.
            if (options.filesPerFolder == 0 && !QDir().mkpath(root + QLatin1Char('/') + folder)) {
                *error = QStringLiteral("cannot create %1").arg(folder);
                return false;
            }
            storage->items.append({folder, age, true, QLatin1String(kinds.at(c)->key)});
        }
    }

    // What the client keeps elsewhere, old as it may be, and what only looks
    // like the folders a run cleans.
    const QDateTime old = build.timeAged(options.years * 12);
    // All of these get the time `old`, so their age alone would not spare them; only where they
    // lie does. The last one is in Image, one level above the loose pictures of Image/Image.
    QStringList keep = {
        QStringLiteral("Msg/MicroMsg.db"),
        QStringLiteral("Msg/Multi/MSG0.db"),
        QStringLiteral("config/AccInfo.dat"),
        QStringLiteral("FileStorage/MsgAttach/9e20f478899dc29eb19741386f9343c8/Image/%1/a.dat")
            .arg(monthName(old.date())),
        QStringLiteral("FileStorage/MsgAttach/9e20f478899dc29eb19741386f9343c8/Thumb/%1/b.dat")
            .arg(monthName(old.date())),
        QStringLiteral("FileStorage/Sns/Cache/%1/c.jpg").arg(monthName(old.date())),
        QStringLiteral("FileStorage/Fav/Data/d.dat"),
        QStringLiteral("Image/outside-image-image.jpg"),
    };
    // Near misses for each chosen kind: a file one level below the loose ones, a folder that is no
    // month, and "201905", which lacks the dash of a month name.
    for (const KindFolders *kind : kinds) {
        const QLatin1String suffix(kind->suffix);
        keep << QStringLiteral("%1/sub/old-in-subfolder%2").arg(QLatin1String(kind->classicLooseFiles), suffix)
             << QStringLiteral("%1/Backup/old%2").arg(QLatin1String(kind->classicMonthFolders), suffix)
             << QStringLiteral("%1/201905/old%2").arg(QLatin1String(kind->classicMonthFolders), suffix);
    }
    storage->untouchable = keep;
    return writeAll(build, keep, old, error);
}

/// The files a month folder of the current layout holds, by where it lies.
QStringList currentMonthFiles(const QString &parent, const QString &folder, int count)
{
    QStringList files;
    for (int f = 0; f < count; ++f) {
        // Hashing the folder with the number keeps the names different from month to month as well
        // as within one.
        const QString md5 = hexName(folder + QString::number(f));
        if (parent == QLatin1String("cache"))
            files << QStringLiteral("%1/Message/%2/Thumb/%3_t.dat").arg(folder, hexName(folder), md5);
        else if (parent == QLatin1String("msg/file"))
            files << QStringLiteral("%1/报告 %2.pdf").arg(folder).arg(f);
        else if (parent == QLatin1String("msg/video"))
            files << QStringLiteral("%1/%2.mp4").arg(folder, md5);
        else
            files << QStringLiteral("%1/%2.dat").arg(folder, md5);
    }
    return files;
}

// Builds the current layout: the places of month folders, then the chats' pictures, then what must
// stay. It needs no root, since every month folder gets at least one file and so is made along
// with it.
bool makeCurrent(Builder &build, const SampleOptions &options, const QVector<const KindFolders *> &kinds,
                 SampleStorage *storage, QString *error)
{
    const QDate thisMonth = options.now.date();
    const QDateTime old = build.timeAged(options.years * 12);
    QStringList keep = {
        QStringLiteral("db_storage/message/message_0.db"),
        QStringLiteral("db_storage/contact/contact.db"),
        QStringLiteral("msg/migrate/%1/migrate.dat").arg(monthName(old.date())),
        QStringLiteral("config/%1/config.ini").arg(monthName(old.date())),
        QStringLiteral("business/favorite/%1/fav.dat").arg(monthName(old.date())),
    };

    QVector<MonthPlace> places;
    // Becomes true only if the pictures are among the chosen kinds. Chosen alone they have no
    // other place, so `places` stays empty and the chat folders are the only items.
    bool chats = false;
    for (const KindFolders *kind : kinds) {
        chats = chats || kind->currentChatPictures;
        for (const QString &parent : kind->currentMonthFolders)
            places.append({kind, parent});
    }
    for (int p = 0; p < places.size(); ++p) {
        const MonthPlace &place = places.at(p);
        // Shared out over the places, not the kinds: piccache has two places, so of 120 folders it
        // gets 60 and file and video 30 each.
        const int count = options.monthFolders / qMax(1, int(places.size()))
                          + (p < options.monthFolders % qMax(1, int(places.size())));
        for (const int age : distinctMonthAges(count, options.years, options.seed + quint32(p))) {
            const QString folder = place.parent + QLatin1Char('/') + monthName(thisMonth.addMonths(-age));
            if (!writeAll(build, currentMonthFiles(place.parent, folder, qMax(1, options.filesPerFolder)),
                          build.timeAged(qMax(age, 0)), error))
                return false;
            storage->items.append({folder, age, true, QLatin1String(place.kind->key)});
        }
        // The layout keeps no loose files here, nor other folders: such as
        // there are stay.
        keep << place.parent + QStringLiteral("/loose-old.dat") << place.parent + QStringLiteral("/Backup/old.dat");
    }

    // Each chat's month folders: the pictures (with their thumbnails and
    // large versions) in Img, which moves, and in every other month the
    // attachments of forwarded chat records in Rec, which stay.
    if (chats) {
        for (int c = 0; c < options.chats; ++c) {
            // The seed is part of the hashed text, so another seed gives other chat folders.
            const QString chat =
                QStringLiteral("msg/attach/") + hexName(QStringLiteral("chat %1 %2").arg(options.seed).arg(c));
            // The 100 keeps these seeds apart from those of the places above, which start at the
            // seed itself.
            const QVector<int> ages =
                distinctMonthAges(options.chatMonths, options.years, options.seed + 100 + quint32(c));
            for (int m = 0; m < ages.size(); ++m) {
                const QString month = chat + QLatin1Char('/') + monthName(thisMonth.addMonths(-ages.at(m)));
                const QString md5 = hexName(month);
                const QDateTime when = build.timeAged(qMax(ages.at(m), 0));
                if (!writeAll(build,
                              {month + QStringLiteral("/Img/%1.dat").arg(md5),
                               month + QStringLiteral("/Img/%1_t.dat").arg(md5),
                               month + QStringLiteral("/Img/%1_h.dat").arg(md5)},
                              when, error))
                    return false;
                // The item is Img and not the month folder around it, because a Rec beside it has
                // to stay.
                storage->items.append({month + QStringLiteral("/Img"), ages.at(m), true, QStringLiteral("pic")});
                // `m` is the position in the shuffled ages, not a calendar month: of 12 months any
                // 6 get a Rec. Its file takes the time `old` even in a recent month.
                if (m % 2 == 0)
                    keep << month + QStringLiteral("/Rec/%1/F/1.dat").arg(hexName(month + QStringLiteral("rec")));
            }
            keep << chat + QStringLiteral("/loose-old.dat");
        }
    }
    storage->untouchable = keep;
    return writeAll(build, keep, old, error);
}

} // namespace

// Refuses an unknown category or a root in use before it writes or changes `storage`; later
// failures can leave part of a tree. Returns false with the reason in `*error`.
bool makeSampleStorage(const QString &root, const SampleOptions &options, SampleStorage *storage, QString *error)
{
    QVector<const KindFolders *> kinds;
    for (const KindFolders &kind : kindFolders()) {
        if (options.category.isEmpty() || options.category == QLatin1String(kind.key))
            kinds.append(&kind);
    }
    // The builders divide by the number of kinds, so an empty choice must end here.
    if (kinds.isEmpty()) {
        *error = QStringLiteral("unknown category %1").arg(options.category);
        return false;
    }
    if (QDir(root).exists() && !QDir(root).isEmpty()) {
        *error = QStringLiteral("%1 exists and is not empty").arg(root);
        return false;
    }
    Builder build(root, options);
    // Lists left from an earlier call would otherwise mix with those of this tree.
    storage->items.clear();
    storage->untouchable.clear();
    return options.layout == ClientLayout::Classic ? makeClassic(build, root, options, kinds, storage, error)
                                                   : makeCurrent(build, options, kinds, storage, error);
}
