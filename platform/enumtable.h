// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ENUMTABLE_H
#define ENUMTABLE_H

#include <cstddef>

/// Whether each row of `rows`, a table that an enum's values index, names
/// the value that indexes it: for a compile-time check that the rows follow
/// the enum, which no reader needs to count by hand.
template <typename Row, std::size_t N, typename Enum>
constexpr bool rowsFollowEnum(const Row (&rows)[N], Enum Row::*value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(rows[i].*value) != i)
            return false;
    }
    return true;
}

/// Whether `values` names each of an enum's `count` values once, but
/// `left`, which it leaves out: for a compile-time check of a list that
/// must name them all.
template <typename Enum, std::size_t N> constexpr bool namesEachBut(const Enum (&values)[N], int count, Enum left)
{
    if (static_cast<int>(N) != count - 1)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == left || static_cast<int>(values[i]) < 0 || static_cast<int>(values[i]) >= count)
            return false;
        for (std::size_t j = i + 1; j < N; ++j) {
            if (values[i] == values[j])
                return false;
        }
    }
    return true;
}

#endif
