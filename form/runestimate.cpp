// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/runestimate.h"

#include "cleaning/accountsearch.h"
#include "cleaning/progress.h"
#include "cleaning/run.h"
#include "cleaning/summary.h"
#include "form/formrequest.h"
#include "form/kindboxes.h"
#include "form/lookdialog.h"
#include "form/runboard.h"
#include "form/ui_mainwin.h"
#include "platform/storageplaces.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::atomic<int> liveEstimates{0};
std::atomic<int> liveSearches{0};
int drawnOffers = 0;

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

/// Has `tell` run on the window's thread, unless `owner` is gone by then.
template <typename Owner, typename Tell> void tellWindow(const QPointer<Owner> &owner, Tell tell)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [owner, tell = std::move(tell)]() mutable {
                if (owner)
                    tell();
            },
            Qt::QueuedConnection);
    }
}

/// What tells one place from another: two searches never look at the same
/// place at once, so that a place that does not answer holds one thread,
/// however often the search starts again.
QString placeKey(const StoragePlace &place)
{
    return place.name + QLatin1Char('\n') + place.path + QLatin1Char('\n') + place.winePrefix
           + (place.drive ? QLatin1String("\ndrive") : QLatin1String());
}

} // namespace

int RunEstimate::estimatesLive()
{
    return liveEstimates;
}

int RunEstimate::searchThreadsLive()
{
    return liveSearches;
}

int RunEstimate::offersDrawn()
{
    return drawnOffers;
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

/// One look for the account folders of this machine: the places, once
/// listed, which of them a look has been started at, what they told so far,
/// and its own stop, which its threads read. The rest is the window
/// thread's alone.
struct RunEstimate::Search
{
    std::atomic<bool> stop{false};
    bool listed = false;
    QVector<StoragePlace> places;
    QVector<bool> started;
    AccountOffer offer;
};

RunEstimate::RunEstimate(QMainWindow *window, Ui_MainWin *form)
    : QObject(window), m_form(form), m_board(RunBoard::of(window)), m_line(new QTextBrowser(window))
{
    m_line->setObjectName(QStringLiteral("estimate"));
    // Read as a line of the window, not a page: on the window's own ground,
    // without a frame, out of the form's tab chain; selectable and its
    // links clickable by the mouse, each link handled here.
    m_line->setFrameShape(QFrame::NoFrame);
    m_line->viewport()->setAutoFillBackground(false);
    m_line->setFocusPolicy(Qt::NoFocus);
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_line->setOpenLinks(false);
    m_line->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_line->document()->setDocumentMargin(0);
    connect(m_line, &QTextBrowser::anchorClicked, this, &RunEstimate::linkActivated);
    // One height, whatever the line holds: a longer text scrolls rather
    // than making the window grow. A document, unlike a label, lays out
    // what is in view first and edits one line without laying out the
    // others, so that thousands of folders on offer cost the window little.
    m_line->setFixedHeight(kShownLines * m_line->fontMetrics().lineSpacing() + 4);
    window->statusBar()->addWidget(m_line, 1);
    window->statusBar()->setSizeGripEnabled(false);

    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &RunEstimate::start);
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, &RunEstimate::showFound);
    connect(form->lineEdit, &QLineEdit::textChanged, this, &RunEstimate::formChanged);
    connect(form->lineEdit_2, &QLineEdit::textChanged, this, &RunEstimate::formChanged);
    for (const Category &kind : kCategories)
        connect(kindBox(*form, kind), &QCheckBox::toggled, this, &RunEstimate::formChanged);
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
    stopSearch();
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
    stopSearch();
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
    // Each kind that a press would move anything of can be looked at.
    m_looked = job->result.kinds;
    QHash<QString, int> looks;
    for (int i = 0; i < m_looked.size(); ++i) {
        if (m_looked.at(i).files + m_looked.at(i).folders > 0)
            looks.insert(estimateKindLine(job->result, i), i);
    }
    show(estimateText(job->result).split(QLatin1Char('\n')), job->result.rootCheck.likelyRoot, looks);
}

void RunEstimate::look(int kind)
{
    if (kind < 0 || kind >= m_looked.size())
        return;
    LookDialog dialog(m_form->centralwidget->window(), m_looked.at(kind));
    dialog.exec();
}

void RunEstimate::cancelInFlight()
{
    if (m_running) {
        m_running->cancelled = true;
        m_running->progress.requestStop();
    }
    m_wanted = false;
}

void RunEstimate::stopSearch()
{
    if (m_search) {
        m_search->stop = true;
        m_search.reset();
    }
    m_redraw.stop();
    m_sizesTold.clear();
    m_offerStale = false;
}

void RunEstimate::search()
{
    if (m_search)
        return;
    m_search = std::make_shared<Search>();
    listPlaces();
}

void RunEstimate::listPlaces()
{
    // Only the home's own folders are read for the list; should the home
    // not answer, a second search waits for the one list under way.
    if (m_listing)
        return;
    m_listing = true;
    auto places = std::make_shared<QVector<StoragePlace>>();
    runUnwaited(
        this, liveSearches, [places] { *places = storagePlaces(); },
        [this, places] {
            m_listing = false;
            if (m_search && !m_search->listed)
                placesListed(*places);
        });
}

void RunEstimate::placesListed(const QVector<StoragePlace> &places)
{
    m_search->listed = true;
    m_search->places = places;
    m_search->started = QVector<bool>(places.size(), false);
    m_search->offer = AccountOffer(places.size());
    for (int place = 0; place < places.size(); ++place)
        lookAt(place);
    m_offerStale = true;
    offerChanged();
}

void RunEstimate::lookAt(int place)
{
    const std::shared_ptr<Search> search = m_search;
    const StoragePlace where = search->places.at(place);
    const QString key = placeKey(where);
    // Still read by an earlier search's look, which may never end: this
    // one looks once that one has ended (lookEnded).
    if (m_looking.contains(key))
        return;
    m_looking.insert(key);
    search->started[place] = true;
    // On the place's own thread, resolving it included: its folders as soon
    // as they are listed, then each one's size as it is measured, each told
    // through the window's event loop.
    const QPointer<RunEstimate> guard(this);
    runUnwaited(
        this, liveSearches,
        [guard, search, place, where] {
            const QVector<FoundAccount> accounts = accountFoldersAt(where);
            if (search->stop)
                return;
            tellWindow(guard, [guard, search, place, accounts] { guard->placeTold(search, place, accounts); });
            for (int index = 0; index < accounts.size(); ++index) {
                const qint64 bytes = folderBytes(accounts.at(index).path, search->stop);
                if (search->stop)
                    return;
                tellWindow(guard,
                           [guard, search, place, index, bytes] { guard->sizeTold(search, place, index, bytes); });
            }
        },
        [this, key] { lookEnded(key); });
}

void RunEstimate::lookEnded(const QString &key)
{
    m_looking.remove(key);
    if (!m_search || !m_search->listed)
        return;
    for (int place = 0; place < m_search->places.size(); ++place) {
        if (!m_search->started.at(place) && placeKey(m_search->places.at(place)) == key)
            lookAt(place);
    }
}

void RunEstimate::placeTold(const std::shared_ptr<Search> &search, int place, const QVector<FoundAccount> &accounts)
{
    if (search != m_search)
        return;
    search->offer.tell(place, accounts);
    m_offerStale = true;
    offerChanged();
}

void RunEstimate::sizeTold(const std::shared_ptr<Search> &search, int place, int index, qint64 bytes)
{
    if (search != m_search)
        return;
    search->offer.tellBytes(place, index, bytes);
    const int offered = search->offer.offeredAt(place, index);
    if (offered < 0)
        return;
    m_sizesTold.append(offered);
    offerChanged();
}

void RunEstimate::offerChanged()
{
    // Drawn once for whatever came meanwhile, and no more often than every
    // kOfferRedrawMs however fast the sizes come.
    if (m_redraw.isActive())
        return;
    const qint64 since = m_sinceDrawn.isValid() ? m_sinceDrawn.elapsed() : kOfferRedrawMs;
    m_redraw.start(int(qBound<qint64>(0, kOfferRedrawMs - since, kOfferRedrawMs)));
}

void RunEstimate::showFound()
{
    m_redraw.stop();
    if (!m_search || m_board->running() || !m_form->lineEdit->text().isEmpty())
        return;
    const Search &search = *m_search;
    bool looking = !search.listed;
    for (int place = 0; place < search.places.size(); ++place)
        looking = looking || !search.offer.isTold(place);
    if (!looking && search.offer.size() == 0)
        show({tr("在常见的位置没有找到微信的账号文件夹：请按上面的提示在微信里复制存储路径，粘贴到上面。")});
    else if (m_offerShown && !m_offerStale)
        drawSizes();
    else
        drawOffer();
    m_sizesTold.clear();
    m_offerStale = false;
    ++drawnOffers;
    m_sinceDrawn.start();
}

namespace {

/// A line of the offer: the translated pattern of a folder and its size,
/// cut around the two.
struct FolderLineShape
{
    QString lead, middle, tail;
    bool folderFirst = true;

    explicit FolderLineShape(const QString &pattern)
    {
        const int folder = pattern.indexOf(QLatin1String("%1"));
        const int size = pattern.indexOf(QLatin1String("%2"));
        folderFirst = folder < size;
        const int first = std::min(folder, size), second = std::max(folder, size);
        lead = pattern.left(first);
        middle = pattern.mid(first + 2, second - first - 2);
        tail = pattern.mid(second + 2);
    }
    /// Where the size begins in a line that names `folder`.
    int sizeAt(const QString &folder) const
    {
        return folderFirst ? lead.size() + folder.size() + middle.size() : lead.size();
    }
};

} // namespace

void RunEstimate::drawOffer()
{
    const Search &search = *m_search;
    // The places still being looked at, each as the user knows it, once.
    QStringList looking;
    for (int place = 0; place < search.places.size(); ++place) {
        const QString mark = tr("正在查找 %1 …").arg(search.places.at(place).name);
        if (!search.offer.isTold(place) && !looking.contains(mark))
            looking << mark;
    }
    const int scrolled = m_offerShown ? m_line->verticalScrollBar()->value() : 0;
    QTextDocument *document = m_line->document();
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    // A line of its own for each folder, spaced as the lines of one
    // paragraph are, as the line's other texts are written.
    QTextBlockFormat spaced;
    spaced.setLineHeight(m_line->fontMetrics().leading(), QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(spaced);
    cursor.insertText(search.offer.size() == 0 ? tr("正在查找这台电脑上的微信账号文件夹…")
                                               : tr("找到了这些微信账号文件夹，点击一个即可填入路径："),
                      plain);
    for (const QString &mark : qAsConst(looking)) {
        cursor.insertBlock(spaced);
        cursor.insertText(mark, plain);
    }
    // Each line is written around its own folder's link: nothing is looked
    // for in the text, whatever the number of folders.
    m_firstFolderLine = document->blockCount();
    const FolderLineShape shape(tr("%1　%2"));
    const QString measuring = tr("正在计算大小…");
    QTextCharFormat link;
    link.setAnchor(true);
    link.setFontUnderline(true);
    link.setForeground(m_line->palette().link());
    m_links.clear();
    m_sizeAt.resize(search.offer.size());
    m_sizeLength.resize(search.offer.size());
    for (int i = 0; i < search.offer.size(); ++i) {
        const FoundAccount &account = search.offer.at(i);
        const QString size = account.bytes < 0 ? measuring : spaceText(account.bytes);
        link.setAnchorHref(QStringLiteral("folder:%1").arg(i));
        cursor.insertBlock(spaced);
        cursor.insertText(shape.lead, plain);
        if (shape.folderFirst) {
            cursor.insertText(account.path, link);
            cursor.insertText(shape.middle + size + shape.tail, plain);
        } else {
            cursor.insertText(size + shape.middle, plain);
            cursor.insertText(account.path, link);
            cursor.insertText(shape.tail, plain);
        }
        m_sizeAt[i] = shape.sizeAt(account.path);
        m_sizeLength[i] = size.size();
        m_links << account.path;
    }
    cursor.endEditBlock();
    m_line->verticalScrollBar()->setValue(scrolled);
    m_offerShown = true;
}

void RunEstimate::drawSizes()
{
    if (m_sizesTold.isEmpty())
        return;
    QTextDocument *document = m_line->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const int offered : qAsConst(m_sizesTold)) {
        const qint64 bytes = m_search->offer.at(offered).bytes;
        const QString size = bytes < 0 ? tr("正在计算大小…") : spaceText(bytes);
        const int at = document->findBlockByNumber(m_firstFolderLine + offered).position() + m_sizeAt.at(offered);
        cursor.setPosition(at);
        cursor.setPosition(at + m_sizeLength.at(offered), QTextCursor::KeepAnchor);
        cursor.insertText(size, QTextCharFormat());
        m_sizeLength[offered] = size.size();
    }
    cursor.endEditBlock();
}

void RunEstimate::show(const QStringList &lines, const QString &folder, const QHash<QString, int> &looks)
{
    m_offerShown = false;
    m_links = QStringList{folder};
    QStringList html;
    for (const QString &line : lines) {
        const int at = folder.isEmpty() ? -1 : line.indexOf(folder);
        const auto kind = looks.constFind(line);
        if (kind != looks.constEnd()) {
            html << line.toHtmlEscaped() + QStringLiteral("　<a href=\"look:") + QString::number(*kind)
                        + QStringLiteral("\">") + tr("查看").toHtmlEscaped() + QStringLiteral("</a>");
            continue;
        }
        if (at < 0) {
            // A warning stands out.
            html << (line.startsWith(tr("注意：")) ? QLatin1String("<b>") + line.toHtmlEscaped() + QLatin1String("</b>")
                                                   : line.toHtmlEscaped());
            continue;
        }
        html << line.left(at).toHtmlEscaped() + QLatin1String("<a href=\"folder:0\">") + folder.toHtmlEscaped()
                    + QLatin1String("</a>") + line.mid(at + folder.size()).toHtmlEscaped();
    }
    m_line->setHtml(html.isEmpty() ? QString()
                                   : QLatin1String("<p style=\"white-space:pre-wrap\">")
                                         + html.join(QLatin1String("<br>")) + QLatin1String("</p>"));
    m_line->verticalScrollBar()->setValue(0);
}

void RunEstimate::linkActivated(const QUrl &url)
{
    const QString link = url.toString();
    if (link.startsWith(QLatin1String("look:"))) {
        look(link.section(QLatin1Char(':'), 1).toInt());
        return;
    }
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
