#pragma once

#include "ui/common/kit/elided_label.h"

#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

class QTabBar;
class QVBoxLayout;

namespace qv {

// A vertical list whose rows are dragged by their handle. A drop reports the old index and the new
// one counted before the dragged row is removed (moving the first of three to the end gives 3).
class ReorderableList : public QWidget {
    Q_OBJECT
public:
    using Reorder = std::function<void(int oldIndex, int newIndex)>;
    ReorderableList(int spacing, Reorder onReorder, QWidget *parent = nullptr);
    // Appends a row with a drag handle at its start.
    void addRow(QWidget *row);
    // A fixed widget above the rows (never dragged).
    void setHeader(QWidget *header);
    int rowCount() const { return int(m_rows.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int dropIndexAt(int y) const;
    // The row being dragged stands out in the scheme's raised surface colour.
    void highlightDragged();
    QVBoxLayout *m_layout;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_handles;
    QWidget *m_indicator;
    Reorder m_onReorder;
    int m_dragging = -1;
    int m_header = 0;
};

// A thin horizontal divider in the outline colour.
QWidget *makeDivider(QWidget *parent = nullptr);
// Colours the titles of the tab bar's tabs (by position: first, middle, last), also when selected;
// an invalid colour leaves a title as it is.
void colorTabTitles(QTabBar *bar, const QList<QColor> &colors);

// A plain-text label (never markup) in one of the style sheet's text styles.
QLabel *plainLabel(const QString &text, QWidget *parent, const char *style = "body");

// A centred grey hint; "" gives an empty area.
QWidget *makeHint(const QString &text, QWidget *parent = nullptr);

} // namespace qv
