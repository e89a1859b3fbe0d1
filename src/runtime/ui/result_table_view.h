#pragma once

#include "runtime/ui/result_cell_layout.h"
#include "runtime/ui/result_grid.h"
#include "runtime/ui/result_image_loader.h"
#include "runtime/ui/result_rows.h"
#include "runtime/ui/result_table_model.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace qv {

// A table of result rows under a header row: every column 200 wide, a cell's text cut at 10 lines
// with "…", a generated image's address shown as the image. Only the rows of the pages painted are
// turned into texts and measured; the scroll bar spans all rows from the start.
class ResultTableView : public QWidget {
    Q_OBJECT
public:
    ResultTableView(std::unique_ptr<ResultRows> rows, QStringList headers, bool asDialog, QWidget *parent = nullptr);
    ~ResultTableView() override;

    bool asDialog() const { return m_asDialog; }
    ResultTableModel *model() const { return m_model; }
    ResultGrid *table() const { return m_grid; }
    ResultImageLoader *images() const { return m_images; }
    // Where generated images come from (the configured image host unless set).
    void setImageBaseUrl(const QString &url);
    const QString &imageBaseUrl() const;
    // Drops the fetched pages and the rows and ends the image loads (done when the modal closes).
    void release();

private:
    bool m_asDialog;
    ResultTableModel *m_model = nullptr;
    ResultImageLoader *m_images = nullptr;
    ResultGrid *m_grid = nullptr;
};

} // namespace qv
