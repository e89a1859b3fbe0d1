/*
 * Paints a result table directly onto a scroll area's viewport, without a widget for each cell.
 * Rows count as one line high until their page of kResultPageRows rows is measured; m_measured
 * then keeps the real heights and their sum above that default, under the page's first row.
 * rowTop(), rowAt() and contentHeight() combine both, so the scroll range grows as pages are
 * measured. Painting measures the visible pages first, then updates the scroll bars and only then
 * draws. A model reset drops all measurements.
 */
#include "runtime/ui/result_grid.h"

#include "runtime/ui/result_cell_layout.h"
#include "runtime/ui/result_image_loader.h"
#include "runtime/ui/result_table_model.h"
#include "services/image_fetch.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <utility>

namespace qv {

namespace {

constexpr int kCellVerticalPadding = 6;
constexpr char16_t kBrokenImageGlyph = 0xE3AD;

void paintTextLines(QPainter &p, const QRect &area, const QString &text, const QFont &font, const ColorScheme &scheme)
{
    p.setPen(scheme.onSurface);
    p.setFont(font);
    const QFontMetrics fm(font);
    // A '\r' counts as a break here too, as it does in resultCellLines() and measurePage(). The
    // three must agree, or a row's measured height would not match the lines drawn in it.
    const bool oneLine = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
    if (oneLine && (text.size() * fm.maxWidth() <= area.width() || fm.horizontalAdvance(text) <= area.width())) {
        // The usual cell: one line that fits, drawn without laying it out.
        p.drawText(QRect(area.left(), area.top(), area.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        return;
    }
    int y = area.top();
    for (const QString &line : resultCellLines(text, font, area.width())) {
        p.drawText(QRect(area.left(), y, area.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void paintImage(QPainter &p, const QRect &area, const ResultImageLoader::Entry &e, const ColorScheme &scheme)
{
    // The box stays at the top of the cell and is at most kResultImageBox high, so in a row made
    // taller by text the image is centred in the upper 200 pixels and not in the whole cell.
    const QRect box(area.topLeft(), QSize(area.width(), std::min(area.height(), kResultImageBox)));
    switch (e.state) {
    case ResultImageLoader::State::done: {
        const QSize shown = e.image.size().scaled(box.size(), Qt::KeepAspectRatio);
        const QRect target(box.left() + (box.width() - shown.width()) / 2,
                           box.top() + (box.height() - shown.height()) / 2, shown.width(), shown.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, e.image);
        break;
    }
    case ResultImageLoader::State::loading: {
        const int d = 36;
        const QRectF ring(box.center().x() - d / 2.0, box.center().y() - d / 2.0, d, d);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(scheme.surfaceContainerHighest, 4));
        p.drawEllipse(ring);
        p.setPen(QPen(scheme.primary, 4, Qt::SolidLine, Qt::RoundCap));
        // Without an expected size a quarter arc stands for "loading".
        const double share = e.total > 0 ? double(e.received) / double(e.total) : 0.25;
        // Sixteenths of a degree, clockwise from the top: half the bytes received gives -2880, a
        // half circle.
        p.drawArc(ring, 90 * 16, -int(share * 360 * 16));
        break;
    }
    case ResultImageLoader::State::failed:
        p.setPen(scheme.onSurfaceVariant);
        p.setFont(iconFont(40));
        p.drawText(box, Qt::AlignCenter, icons::glyph(kBrokenImageGlyph));
        break;
    }
}

} // namespace

// The header row, in the grid's top margin.
class ResultGridHeader : public QWidget {
public:
    // A child of the grid and not of the viewport, so it can lie in the margin above the rows. It
    // keeps no data of its own: the grid paints the names, using its own scroll position.
    explicit ResultGridHeader(ResultGrid *grid) : QWidget(grid), m_grid(grid) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_grid->paintHeader(p, width());
    }

private:
    ResultGrid *m_grid;
};

ResultGrid::ResultGrid(ResultTableModel *model, ResultImageLoader *images, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_images(images)
{
    setObjectName(QStringLiteral("result_table"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus); // the arrow, page, Home and End keys move the current cell
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QFontMetrics fm(font());
    // The default height of a row, one line plus 6 pixels above and below. Measured pages store
    // their extra height relative to this value, so changing it later would make those sums wrong
    // unless m_measured were cleared as well.
    m_rowHeight = fm.lineSpacing() + 2 * kCellVerticalPadding;
    m_headerHeight = fm.lineSpacing() + 2 * kCellVerticalPadding + 4;
    setViewportMargins(0, m_headerHeight, 0, 0);
    m_header = new ResultGridHeader(this);
    m_header->setObjectName(QStringLiteral("result_header"));
    // The rows lie on the modal's own surface.
    viewport()->setAutoFillBackground(false);
    // And so does the corner where the two scroll bars meet (the style paints it in the window's
    // colour).
    setCornerWidget(new QWidget(this));
    verticalScrollBar()->setSingleStep(m_rowHeight);
    horizontalScrollBar()->setSingleStep(kResultColumnWidth / 4);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The heights belong to the old rows. They go before updateScrollBars(), which adds them
        // up for the new range.
        m_measured.clear();
        m_currentRow = m_currentColumn = 0;
        updateScrollBars();
        describe();
        viewport()->update();
    });
    updateScrollBars();
    describe();
}

void ResultGrid::describe()
{
    // What a screen reader says of the painted grid: its size and the first column names.
    constexpr qsizetype kNamedColumns = 20;
    const QStringList &headers = m_model->headers();
    QString names = QStringList(headers.mid(0, kNamedColumns)).join(QStringLiteral(", "));
    if (headers.size() > kNamedColumns)
        names += QStringLiteral(", …");
    const int rows = rowCount();
    setAccessibleName(QStringLiteral("Results: %1 %2, columns %3")
                          .arg(rows)
                          .arg(rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"), names));
}

int ResultGrid::rowCount() const
{
    return m_model->rowCount();
}

int ResultGrid::columnCount() const
{
    return m_model->columnCount();
}

int ResultGrid::rowHeight(int row) const
{
    // Dividing and multiplying again rounds down to the page's first row, the key in m_measured:
    // with pages of 100 rows, row 250 would give 200. The same expression finds the key wherever a
    // page is looked up or measured.
    const auto it = m_measured.find(qsizetype(row) / kResultPageRows * kResultPageRows);
    if (it == m_measured.end())
        return m_rowHeight;
    return it->second.heights[size_t(row - it->first)];
}

// Places all rows before this one at the default height, then adds what measured rows have beyond
// it: the whole extra of earlier pages, and row by row within its own page. With a default of 30
// and a first row of 62, row 2 starts at 60 + 32 = 92. The loop stops at the first key not below
// its own, so it needs m_measured in ascending order.
qint64 ResultGrid::rowTop(int row) const
{
    const qsizetype key = qsizetype(row) / kResultPageRows * kResultPageRows;
    qint64 y = qint64(row) * m_rowHeight;
    for (const auto &[offset, m] : m_measured) {
        if (offset < key) {
            y += m.extra;
        } else {
            if (offset == key) {
                for (qsizetype r = offset; r < row; ++r)
                    y += m.heights[size_t(r - offset)] - m_rowHeight;
            }
            break;
        }
    }
    return y;
}

// The inverse of rowTop(): the row that covers a content position. A position below the last row
// gives the last row, a negative one gives row 0. An empty table also gives 0, though no such row
// exists, so callers check rowCount() first.
int ResultGrid::rowAt(qint64 y) const
{
    const int rows = rowCount();
    if (rows == 0 || y < 0)
        return 0;
    qint64 extraBefore = 0;
    for (const auto &[offset, m] : m_measured) {
        const qint64 pageTop = qint64(offset) * m_rowHeight + extraBefore;
        // The position lies in unmeasured rows before this page, where the division below is
        // exact.
        if (y < pageTop)
            break;
        const qint64 pageBottom = pageTop + qint64(m.heights.size()) * m_rowHeight + m.extra;
        if (y < pageBottom) {
            qint64 top = pageTop;
            for (size_t i = 0; i < m.heights.size(); ++i) {
                top += m.heights[i];
                if (y < top)
                    return int(offset + qsizetype(i));
            }
            return int(offset + qsizetype(m.heights.size()) - 1);
        }
        extraBefore += m.extra;
    }
    // Taking off the extra of the measured pages above leaves rows of equal height. With a default
    // of 30, a first page of 100 rows and an extra of 300, position 3330 gives (3330 - 300) / 30 =
    // row 101.
    return int(std::min<qint64>((y - extraBefore) / m_rowHeight, rows - 1));
}

qint64 ResultGrid::contentHeight() const
{
    // Computed in 64 bits, as many rows times their height can exceed an int.
    qint64 h = qint64(rowCount()) * m_rowHeight;
    for (const auto &[offset, m] : m_measured)
        h += m.extra;
    return h + 15; // room under the last row
}

// Finds the height of each row in one page and stores them with their total extra. The key must be
// the page's first row, since rowHeight() indexes the heights from it. A page already measured is
// left as it is, so its heights hold until the model is reset.
void ResultGrid::measurePage(qsizetype key)
{
    if (m_measured.count(key))
        return;
    const ResultPage &page = m_model->page(int(key));
    const QFont f = font();
    const QFontMetrics fm(f);
    const int textWidth = kResultColumnWidth - 2 * kResultCellPadding;
    Measured m;
    m.heights.reserve(size_t(page.rowCount));
    for (qsizetype r = 0; r < page.rowCount; ++r) {
        int lines = 1;
        bool image = false;
        // Once a row has reached kResultCellMaxLines no text can make it higher, but the loop goes
        // on because a later column may still hold an image.
        for (qsizetype c = 0; c < page.columnCount; ++c) {
            const QString &text = page.text(r, c);
            if (isImageHostUrl(text, m_images->imageBaseUrl())) {
                image = true;
                continue;
            }
            // Only a text that is wider than the cell or holds a line break can need more lines.
            if (lines < kResultCellMaxLines
                && (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
                    || (text.size() * fm.maxWidth() > textWidth && fm.horizontalAdvance(text) > textWidth)))
                lines = std::max(lines, int(resultCellLines(text, f, textWidth).size()));
        }
        // The taller of text and image decides. With a line spacing of 18, three lines give 54 +
        // 12 = 66, which is 36 above the default of 30; an image makes the row at least 212.
        const int h = std::max(lines * fm.lineSpacing(), image ? kResultImageBox : 0) + 2 * kCellVerticalPadding;
        m.heights.push_back(h);
        m.extra += h - m_rowHeight;
    }
    m_measured.emplace(key, std::move(m));
}

// Measures the pages that overlap the viewport, so that painting uses their real heights. Cells in
// rows further away are not looked at, which keeps a long table cheap to open.
void ResultGrid::fetchVisible()
{
    if (rowCount() == 0)
        return;
    // Measuring a page changes the rows below it: go again until the rows on screen are measured.
    for (int pass = 0; pass < 4; ++pass) {
        // Read again in each pass, because updateScrollBars() may have changed the range and with
        // it the value.
        const qint64 top = verticalScrollBar()->value();
        const int first = rowAt(top);
        const int last = rowAt(top + viewport()->height());
        bool measuredAny = false;
        for (qsizetype key = qsizetype(first) / kResultPageRows * kResultPageRows; key <= last;
             key += kResultPageRows) {
            if (!m_measured.count(key)) {
                measurePage(key);
                measuredAny = true;
            }
        }
        if (!measuredAny)
            break;
        updateScrollBars();
    }
}

void ResultGrid::updateScrollBars()
{
    const qint64 total = contentHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    // Scroll bars take int values, so a taller content is cut at INT_MAX. Content shorter than the
    // viewport gives a range of 0; content of 1015 in a viewport of 400 scrolls from 0 to 615.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(total - viewport()->height(), 0, INT_MAX)));
    const int width = columnCount() * kResultColumnWidth;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    // The new range can show or hide the vertical bar, which changes the width left for the
    // header.
    placeHeader();
}

void ResultGrid::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

void ResultGrid::scrollToBottom()
{
    // The last page is measured first, so that the bottom is the real bottom.
    if (rowCount() > 0)
        measurePage(qsizetype(rowCount() - 1) / kResultPageRows * kResultPageRows);
    // The range has to include the heights just measured before maximum() is read below.
    updateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QSize ResultGrid::sizeHint() const
{
    return QSize(columnCount() * kResultColumnWidth + verticalScrollBar()->sizeHint().width(),
                 m_headerHeight + 12 * m_rowHeight);
}

void ResultGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeHeader();
    updateScrollBars();
}

void ResultGrid::placeHeader()
{
    const QRect inside = contentsRect();
    // The header ends where the vertical bar begins, so its names are cut at the same right edge
    // as the columns under them.
    const int bar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    m_header->setGeometry(inside.left(), inside.top(), std::max(0, inside.width() - bar), m_headerHeight);
    m_header->raise();
}

void ResultGrid::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Until the grid is shown, isVisible() is false for the scroll bar, so earlier placements left
    // no room for it.
    placeHeader();
}

void ResultGrid::scrollContentsBy(int, int)
{
    viewport()->update();
    m_header->update(); // the header follows the horizontal scroll
}

// Moves the current cell and scrolls just far enough to show it. Values outside the table are
// clamped, so the key handler can pass the current row minus a page without checking; in an empty
// table nothing happens.
void ResultGrid::setCurrentCell(int row, int column)
{
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0 || columns == 0)
        return;
    m_currentRow = std::clamp(row, 0, rows - 1);
    m_currentColumn = std::clamp(column, 0, columns - 1);
    // The row's page is measured first, so that its top and height are the painted ones.
    measurePage(qsizetype(m_currentRow) / kResultPageRows * kResultPageRows);
    // Must come before the setValue() calls, which clamp to the range: a stale range could stop
    // short of a row that has just grown.
    updateScrollBars();
    const qint64 top = rowTop(m_currentRow);
    const qint64 bottom = top + rowHeight(m_currentRow);
    const qint64 shown = verticalScrollBar()->value();
    // A row from 690 to 720 with 400 pixels shown from 300 is cut off below, so the value becomes
    // 720 - 400 = 320.
    const int height = viewport()->height();
    // A row taller than the viewport shows its top.
    if (top < shown || bottom - top > height)
        verticalScrollBar()->setValue(int(std::min<qint64>(top, INT_MAX)));
    else if (bottom > shown + height)
        verticalScrollBar()->setValue(int(std::min<qint64>(bottom - height, INT_MAX)));
    // The same rule sideways: column 5 spans 1000 to 1200, so a viewport of 900 at position 0
    // scrolls to 300. A viewport narrower than a column shows the column's left edge.
    const int left = m_currentColumn * kResultColumnWidth;
    const int right = left + kResultColumnWidth;
    const int scrolled = horizontalScrollBar()->value();
    if (left < scrolled || right - left > viewport()->width())
        horizontalScrollBar()->setValue(left);
    else if (right > scrolled + viewport()->width())
        horizontalScrollBar()->setValue(right - viewport()->width());
    viewport()->update();
}

void ResultGrid::keyPressEvent(QKeyEvent *event)
{
    // Without cells there is nothing to move, so the base class gets the keys.
    if (rowCount() == 0 || columnCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With Control, Home and End go to the first and last cell of the table; without it they stay
    // in the current row.
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int lastRow = rowCount() - 1;
    const int lastColumn = columnCount() - 1;
    // A page is as many one-line rows as the viewport holds, the same number up and down.
    const int page = std::max(1, viewport()->height() / m_rowHeight);
    switch (event->key()) {
    case Qt::Key_Up: setCurrentCell(m_currentRow - 1, m_currentColumn); break;
    case Qt::Key_Down: setCurrentCell(m_currentRow + 1, m_currentColumn); break;
    case Qt::Key_Left: setCurrentCell(m_currentRow, m_currentColumn - 1); break;
    case Qt::Key_Right: setCurrentCell(m_currentRow, m_currentColumn + 1); break;
    case Qt::Key_PageUp: setCurrentCell(m_currentRow - page, m_currentColumn); break;
    case Qt::Key_PageDown: setCurrentCell(m_currentRow + page, m_currentColumn); break;
    case Qt::Key_Home: setCurrentCell(control ? 0 : m_currentRow, 0); break;
    case Qt::Key_End: setCurrentCell(control ? lastRow : m_currentRow, lastColumn); break;
    // Returns before accept(), leaving the other keys to the base class.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void ResultGrid::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && rowCount() > 0 && columnCount() > 0) {
        const QPoint at = event->position().toPoint();
        // Adding the scroll position turns a viewport position into a content position: x 150
        // scrolled by 300 is 450, in column 2. A click right of the last column selects nothing,
        // while one below the last row selects that row, because rowAt() clamps.
        const int column = (at.x() + horizontalScrollBar()->value()) / kResultColumnWidth;
        if (column < columnCount())
            setCurrentCell(rowAt(qint64(at.y()) + verticalScrollBar()->value()), column);
    }
    event->accept();
}

void ResultGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The current cell's frame depends on hasFocus(), so gaining or losing the focus needs a
    // repaint.
    viewport()->update();
}

void ResultGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ResultGrid::paintHeader(QPainter &p, int width)
{
    const ColorScheme &scheme = currentScheme();
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(scheme.onSurface);
    // The same shift as in paintEvent(), which keeps each name above its column.
    const int x0 = -horizontalScrollBar()->value();
    const QStringList &names = m_model->headers();
    // Measured with the bold font the names are drawn in; the grid's normal font could let a name
    // run past its cell.
    const QFontMetrics fm(bold);
    for (int c = 0; c < names.size(); ++c) {
        const int x = x0 + c * kResultColumnWidth;
        if (x + kResultColumnWidth < 0 || x > width)
            continue;
        const QRect cell(x + kResultCellPadding, 0, kResultColumnWidth - 2 * kResultCellPadding, m_headerHeight);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(names[c], Qt::ElideRight, cell.width()));
    }
}

void ResultGrid::paintEvent(QPaintEvent *)
{
    // Comes before the scroll positions are read, as measuring can change both the row heights and
    // the scroll range.
    fetchVisible();
    const ColorScheme &scheme = currentScheme();
    QPainter p(viewport());
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0 || columns == 0)
        return;
    const qint64 scrollY = verticalScrollBar()->value();
    const int scrollX = horizontalScrollBar()->value();
    const int firstColumn = std::clamp(scrollX / kResultColumnWidth, 0, columns - 1);
    const int lastColumn = std::clamp((scrollX + viewport()->width()) / kResultColumnWidth, 0, columns - 1);
    int row = rowAt(scrollY);
    // Zero or negative for the first row: one starting at 90 with the grid scrolled to 100 is
    // drawn from -10, its upper part cut off.
    qint64 y = rowTop(row) - scrollY;
    const QFont f = font();
    while (row < rows && y < viewport()->height()) {
        const ResultPage &page = m_model->page(row);
        const int h = rowHeight(row);
        const int top = int(y);
        p.setPen(scheme.outlineVariant);
        p.drawLine(0, top, std::min(viewport()->width(), columns * kResultColumnWidth - scrollX), top);
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const QRect cell(c * kResultColumnWidth - scrollX, top, kResultColumnWidth, h);
            const QRect area =
                cell.adjusted(kResultCellPadding, kCellVerticalPadding, -kResultCellPadding, -kCellVerticalPadding);
            // The page numbers its rows from 0, while row counts through the whole table.
            const QString &text = page.text(row - page.offset, c);
            // The clip, fonts and render hints set for one cell must not carry over to the next
            // cell or to the lines between rows.
            p.save();
            p.setClipRect(cell);
            // Images are requested while their cell is painted, so rows that are not on screen ask
            // for none here.
            if (isImageHostUrl(text, m_images->imageBaseUrl()))
                paintImage(p, area, m_images->request(text), scheme);
            else
                paintTextLines(p, area, text, f, scheme);
            p.restore();
        }
        if (row == m_currentRow && hasFocus()) {
            // The current cell's frame, only while the grid has the keyboard.
            p.setPen(QPen(scheme.primary, 2));
            // Drawn after the row's cells, so their content cannot cover it. Moving it in by 1
            // pixel keeps the 2 pixel pen within the cell, where the next row does not paint over
            // it.
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(m_currentColumn * kResultColumnWidth - scrollX, top, kResultColumnWidth, h)
                           .adjusted(1, 1, -1, -1));
        }
        y += h;
        ++row;
    }
}

} // namespace qv
