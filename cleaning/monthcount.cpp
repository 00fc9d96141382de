// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleaning/monthcount.h"

#include <QRegularExpression>

std::optional<int> readMonthCount(const QString &text)
{
    // toInt alone would let surrounding blanks pass.
    static const QRegularExpression plainInteger(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!plainInteger.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
