#include "term/column_widths.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace ostrelin::term {

void column_widths(std::uint32_t usable, std::span<const ColumnNeed> columns,
                   std::vector<std::uint32_t>& widths) {
    widths.clear();
    std::uint64_t shared = 0;
    for (const ColumnNeed& column : columns) {
        widths.push_back(usable * column.percent / 100);
        shared += widths.back();
    }
    auto spare = static_cast<std::uint32_t>(shared < usable ? usable - shared : 0);
    const auto whole = [&](std::size_t i) { return std::max(columns[i].cells, columns[i].header); };
    // A number's header gives way to numbers.
    const auto blank = [&](std::size_t i) {
        const std::uint32_t used = columns[i].number ? columns[i].cells : whole(i);
        return widths[i] > used ? widths[i] - used : 0;
    };
    const auto short_of = [&](std::size_t i) {
        return columns[i].cells > widths[i] ? columns[i].cells - widths[i] : 0;
    };
    // The column with the most of `measure` among those `may_give`, the
    // rightmost of equals.
    const auto most = [&](auto may_give, auto measure) {
        std::optional<std::size_t> found;
        std::uint32_t largest = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!may_give(i) || measure(i) == 0 || measure(i) < largest) continue;
            largest = measure(i);
            found = i;
        }
        return found;
    };
    const auto any = [](std::size_t) { return true; };
    const auto text = [&](std::size_t i) { return !columns[i].number; };
    // One column of width for a number that does not fit: width no column
    // holds, then blank width, then a text column's.
    const auto free_one = [&] {
        if (spare > 0) {
            --spare;
            return true;
        }
        std::optional<std::size_t> from = most(any, blank);
        if (!from) from = most(text, [&](std::size_t i) { return widths[i]; });
        if (!from) return false;
        --widths[*from];
        return true;
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].number) continue;
        while (short_of(i) > 0 && free_one()) ++widths[i];
    }
    // A number still cut shows "…" in its first column whatever its width:
    // the rest of that width goes to the numbers it lets fit, in column order.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].number && short_of(i) > 0 && widths[i] > 1) {
            spare += widths[i] - 1;
            widths[i] = 1;
        }
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].number || short_of(i) == 0 || short_of(i) > spare) continue;
        spare -= short_of(i);
        widths[i] = columns[i].cells;
    }
    for (std::size_t i = 0; i < columns.size() && spare > 0; ++i) {
        // A number that stays cut has only its header to show.
        const std::uint32_t wanted =
            columns[i].number && short_of(i) > 0 ? columns[i].header : whole(i);
        const std::uint32_t cut = wanted > widths[i] ? wanted - widths[i] : 0;
        const std::uint32_t given = std::min(cut, spare);
        widths[i] += given;
        spare -= given;
    }
}

}  // namespace ostrelin::term
