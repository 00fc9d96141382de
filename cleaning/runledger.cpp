// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/runledger.h"

#include "platform/folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// The file: a first line that names it, when the run began, its storage
// folder, then a line for each item moved: "f" for a file, "d" for a
// folder, the space it takes, where it was, and where it lies in the trash.
const QByteArray kFirstLine = "dusquill-run-ledger 1";
// Header lines are told apart by these prefixes. An item line starts with "f " or "d ", so it
// cannot be taken for one of them.
const QByteArray kWhen = "when ";
const QByteArray kRoot = "root ";
const QString kSuffix = QStringLiteral(".ledger");

// Percent-encoding keeps a line end in a folder name from splitting the line: "/home/a b" is
// written as "root /home/a%20b".
QByteArray headerOf(const QString &root, const QDateTime &when)
{
    return kFirstLine + '\n' + kWhen + when.toString(Qt::ISODateWithMs).toUtf8() + '\n' + kRoot
           + root.toUtf8().toPercentEncoding("/") + '\n';
}

// An item whose entry has no text gives no line, and so is left out of the ledger. The place is
// encoded so that spaces can separate the fields; the entry comes last and is written as it is.
QByteArray lineOf(const MovedItem &item, Disk &disk)
{
    const QByteArray entry = disk.entryText(item.entry);
    if (entry.isEmpty())
        return QByteArray();
    return (item.isFolder ? "d " : "f ") + QByteArray::number(item.bytes) + ' '
           + item.place.toUtf8().toPercentEncoding("/") + ' ' + entry + '\n';
}

/// One item line read: its kind, its space, its place, the text of its
/// entry.
struct ItemLine
{
    bool isFolder = false;
    qint64 bytes = 0;
    QString place;
    QByteArray entry;
};

// Takes "f 12 /a X" apart at the spaces at 4 and 7: 12 bytes, place "/a", entry "X". The shortest
// line that can hold all four fields, such as "f 1 a X", has 7 characters.
std::optional<ItemLine> readItemLine(const QByteArray &line)
{
    if (line.size() < 7 || (line.at(0) != 'f' && line.at(0) != 'd') || line.at(1) != ' ')
        return std::nullopt;
    const int afterBytes = line.indexOf(' ', 2);
    const int afterPlace = afterBytes < 0 ? -1 : line.indexOf(' ', afterBytes + 1);
    bool ok = false;
    ItemLine item;
    item.isFolder = line.at(0) == 'd';
    item.bytes = line.mid(2, afterBytes - 2).toLongLong(&ok);
    // afterPlace is -1 when either space is missing, and `ok` is false when the space taken is no
    // number.
    if (afterPlace < 0 || !ok)
        return std::nullopt;
    item.place =
        QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(afterBytes + 1, afterPlace - afterBytes - 1)));
    // Takes all that is left, so an entry may itself contain spaces.
    item.entry = line.mid(afterPlace + 1);
    if (item.entry.isEmpty())
        return std::nullopt;
    return item;
}

/// Reads the ledger at `path` line by line, the items handed to `take`;
/// false where it is no ledger.
template <typename Take> bool readLedger(const QString &path, RecordedRun *run, Take take)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != kFirstLine)
        return false;
    run->ledger = path;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A line cut short by a kill ends without its line end.
        if (!line.endsWith('\n'))
            break;
        // A line that fits none of the forms below is skipped, and reading goes on with the next.
        const QByteArray text = line.chopped(1);
        if (text.startsWith(kWhen))
            run->when = QDateTime::fromString(QString::fromUtf8(text.mid(kWhen.size())), Qt::ISODateWithMs);
        else if (text.startsWith(kRoot))
            run->root = QString::fromUtf8(QByteArray::fromPercentEncoding(text.mid(kRoot.size())));
        else if (const std::optional<ItemLine> item = readItemLine(text))
            take(*item);
    }
    // Without a readable "when" line the file counts as no ledger, although its items have been
    // handed to `take` by now.
    return run->when.isValid();
}

void count(RecordedRun *run, bool isFolder, qint64 bytes)
{
    ++(isFolder ? run->folders : run->files);
    run->bytes += bytes;
}

/// Where the tests keep the runs, where they say.
QString &ledgerFolderForTesting()
{
    // Returned by reference, so the setter below writes the same string that runLedgerFolder()
    // reads.
    static QString folder;
    return folder;
}

} // namespace

QString runLedgerFolder()
{
    if (!ledgerFolderForTesting().isEmpty())
        return ledgerFolderForTesting();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/dusquill/runs");
}

// The folder is looked up at each use, so a change reaches later openings and listings but not a
// ledger already open.
void setRunLedgerFolderForTesting(const QString &folder)
{
    ledgerFolderForTesting() = folder;
}

RunLedger::RunLedger(const QString &root, const QDateTime &when, Disk &disk) : m_root(root), m_when(when), m_disk(disk)
{}

RunLedger::~RunLedger() = default;

// Tries only once. After a failure the run stays without a ledger, since one begun later would
// lack the items moved before it.
bool RunLedger::open()
{
    if (m_file.isOpen() || m_tried)
        return m_file.isOpen();
    m_tried = true;
    const QString folder = runLedgerFolder();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Named by when the run began: the names sort as the runs did.
    const QString name = m_when.toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) + QLatin1Char('-')
                         + QString::number(QCoreApplication::applicationPid());
    // A run begun on 5 March 2024 at 14:07:09.042 in process 321 gets
    // "20240305-140709042-321.ledger". The process id keeps apart two programs that begin in the
    // same millisecond.
    m_file.setFileName(folder + QLatin1Char('/') + name + kSuffix);
    // NewOnly makes the opening fail where the name is taken, so no other run's ledger is
    // overwritten.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A ledger without its full header could not be read back, so it is removed. Closing it also
    // makes file() empty, which tells the run it has no record.
    if (m_file.write(headerOf(m_root, m_when)) < 0 || !m_file.flush()) {
        m_file.close();
        m_file.remove();
        return false;
    }
    return true;
}

void RunLedger::add(const QVector<MovedItem> &moved)
{
    if (moved.isEmpty())
        return;
    // Set before the file is opened, so first() answers even where no ledger can be written.
    if (!m_first.isValid())
        m_first = moved.constFirst().entry;
    if (!open())
        return;
    // The whole batch goes out in one write. The items have already moved by now, so a failure is
    // only warned of and does not stop the run.
    QByteArray lines;
    for (const MovedItem &item : moved)
        lines += lineOf(item, m_disk);
    // What moved is kept as it moves: a run killed later leaves these.
    if (m_file.write(lines) < 0 || !m_file.flush())
        qWarning("cannot keep what the run moved in %s", qPrintable(m_file.fileName()));
}

RecordedRun recordedRun(const QString &ledger)
{
    // Only adds up counts and bytes; the entries stay text and the disk is not asked about them. A
    // failed read gives a run with an empty `ledger`, which recordedRuns() tests for.
    RecordedRun run;
    if (!readLedger(ledger, &run, [&run](const ItemLine &item) { count(&run, item.isFolder, item.bytes); }))
        return RecordedRun();
    return run;
}

QVector<RecordedRun> recordedRuns()
{
    QDir folder(runLedgerFolder());
    QStringList names = folder.entryList({QLatin1Char('*') + kSuffix}, QDir::Files);
    // The names begin with the time in fixed width, so descending text order is newest first. With
    // 12 ledgers, those at 10 and 11, the oldest, are removed below. A file that cannot be read
    // still takes up one of the kept places.
    std::sort(names.begin(), names.end(), std::greater<QString>());
    QVector<RecordedRun> runs;
    for (int i = 0; i < names.size(); ++i) {
        const QString path = folder.filePath(names.at(i));
        if (i >= kKeptRuns) {
            QFile::remove(path);
            continue;
        }
        const RecordedRun run = recordedRun(path);
        if (!run.ledger.isEmpty())
            runs.append(run);
    }
    return runs;
}

void forEachMovedBatch(const RecordedRun &run, int batch, const std::function<bool(const QVector<MovedItem> &)> &take,
                       Disk &disk)
{
    QVector<ItemLine> lines;
    auto handOver = [&] {
        QVector<QByteArray> texts;
        texts.reserve(lines.size());
        for (const ItemLine &line : qAsConst(lines))
            texts.append(line.entry);
        // The whole batch is turned into entries in one call. The loop below pairs them by index,
        // so there must be one entry for each text, in the same order.
        const QVector<TrashEntry> entries = disk.entriesFromText(texts);
        QVector<MovedItem> items;
        items.reserve(lines.size());
        for (int i = 0; i < lines.size(); ++i)
            items.append({entries.at(i), lines.at(i).isFolder, lines.at(i).bytes, lines.at(i).place});
        lines.clear();
        return take(items);
    };
    bool going = true;
    RecordedRun read;
    // readLedger() has no early end: once `take` has returned false, the remaining lines are still
    // read but ignored.
    readLedger(run.ledger, &read, [&](const ItemLine &item) {
        if (!going)
            return;
        lines.append(item);
        if (lines.size() >= batch)
            going = handOver();
    });
    // Hands over the last, partly filled batch: 20 items at 8 a time go as 8, 8 and 4.
    if (going && !lines.isEmpty())
        handOver();
}

QVector<MovedItem> movedItemsOf(const RecordedRun &run, Disk &disk)
{
    QVector<MovedItem> all;
    forEachMovedBatch(
        run, kLedgerBatch,
        [&all](const QVector<MovedItem> &items) {
            all += items;
            return true;
        },
        disk);
    return all;
}

RecordedRun checkedAgainstTrash(const RecordedRun &run, TrashEntry *stillThere, Disk &disk)
{
    RecordedRun checked = run;
    // The counts start again from zero, while the ledger, time and root are kept from `run`.
    checked.files = checked.folders = 0;
    checked.bytes = 0;
    forEachMovedBatch(
        run, kLedgerBatch,
        [&](const QVector<MovedItem> &items) {
            QVector<TrashEntry> entries;
            entries.reserve(items.size());
            for (const MovedItem &item : items)
                entries.append(item.entry);
            const QVector<bool> still = disk.stillInTrash(entries);
            for (int i = 0; i < items.size(); ++i) {
                if (!still.at(i))
                    continue;
                count(&checked, items.at(i).isFolder, items.at(i).bytes);
                if (stillThere && !stillThere->isValid())
                    *stillThere = items.at(i).entry;
            }
            return true;
        },
        disk);
    // The ledger was closed when its reading ended, so it can be removed here on Windows too. The
    // returned run still names the file; callers should go by isEmpty().
    if (checked.isEmpty())
        QFile::remove(run.ledger);
    return checked;
}

LedgerRewrite::LedgerRewrite(const RecordedRun &run, Disk &disk) : m_run(run), m_disk(disk) {}

LedgerRewrite::~LedgerRewrite() = default;

void LedgerRewrite::add(const QVector<MovedItem> &still)
{
    if (still.isEmpty() || m_run.ledger.isEmpty())
        return;
    // Opened only at the first batch that has items, so a put-back that leaves nothing creates no
    // new file.
    if (!m_file) {
        m_file.reset(new QSaveFile(m_run.ledger));
        if (!m_file->open(QIODevice::WriteOnly))
            return;
        m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Keeps the run's own time and root, so the rewritten ledger still stands for the same
        // run.
        m_file->write(headerOf(m_run.root, m_run.when));
    }
    QByteArray lines;
    for (const MovedItem &item : still)
        lines += lineOf(item, m_disk);
    m_file->write(lines);
    m_added += int(still.size());
}

void LedgerRewrite::commit()
{
    if (m_run.ledger.isEmpty())
        return;
    // Nothing added means nothing may still come back, so commit() must come only after the last
    // add().
    if (m_added == 0) {
        QFile::remove(m_run.ledger);
        return;
    }
    if (m_file && !m_file->commit())
        qWarning("cannot keep what may still come back in %s", qPrintable(m_run.ledger));
}

// Adds in slices to keep each joined text small: 20000 items go as 8192, 8192 and 3616. With
// `still` empty the loop adds nothing, and commit() removes the ledger.
void keepInLedger(const RecordedRun &run, const QVector<MovedItem> &still, Disk &disk)
{
    LedgerRewrite rewrite(run, disk);
    for (int start = 0; start < still.size(); start += kLedgerBatch)
        rewrite.add(still.mid(start, kLedgerBatch));
    rewrite.commit();
}
