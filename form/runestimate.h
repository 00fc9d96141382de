// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RUNESTIMATE_H
#define RUNESTIMATE_H

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

QT_BEGIN_NAMESPACE
class QLabel;
class QMainWindow;
class QScrollArea;
QT_END_NAMESPACE

class RunBoard;
struct FoundAccount;
class Ui_MainWin;

/// The line in the window's status bar that tells, for the form as it
/// stands, what a press of its button would move to the trash, kind by kind,
/// and the space that takes, with the hints the summary would give. It is
/// worked out on a thread of its own a moment after the last change, by the
/// judging of a run with nothing moved; a newer change, or a run starting,
/// cancels it. While the path field is empty it offers the account folders
/// found on this machine, looked for on a thread of their own. Its text can
/// be selected; a folder it names is put into the path field by a click. It
/// keeps one height, whatever it holds.
class RunEstimate : public QObject
{
    // Its texts are the window's own, looked up under its name.
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    RunEstimate(QMainWindow *window, Ui_MainWin *form);
    /// Stops what is in flight, without waiting for it.
    ~RunEstimate() override;

    /// How many estimates, of every window, are still on their threads
    /// (what a test may wait for).
    static int estimatesLive();

    /// How long after the last change an estimate starts.
    static const int kQuietMs = 400;
    /// How many lines of text the line shows before it scrolls.
    static const int kShownLines = 6;

private:
    struct Job;
    struct Search;

    void formChanged();
    void start();
    void finished(const std::shared_ptr<Job> &job);
    void cancelInFlight();
    void search();
    void stopSearches();
    void found(const std::shared_ptr<Search> &search, const QVector<FoundAccount> &accounts);
    void showFound();
    /// Shows `lines` as they are, with each of `folders` that appears in
    /// them made a link that puts it into the path field.
    void show(const QStringList &lines, const QStringList &folders = {});
    void linkActivated(const QString &link);

    Ui_MainWin *m_form;
    RunBoard *m_board;
    QScrollArea *m_area;
    QLabel *m_line;
    QTimer m_quiet;
    std::shared_ptr<Job> m_running; ///< the one estimate under way, if any
    bool m_wanted = false;          ///< a newer estimate waits for it to end
    QVector<std::shared_ptr<Search>> m_searches;
    QStringList m_links; ///< the folders the line's links put into the path field
};

#endif
