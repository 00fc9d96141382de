// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/monthfolder.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <climits>

namespace {

/// The value of a run of decimal digits of any script, or nothing when the
/// text holds anything else or is too large for an int.
std::optional<int> decimalValue(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    // Code points, not UTF-16 units: some scripts' digits lie beyond the BMP.
    for (const uint codePoint : text.toUcs4()) {
        if (QChar::category(codePoint) != QChar::Number_DecimalDigit)
            return std::nullopt;
        value = value * 10 + QChar::digitValue(codePoint);
        if (value > INT_MAX)
            return std::nullopt;
    }
    return int(value);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

/// readMonthFolderName for a name of ASCII characters alone, where the
/// digits are 0 to 9: the same answer, without the expression, for the
/// thousands of month folders of a large account.
std::optional<MonthFolderName> readAsciiMonthFolderName(const QString &name)
{
    if (name.size() < 7 || name.at(4) != QLatin1Char('-'))
        return std::nullopt;
    int year = 0;
    for (int i = 0; i < 4; ++i) {
        if (!isAsciiDigit(name.at(i)))
            return std::nullopt;
        year = year * 10 + (name.at(i).unicode() - '0');
    }
    qint64 month = 0;
    for (int i = 5; i < name.size(); ++i) {
        if (!isAsciiDigit(name.at(i)))
            return std::nullopt;
        month = month * 10 + (name.at(i).unicode() - '0');
        if (month > INT_MAX)
            return std::nullopt;
    }
    return MonthFolderName{year, int(month)};
}

} // namespace

std::optional<MonthFolderName> readMonthFolderName(const QString &name)
{
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return readAsciiMonthFolderName(name);
    // Without Unicode properties, \d would take ASCII digits only.
    static const QRegularExpression monthStart(QStringLiteral("\\A\\d{4}(\\-)\\d{2}"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    if (!monthStart.match(name).hasMatch())
        return std::nullopt;
    const int hyphen = name.indexOf(QLatin1Char('-'));
    const std::optional<int> year = decimalValue(name.left(hyphen));
    const std::optional<int> month = decimalValue(name.mid(hyphen + 1));
    if (!year || !month)
        return std::nullopt;
    return MonthFolderName{*year, *month};
}

qint64 monthFolderDiff(const MonthFolderName &folder, const QDateTime &now)
{
    const QDate today = now.date();
    return (qint64(today.year()) - folder.year) * 12 + today.month() - folder.month;
}
