// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONTHCOUNT_H
#define MONTHCOUNT_H

#include <QString>

#include <optional>

/// The month field's text as a plain decimal whole number with an optional
/// sign; nothing for any other text (a lone sign, group separators, blanks,
/// a value beyond the range of int).
std::optional<int> readMonthCount(const QString &text);

#endif
