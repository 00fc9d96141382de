// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/runestimate.h"

#include "cleaning/progress.h"
#include "cleaning/run.h"
#include "cleaning/summary.h"
#include "form/backgroundrun.h"
#include "form/formrequest.h"
#include "form/ui_mainwin.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QThread>

/// One estimate on its way: what it was asked, its own stop, and what it
/// found. The GUI thread alone reads `cancelled` and `result`, the latter
/// once the thread has finished.
struct RunEstimate::Job
{
    RunRequest request;
    RunProgress progress;
    RunResult result;
    QThread *thread = nullptr;
    bool cancelled = false;
};

RunEstimate::RunEstimate(QMainWindow *window, const Ui_MainWin *form)
    : QObject(window), m_window(window), m_form(form), m_line(new QLabel(window))
{
    m_line->setObjectName(QStringLiteral("estimate"));
    m_line->setWordWrap(true);
    window->statusBar()->addWidget(m_line, 1);
    window->statusBar()->setSizeGripEnabled(false);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &RunEstimate::start);
    connect(form->lineEdit, &QLineEdit::textChanged, this, &RunEstimate::formChanged);
    connect(form->lineEdit_2, &QLineEdit::textChanged, this, &RunEstimate::formChanged);
    for (QCheckBox *box : {form->checkBox, form->checkBox_2, form->checkBox_3, form->checkBox_4})
        connect(box, &QCheckBox::toggled, this, &RunEstimate::formChanged);
    window->installEventFilter(this);
}

RunEstimate::~RunEstimate()
{
    cancelInFlight();
    for (const std::shared_ptr<Job> &job : qAsConst(m_inFlight))
        job->thread->wait();
}

bool RunEstimate::eventFilter(QObject *watched, QEvent *event)
{
    // A run starts at once, with nothing else reading its folders; once it
    // is done, what it left is worked out afresh.
    if (watched == m_window && event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == kRunInProgressProperty)
        formChanged();
    return false;
}

void RunEstimate::formChanged()
{
    cancelInFlight();
    m_quiet.stop();
    if (m_window->property(kRunInProgressProperty).toBool() || m_form->lineEdit->text().isEmpty()) {
        m_line->clear();
        return;
    }
    m_line->setText(tr("正在估算按确定后要移入回收站的文件…"));
    m_quiet.start();
}

void RunEstimate::start()
{
    const FormRequest asked = readFormRequest(*m_form);
    if (!asked.request) {
        m_line->setText(asked.problem);
        return;
    }
    auto job = std::make_shared<Job>();
    job->request = *asked.request;
    Job *const running = job.get();
    job->thread = QThread::create([running] { running->result = estimateCleaning(running->request, &running->progress); });
    job->thread->setParent(this);
    connect(job->thread, &QThread::finished, this, [this, job] { finished(job); });
    m_inFlight.append(job);
    job->thread->start(QThread::LowPriority);
}

void RunEstimate::finished(const std::shared_ptr<Job> &job)
{
    m_inFlight.removeOne(job);
    job->thread->deleteLater();
    if (!job->cancelled && !job->result.stopped)
        m_line->setText(estimateText(job->result));
}

void RunEstimate::cancelInFlight()
{
    for (const std::shared_ptr<Job> &job : qAsConst(m_inFlight)) {
        job->cancelled = true;
        job->progress.requestStop();
    }
}
