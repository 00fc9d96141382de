// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UI_MAINWIN_H
#define UI_MAINWIN_H

#include <QCoreApplication>
#include <QString>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QWidget;
QT_END_NAMESPACE

/// The main form, laid out as generated form code would be, plus the
/// cleaning operations that work on its widgets and counters.
class Ui_MainWin
{
    // The window's texts are looked up under the form's name, where Qt's
    // string extractor finds them too.
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    QWidget *centralwidget = nullptr;
    QGridLayout *gridLayout = nullptr;
    QCheckBox *checkBox_4 = nullptr;
    QLabel *label = nullptr;
    QLineEdit *lineEdit_2 = nullptr;
    QLabel *label_4 = nullptr;
    QPushButton *pushButton = nullptr;
    QCheckBox *checkBox_2 = nullptr;
    QLineEdit *lineEdit = nullptr;
    QLabel *label_3 = nullptr;
    QCheckBox *checkBox = nullptr;
    QCheckBox *checkBox_3 = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_7 = nullptr;
    QLabel *label_5 = nullptr;

    int fileNum = 0;
    int dirNum = 0;

    void setupUi(QMainWindow *MainWin);
    void confirm();
    void deleteFile(const QString &path, int month, const QString &type);
    void retranslateUi(QMainWindow *MainWin);
};

/// The project's home page.
extern const char kHomePageUrl[];

/// Where the credit link of the form points: the usage page installed with
/// the program (beside it, or in its installed data folder), opened in the
/// browser; the home page where none is at hand.
QString creditLinkTarget();

#endif
