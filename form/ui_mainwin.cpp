// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ui_mainwin.h"

#include "form/installedfiles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

const char kHomePageUrl[] = DUSQUILL_HOME_PAGE;

QString creditLinkTarget()
{
    const QString page = installedFile(QStringLiteral("usage.html"));
    return page.isEmpty() ? QString::fromLatin1(kHomePageUrl) : QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);
}

namespace {

QFont captionFont()
{
    QFont font;
    font.setFamily(QString::fromUtf8("宋体"));
    font.setPointSize(11);
    font.setBold(true);
    font.setWeight(75);
    return font;
}

QFont checkBoxFont()
{
    QFont font;
    font.setPointSize(11);
    font.setBold(true);
    font.setWeight(75);
    return font;
}

QFont buttonFont()
{
    QFont font;
    font.setPointSize(12);
    font.setBold(true);
    font.setWeight(75);
    return font;
}

QLabel *newCaption(QWidget *parent, const char *objectName)
{
    auto *caption = new QLabel(parent);
    caption->setObjectName(QString::fromLatin1(objectName));
    caption->setFont(captionFont());
    caption->setTextFormat(Qt::AutoText);
    return caption;
}

QCheckBox *newCheckBox(QWidget *parent, const char *objectName)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setFont(checkBoxFont());
    box->setChecked(true);
    return box;
}

} // namespace

void Ui_MainWin::setupUi(QMainWindow *MainWin)
{
    MainWin->setObjectName(QString::fromLatin1("MainWin"));
    MainWin->resize(427, 175);
    centralwidget = new QWidget(MainWin);
    centralwidget->setObjectName(QString::fromLatin1("centralwidget"));
    gridLayout = new QGridLayout(centralwidget);
    gridLayout->setObjectName(QString::fromLatin1("gridLayout"));

    // The creation order below is also the keyboard focus order of the form.
    checkBox_4 = newCheckBox(centralwidget, "checkBox_4");
    gridLayout->addWidget(checkBox_4, 6, 1, 1, 2);

    label = newCaption(centralwidget, "label");
    gridLayout->addWidget(label, 0, 0, 1, 1);

    lineEdit_2 = new QLineEdit(centralwidget);
    lineEdit_2->setObjectName(QString::fromLatin1("lineEdit_2"));
    gridLayout->addWidget(lineEdit_2, 2, 1, 1, 1);

    label_4 = newCaption(centralwidget, "label_4");
    gridLayout->addWidget(label_4, 3, 0, 1, 1);

    pushButton = new QPushButton(centralwidget);
    pushButton->setObjectName(QString::fromLatin1("pushButton"));
    pushButton->setFont(buttonFont());
    gridLayout->addWidget(pushButton, 7, 1, 1, 1);
    QObject::connect(pushButton, &QPushButton::clicked, pushButton, [this] { confirm(); });

    checkBox_2 = newCheckBox(centralwidget, "checkBox_2");
    gridLayout->addWidget(checkBox_2, 4, 1, 1, 2);

    lineEdit = new QLineEdit(centralwidget);
    lineEdit->setObjectName(QString::fromLatin1("lineEdit"));
    lineEdit->setMinimumSize(QSize(0, 0));
    gridLayout->addWidget(lineEdit, 0, 1, 1, 2);

    label_3 = newCaption(centralwidget, "label_3");
    gridLayout->addWidget(label_3, 2, 2, 1, 1);

    checkBox = newCheckBox(centralwidget, "checkBox");
    checkBox->setEnabled(true);
    gridLayout->addWidget(checkBox, 3, 1, 1, 2);

    checkBox_3 = newCheckBox(centralwidget, "checkBox_3");
    checkBox_3->setMinimumSize(QSize(0, 0));
    gridLayout->addWidget(checkBox_3, 5, 1, 1, 2);

    label_2 = newCaption(centralwidget, "label_2");
    gridLayout->addWidget(label_2, 2, 0, 1, 1);

    label_6 = new QLabel(centralwidget);
    label_6->setObjectName(QString::fromLatin1("label_6"));
    label_6->setAlignment(Qt::AlignCenter);
    label_6->setOpenExternalLinks(true);
    gridLayout->addWidget(label_6, 10, 0, 1, 3);

    label_7 = new QLabel(centralwidget);
    label_7->setObjectName(QString::fromLatin1("label_7"));
    gridLayout->addWidget(label_7, 9, 0, 1, 1);

    label_5 = new QLabel(centralwidget);
    label_5->setObjectName(QString::fromLatin1("label_5"));
    gridLayout->addWidget(label_5, 1, 1, 1, 2);

    MainWin->setCentralWidget(centralwidget);

    retranslateUi(MainWin);

    QMetaObject::connectSlotsByName(MainWin);
}

void Ui_MainWin::retranslateUi(QMainWindow *MainWin)
{
    MainWin->setWindowTitle(tr("Dusquill"));
    checkBox_4->setText(tr("视频（视频文件和视频的封面图）"));
    label->setText(tr("请输入微信文件的存储路径："));
    lineEdit_2->setText(QString::fromLatin1("24"));
    lineEdit_2->setValidator(new QIntValidator(lineEdit_2));
    label_4->setText(tr("想要删除的文件类型："));
    pushButton->setText(tr("确定"));
    checkBox_2->setText(tr("文件（PPT,Word,gif,PDF 等）"));
    lineEdit->setPlaceholderText(tr("类似C:\\Users\\xx\\Documents\\WeChat Files\\xx"));
    label_3->setText(tr("个月前"));
    checkBox->setText(tr("图片类缓存（来自小程序、公众号等）"));
    checkBox_3->setText(tr("图片（JPG 等）"));
    label_2->setText(tr("需要删除多久以前的文件："));
    label_5->setText(tr("微信左下角->设置->通用设置->打开文件夹->复制路径"));
    label_6->setText(QString::fromUtf8("<a style=\"color:#000000;\" href=\"%1\">Dusquill · 项目主页与使用说明</a>")
                         .arg(creditLinkTarget().toHtmlEscaped()));

    QIcon icon;
    icon.addPixmap(QPixmap(QString::fromLatin1("icon.ico")), QIcon::Normal, QIcon::Off);
    MainWin->setWindowIcon(icon);
}
