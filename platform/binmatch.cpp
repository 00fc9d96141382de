// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/binmatch.h"

#include <cmath>

namespace {

int lastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

QString lastPart(const QString &path)
{
    return path.mid(lastSeparator(path) + 1);
}

/// Its extension with its dot, from the last dot on; empty where it has
/// no dot.
QString extensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool near(quint64 a, quint64 b, quint64 slack)
{
    return (a > b ? a - b : b - a) <= slack;
}

} // namespace

QString binFolderKey(const QString &folder)
{
    QString key = folder;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key.toCaseFolded();
}

QString binFolderOf(const QString &path)
{
    return path.left(qMax(lastSeparator(path), 0));
}

BinMatcher::BinMatcher(const QVector<BinListing> &items) : m_items(items)
{
    for (int k = 0; k < m_items.size(); ++k)
        m_byFolder[binFolderKey(m_items.at(k).folder)].append(k);
}

bool BinMatcher::nameAgrees(const QString &name, const BinListing &item) const
{
    // The item's own file in the bin keeps its extension, whether the name
    // shown keeps it or not.
    const QString kept = extensionOf(lastPart(item.parsingName));
    for (const QString &reading : item.names) {
        if (reading.isEmpty())
            continue;
        if (kept.isEmpty()) {
            if (sameName(reading, name))
                return true;
        } else if (sameName(extensionOf(name), kept) && (sameName(reading, name) || sameName(reading + kept, name))) {
            return true;
        }
    }
    return false;
}

bool BinMatcher::disagrees(const BinRecord &record, const BinListing &item) const
{
    if (record.size >= 0 && item.size >= 0 && record.size != item.size)
        return true;
    if (record.created != 0 && item.created != 0 && !near(record.created, item.created, kBinTimeSlack))
        return true;
    return record.written != 0 && item.written != 0 && !near(record.written, item.written, kBinTimeSlack);
}

int BinMatcher::itemOf(const BinRecord &record, KeptReason *why) const
{
    const int separator = lastSeparator(record.originalPath);
    const QString name = record.originalPath.mid(separator + 1);
    QVector<int> candidates;
    for (const int k : m_byFolder.value(binFolderKey(binFolderOf(record.originalPath)))) {
        if (nameAgrees(name, m_items.at(k)))
            candidates.append(k);
    }
    if (!record.binItem.isEmpty()) {
        // The item the shell said it became is the one; the others of its
        // path named the same way, in the same bin, are other items. One
        // named another way cannot be told by it.
        const QString told = binFolderKey(record.binItem);
        const QString toldFolder = binFolderOf(told);
        QVector<int> others;
        for (const int k : qAsConst(candidates)) {
            const QString parsing = binFolderKey(m_items.at(k).parsingName);
            if (parsing == told || (!parsing.isEmpty() && lastPart(parsing) == lastPart(told))) {
                if (disagrees(record, m_items.at(k))) {
                    *why = KeptReason::ChangedInTrash;
                    return -1;
                }
                return k;
            }
            if (binFolderOf(parsing) != toldFolder || toldFolder.isEmpty())
                others.append(k);
        }
        candidates = others;
    }
    QVector<int> agreeing;
    for (const int k : qAsConst(candidates)) {
        if (!disagrees(record, m_items.at(k)))
            agreeing.append(k);
    }
    if (agreeing.size() == 1)
        return agreeing.constFirst();
    if (agreeing.isEmpty()) {
        *why = KeptReason::NotInTrash;
        return -1;
    }
    // Only where nothing else tells them apart: the moment of the call.
    QVector<int> deletedInCall;
    for (const int k : qAsConst(agreeing)) {
        const quint64 deleted = m_items.at(k).deleted;
        if (deleted != 0 && deleted + kBinDeletedSlack >= record.movedAfter
            && deleted <= record.movedBefore + kBinDeletedSlack)
            deletedInCall.append(k);
    }
    if (deletedInCall.size() == 1)
        return deletedInCall.constFirst();
    *why = KeptReason::ChangedInTrash;
    return -1;
}

bool ticksOfOleDate(double date, quint64 *ticks)
{
    // From 1 January 1601, where FILETIME begins, to 30 December 1899.
    const double kDaysBefore = 109205;
    const double kMillisecondsPerDay = 86400000;
    if (!std::isfinite(date))
        return false;
    // Before 1899 the whole days count back and the fraction forward.
    const double whole = std::trunc(date);
    const double milliseconds =
        (whole + kDaysBefore) * kMillisecondsPerDay + std::round(std::fabs(date - whole) * kMillisecondsPerDay);
    // FILETIME's own range, to the year 30828.
    if (milliseconds < 0 || milliseconds > 922337203685477.0)
        return false;
    *ticks = quint64(milliseconds) * 10000;
    return true;
}
