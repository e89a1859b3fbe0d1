#pragma once

#include "runtime/ui/result_rows.h"

#include <QString>

#include <optional>
#include <vector>

namespace qv {

inline constexpr qsizetype kResultPageRows = 20;

// One page of a result table: the texts of up to 20 rows from `offset`, row by row.
struct ResultPage {
    qsizetype offset = 0;
    qsizetype rowCount = 0;
    qsizetype columnCount = 0;
    std::vector<QString> texts;
    std::optional<qsizetype> nextKey; // the offset of the next page; none for the last page

    bool isLast() const { return !nextKey; }
    const QString &text(qsizetype row, qsizetype column) const { return texts[size_t(row * columnCount + column)]; }
};

// The page whose first row is `key`: rows key to key + 19, the last page when no row follows them.
ResultPage loadResultPage(const ResultRows &rows, qsizetype key);

} // namespace qv
