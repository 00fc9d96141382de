// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WINDOWSUPPORT_H
#define WINDOWSUPPORT_H

// What the suites of the window need besides testsupport.h: the window's
// widgets by their kinds, the line under the form, a press of the button
// and a whole run through the window.

#include "app/mywindow.h"
#include "form/kindboxes.h"
#include "form/putbackoffer.h"

#include "messageboxwatcher.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

namespace TestSupport {

/// Waits until every window's offer has checked the runs kept on disk
/// against the trash.
inline bool waitForOfferChecks()
{
    QElapsedTimer waited;
    waited.start();
    while (PutBackOffer::checksLive() > 0 && waited.elapsed() < 60000)
        QTest::qWait(20);
    // What the last check found was posted to the window's thread before it
    // ended; the rows it adds ask for the window's layout again, in turn.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return PutBackOffer::checksLive() == 0;
}

/// The window's check box of the kind `key`, as the kinds' table names it.
inline QCheckBox *checkBoxOf(MyWindow &window, const QString &key)
{
    const Category *kind = findCategory(key);
    return kind ? kindBox(window, *kind) : nullptr;
}

/// The line under the form.
inline QTextBrowser *estimateLine(const MyWindow &window)
{
    return window.findChild<QTextBrowser *>(QStringLiteral("estimate"));
}

/// The line under the form as the user reads it: its lines, each with its
/// links' texts.
inline QString lineText(const MyWindow &window)
{
    const QTextBrowser *line = estimateLine(window);
    return line ? line->document()->toPlainText() : QStringLiteral("(no line)");
}

/// The targets of the line's links, in their order, each once.
inline QStringList linkTargets(const MyWindow &window)
{
    QStringList targets;
    const QTextBrowser *line = estimateLine(window);
    if (!line)
        return targets;
    QString last;
    for (QTextBlock block = line->document()->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // A link may be written in several pieces, one after the other.
            if (!href.isEmpty() && href != last)
                targets << href;
            last = href;
        }
    }
    return targets;
}

/// Follows the line's link number `index`, as a click on it does.
inline void clickLink(MyWindow &window, int index)
{
    emit estimateLine(window)->anchorClicked(QUrl(linkTargets(window).value(index)));
}

/// Fills the window's two fields, presses its button as a user would, and
/// returns every message box that opened, each answered with its default
/// button.
inline QVector<MessageBoxWatcher::Box> pressButton(MyWindow &window, const QString &path,
                                                   const QString &month = QStringLiteral("24"))
{
    window.lineEdit->setText(path);
    window.lineEdit_2->setText(month);
    MessageBoxWatcher watcher;
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    return watcher.boxes;
}

/// A whole run over `root` in a fresh window: its counters and its summary.
inline RunReport runInWindow(const QString &root, int month = 24)
{
    MyWindow window;
    const QVector<MessageBoxWatcher::Box> boxes = pressButton(window, root, QString::number(month));
    RunReport result;
    result.fileNum = window.fileNum;
    result.dirNum = window.dirNum;
    if (!boxes.isEmpty())
        result.summary = boxes.constFirst().text;
    return result;
}

} // namespace TestSupport

#endif
