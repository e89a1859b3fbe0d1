#pragma once

#include "runtime/ui/result_page.h"
#include "runtime/ui/result_rows.h"

#include <QAbstractScrollArea>
#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace qv {

inline constexpr int kResultColumnWidth = 200;
inline constexpr int kResultCellPadding = 10; // left and right of every cell
inline constexpr int kResultCellMaxLines = 10;
inline constexpr int kResultImageBox = 200;
inline constexpr qint64 kMaxResultImageBytes = qint64(20) * 1024 * 1024;
inline constexpr int kResultImageLoads = 4; // images loading at the same time

// Whether a cell holds the address of a generated image: the image host's base URL, "/u", and a
// name ending in ".jpg". An empty base URL matches nothing.
bool isGeneratedImageUrl(const QString &text, const QString &imageBaseUrl);
// The same against the image host of the configured hosts.
bool isGeneratedImageUrl(const QString &text);

// The lines a cell shows of `text` at `width`: at most `maxLines`, the last one cut with "…" when
// text is left over.
QStringList resultCellLines(const QString &text, const QFont &font, int width, int maxLines = kResultCellMaxLines);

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

// Loads the generated images of a result table from the image host: at most four at a time, none
// over 20 MiB, each once. A failed image shows the broken-image mark.
class ResultImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { loading, done, failed };
    struct Entry {
        State state = State::loading;
        QImage image; // scaled to the cell, done only
        qint64 received = 0;
        qint64 total = -1; // -1: not known
    };

    explicit ResultImageLoader(QObject *parent = nullptr);
    ~ResultImageLoader() override;

    // The image at `url`, asked for on first use.
    const Entry &request(const QString &url);
    const Entry *entry(const QString &url) const;
    int running() const { return int(m_running.size()); }
    int queued() const { return int(m_queue.size()); }

signals:
    void changed(const QString &url);

private:
    void startNext();
    void finish(QNetworkReply *reply);

    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, Entry> m_entries;
    QStringList m_queue;
    QHash<QNetworkReply *, QString> m_running;
};

class ResultTableView;

// The grid of a result table: the header row over the rows, every column 200 wide. Row positions
// are worked out from a default one-line height and the measured heights of the fetched pages
// only, so a table of millions of rows costs nothing per row it never shows. Before painting, the
// pages of the rows on screen are fetched (once each) and measured.
class ResultGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    ResultGrid(ResultTableModel *model, ResultTableView *owner);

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
    ResultTableView *m_owner;
    std::map<qsizetype, Measured> m_measured; // by page offset
    int m_rowHeight = 0;
    int m_headerHeight = 0;
    int m_currentRow = 0;
    int m_currentColumn = 0;
    QWidget *m_header = nullptr;
};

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
    const QString &imageBaseUrl() const { return m_imageBase; }
    // Drops the fetched pages and the rows (done when the modal closes).
    void release();

private:
    bool m_asDialog;
    QString m_imageBase;
    ResultTableModel *m_model = nullptr;
    ResultGrid *m_grid = nullptr;
    ResultImageLoader *m_images = nullptr;
};

// Shows the view in a modal closed with "Done" (a dialog 650 wide in the wide layout, else a full
// height sheet) and releases its rows once it has closed. Takes ownership of the view.
QCoro::Task<void> showStageTestResult(ResultTableView *view, QWidget *context);

} // namespace qv
