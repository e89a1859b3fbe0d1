#pragma once

#include <QAbstractScrollArea>

#include <map>
#include <vector>

namespace qv {

class ResultImageLoader;
class ResultTableModel;

// The grid of a result table: the header row over the rows, every column 200 wide. Row positions
// are worked out from a default one-line height and the measured heights of the fetched pages
// only, so a table of millions of rows costs nothing per row it never shows. Before painting, the
// pages of the rows on screen are fetched (once each) and measured.
class ResultGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A generated image's address (ResultImageLoader's image host) shows as the image from `images`.
    ResultGrid(ResultTableModel *model, ResultImageLoader *images, QWidget *parent);

    int rowCount() const;
    int columnCount() const;
    // The height of a row: the default one-line height until its page is fetched.
    int rowHeight(int row) const;
    // The top of a row in the grid's content, and the row at a content height.
    qint64 rowTop(int row) const;
    int rowAt(qint64 y) const;
    qint64 contentHeight() const;
    int defaultRowHeight() const { return m_rowHeight; }
    int headerHeight() const { return m_headerHeight; }
    void scrollToTop();
    void scrollToBottom();
    // The current cell, which the keys move as in a spreadsheet and a click sets; (0, 0) at first.
    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    // Makes the cell current, clamped to the grid, and scrolls until it shows whole (as far as the
    // viewport allows).
    void setCurrentCell(int row, int column);
    // Fetches and measures the pages of the rows that the viewport shows now.
    void fetchVisible();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Measured {
        std::vector<int> heights;
        qint64 extra = 0; // total height over the default heights
    };
    friend class ResultGridHeader;
    void measurePage(qsizetype key);
    void updateScrollBars();
    // Names the grid for assistive tools by its row count and column names.
    void describe();
    void placeHeader();
    void paintHeader(QPainter &p, int width);

    ResultTableModel *m_model;
    ResultImageLoader *m_images;
    std::map<qsizetype, Measured> m_measured; // by page offset
    int m_rowHeight = 0;
    int m_headerHeight = 0;
    int m_currentRow = 0;
    int m_currentColumn = 0;
    QWidget *m_header = nullptr;
};

} // namespace qv
