// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/lookdialog.h"

#include "cleaning/categories.h"
#include "cleaning/monthfolder.h"
#include "cleaning/summary.h"
#include "platform/desktopopen.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

enum Column {
    Name,
    Size,
    When,
    Where,
    ColumnCount
};

// The columns' headings, in the order of the enum.
const char *const kColumnTitles[] = {
    QT_TRANSLATE_NOOP("MainWin", "名称"),
    QT_TRANSLATE_NOOP("MainWin", "大小"),
    QT_TRANSLATE_NOOP("MainWin", "时间"),
    QT_TRANSLATE_NOOP("MainWin", "所在文件夹"),
};
static_assert(std::size(kColumnTitles) == ColumnCount, "a heading for each column");

/// A folder's month: its own name where that is a month, else the month
/// folder it lies in (a chat's month's part).
QString monthOf(const QString &place)
{
    const QStringList parts = QDir::fromNativeSeparators(place).split(QLatin1Char('/'));
    for (int i = parts.size() - 1; i >= 0; --i) {
        if (readMonthFolderName(parts.at(i)))
            return parts.at(i).left(7);
    }
    return QString();
}

/// What a user calls the item: its name, and a chat's month's part with
/// its month folder.
QString nameOf(const ChosenItem &item)
{
    const QFileInfo info(QDir::fromNativeSeparators(item.place));
    if (item.isFolder && !readMonthFolderName(info.fileName()))
        return QFileInfo(info.path()).fileName() + QLatin1Char('/') + info.fileName();
    return info.fileName();
}

/// The folder a user opens to find the item: the one it lies in.
QString folderOf(const ChosenItem &item)
{
    return QDir::toNativeSeparators(QFileInfo(QDir::fromNativeSeparators(item.place)).path());
}

} // namespace

LookDialog::LookDialog(QWidget *window, const KindResult &kind) : QDialog(window), m_items(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("lookBeforePress"));
    setWindowTitle(tr("按确定将移入回收站的%1").arg(kind.kind->name()));
    const int items = kind.files + kind.folders;
    auto *heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("lookHeading"));
    heading->setWordWrap(true);
    // Space that could not all be measured is the least it is.
    const auto sizeOf = [](qint64 bytes, bool incomplete) {
        return incomplete ? tr("至少 %1").arg(spaceText(bytes)) : spaceText(bytes);
    };
    const QString counts = tr("共%1项：文件%2个，文件夹%3个，%4")
                               .arg(items)
                               .arg(kind.files)
                               .arg(kind.folders)
                               .arg(sizeOf(kind.bytes, kind.spaceIncomplete > 0));
    heading->setText(items > kind.largest.size() ? tr("%1。以下是其中最大的%2项：").arg(counts).arg(kind.largest.size())
                                                 : tr("%1，按占用空间从大到小排列：").arg(counts));

    m_items->setObjectName(QStringLiteral("lookItems"));
    m_items->setRootIsDecorated(false);
    m_items->setUniformRowHeights(true);
    QStringList titles;
    for (const char *title : kColumnTitles)
        titles << tr(title);
    m_items->setHeaderLabels(titles);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(kind.largest.size());
    for (const ChosenItem &item : kind.largest) {
        auto *row = new QTreeWidgetItem;
        row->setText(Name, nameOf(item));
        row->setText(Size, sizeOf(item.bytes, item.spaceIncomplete));
        row->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(When, item.isFolder ? monthOf(item.place) : item.modified.toString(QStringLiteral("yyyy-MM-dd")));
        row->setText(Where, folderOf(item));
        row->setToolTip(Where, item.place);
        rows.append(row);
    }
    m_items->addTopLevelItems(rows);
    m_items->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_items->header()->setStretchLastSection(true);
    connect(m_items, &QTreeWidget::itemDoubleClicked, this, &LookDialog::openSelectedFolder);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *open = buttons->addButton(tr("打开所在文件夹"), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("openFolder"));
    open->setEnabled(false);
    connect(m_items, &QTreeWidget::itemSelectionChanged, open,
            [this, open] { open->setEnabled(!m_items->selectedItems().isEmpty()); });
    connect(open, &QPushButton::clicked, this, &LookDialog::openSelectedFolder);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_items, 1);
    layout->addWidget(buttons);
    resize(720, 420);
}

void LookDialog::openSelectedFolder()
{
    const QList<QTreeWidgetItem *> selected = m_items->selectedItems();
    if (selected.isEmpty())
        return;
    const QString folder = selected.constFirst()->text(Where);
    const QPointer<LookDialog> self = this;
    openWithDesktop(QUrl::fromLocalFile(QDir::fromNativeSeparators(folder)), this, [self, folder](bool opened) {
        if (opened || !self)
            return;
        QMessageBox box(QMessageBox::Warning, tr("无法打开文件夹"),
                        tr("找不到能打开文件夹的程序（例如没有安装文件管理器）。它在：\n%1").arg(folder),
                        QMessageBox::Ok, self);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.exec();
    });
}
