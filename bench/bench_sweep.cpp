// SPDX-License-Identifier: GPL-3.0-or-later
// Measures whole cleaning runs on generated storage trees against the trash
// layer moving the same items alone and against the tools a user would reach
// for. The file system's own floor, without the layer, is floor-loose's and
// floor-current's, timed beside a run by bench/beside-floor. Prints one
// table row per case; the tests do not run it.
//
//   bench_sweep [--runs N] [--quick]
//   bench_sweep --typing ROOT   the window's longest stall while a path is typed
//   bench_sweep --sweep|--estimate|--putback ROOT   one run, estimate or run and
//       put-back over ROOT, as the scripts beside it time them
//
// Everything happens in a temporary folder that also serves as HOME and
// XDG_DATA_HOME, so the real home and trash are never touched.

#include "app/mywindow.h"
#include "cleaning/categories.h"
#include "cleaning/putbackrun.h"
#include "cleaning/run.h"
#include "form/runestimate.h"
#include "platform/systemdisk.h"
#include "samplestorage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTextBrowser>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <deque>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

const int kMonth = 24;

/// The peak resident memory of this process image. getrusage's ru_maxrss
/// would not do: it carries the figure of the parent over fork and exec.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

/// Forgets the peak resident memory so far (what the process freed handed
/// back first), so that peakMegabytes() then tells the peak from here on.
void restartPeak()
{
    ::malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

/// What a child process measures with: a cleaning run always keeps both
/// safeguards; the benchmark also runs without them to price them.
TrashTuning tuningFromEnvironment()
{
    TrashTuning tuning;
    tuning.durable = qEnvironmentVariableIntValue("BENCH_NOT_DURABLE") == 0;
    tuning.measureSizes = qEnvironmentVariableIntValue("BENCH_NO_SIZES") == 0;
    return tuning;
}

/// What the button asks for with every box ticked.
RunRequest everyKindRequest(const QString &root)
{
    RunRequest request;
    request.rootText = root;
    request.month = kMonth;
    for (const Category &kind : kCategories)
        request.kinds.append(&kind);
    return request;
}

/// Child: a whole run over all four kinds, as the button's run with every
/// box ticked.
int sweepChild(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    const RunResult result = runCleaning(everyKindRequest(root), tuningFromEnvironment());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%d %.6f %.1f\n", result.files + result.folders, seconds, peakMegabytes());
    return result.stayed.total() == 0 ? 0 : 1;
}

/// Child: a whole run, then the put-back of everything it moved, as
/// 放回原处 takes it back; prints the items back, the put-back's seconds (to
/// its summary) and the run's, on the same tree one after the other, the
/// seconds of the removals the put-back leaves for after its summary, and
/// the peak memory of the run and that of the put-back on its own (with the
/// run's result kept for it, as the window keeps it). On standard error, when
/// the run ended, counted from the start of the process: where a profile of
/// the whole process tells the time of its peak, that tells whose it is.
int putBackChild(const QString &root, const QElapsedTimer &sinceStart)
{
    QElapsedTimer timer;
    timer.start();
    const RunResult run = runCleaning(everyKindRequest(root));
    const double runSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double runPeak = peakMegabytes();
    std::fprintf(stderr, "the run ended %.3f s after the start\n", double(sinceStart.nsecsElapsed()) / 1e9);
    restartPeak();
    timer.restart();
    const PutBackResult back = putBackRun(run.recorded);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    waitForPutBackTidyUp();
    const double tidySeconds = double(timer.nsecsElapsed()) / 1e9;
    const double backPeak = peakMegabytes();
    std::printf("%d %.6f %.1f %.6f %.6f %.1f %.1f\n", back.back.total(), seconds, std::max(runPeak, backPeak),
                runSeconds, tidySeconds, runPeak, backPeak);
    return back.keptTotal().total() == 0 ? 0 : 1;
}

/// Child: the estimate the window shows before a press, over all four kinds:
/// what a run would move, found by its judging with nothing moved.
int estimateChild(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    const RunResult result = estimateCleaning(everyKindRequest(root));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%d %.6f %.1f\n", result.files + result.folders, seconds, peakMegabytes());
    return 0;
}

/// Child: the path typed into the window one character every 50 ms, as a
/// user types; then, four times, its last character taken back and typed
/// again after a pause long enough for the estimate of the whole path to be
/// under way, so that each change cancels one in flight. Prints the longest
/// time the window's thread went without handling its events, in
/// milliseconds, and the estimate's last line.
int typingChild(const QString &root)
{
    MyWindow window;
    window.show();
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    const int retypes = 8; // four times back and forth
    int typed = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (typed < root.size()) {
            window.lineEdit->setText(root.left(++typed));
            if (typed == root.size())
                typist.setInterval(RunEstimate::kQuietMs + 150);
        } else if (typed < root.size() + retypes) {
            window.lineEdit->setText(root.left(root.size() - (++typed - root.size()) % 2));
        }
    });
    const QTextBrowser *line = window.findChild<QTextBrowser *>(QStringLiteral("estimate"));
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (typed == root.size() + retypes && line && line->toPlainText().startsWith(QString::fromUtf8("按确定")))
            loop.quit();
    });
    sinceTick.start();
    ticker.start(5);
    typist.start(50);
    done.start(20);
    loop.exec();
    std::printf("%lld %s\n", static_cast<long long>(longest),
                line ? line->toPlainText().section(QLatin1Char('\n'), 0, 0).toUtf8().constData() : "");
    return 0;
}

/// Child: a whole run through the window, as a user makes it: from the press
/// of the button to the summary, which is answered at once.
int windowChild(const QString &root)
{
    MyWindow window;
    window.show();
    window.lineEdit->setText(root);
    QElapsedTimer timer;
    double seconds = -1;
    // The summary box is the one box of the run: its showing ends the timing.
    struct Answer : QObject
    {
        QElapsedTimer *timer;
        double *seconds;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched)) {
                *seconds = double(timer->nsecsElapsed()) / 1e9;
                QTimer::singleShot(0, watched, [box = static_cast<QMessageBox *>(watched)] { box->accept(); });
            }
            return false;
        }
    } answer;
    answer.timer = &timer;
    answer.seconds = &seconds;
    qApp->installEventFilter(&answer);
    timer.start();
    window.pushButton->click();
    std::printf("%d %.6f %.1f\n", window.fileNum + window.dirNum, seconds, peakMegabytes());
    return 0;
}

/// Child: the same items moved by the trash layer alone, folder by folder,
/// with no listing and no age work: the layer's floor, with all its checks.
int floorChild(const QString &listFile)
{
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    QMap<QString, QVector<QByteArray>> byFolder;
    int expected = 0;
    for (const QByteArray &path : list.readAll().split('\0')) {
        if (path.isEmpty())
            continue;
        const int slash = path.lastIndexOf('/');
        byFolder[QFile::decodeName(path.left(slash))] << path.mid(slash + 1);
        ++expected;
    }
    QElapsedTimer timer;
    timer.start();
    int moved = 0;
    {
        // Many folders of one item each (a chat's month folders) move
        // together, as the sweep moves them, a few hundred folders at a time.
        SystemTrash trash(tuningFromEnvironment());
        std::deque<SystemFolder> folders;
        QVector<TrashItem> items;
        auto moveGathered = [&] {
            for (const MoveOutcome &outcome : trash.moveToTrash(items))
                moved += outcome.moved();
            items.clear();
            folders.clear();
        };
        for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
            folders.emplace_back(it.key());
            for (const QByteArray &name : it.value())
                items.append({&folders.back(), folders.back().entry(name)});
            if (folders.size() == 256)
                moveGathered();
        }
        moveGathered();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%d %.6f %.1f\n", moved, seconds, peakMegabytes());
    return moved == expected ? 0 : 1;
}

/// The names inside the folder `dirFd`, and inside every folder in it, read
/// and nothing else: no status of any entry.
qint64 readNamesBelow(int dirFd)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    qint64 names = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ++names;
        if (entry->d_type == DT_DIR) {
            const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                names += readNamesBelow(child);
        }
    }
    ::closedir(dir);
    return names;
}

/// Child: the least any walk of the listed folders must do, reading every
/// name inside them once, with nothing moved.
int namesChild(const QString &listFile)
{
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    const QList<QByteArray> paths = list.readAll().split('\0');
    QElapsedTimer timer;
    timer.start();
    int walked = 0;
    qint64 names = 0;
    for (const QByteArray &path : paths) {
        if (path.isEmpty())
            continue;
        ++walked;
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            names += readNamesBelow(fd);
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%d %.6f %.1f\n", walked, seconds, peakMegabytes());
    std::fprintf(stderr, "names read: %lld\n", names);
    return 0;
}

struct Measure
{
    int moved = -1;
    double seconds = 0;
    double megabytes = 0;
    double runSeconds = 0;  ///< of a put-back: the run before it, on the same tree
    double tidySeconds = 0; ///< of a put-back: its removals after its summary
};

struct Case
{
    QString name;
    int looseFiles;
    int monthFolders;
    bool peerFind; // find over one loose-file folder needs loose files
    int filesPerFolder = 3;
    ClientLayout layout = ClientLayout::Classic;
    int chats = 0;
    int chatMonths = 0;
    /// A tree of the current layout as large as a user's, every kind in
    /// it: timed through the window and against a listing of its chats'
    /// pictures, since every other method would take an hour.
    bool atScale = false;
};

// SweepNotDurable and SweepNoSizes price the flush and the size walk: the
// same sweep without the one or the other, which a cleaning run never does.
// NamesOnly is the floor of any size walk: the names in the moved folders
// read, nothing moved.
// Window is a whole run through the window; ImgListing the least a run of
// the current layout must read: every chat's month folders listed, as
// `find msg/attach -mindepth 3 -maxdepth 3 -name Img` lists them.
// Estimate is what the window shows before a press: the run's judging with
// nothing moved. PutBack is a run and then 放回原处 of all it moved, each timed.
enum Method {
    Sweep,
    SweepNotDurable,
    SweepNoSizes,
    Floor,
    NamesOnly,
    FindGio,
    TrashPut,
    Window,
    ImgListing,
    Estimate,
    PutBack,
    MethodCount
};

class Bench
{
public:
    explicit Bench(const QString &base) : m_base(base) {}

    /// One fresh tree, one method, one timing.
    Measure once(const Case &c, Method method)
    {
        const QString work = m_base + QLatin1String("/work");
        QDir(work).removeRecursively();
        QDir().mkpath(work + QLatin1String("/data"));
        const QString root = work + QLatin1String("/wxid");
        SampleOptions options;
        options.seed = 42;
        options.looseFiles = c.looseFiles;
        options.monthFolders = c.monthFolders;
        options.filesPerFolder = c.filesPerFolder;
        options.layout = c.layout;
        options.chats = c.chats;
        options.chatMonths = c.chatMonths;
        // Files in the classic layout; the chats' pictures in the current
        // one; every kind at scale.
        options.category = c.atScale                           ? QString()
                           : c.layout == ClientLayout::Classic ? QStringLiteral("file")
                                                               : QStringLiteral("pic");
        options.fileBytes = 64;
        SampleStorage storage;
        QString error;
        if (!makeSampleStorage(root, options, &storage, &error))
            qFatal("%s", qPrintable(error));

        QStringList expected;
        for (const SampleItem &item : storage.items) {
            if (item.ageMonths > kMonth)
                expected << root + QLatin1Char('/') + item.path;
        }
        const QString listFile = work + QLatin1String("/items");
        QFile list(listFile);
        list.open(QIODevice::WriteOnly);
        list.write(expected.join(QLatin1Char('\0')).toUtf8() + '\0');
        list.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), work + QLatin1String("/data"));
        // Writing back what making and removing trees left dirty would
        // otherwise fall into the timed run at random.
        ::sync();
        Measure m;
        switch (method) {
        case Sweep:
            m = child({QStringLiteral("--sweep"), root}, env);
            break;
        case SweepNotDurable:
            env.insert(QStringLiteral("BENCH_NOT_DURABLE"), QStringLiteral("1"));
            m = child({QStringLiteral("--sweep"), root}, env);
            break;
        case SweepNoSizes:
            env.insert(QStringLiteral("BENCH_NO_SIZES"), QStringLiteral("1"));
            m = child({QStringLiteral("--sweep"), root}, env);
            break;
        case Floor:
            m = child({QStringLiteral("--floor"), listFile}, env);
            break;
        case NamesOnly:
            m = child({QStringLiteral("--names"), listFile}, env);
            break;
        case FindGio: {
            // Files older than 24 whole months are those at least 25 months
            // and ten days old; the youngest kept are 24 months and ten days.
            const QString cutoff =
                options.now.addMonths(-kMonth).addDays(-20).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            m = external(QStringLiteral("find"),
                         {root + QLatin1String("/Files"), QStringLiteral("-maxdepth"), QStringLiteral("1"),
                          QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("!"), QStringLiteral("-newermt"),
                          cutoff, QStringLiteral("-exec"), QStringLiteral("gio"), QStringLiteral("trash"),
                          QStringLiteral("{}"), QStringLiteral("+")},
                         env, work + QLatin1String("/data/Trash"));
            break;
        }
        case Window:
            m = child({QStringLiteral("--window"), root}, env);
            break;
        case Estimate:
            m = child({QStringLiteral("--estimate"), root}, env);
            break;
        case PutBack:
            m = child({QStringLiteral("--putback"), root}, env);
            break;
        case ImgListing: {
            m = external(QStringLiteral("find"),
                         {root + QLatin1String("/msg/attach"), QStringLiteral("-mindepth"), QStringLiteral("3"),
                          QStringLiteral("-maxdepth"), QStringLiteral("3"), QStringLiteral("-name"),
                          QStringLiteral("Img")},
                         env, QString());
            m.moved = int(expected.size());
            break;
        }
        case MethodCount:
            break;
        case TrashPut:
            m = external(QStringLiteral("xargs"),
                         {QStringLiteral("-0"), QStringLiteral("-a"), listFile, QStringLiteral("trash-put"),
                          QStringLiteral("--")},
                         env, work + QLatin1String("/data/Trash"));
            break;
        }
        if (m.moved != expected.size())
            qWarning("%s: moved %d of %lld items", qPrintable(c.name), m.moved, qint64(expected.size()));
        return m;
    }

private:
    Measure child(const QStringList &args, const QProcessEnvironment &env)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), args);
        process.waitForFinished(-1);
        Measure m;
        std::sscanf(process.readAllStandardOutput().constData(), "%d %lf %lf %lf %lf", &m.moved, &m.seconds,
                    &m.megabytes, &m.runSeconds, &m.tidySeconds);
        return m;
    }

    Measure external(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                     const QString &trash)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, args);
        process.waitForFinished(-1);
        Measure m;
        m.seconds = double(timer.nsecsElapsed()) / 1e9;
        m.moved = trash.isEmpty() ? 0 : QDir(trash + QLatin1String("/info")).entryList(QDir::Files).size();
        return m;
    }

    QString m_base;
};

Measure median(QVector<Measure> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Measure &a, const Measure &b) { return a.seconds < b.seconds; });
    Measure m = runs.at(runs.size() / 2);
    for (const Measure &r : runs)
        m.megabytes = std::max(m.megabytes, r.megabytes);
    return m;
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("–");
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc == 3 && (qstrcmp(argv[1], "--window") == 0 || qstrcmp(argv[1], "--typing") == 0)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString root = QString::fromLocal8Bit(argv[2]);
        return qstrcmp(argv[1], "--window") == 0 ? windowChild(root) : typingChild(root);
    }
    if (argc == 3 && qstrcmp(argv[1], "--estimate") == 0) {
        QCoreApplication app(argc, argv);
        return estimateChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--putback") == 0) {
        QCoreApplication app(argc, argv);
        return putBackChild(QString::fromLocal8Bit(argv[2]), sinceStart);
    }
    if (argc == 3 && qstrcmp(argv[1], "--names") == 0) {
        QCoreApplication app(argc, argv);
        return namesChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && (qstrcmp(argv[1], "--sweep") == 0 || qstrcmp(argv[1], "--floor") == 0)) {
        QCoreApplication app(argc, argv);
        const QString arg = QString::fromLocal8Bit(argv[2]);
        return qstrcmp(argv[1], "--sweep") == 0 ? sweepChild(arg) : floorChild(arg);
    }

    QTemporaryDir base;
    if (!base.isValid())
        qFatal("no temporary folder");
    // The benchmark's own home: the peers must not reach the real trash either.
    qputenv("HOME", QFile::encodeName(base.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base.path() + QLatin1String("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base.path()));
    QCoreApplication app(argc, argv);

    int runs = 3;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--quick") == 0)
            quick = true;
    }
    const bool haveGio = !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty();
    const bool haveTrashPut = !QStandardPaths::findExecutable(QStringLiteral("trash-put")).isEmpty();

    QVector<Case> cases = {
        {QStringLiteral("1,000 loose files"), 1000, 0, true},
        {QStringLiteral("10,000 loose files"), 10000, 0, true},
        {QStringLiteral("100,000 loose files"), 100000, 0, true},
        {QStringLiteral("100 month folders"), 0, 100, false},
        {QStringLiteral("1,000 month folders"), 0, 1000, false},
        {QStringLiteral("8 month folders of 10,000 files"), 0, 8, false, 10000},
        {QStringLiteral("current layout: 200 chats x 72 months"), 0, 0, false, 3, ClientLayout::Current, 200, 72},
        {QStringLiteral("current layout: 3,000 chats x 40 months, every kind"), 0, 160, false, 3, ClientLayout::Current,
         3000, 40, true},
    };
    if (quick) {
        cases.remove(cases.size() - 1);
        cases.remove(2);
    }
    if (const int only = qEnvironmentVariableIntValue("BENCH_ONLY_CASE"))
        cases = {cases.value(only - 1)};

    QTextStream out(stdout);
    out << "runs per figure: " << runs << " (median); N = " << kMonth << "; each run on a fresh tree\n\n";
    out << "| case | items moved | sweep s | items/s | peak RSS MB | not durable s | durable/not | no size walk s | "
           "sizes/none | names only s | names/none | floor s | sweep/floor | find+gio s | sweep/find | trash-put s | "
           "sweep/trash-put |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    out.flush();
    Bench bench(base.path());
    double perItemSmall = 0, perItemLarge = 0;
    QStringList atScale;   // rows of the second table
    QStringList estimates; // rows of the third
    QStringList putBacks;  // rows of the fourth
    for (const Case &c : cases) {
        // The methods take turns run by run, each run starting with the next
        // one, so that a slow spell of the machine, or the aftermath of the
        // method before, falls on all of them alike.
        static const char *names[] = {"sweep",
                                      "sweep not durable",
                                      "sweep without sizes",
                                      "floor",
                                      "names only",
                                      "find+gio",
                                      "trash-put",
                                      "window",
                                      "Img listing",
                                      "estimate",
                                      "put back"};
        static_assert(std::size(names) == MethodCount, "a name for each method");
        QVector<Method> methods = {Sweep, SweepNotDurable, SweepNoSizes, Floor};
        if (c.monthFolders > 0 || c.chats > 0)
            methods << NamesOnly;
        if (c.peerFind && haveGio)
            methods << FindGio;
        if (haveTrashPut)
            methods << TrashPut;
        if (c.peerFind || c.atScale)
            methods << Estimate;
        if (c.looseFiles == 100000 || c.atScale)
            methods << PutBack;
        if (c.atScale)
            methods = {Sweep, Window, ImgListing, Estimate, PutBack};
        // BENCH_METHODS="sweep,sweep not durable" times just those, in turn.
        const QStringList only = qEnvironmentVariable("BENCH_METHODS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (!only.isEmpty()) {
            methods.erase(std::remove_if(methods.begin(), methods.end(),
                                         [&](Method m) { return !only.contains(QLatin1String(names[m])); }),
                          methods.end());
        }
        QVector<QVector<Measure>> all(MethodCount);
        for (int r = 0; r < runs; ++r) {
            for (int turn = 0; turn < methods.size(); ++turn) {
                const Method method = methods.at((r + turn) % methods.size());
                all[method] << bench.once(c, method);
                std::fprintf(stderr, "%s, %s, run %d: %d items in %.3f s, peak %.1f MB\n", qPrintable(c.name),
                             names[method], r + 1, all[method].last().moved, all[method].last().seconds,
                             all[method].last().megabytes);
            }
        }
        auto result = [&](Method method) { return all[method].isEmpty() ? Measure() : median(all[method]); };
        const Measure sweep = result(Sweep);
        const Measure notDurable = result(SweepNotDurable);
        const Measure noSizes = result(SweepNoSizes);
        const Measure floor = result(Floor);
        const Measure namesOnly = result(NamesOnly);
        const Measure find = result(FindGio);
        const Measure put = result(TrashPut);
        auto seconds = [](const Measure &m) {
            return m.moved < 0 ? QStringLiteral("–") : QString::number(m.seconds, 'f', 3);
        };
        out << "| " << c.name << " | " << sweep.moved << " | " << seconds(sweep) << " | "
            << QString::number(sweep.moved / sweep.seconds, 'f', 0) << " | " << QString::number(sweep.megabytes, 'f', 1)
            << " | " << seconds(notDurable) << " | " << ratio(sweep.seconds, notDurable.seconds) << " | "
            << seconds(noSizes) << " | " << ratio(sweep.seconds, noSizes.seconds) << " | " << seconds(namesOnly)
            << " | " << (namesOnly.moved < 0 ? QStringLiteral("–") : ratio(namesOnly.seconds, noSizes.seconds)) << " | "
            << seconds(floor) << " | " << ratio(sweep.seconds, floor.seconds) << " | " << seconds(find) << " | "
            << (find.moved < 0 ? QStringLiteral("–") : ratio(sweep.seconds, find.seconds)) << " | " << seconds(put)
            << " | " << (put.moved < 0 ? QStringLiteral("–") : ratio(sweep.seconds, put.seconds)) << " |\n";
        const Measure estimate = result(Estimate);
        if (!all[PutBack].isEmpty()) {
            // Each put-back beside the run it takes back, on the same tree.
            QVector<double> ratios;
            QVector<Measure> runsBefore;
            QVector<Measure> tidyUps;
            for (const Measure &m : qAsConst(all[PutBack])) {
                ratios << m.seconds / m.runSeconds;
                Measure run = m;
                run.seconds = m.runSeconds;
                runsBefore << run;
                Measure tidy = m;
                tidy.seconds = m.tidySeconds;
                tidyUps << tidy;
            }
            std::sort(ratios.begin(), ratios.end());
            const Measure back = result(PutBack);
            const Measure before = median(runsBefore);
            putBacks << QStringLiteral("| %1 | %2 | %3 | %4 | %5; %6 | %7 |\n")
                            .arg(c.name)
                            .arg(back.moved)
                            .arg(seconds(before), seconds(back))
                            .arg(ratios.at(ratios.size() / 2), 0, 'f', 2)
                            .arg(ratio(back.seconds, before.seconds), seconds(median(tidyUps)));
        }
        if (estimate.moved >= 0)
            estimates << QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                             .arg(c.name)
                             .arg(estimate.moved)
                             .arg(seconds(estimate), seconds(sweep), ratio(estimate.seconds, sweep.seconds));
        if (c.atScale) {
            const Measure window = result(Window);
            const Measure listing = result(ImgListing);
            atScale << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                           .arg(c.name)
                           .arg(window.moved)
                           .arg(seconds(window), seconds(sweep), seconds(listing),
                                ratio(window.seconds, listing.seconds));
        }
        out.flush();
        if (c.looseFiles == 1000)
            perItemSmall = sweep.seconds / sweep.moved;
        if (c.looseFiles == 100000)
            perItemLarge = sweep.seconds / sweep.moved;
    }
    if (perItemSmall > 0 && perItemLarge > 0)
        out << "\ngrowth: seconds per item at 100,000 loose files / at 1,000 = "
            << QString::number(perItemLarge / perItemSmall, 'f', 2) << '\n';
    if (!atScale.isEmpty()) {
        out << "\n| case | items moved | through the window s | sweep s | Img listing s | window/listing |\n"
            << "|---|---|---|---|---|---|\n";
        for (const QString &row : qAsConst(atScale))
            out << row;
    }
    if (!estimates.isEmpty()) {
        out << "\n| case | items counted | estimate s | sweep s | estimate/sweep |\n|---|---|---|---|---|\n";
        for (const QString &row : qAsConst(estimates))
            out << row;
    }
    if (!putBacks.isEmpty()) {
        out << "\n| case | items put back | run s | put back s | put back/run (pairs; medians) "
               "| removals after the summary s |\n|---|---|---|---|---|---|\n";
        for (const QString &row : qAsConst(putBacks))
            out << row;
    }
    return 0;
}
