// SPDX-License-Identifier: GPL-3.0-or-later
// A whole cleaning run in a process of its own, for the tests that need one:
// a different home, fault injection, or a kill halfway.
//
//   cleanrun ROOT MONTH [--wait]
//
// Fills the window's fields, presses its button, answers the summary box and
// prints "fileNum=F dirNum=D skipNum=S" and the summary. With --wait it
// prints "ready" and waits for a line on standard input before the run, and
// prints "done" and waits for another line after it, so that a test can
// switch faults on and off around the run alone.

#include "app/mywindow.h"

#include "messageboxwatcher.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: cleanrun ROOT MONTH [--wait]\n");
        return 2;
    }
    const bool wait = argc > 3 && qstrcmp(argv[3], "--wait") == 0;

    MyWindow window;
    window.lineEdit->setText(QString::fromLocal8Bit(argv[1]));
    window.lineEdit_2->setText(QString::fromLocal8Bit(argv[2]));
    MessageBoxWatcher watcher;

    if (wait)
        sayAndWait("ready\n");
    window.pushButton->click();
    if (wait)
        sayAndWait("done\n");

    const QString summary = watcher.boxes.isEmpty() ? QString() : watcher.boxes.constFirst().text;
    std::printf("fileNum=%d dirNum=%d skipNum=%d\n%s\n", window.fileNum, window.dirNum,
                window.skipNum, summary.toUtf8().constData());
    return 0;
}
