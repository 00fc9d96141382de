// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/runestimate.h"

#include "cleaning/accountsearch.h"
#include "cleaning/progress.h"
#include "cleaning/run.h"
#include "cleaning/summary.h"
#include "form/formrequest.h"
#include "form/runboard.h"
#include "form/ui_mainwin.h"
#include "platform/storageplaces.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::atomic<int> liveEstimates{0};
std::atomic<int> liveSearches{0};

/// Runs `work` on a thread of its own that nobody waits for, counted in
/// `live` while it runs, then `done` on the window's thread, unless `owner`
/// is gone by then. What such a thread reads may hang (a network or FUSE
/// mount whose daemon stopped); it writes nothing, so the window may close,
/// and the program end, without it.
template <typename Work, typename Done> void runUnwaited(QObject *owner, std::atomic<int> &live, Work work, Done done)
{
    QPointer<QObject> guard(owner);
    ++live;
    std::thread([guard, &live, work = std::move(work), done = std::move(done)]() mutable {
        work();
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [guard, done = std::move(done)]() mutable {
                    if (guard)
                        done();
                },
                Qt::QueuedConnection);
        }
        --live;
    }).detach();
}

} // namespace

int RunEstimate::estimatesLive()
{
    return liveEstimates;
}

/// One estimate on its way: what it was asked, its own stop, and what it
/// found. The window's thread alone reads `cancelled` and `result`, the
/// latter once the estimate has finished.
struct RunEstimate::Job
{
    RunRequest request;
    RunProgress progress;
    RunResult result;
    bool cancelled = false;
};

/// One look for the account folders of this machine: the folders as it
/// last told them (first without sizes, then with each size it measured),
/// and its own stop.
struct RunEstimate::Search
{
    bool running = true;
    std::atomic<bool> stop{false};
    bool told = false; ///< it has told the folders it found
    QVector<FoundAccount> accounts;
};

RunEstimate::RunEstimate(QMainWindow *window, Ui_MainWin *form)
    : QObject(window), m_form(form), m_board(RunBoard::of(window)), m_area(new QScrollArea(window)), m_line(new QLabel)
{
    m_line->setObjectName(QStringLiteral("estimate"));
    m_line->setWordWrap(true);
    m_line->setTextFormat(Qt::RichText);
    m_line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Selectable and its links clickable by the mouse, out of the form's
    // tab chain.
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    connect(m_line, &QLabel::linkActivated, this, &RunEstimate::linkActivated);
    // One height, whatever the line holds: a longer text scrolls rather
    // than making the window grow.
    m_area->setObjectName(QStringLiteral("estimateArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setWidgetResizable(true);
    m_area->setWidget(m_line);
    m_area->setFixedHeight(kShownLines * m_line->fontMetrics().lineSpacing() + 4);
    window->statusBar()->addWidget(m_area, 1);
    window->statusBar()->setSizeGripEnabled(false);

    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &RunEstimate::start);
    connect(form->lineEdit, &QLineEdit::textChanged, this, &RunEstimate::formChanged);
    connect(form->lineEdit_2, &QLineEdit::textChanged, this, &RunEstimate::formChanged);
    for (const Category &kind : kCategories)
        connect(form->*kind.box, &QCheckBox::toggled, this, &RunEstimate::formChanged);
    // A run starts at once, with nothing else reading its folders; once it
    // is done, what it left is worked out afresh.
    connect(m_board, &RunBoard::runningChanged, this, &RunEstimate::formChanged);
    formChanged();
}

RunEstimate::~RunEstimate()
{
    // Told to stop, and not waited for: each writes nothing, and may be held
    // by a folder that does not answer.
    cancelInFlight();
    for (const std::shared_ptr<Search> &search : qAsConst(m_searches))
        search->stop = true;
}

void RunEstimate::formChanged()
{
    cancelInFlight();
    m_quiet.stop();
    m_board->clearEstimate();
    if (m_board->running()) {
        show({});
        return;
    }
    if (m_form->lineEdit->text().isEmpty()) {
        search();
        showFound();
        return;
    }
    // What is typed is the user's choice now: the folders found so far are
    // no longer offered, and are looked for afresh once the field is empty.
    stopSearches();
    show({tr("正在估算按确定后要移入回收站的文件…")});
    m_quiet.start();
}

void RunEstimate::start()
{
    // One estimate reads at a time: a newer one waits for the one under way
    // to stop, which it does within the folder it reads, or for good where
    // that folder never answers.
    if (m_running) {
        m_wanted = true;
        return;
    }
    const FormRequest asked = readFormRequest(*m_form);
    if (!asked.request) {
        show({asked.problem});
        return;
    }
    auto job = std::make_shared<Job>();
    job->request = *asked.request;
    m_running = job;
    runUnwaited(
        this, liveEstimates, [job] { job->result = estimateCleaning(job->request, &job->progress); },
        [this, job] { finished(job); });
}

void RunEstimate::finished(const std::shared_ptr<Job> &job)
{
    m_running.reset();
    if (m_wanted) {
        m_wanted = false;
        if (!m_board->running() && !m_form->lineEdit->text().isEmpty() && !m_quiet.isActive())
            start();
    }
    if (job->cancelled || job->result.stopped)
        return;
    m_board->setEstimate(job->request, job->result);
    show(estimateText(job->result).split(QLatin1Char('\n')), {job->result.rootCheck.likelyRoot});
}

void RunEstimate::cancelInFlight()
{
    if (m_running) {
        m_running->cancelled = true;
        m_running->progress.requestStop();
    }
    m_wanted = false;
}

void RunEstimate::stopSearches()
{
    for (const std::shared_ptr<Search> &search : qAsConst(m_searches))
        search->stop = true;
    m_searches.erase(std::remove_if(m_searches.begin(), m_searches.end(),
                                    [](const std::shared_ptr<Search> &search) { return !search->running; }),
                     m_searches.end());
}

void RunEstimate::search()
{
    if (!m_searches.isEmpty() && !m_searches.constLast()->stop)
        return;
    auto search = std::make_shared<Search>();
    // It tells what it found through the window's event loop, as it goes:
    // the folders at once, then each one's size.
    QPointer<RunEstimate> guard(this);
    runUnwaited(
        this, liveSearches,
        [guard, search] {
            QVector<FoundAccount> accounts = findAccountFolders(storagePlaces());
            auto tell = [guard, search](const QVector<FoundAccount> &sofar) {
                if (QCoreApplication *app = QCoreApplication::instance()) {
                    QMetaObject::invokeMethod(
                        app,
                        [guard, search, sofar] {
                            if (guard)
                                guard->found(search, sofar);
                        },
                        Qt::QueuedConnection);
                }
            };
            tell(accounts);
            for (FoundAccount &account : accounts) {
                account.bytes = folderBytes(account.path, search->stop);
                if (search->stop)
                    return;
                tell(accounts);
            }
        },
        [this, search] {
            search->running = false;
            // What it found stays offered until the path field is filled.
            if (search->stop)
                m_searches.removeOne(search);
        });
    m_searches.append(search);
}

void RunEstimate::found(const std::shared_ptr<Search> &search, const QVector<FoundAccount> &accounts)
{
    if (search->stop)
        return;
    search->told = true;
    search->accounts = accounts;
    if (!m_board->running() && m_form->lineEdit->text().isEmpty())
        showFound();
}

void RunEstimate::showFound()
{
    std::shared_ptr<Search> current;
    for (const std::shared_ptr<Search> &search : qAsConst(m_searches)) {
        if (!search->stop)
            current = search;
    }
    if (!current || !current->told) {
        show({tr("正在查找这台电脑上的微信账号文件夹…")});
        return;
    }
    if (current->accounts.isEmpty()) {
        show({tr("在常见的位置没有找到微信的账号文件夹：请按上面的提示在微信里复制存储路径，粘贴到上面。")});
        return;
    }
    QStringList lines{tr("找到了这些微信账号文件夹，点击一个即可填入路径：")};
    QStringList folders;
    for (const FoundAccount &account : qAsConst(current->accounts)) {
        lines << tr("%1　%2").arg(account.path, account.bytes < 0 ? tr("正在计算大小…") : spaceText(account.bytes));
        folders << account.path;
    }
    show(lines, folders);
}

void RunEstimate::show(const QStringList &lines, const QStringList &folders)
{
    m_links = folders;
    QStringList html;
    for (const QString &line : lines) {
        // The longest folder the line names becomes its link.
        int chosen = -1;
        for (int i = 0; i < folders.size(); ++i) {
            if (!folders.at(i).isEmpty() && line.contains(folders.at(i))
                && (chosen < 0 || folders.at(i).size() > folders.at(chosen).size()))
                chosen = i;
        }
        if (chosen < 0) {
            // A warning stands out.
            html << (line.startsWith(tr("注意：")) ? QLatin1String("<b>") + line.toHtmlEscaped() + QLatin1String("</b>")
                                                   : line.toHtmlEscaped());
            continue;
        }
        const int at = line.indexOf(folders.at(chosen));
        html << line.left(at).toHtmlEscaped() + QLatin1String("<a href=\"folder:") + QString::number(chosen)
                    + QLatin1String("\">") + folders.at(chosen).toHtmlEscaped() + QLatin1String("</a>")
                    + line.mid(at + folders.at(chosen).size()).toHtmlEscaped();
    }
    m_line->setText(html.isEmpty() ? QString()
                                   : QLatin1String("<p style=\"white-space:pre-wrap\">")
                                         + html.join(QLatin1String("<br>")) + QLatin1String("</p>"));
    m_area->verticalScrollBar()->setValue(0);
}

void RunEstimate::linkActivated(const QString &link)
{
    const QString folder = m_links.value(link.section(QLatin1Char(':'), 1).toInt(), QString());
    if (!link.startsWith(QLatin1String("folder:")) || folder.isEmpty())
        return;
    // As if typed: the field takes the folder in place of what it held, and
    // the estimate follows.
    QLineEdit *field = m_form->lineEdit;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    field->insert(folder);
}
