// SPDX-License-Identifier: GPL-3.0-or-later
#include "samplestorage.h"

#include "cleaning/categories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <random>

namespace {

/// The ending the client gives the files of a kind.
const char *suffixOf(const Category &kind)
{
    static const struct
    {
        const char *key;
        const char *suffix;
    } suffixes[] = {{"piccache", ".dat"}, {"file", ".pdf"}, {"pic", ".jpg"}, {"video", ".mp4"}};
    for (const auto &known : suffixes) {
        if (qstrcmp(known.key, kind.key) == 0)
            return known.suffix;
    }
    return ".dat";
}

} // namespace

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

class Builder
{
public:
    Builder(const QString &root, const SampleOptions &options)
        : m_root(root), m_options(options), m_random(options.seed)
    {
    }

    bool file(const QString &relative, const QDateTime &modified)
    {
        const QString path = m_root + QLatin1Char('/') + relative;
        const QString folder = QFileInfo(path).path();
        if (folder != m_lastFolder) {
            if (!QDir().mkpath(folder))
                return fail(QStringLiteral("cannot create %1").arg(folder));
            m_lastFolder = folder;
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("cannot create %1: %2").arg(path, out.errorString()));
        const QByteArray content = sampleFileContent(relative, m_options.fileBytes);
        if (out.write(content) != content.size() || !out.flush()
            || !out.setFileTime(modified, QFileDevice::FileModificationTime))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
        return true;
    }

    /// A time whose whole-month age at `now` is exactly `months`: ten days
    /// beyond the month boundary on the side away from `now`, at noon.
    QDateTime timeAged(int months) const
    {
        const QDate day = m_options.now.date().addMonths(-months).addDays(months >= 0 ? -10 : 10);
        return QDateTime(day, QTime(12, 0));
    }

    int randomAge()
    {
        // A few times still to come, the rest spread over the years.
        return int(m_random.bounded(-2, m_options.years * 12));
    }

    quint32 next(quint32 bound) { return m_random.bounded(bound); }

    QString error;

private:
    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    QString m_root;
    SampleOptions m_options;
    QRandomGenerator m_random;
    QString m_lastFolder;
};

QString monthName(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

} // namespace

bool makeSampleStorage(const QString &root, const SampleOptions &options, SampleStorage *storage,
                       QString *error)
{
    QVector<const Category *> kinds;
    for (const Category &kind : kCategories) {
        if (options.category.isEmpty() || options.category == QLatin1String(kind.key))
            kinds.append(&kind);
    }
    if (kinds.isEmpty()) {
        *error = QStringLiteral("unknown category %1").arg(options.category);
        return false;
    }
    if (QDir(root).exists() && !QDir(root).isEmpty()) {
        *error = QStringLiteral("%1 exists and is not empty").arg(root);
        return false;
    }

    Builder build(root, options);
    storage->items.clear();
    storage->untouchable.clear();
    const int width = QString::number(qMax(options.looseFiles, 1)).size();

    for (int i = 0; i < options.looseFiles; ++i) {
        const Category *kind = kinds.at(i % kinds.size());
        const int age = build.randomAge();
        const QString path = QStringLiteral("%1/%2%3")
                                 .arg(QLatin1String(kind->pathOne))
                                 .arg(i, width, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(suffixOf(*kind)));
        if (!build.file(path, build.timeAged(age))) {
            *error = build.error;
            return false;
        }
        storage->items.append({path, age, false});
    }

    // Each category's folders take distinct months drawn from the span of
    // years (a longer span when there are more folders than months in it).
    const QDate thisMonth = options.now.date();
    for (int c = 0; c < kinds.size(); ++c) {
        const int count = options.monthFolders / kinds.size() + (c < options.monthFolders % kinds.size());
        QVector<int> ages;
        for (int age = -2; age < qMax(options.years * 12, count - 2); ++age)
            ages.append(age);
        std::shuffle(ages.begin(), ages.end(), std::mt19937(options.seed + quint32(c)));
        ages.resize(count);
        for (const int age : ages) {
            const QString folder = QStringLiteral("%1/%2").arg(QLatin1String(kinds.at(c)->pathTwo),
                                                               monthName(thisMonth.addMonths(-age)));
            for (int f = 0; f < options.filesPerFolder; ++f) {
                const QString file = QStringLiteral("%1/%2%3").arg(folder).arg(f).arg(QLatin1String(suffixOf(*kinds.at(c))));
                if (!build.file(file, build.timeAged(qMax(age, 0)))) {
                    *error = build.error;
                    return false;
                }
            }
            if (options.filesPerFolder == 0 && !QDir().mkpath(root + QLatin1Char('/') + folder)) {
                *error = QStringLiteral("cannot create %1").arg(folder);
                return false;
            }
            storage->items.append({folder, age, true});
        }
    }

    // What the client keeps elsewhere, old as it may be, and what only looks
    // like the folders a run cleans.
    const QDateTime old = build.timeAged(options.years * 12);
    QStringList keep = {
        QStringLiteral("Msg/MicroMsg.db"),
        QStringLiteral("Msg/Multi/MSG0.db"),
        QStringLiteral("config/AccInfo.dat"),
        QStringLiteral("FileStorage/MsgAttach/9e20f478899dc29eb19741386f9343c8/Image/%1/a.dat").arg(monthName(old.date())),
        QStringLiteral("FileStorage/MsgAttach/9e20f478899dc29eb19741386f9343c8/Thumb/%1/b.dat").arg(monthName(old.date())),
        QStringLiteral("FileStorage/Sns/Cache/%1/c.jpg").arg(monthName(old.date())),
        QStringLiteral("FileStorage/Fav/Data/d.dat"),
        QStringLiteral("Image/outside-image-image.jpg"),
    };
    for (const Category *kind : kinds) {
        const QLatin1String suffix(suffixOf(*kind));
        keep << QStringLiteral("%1/sub/old-in-subfolder%2").arg(QLatin1String(kind->pathOne), suffix)
             << QStringLiteral("%1/Backup/old%2").arg(QLatin1String(kind->pathTwo), suffix)
             << QStringLiteral("%1/201905/old%2").arg(QLatin1String(kind->pathTwo), suffix);
    }
    for (const QString &path : keep) {
        if (!build.file(path, old)) {
            *error = build.error;
            return false;
        }
    }
    storage->untouchable = keep;
    return true;
}
