// Tables indexed by an enum, checked at compile time: one row per enumerator, in its order.
#pragma once

#include <array>
#include <cstddef>

namespace vct {

// Each row names its enumerator in `key`; `last` is the enum's last enumerator.
template <auto last, class Row, std::size_t N>
consteval bool coversInOrder(const std::array<Row, N>& rows) {
    if (N != static_cast<std::size_t>(last) + 1) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].key) != i) return false;
    return true;
}

// The row for `key` of a table that passed coversInOrder.
template <class Row, std::size_t N, class Enum>
constexpr const Row& rowOf(const std::array<Row, N>& rows, Enum key) {
    return rows[static_cast<std::size_t>(key)];
}

}  // namespace vct
