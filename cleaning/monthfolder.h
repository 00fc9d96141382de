// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONTHFOLDER_H
#define MONTHFOLDER_H

#include <QDateTime>
#include <QString>

#include <optional>

/// The calendar month a month folder's name stands for. Neither part is
/// range-checked: "2019-13" is month 13 of 2019.
struct MonthFolderName
{
    int year;
    int month;
};

/// Reads a month folder's name: it must begin with four decimal digits, a
/// hyphen and two decimal digits, digits of any script counting by their
/// value. The year is the text before the first hyphen, the month all the
/// text after it. Nothing when the name does not begin that way, or when the
/// text after the hyphen is no whole number ("2019-05x", "2019-05-1").
std::optional<MonthFolderName> readMonthFolderName(const QString &name);

/// Calendar months from the folder's month to the month of `now`; the day
/// and the time of day play no part. Negative for a month still to come.
qint64 monthFolderDiff(const MonthFolderName &folder, const QDateTime &now);

#endif
