// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/formrequest.h"

#include "cleaning/categories.h"
#include "cleaning/monthcount.h"
#include "form/kindboxes.h"
#include "form/ui_mainwin.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace {

// The texts of the boxes are the window's own, looked up under its name.
class FormReading
{
    Q_DECLARE_TR_FUNCTIONS(MainWin)

public:
    static FormRequest of(const Ui_MainWin &form);
};

FormRequest FormReading::of(const Ui_MainWin &form)
{
    FormRequest read;
    if (form.lineEdit_2->text().isEmpty()) {
        read.problemTitle = tr("缺少月份");
        read.problem = tr("请输入需要删除多久以前的文件");
        return read;
    }
    if (form.lineEdit->text().isEmpty()) {
        read.problemTitle = tr("缺失路径");
        read.problem = tr("请输入微信文件的存储路径");
        return read;
    }
    const std::optional<int> month = readMonthCount(form.lineEdit_2->text());
    if (!month) {
        read.problemTitle = tr("月份无效");
        read.problem = tr("月份须为整数，例如 24");
        return read;
    }
    RunRequest request;
    request.rootText = form.lineEdit->text();
    request.month = *month;
    for (const Category &kind : kCategories) {
        if (kindBox(form, kind)->isChecked())
            request.kinds.append(&kind);
    }
    read.request = request;
    return read;
}

} // namespace

FormRequest readFormRequest(const Ui_MainWin &form)
{
    return FormReading::of(form);
}
