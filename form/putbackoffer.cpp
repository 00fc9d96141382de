// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/putbackoffer.h"

#include "cleaning/categories.h"
#include "cleaning/summary.h"
#include "form/backgroundrun.h"
#include "form/ui_mainwin.h"
#include "platform/putback.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

namespace {

QString link(const QString &text)
{
    return QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped());
}

} // namespace

PutBackOffer::PutBackOffer(QMainWindow *window, const Ui_MainWin *form)
    : QWidget(window), m_window(window), m_heading(new QLabel(this)), m_putBack(new QLabel(this)),
      m_openTrash(new QLabel(this))
{
    setObjectName(QStringLiteral("putBackOffer"));
    m_heading->setObjectName(QStringLiteral("putBackHeading"));
    m_putBack->setObjectName(QStringLiteral("putBack"));
    m_openTrash->setObjectName(QStringLiteral("openTrash"));
    m_putBack->setText(link(tr("放回原处")));
    m_openTrash->setText(link(tr("打开回收站")));
    // Reached by the mouse only: the window's tab chain is the form's.
    for (QLabel *label : {m_putBack, m_openTrash}) {
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        label->setFocusPolicy(Qt::NoFocus);
    }
    // Two short lines rather than one long one: the line beside keeps its
    // room.
    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(12);
    links->addWidget(m_putBack);
    links->addWidget(m_openTrash);
    links->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(2);
    layout->addWidget(m_heading);
    layout->addLayout(links);
    layout->addStretch(1);
    connect(m_putBack, &QLabel::linkActivated, this, &PutBackOffer::putBack);
    connect(m_openTrash, &QLabel::linkActivated, this, &PutBackOffer::openTrash);

    // Any change of the form makes the next press a different run: what the
    // last one moved is no longer on offer.
    connect(form->lineEdit, &QLineEdit::textChanged, this, &PutBackOffer::withdraw);
    connect(form->lineEdit_2, &QLineEdit::textChanged, this, &PutBackOffer::withdraw);
    for (const Category &kind : kCategories)
        connect(form->*kind.box, &QCheckBox::toggled, this, &PutBackOffer::withdraw);
    window->statusBar()->addPermanentWidget(this);
    hide();
}

PutBackOffer *PutBackOffer::of(QWidget *window)
{
    // By its type, which the compiler checks; qobject_cast would want a
    // meta-object, and with it a translation context of its own.
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (auto *offer = dynamic_cast<PutBackOffer *>(widget))
            return offer;
    }
    return nullptr;
}

void PutBackOffer::offerAfter(const RunResult &run)
{
    offer(run.moved, run.canPutBack, tr("刚才移入回收站：文件%1个，文件夹%2个").arg(run.files).arg(run.folders));
}

void PutBackOffer::offer(const QVector<MovedItem> &moved, bool canPutBack, const QString &heading)
{
    if (moved.isEmpty()) {
        withdraw();
        return;
    }
    m_moved = moved;
    m_canPutBack = canPutBack;
    m_heading->setText(heading);
    // Where the trash cannot be taken back from here, the user is sent to it.
    m_putBack->setVisible(canPutBack);
    show();
}

void PutBackOffer::withdraw()
{
    m_moved.clear();
    m_canPutBack = false;
    hide();
}

void PutBackOffer::putBack()
{
    if (!m_canPutBack || m_moved.isEmpty())
        return;
    const QVector<MovedItem> moved = m_moved;
    hide();
    BackgroundRun run(m_window, moved);
    const PutBackResult result = run.execPutBack();
    if (run.windowClosed()) {
        m_window->close();
        return;
    }
    // What may still come back (its place freed, say) stays on offer.
    int files = 0;
    for (const MovedItem &item : result.stillInTrash)
        files += !item.isFolder;
    const int folders = int(result.stillInTrash.size()) - files;
    offer(result.stillInTrash, m_canPutBack, tr("仍在回收站里：文件%1个，文件夹%2个").arg(files).arg(folders));
    QMessageBox::information(m_window, tr("放回完成"), putBackSummary(result));
}

void PutBackOffer::openTrash()
{
    const QPointer<QMainWindow> window = m_window;
    openTrashView(this, [window](bool opened) {
        if (!opened && window)
            QMessageBox::warning(
                window, tr("无法打开回收站"),
                tr("找不到能打开回收站的程序（例如没有安装文件管理器）。移入回收站的文件和文件夹仍在回收站里。"));
    });
}
