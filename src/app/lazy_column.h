#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace qv {

// A column of rows inside a scroll area's widget that builds only the rows in or near the view:
// a list of ten thousand rows costs what a few screens of them cost. A row not yet built counts
// with the height of the first row built until it is built and measured; when rows above the view
// change height, the view moves with them, so what is shown stays in place. Rows far from the view
// are let go (the one holding the focus stays) and built again when they come near.
class LazyColumn : public QWidget {
    Q_OBJECT
public:
    using BuildRow = std::function<QWidget *(int index)>;

    // `scroll` shows this column somewhere in its widget; `build` makes row `index`, which the
    // column then owns.
    LazyColumn(QScrollArea *scroll, BuildRow build, QWidget *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    // Sets the number of rows; every built row is let go and built anew when shown.
    void setCount(int count);
    // Lets every built row go and builds anew those it shows, keeping the heights known so far,
    // so that the view stays where it was. A row's widget may be the sender of the signal that
    // led here: it is deleted once control returns to the event loop.
    void rebuild();
    // The row's widget while it is built, else nullptr.
    QWidget *row(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        QPointer<QWidget> widget;
        int height = -1;       // -1 until measured once
        bool measured = false; // at the column's present width
    };

    void fill();
    // Builds and measures the rows in [from, to]; whether any height changed.
    bool buildRange(int from, int to);
    void release(QWidget *widget);
    void releaseOutside(int from, int to);
    void place();
    void recomputeTops();
    int rowAt(int y) const; // the row at column coordinate y, clamped to the rows
    int measure(QWidget *widget) const;
    int rowWidth(const QWidget *widget) const;

    QPointer<QScrollArea> m_scroll;
    BuildRow m_build;
    std::vector<Row> m_rows;
    std::vector<int> m_tops; // m_rows.size() + 1 offsets; the last one is the total height
    int m_estimate = 0;      // the height of a row not yet measured; 0 until a row was measured
    int m_width = -1;        // the width the measured heights are for
    bool m_filling = false;
};

} // namespace qv
