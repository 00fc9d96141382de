// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/progressdialog.h"

#include "cleaning/categories.h"
#include "cleaning/summary.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each kind's share of the bar.
const int kBarPerKind = 1000;

} // namespace

RunProgressDialog::RunProgressDialog(QWidget *window, Purpose purpose)
    : QDialog(window, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_purpose(purpose), m_kind(new QLabel(this)), m_moved(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_stop(new QPushButton(tr("停止"), this))
{
    setObjectName(QStringLiteral("runProgress"));
    setWindowTitle(purpose == Purpose::PuttingBack ? tr("正在放回原处") : tr("正在清理"));
    m_kind->setObjectName(QStringLiteral("kind"));
    m_moved->setObjectName(QStringLiteral("moved"));
    m_bar->setTextVisible(false);
    m_stop->setObjectName(QStringLiteral("stop"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_stop, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &RunProgressDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_kind);
    layout->addWidget(m_moved);
    layout->addWidget(m_bar);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    showCounts(RunProgress::Counts());
}

void RunProgressDialog::showCounts(const RunProgress::Counts &counts)
{
    if (m_purpose == Purpose::PuttingBack) {
        m_kind->setText(tr("正在把刚才移入回收站的文件和文件夹放回原处…"));
        m_moved->setText(tr("已放回原处：文件%1个，文件夹%2个").arg(counts.files).arg(counts.folders));
        m_bar->setRange(0, qMax(1, counts.judged));
        m_bar->setValue(qMin(counts.settled, counts.judged));
        return;
    }
    if (!counts.kind) {
        m_kind->setText(tr("正在准备…"));
    } else {
        const char *const key = counts.kind->key;
        const QString name = qstrcmp(key, "piccache") == 0 ? tr("图片类缓存")
                             : qstrcmp(key, "file") == 0   ? tr("文件")
                             : qstrcmp(key, "pic") == 0    ? tr("图片")
                                                           : tr("视频");
        m_kind->setText(tr("正在清理：%1（第%2类，共%3类）").arg(name).arg(counts.kindPosition + 1).arg(counts.kindCount));
    }
    m_moved->setText(tr("已移入回收站：文件%1个，文件夹%2个，共占用 %3")
                         .arg(counts.files)
                         .arg(counts.folders)
                         .arg(spaceText(counts.bytes)));
    m_bar->setRange(0, qMax(1, counts.kindCount) * kBarPerKind);
    const int withinKind = counts.judged > 0 ? int(qint64(counts.settled) * kBarPerKind / counts.judged) : 0;
    m_bar->setValue(qMax(0, counts.kindPosition) * kBarPerKind + qMin(withinKind, kBarPerKind));
}

void RunProgressDialog::showStopping()
{
    m_stop->setEnabled(false);
    m_stop->setText(tr("正在停止…"));
}

void RunProgressDialog::reject()
{
    // Escape and the close button land here too: the run is asked to stop,
    // and the dialog closes when it has.
    if (onStop)
        onStop();
}
