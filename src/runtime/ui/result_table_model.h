#pragma once

#include "runtime/ui/result_page.h"
#include "runtime/ui/result_rows.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <map>
#include <memory>

namespace qv {

// The rows under the header names, fetched a page of 20 at a time when a row of the page is first
// asked for; a page is fetched once and kept until release().
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ResultTableModel(std::unique_ptr<ResultRows> rows, QStringList headers, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The page holding `row`, fetched now when it was not yet.
    const ResultPage &page(int row) const;
    // The fetched page holding `row`, or null.
    const ResultPage *fetchedPage(int row) const;
    // The pages fetched so far, by offset.
    const std::map<qsizetype, ResultPage> &pages() const { return m_pages; }
    const QStringList &headers() const { return m_headers; }
    // Drops the pages and the rows.
    void release();

private:
    std::unique_ptr<ResultRows> m_rows;
    QStringList m_headers;
    qsizetype m_rowCount = 0;
    mutable std::map<qsizetype, ResultPage> m_pages;
};

} // namespace qv
