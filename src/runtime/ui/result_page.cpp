/*
 * Copies one page of cell texts out of ResultRows, in the row-by-row order that ResultPage::text()
 * indexes.
 */
#include "runtime/ui/result_page.h"

#include <algorithm>

namespace qv {

ResultPage loadResultPage(const ResultRows &rows, qsizetype key)
{
    ResultPage page;
    const qsizetype total = rows.rowCount();
    page.offset = std::clamp<qsizetype>(key, 0, total);
    page.rowCount = std::min(kResultPageRows, total - page.offset);
    page.columnCount = rows.columnCount();
    page.texts.reserve(size_t(page.rowCount * page.columnCount));
    for (qsizetype r = 0; r < page.rowCount; ++r) {
        for (qsizetype c = 0; c < page.columnCount; ++c)
            page.texts.push_back(rows.cellText(page.offset + r, c));
    }
    // With 45 rows, key 20 gives 20 rows and next key 40; key 40 gives 5 rows and no next key.
    if (page.offset + kResultPageRows < total)
        page.nextKey = page.offset + kResultPageRows;
    return page;
}

} // namespace qv
