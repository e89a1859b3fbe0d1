#include "app/lazy_column.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace qv {
namespace {

// Rows are built one screen above and two below the view, and let go past three above and four
// below: scrolling a screen at a time finds its rows built, and the rows kept stay a few screens.
constexpr int kBuildAbove = 1;
constexpr int kBuildBelow = 2;
constexpr int kKeepAbove = 3;
constexpr int kKeepBelow = 4;
// Building rows changes heights, which moves the view, which may bring more rows near: a few
// rounds settle it, as each round measures what the view needs at its place.
constexpr int kFillRounds = 8;

bool holdsFocus(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

LazyColumn::LazyColumn(QScrollArea *scroll, BuildRow build, QWidget *parent)
    : QWidget(parent), m_scroll(scroll), m_build(std::move(build))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_tops.assign(1, 0);
    if (scroll) {
        scroll->viewport()->installEventFilter(this);
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
    }
}

void LazyColumn::setCount(int count)
{
    for (Row &r : m_rows)
        if (r.widget)
            release(r.widget);
    m_rows.assign(std::size_t(std::max(0, count)), Row{});
    recomputeTops();
    updateGeometry();
    fill();
}

void LazyColumn::rebuild()
{
    for (Row &r : m_rows) {
        if (r.widget)
            release(r.widget);
        r.widget = nullptr;
        r.measured = false;
    }
    fill();
}

QWidget *LazyColumn::row(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_rows[std::size_t(index)].widget;
}

QSize LazyColumn::sizeHint() const
{
    return QSize(width() > 0 ? width() : 300, m_tops.back());
}

QSize LazyColumn::minimumSizeHint() const
{
    return QSize(0, m_tops.back());
}

bool LazyColumn::event(QEvent *event)
{
    // A built row asks for another size (a new font, a new theme): the built rows are measured again.
    if (event->type() == QEvent::LayoutRequest) {
        for (Row &r : m_rows)
            if (r.widget)
                r.measured = false;
        fill();
    }
    return QWidget::event(event);
}

bool LazyColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fill();
    return QWidget::eventFilter(watched, event);
}

void LazyColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fill();
}

void LazyColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fill();
}

void LazyColumn::fill()
{
    if (m_filling || !m_scroll || m_rows.empty() || !isVisible() || width() <= 0)
        return;
    QWidget *viewport = m_scroll->viewport();
    if (!viewport->isAncestorOf(this))
        return;
    m_filling = true;
    if (width() != m_width) {
        m_width = width();
        for (Row &r : m_rows)
            r.measured = false;
    }
    // The first row's height stands for every row not yet measured.
    bool estimated = m_estimate <= 0 && buildRange(0, 0);
    if (estimated)
        recomputeTops();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    for (int round = 0; round < kFillRounds; ++round) {
        // A view at the end stays at the end; any other keeps the row at its top where it is.
        const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
        const int viewTop = mapFrom(viewport, QPoint(0, 0)).y();
        const int screen = std::max(1, viewport->height());
        const int anchor = rowAt(viewTop);
        const int anchorTop = m_tops[std::size_t(anchor)];
        const bool changed =
            buildRange(rowAt(viewTop - kBuildAbove * screen), rowAt(viewTop + (kBuildBelow + 1) * screen))
            || std::exchange(estimated, false);
        releaseOutside(rowAt(viewTop - kKeepAbove * screen), rowAt(viewTop + (kKeepBelow + 1) * screen));
        if (changed)
            recomputeTops();
        place();
        if (!changed)
            break;
        updateGeometry();
        // The scroll area takes the new height now, so that the view can follow the anchor row at once.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &request);
        const int moved = m_tops[std::size_t(anchor)] - anchorTop;
        if (atEnd)
            bar->setValue(bar->maximum());
        else if (moved != 0)
            bar->setValue(bar->value() + moved);
    }
    m_filling = false;
    // The scroll area may have given the column another width while it was filled.
    if (width() != m_width)
        fill();
}

bool LazyColumn::buildRange(int from, int to)
{
    bool changed = false;
    for (int i = std::max(0, from); i <= to && i < count(); ++i) {
        Row &r = m_rows[std::size_t(i)];
        if (!r.widget) {
            QWidget *w = m_build(i);
            w->setParent(this);
            // Style sheets set fonts: the height is measured with the fonts the row shows.
            w->ensurePolished();
            r.widget = w;
        }
        if (r.measured)
            continue;
        const int height = measure(r.widget);
        r.measured = true;
        if (m_estimate <= 0) {
            m_estimate = height;
            changed = true;
        }
        if (height != r.height) {
            r.height = height;
            changed = true;
        }
    }
    return changed;
}

void LazyColumn::release(QWidget *widget)
{
    widget->hide();
    widget->deleteLater();
}

void LazyColumn::releaseOutside(int from, int to)
{
    for (int i = 0; i < count(); ++i) {
        Row &r = m_rows[std::size_t(i)];
        if (r.widget && (i < from || i > to) && !holdsFocus(r.widget)) {
            release(r.widget);
            r.widget = nullptr; // its height stays known
        }
    }
}

void LazyColumn::place()
{
    for (int i = 0; i < count(); ++i) {
        QWidget *w = m_rows[std::size_t(i)].widget;
        if (!w)
            continue;
        const int top = m_tops[std::size_t(i)];
        w->setGeometry(0, top, rowWidth(w), m_tops[std::size_t(i) + 1] - top);
        if (w->isHidden())
            w->show();
    }
}

void LazyColumn::recomputeTops()
{
    m_tops.resize(m_rows.size() + 1);
    m_tops[0] = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_tops[i + 1] = m_tops[i] + (m_rows[i].height >= 0 ? m_rows[i].height : m_estimate);
}

int LazyColumn::rowAt(int y) const
{
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return std::clamp(int(after - m_tops.begin()) - 1, 0, std::max(0, count() - 1));
}

int LazyColumn::rowWidth(const QWidget *widget) const
{
    return std::min(width(), widget->maximumWidth());
}

int LazyColumn::measure(QWidget *widget) const
{
    const int width = rowWidth(widget);
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0)
        height = widget->sizeHint().height();
    return std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
}

} // namespace qv
