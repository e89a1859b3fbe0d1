/*
 * Puts a model, an image loader and a grid together in one padded widget, which is the Qt parent
 * of all three. The grid reads its rows from the model and its pictures from the loader.
 */
#include "runtime/ui/result_table_view.h"

#include "services/image_fetch.h"

#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qv {

ResultTableView::ResultTableView(std::unique_ptr<ResultRows> rows, QStringList headers, bool asDialog, QWidget *parent)
    : QWidget(parent), m_asDialog(asDialog)
{
    setObjectName(QStringLiteral("ResultTableView"));
    m_model = new ResultTableModel(std::move(rows), std::move(headers), this);
    m_images = new ResultImageLoader(configuredImageBaseUrl(), this);
    m_grid = new ResultGrid(m_model, m_images, this);
    connect(m_images, &ResultImageLoader::changed, m_grid->viewport(), qOverload<>(&QWidget::update));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(m_grid);
    // A dialog is as tall as its content asks: ask for the rows, up to most of a window.
    const qint64 wanted = m_grid->headerHeight() + qint64(m_grid->rowCount()) * m_grid->defaultRowHeight() + 60;
    // Counted in qint64, as rows times height can pass the range of int. With header and rows 40
    // high, 3 rows give 220, while 100 rows give 4100 and are cut to 560.
    setMinimumHeight(asDialog ? int(std::clamp<qint64>(wanted, 200, 560)) : 160);
}

ResultTableView::~ResultTableView() = default;

void ResultTableView::setImageBaseUrl(const QString &url)
{
    m_images->setImageBaseUrl(url);
    m_grid->viewport()->update();
}

const QString &ResultTableView::imageBaseUrl() const
{
    return m_images->imageBaseUrl();
}

void ResultTableView::release()
{
    m_model->release();
    m_images->stopAll();
}

} // namespace qv
