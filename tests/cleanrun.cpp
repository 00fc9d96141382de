// SPDX-License-Identifier: GPL-3.0-or-later
// A whole cleaning run in a process of its own, without a window, for the
// tests that need one: a different home, fault injection, or a kill halfway.
//
//   cleanrun ROOT MONTH [--wait] [--put-back [--hold-at N] [--hold-tidy-up]]
//            [--kill-at-reservation N:info|N:item]
//
// Runs every kind over ROOT, as the button does with all boxes ticked, and
// prints "fileNum=F dirNum=D skipNum=S", a line "stayed:" with the key and
// count of each reason an item stayed for, a line "unreadable:" with the
// folders that could not be read, each after a tab, and the summary. With --wait it
// prints "ready" and waits for a line on standard input before the run, and
// prints "done" and waits for another line after it, so that a test can
// switch faults on and off around the run alone.
//
// With --put-back it then puts back what the run moved, and prints
// "back: files=F folders=D", a line "kept:" with the key and count of each
// reason an item stayed in the trash for, and the put-back's summary. With
// --hold-at N the put-back is held where it asks whether to stop once N
// items are back: it prints "held" and waits for a line on standard input,
// so that a test can kill it at that point. With --hold-tidy-up, what the
// put-back leaves to remove after its return waits the same way, after
// "tidying".
//
// With --kill-at-reservation N:info (or N:item), the process kills itself
// at the Nth empty file or folder made to hold a name for a rename onto it
// (where the file system has no rename that refuses to replace) of an info
// file (or of an item: in files/, or at its place), in
// the put-back where --put-back is given, else in the run: what a kill
// between the two steps leaves behind.

#include "cleaning/categories.h"
#include "cleaning/monthcount.h"
#include "cleaning/progress.h"
#include "cleaning/putbackrun.h"
#include "cleaning/run.h"
#include "cleaning/summary.h"
#include "platform/filenames.h"
#include "platform/posixfs.h"
#include "platform/putback.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

/// Writes through injected write faults: a test is waiting for this line.
void sayAndWait(const char *line)
{
    const size_t length = std::strlen(line);
    size_t written = 0;
    for (int tries = 0; written < length && tries < 100000; ++tries) {
        const ssize_t n = ::write(STDOUT_FILENO, line + written, length - written);
        if (n > 0)
            written += size_t(n);
    }
    char answer[64];
    if (!std::fgets(answer, sizeof answer, stdin))
        std::exit(3);
}

/// Kills the process at the `nth` reservation of a name for a rename of
/// `kind` ("info": an info file's; "item": any other).
void killAtReservation(int nth, const QByteArray &kind)
{
    Freedesktop::setReservationHoldForTesting([nth, kind](int, const char *name) {
        static int seen = 0;
        const QByteArray held(name);
        const bool info = held.endsWith(".trashinfo");
        // An info file set aside by a put-back is neither.
        if (held.startsWith("back-") && !info)
            return;
        if (info == (kind == "info") && ++seen == nth)
            ::raise(SIGKILL);
    });
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define CLEANRUN_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLEANRUN_ADDRESS_SANITIZER
#endif
#endif

#ifdef CLEANRUN_ADDRESS_SANITIZER
/// LeakSanitizer's hook: whether to leave out its check at exit. The check
/// stops the process through ptrace, which it cannot while strace traces it
/// (the race tests run it so): those runs leave it to the untraced ones,
/// which take the same paths through the code.
extern "C" int __lsan_is_turned_off()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1)
            break;
    }
    std::fclose(status);
    return tracer != 0;
}
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    keepFileNameBytes();
    const std::optional<int> month = argc >= 3 ? readMonthCount(QString::fromLocal8Bit(argv[2])) : std::nullopt;
    bool wait = false, putBack = false, holdTidyUp = false, usage = !month;
    int holdAt = -1;
    QByteArray killAt;
    for (int i = 3; i < argc; ++i) {
        if (qstrcmp(argv[i], "--wait") == 0)
            wait = true;
        else if (qstrcmp(argv[i], "--put-back") == 0)
            putBack = true;
        else if (qstrcmp(argv[i], "--hold-tidy-up") == 0)
            holdTidyUp = true;
        else if (qstrcmp(argv[i], "--hold-at") == 0 && i + 1 < argc)
            holdAt = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--kill-at-reservation") == 0 && i + 1 < argc)
            killAt = argv[++i];
        else
            usage = true;
    }
    const int killAtNth = killAt.split(':').value(0).toInt();
    const QByteArray killAtKind = killAt.split(':').value(1);
    if (usage || ((holdAt >= 0 || holdTidyUp) && !putBack)
        || (!killAt.isEmpty() && (killAtNth <= 0 || (killAtKind != "info" && killAtKind != "item")))) {
        std::fprintf(stderr, "usage: cleanrun ROOT MONTH [--wait] [--put-back [--hold-at N] [--hold-tidy-up]]\n"
                             "                [--kill-at-reservation N:info|N:item]\n");
        return 2;
    }
    RunRequest request;
    request.rootText = QString::fromLocal8Bit(argv[1]);
    request.month = *month;
    for (const Category &kind : kCategories)
        request.kinds.append(&kind);

    if (wait)
        sayAndWait("ready\n");
    if (!killAt.isEmpty() && !putBack)
        killAtReservation(killAtNth, killAtKind);
    const RunResult result = runCleaning(request);
    if (wait)
        sayAndWait("done\n");

    std::printf("fileNum=%d dirNum=%d skipNum=%d\nstayed:", result.files, result.folders, result.stayed.total());
    for (int reason = 0; reason < kStayReasonCount; ++reason) {
        if (const int count = result.stayed.count(StayReason(reason)))
            std::printf(" %s=%d", stayReasonKey(StayReason(reason)), count);
    }
    std::printf("\nunreadable:");
    for (const QString &folder : result.unreadableFolders)
        std::printf("\t%s", folder.toUtf8().constData());
    std::printf("\n%s\n", runSummary(result).toUtf8().constData());
    if (!putBack)
        return 0;

    std::fflush(stdout);
    RunProgress progress;
    if (holdAt >= 0) {
        RunProgress::setPauseForTesting([holdAt](const RunProgress &asking) {
            const RunProgress::Counts counts = asking.counts();
            static bool held = false;
            if (!held && counts.files + counts.folders >= holdAt) {
                held = true;
                sayAndWait("held\n");
            }
        });
    }
    if (!killAt.isEmpty())
        killAtReservation(killAtNth, killAtKind);
    if (holdTidyUp)
        setPutBackTidyUpHoldForTesting([] { sayAndWait("tidying\n"); });
    const PutBackResult back = putBackRun(result.recorded, &progress);
    std::printf("back: files=%d folders=%d\nkept:", back.back.files, back.back.folders);
    for (int reason = 1; reason < kKeptReasonCount; ++reason) {
        if (const int count = back.kept[size_t(reason)].total())
            std::printf(" %s=%d", keptReasonKey(KeptReason(reason)), count);
    }
    std::printf("\n%s\n", putBackSummary(back).toUtf8().constData());
    std::fflush(stdout);
    waitForPutBackTidyUp();
    return 0;
}
