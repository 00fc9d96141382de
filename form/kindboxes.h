// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KINDBOXES_H
#define KINDBOXES_H

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QCheckBox;
QT_END_NAMESPACE
class Ui_MainWin;
struct Category;

/// The form's check box that ticks `kind`, one of `kCategories`: the one
/// place that ties the kinds' table to the form's widgets.
QCheckBox *kindBox(const Ui_MainWin &form, const Category &kind);

#endif
