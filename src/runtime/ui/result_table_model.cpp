/*
 * Serves a result table to views, reading its texts a page at a time. data() goes through page(),
 * which loads a page on first use and keeps it until release(), while fetchedPage() only looks and
 * never loads.
 */
#include "runtime/ui/result_table_model.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace qv {

ResultTableModel::ResultTableModel(std::unique_ptr<ResultRows> rows, QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), m_rows(std::move(rows)), m_headers(std::move(headers))
{
    // A view counts rows in int.
    m_rowCount = m_rows ? std::min<qsizetype>(m_rows->rowCount(), INT_MAX) : 0;
}

int ResultTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rowCount);
}

int ResultTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

const ResultPage *ResultTableModel::fetchedPage(int row) const
{
    const auto it = m_pages.find(qsizetype(row) / kResultPageRows * kResultPageRows);
    return it == m_pages.end() ? nullptr : &it->second;
}

const ResultPage &ResultTableModel::page(int row) const
{
    // Rounds down to the first row of the page: row 47 gives 47 / 20 = 2, so key 40.
    const qsizetype key = qsizetype(row) / kResultPageRows * kResultPageRows;
    auto it = m_pages.find(key);
    if (it == m_pages.end()) {
        it = m_pages.emplace(key, loadResultPage(*m_rows, key)).first;
    }
    return it->second;
}

QVariant ResultTableModel::data(const QModelIndex &index, int role) const
{
    // m_rows is tested before page(), which dereferences it to load and would crash after
    // release().
    if (!index.isValid() || !m_rows || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const ResultPage &p = page(index.row());
    const qsizetype r = index.row() - p.offset;
    // The headers set columnCount(), the rows set the page's width; a column beyond the page shows
    // empty text.
    if (r < 0 || r >= p.rowCount || index.column() >= p.columnCount)
        return QString();
    return p.text(r, index.column());
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_headers.value(section);
}

// Drops pages and rows inside a model reset, so views discard their indexes. The headers stay, and
// with them columnCount().
void ResultTableModel::release()
{
    beginResetModel();
    m_pages.clear();
    m_rows.reset();
    m_rowCount = 0;
    endResetModel();
}

} // namespace qv
