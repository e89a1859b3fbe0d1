#include "ui/common/navigation/navigator.h"

#include "ui/common/navigation/card_placement.h"
#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/dialog_card.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Space kept free around a centred modal card so that the dimmed window stays visible.
constexpr int kModalMarginX = 40;
constexpr int kModalMarginY = 24;
// Opacity of the dimming layer under modal routes.
constexpr int kScrimAlpha = 115;
// The drop shadow of a centred card: blur radius and downward offset in logical pixels, and colour.
constexpr int kShadowBlur = 40;
constexpr int kShadowOffsetY = 12;
constexpr QRgb kShadowColour = qRgba(0, 0, 0, 100);

bool acceptsTabFocus(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// A field the user types into; a read-only one (a picker that opens a list on Return) is none.
bool isTextInput(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    return w->inherits("QAbstractSpinBox") || w->inherits("qv::ReferenceChipTextEdit");
}

// Gives focus to the widget of `host` that asks for it on opening (the property qvFocusOnOpen, as
// the calendar's days do), else to its first text input (so the user can type at once), else to
// the host itself: a button focused on opening would look pressed, and a picker field focused on
// opening would take Enter from the screen's default action.
void focusFirstIn(QWidget *host)
{
    for (QWidget *asking : host->findChildren<QWidget *>()) {
        if (asking->property("qvFocusOnOpen").toBool() && acceptsTabFocus(asking)) {
            asking->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QWidget *w = host;
    while ((w = w->nextInFocusChain()) && w != host) {
        if (host->isAncestorOf(w) && acceptsTabFocus(w) && isTextInput(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    host->setFocus(Qt::OtherFocusReason);
}

// Moves focus to the next (or previous) focusable widget of `host`, wrapping around, so that Tab
// never leaves the route.
bool cycleFocusWithin(QWidget *host, bool next)
{
    QWidget *start = host->focusWidget();
    if (!start || !host->isAncestorOf(start))
        start = host;
    QWidget *w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != host && host->isAncestorOf(w) && acceptsTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

bool isEnterKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier);
}

// The first shown and enabled button of `host` named `name`, in tree order (a screen's own app bar
// or action row comes before anything nested in its body).
QAbstractButton *shownButton(const QWidget *host, const QString &name)
{
    const QList<QAbstractButton *> buttons = host->findChildren<QAbstractButton *>(name);
    for (QAbstractButton *b : buttons) {
        if (b->isVisible() && b->isEnabled())
            return b;
    }
    return nullptr;
}

// Set on a push button while it holds a focus it took from the keyboard (Tab): Enter presses it
// then, not the screen's default action. A focus from a click, or given back when a route
// closes, leaves Enter to the default action.
const char *const kKeyboardFocus = "qvKeyboardFocus";

// Enter inside a route's `host`, when no field took it (a multi-line field makes it a new line):
// a push button the keyboard moved to is pressed, else the screen's default action runs.
bool enterInRoute(QWidget *host)
{
    QWidget *focus = QApplication::focusWidget();
    const bool inside = focus && (focus == host || host->isAncestorOf(focus));
    if (auto *button = qobject_cast<QPushButton *>(focus); button && inside && button->isEnabled()
        && button->property(kKeyboardFocus).toBool()) {
        button->click();
        return true;
    }
    return triggerDefaultAction(host, inside ? focus : nullptr);
}

// The opaque layer of a page route: the window background with the page's content.
class PageHost : public QWidget {
public:
    PageHost(QWidget *content, QWidget *parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
        setFocusPolicy(Qt::ClickFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // A screen that draws its own dialog card keeps its size in the middle of the page.
        if (content->property("qvOwnDialogFrame").toBool())
            layout->addWidget(content, 0, Qt::AlignCenter);
        else
            layout->addWidget(content);
    }

protected:
    // Escape does what the page's back arrow (or, on a page with its own actions, its Cancel)
    // does; a page with neither stays. Enter is the page's default action. Keys a field or list
    // takes for itself never get here.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isEnterKey(event) && enterInRoute(this)) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            QAbstractButton *back = shownButton(this, QStringLiteral("backButton"));
            if (!back)
                back = shownButton(this, QStringLiteral("cancelButton"));
            if (back) {
                back->click();
                event->accept();
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }

    bool focusNextPrevChild(bool next) override { return cycleFocusWithin(this, next); }
};

// The drop shadow under a centred card, as a graphics effect on the card draws it. An effect on
// the card itself would blur the whole card again on every repaint of anything inside it (a
// progress bar, a scrolled table), and blurring a dialog-sized image takes tens of milliseconds.
// So one small card's shadow is blurred once per pixel ratio and stretched as nine pieces: past
// the reach of the blur from a rounded corner, a straight edge's shadow is the same all along it.
class CardShadow {
public:
    void paint(QPainter &p, const QRect &card, qreal dpr)
    {
        if (card.isEmpty())
            return;
        if (card.width() < kTemplateSide || card.height() < kTemplateSide) {
            // Smaller than the template: its corners would overlap, so this card gets its own.
            if (card.size() != m_smallSize || dpr != m_smallDpr || m_small.isNull()) {
                m_small = renderShadow(card.size(), dpr);
                m_smallSize = card.size();
                m_smallDpr = dpr;
            }
            p.drawImage(extent(card).topLeft(), m_small);
            return;
        }
        const QImage &piece = shadowTemplate(dpr);
        const QRectF target = extent(card);
        const qreal ratio = piece.devicePixelRatio();
        // The slices in device pixels of the template, and in logical pixels of the target.
        const int sx[4] = {0, sliceDevice(kSliceLeft, ratio), piece.width() - sliceDevice(kSliceRight, ratio),
                           piece.width()};
        const int sy[4] = {0, sliceDevice(kSliceTop, ratio), piece.height() - sliceDevice(kSliceBottom, ratio),
                           piece.height()};
        const qreal tx[4] = {target.left(), target.left() + sx[1] / ratio,
                             target.right() - (sx[3] - sx[2]) / ratio, target.right()};
        const qreal ty[4] = {target.top(), target.top() + sy[1] / ratio,
                             target.bottom() - (sy[3] - sy[2]) / ratio, target.bottom()};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (row == 1 && col == 1)
                    continue; // under the card: cut out
                const QRectF to(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1]));
                const QRectF from(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
                if (!to.isEmpty() && !from.isEmpty())
                    p.drawImage(to, piece, from);
            }
        }
    }

    // The area the shadow of a card at `card` covers.
    static QRect extent(const QRect &card)
    {
        return card.united(card.translated(0, kShadowOffsetY)).adjusted(-kShadowBlur, -kShadowBlur, kShadowBlur,
                                                                         kShadowBlur);
    }

private:
    // A pixel further than the blur radius from a rounded corner sees only the straight edge:
    // the corner pieces reach that far into the card, the stretched middle lies beyond.
    static constexpr int kSliceLeft = 2 * kShadowBlur + kDialogCardRadius;
    static constexpr int kSliceRight = kSliceLeft;
    static constexpr int kSliceTop = kShadowOffsetY + 2 * kShadowBlur + kDialogCardRadius;
    static constexpr int kSliceBottom = 2 * kShadowBlur + kDialogCardRadius;
    // The template card: both corner reaches plus a few uniform pixels to stretch.
    static constexpr int kTemplateSide = 2 * (kShadowBlur + kDialogCardRadius) + 4;

    static int sliceDevice(int logical, qreal ratio) { return int(std::lround(logical * ratio)); }

    static const QImage &shadowTemplate(qreal dpr)
    {
        static QImage cached;
        if (cached.isNull() || cached.devicePixelRatio() != dpr)
            cached = renderShadow(QSize(kTemplateSide, kTemplateSide), dpr);
        return cached;
    }

    // The shadow of a card of `size` alone, the card's own area cut out, covering extent().
    static QImage renderShadow(QSize size, qreal dpr)
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kDialogCardRadius, kDialogCardRadius);
        // The effect draws the shadow and then its item, a black card: the card is taken away again
        // below, leaving the shadow alone for the real card to be painted on.
        QGraphicsScene scene;
        auto *item = new QGraphicsPathItem(shape);
        item->setPen(Qt::NoPen);
        item->setBrush(Qt::black);
        auto *effect = new QGraphicsDropShadowEffect;
        effect->setBlurRadius(kShadowBlur);
        effect->setOffset(0, kShadowOffsetY);
        effect->setColor(QColor::fromRgba(kShadowColour));
        item->setGraphicsEffect(effect);
        scene.addItem(item);
        const QRectF area = extent(QRect(QPoint(0, 0), size));
        QImage image((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.translate(-area.topLeft());
        p.fillPath(shape, Qt::black);
        return image;
    }

    QSize m_smallSize;
    qreal m_smallDpr = 0;
    QImage m_small;
};

// The dimming layer of a modal route. It covers the whole navigator, so nothing below it takes
// the mouse, places its content (centred card or bottom sheet) and closes a dismissible route on
// a click outside the content or on Escape.
class ModalBarrier : public QWidget {
public:
    ModalBarrier(Route *route, QWidget *content, QWidget *parent) : QWidget(parent), m_route(route), m_content(content)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        content->setParent(this);
        content->installEventFilter(this);
        // Cards float above the dimmed window, on a shadow of their rounded shape.
        m_shadowed = route->kind() != RouteKind::Sheet && !content->graphicsEffect();
        // A card stays centred until the person first clicks or types in it.
        if (route->kind() != RouteKind::Sheet)
            qApp->installEventFilter(this);
    }

    void place()
    {
        if (!m_content)
            return;
        const RouteSpec &spec = m_route->spec();
        const QRect area = rect();
        if (spec.kind == RouteKind::Sheet) {
            int w = spec.sheetMaxWidth > 0 ? std::min(area.width(), spec.sheetMaxWidth) : area.width();
            w = std::clamp(w, std::min(m_content->minimumWidth(), area.width()),
                           std::min(m_content->maximumWidth(), area.width()));
            int maxH = spec.sheetFullHeight ? area.height() : area.height() * 9 / 16;
            if (spec.sheetMaxHeight)
                maxH = std::min(maxH, *spec.sheetMaxHeight);
            int h = maxH;
            if (!spec.sheetFillHeight) {
                const int natural =
                    m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
                h = std::min(maxH, natural);
            }
            h = std::min(h, m_content->maximumHeight());
            m_content->setGeometry(area.x() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
            return;
        }
        const int availW = std::max(0, area.width() - 2 * kModalMarginX);
        const int availH = std::max(0, area.height() - 2 * kModalMarginY);
        const QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
        int w = std::clamp(hint.width(), m_content->minimumWidth(), m_content->maximumWidth());
        w = std::min(w, availW);
        int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height();
        if (h < 0)
            h = hint.height();
        h = std::clamp(h, m_content->minimumHeight(), m_content->maximumHeight());
        h = std::min(h, availH);
        m_content->setGeometry(m_placement.place(QRect(area.x() + (area.width() - availW) / 2,
                                                       area.y() + (area.height() - availH) / 2, availW, availH),
                                                 QSize(w, h)));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_placement.settled() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
            auto *target = qobject_cast<QWidget *>(watched);
            if (target && (target == this || isAncestorOf(target))) {
                m_placement.settle();
                qApp->removeEventFilter(this);
            }
        }
        if (watched == m_content) {
            switch (event->type()) {
            case QEvent::LayoutRequest: place(); break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // The shadow reaches past the card, where the card's own repaint does not.
                if (m_shadowed)
                    update();
                break;
            default: break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent *) override { place(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, kScrimAlpha));
        if (m_shadowed && m_content && m_content->isVisible())
            m_shadow.paint(p, m_content->geometry(), devicePixelRatioF());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressedOutside = !m_content || !m_content->geometry().contains(event->position().toPoint());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool outside = !m_content || !m_content->geometry().contains(event->position().toPoint());
        if (m_pressedOutside && outside && m_route->spec().dismissible)
            m_route->close();
        m_pressedOutside = false;
        event->accept();
    }

    // Escape closes a dismissible route without saving. Enter is the content's default action.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (m_route->spec().dismissible)
                m_route->close();
            event->accept();
            return;
        }
        if (isEnterKey(event) && m_content && enterInRoute(this)) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    bool focusNextPrevChild(bool next) override { return cycleFocusWithin(this, next); }

private:
    Route *m_route;
    QPointer<QWidget> m_content;
    bool m_pressedOutside = false;
    bool m_shadowed = false;
    CardShadow m_shadow;
    CardPlacement m_placement;
};

} // namespace

Route::Route(Navigator *navigator, const RouteSpec &spec) : QObject(navigator), m_navigator(navigator), m_spec(spec) { }

void Route::close(const QVariant &value)
{
    if (!m_open)
        return;
    m_navigator->remove(this);
    finish(value);
}

void Route::focusFirst()
{
    if (m_open && m_host)
        focusFirstIn(m_host);
}

void Route::finish(const QVariant &value)
{
    m_open = false;
    auto c = m_completion;
    if (c->done)
        return;
    c->done = true;
    c->value = value;
    emit closed(value);
    auto waiters = std::move(c->waiters);
    c->waiters.clear();
    for (auto h : waiters)
        QMetaObject::invokeMethod(
            qApp, [h] { h.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<QVariant> Route::result()
{
    // A named awaiter: g++ 12 mishandles a temporary holding a shared_ptr in a co_await.
    Awaiter awaiter{m_completion};
    QVariant value = co_await awaiter;
    co_return value;
}

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    // Shortcuts of the screens under a modal route must not fire while it is open, and keys and
    // focus that would stay outside the topmost route are brought into it.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Cleared from a widget of this navigator (dropped, or its widget deleted), or moved to the
        // window or a covered route.
        if (now ? misplacedFocus(now) : old && isAncestorOf(old))
            keepFocusInTopRoute();
    });
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut: return blocksShortcut(watched);
    case QEvent::KeyPress: return routeKey(watched, static_cast<QKeyEvent *>(event));
    case QEvent::Hide:
        if (!event->spontaneous())
            keepFocusFrom(qobject_cast<QWidget *>(watched));
        break;
    case QEvent::FocusIn:
        if (auto *button = qobject_cast<QPushButton *>(watched)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            button->setProperty(kKeyboardFocus, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        }
        break;
    case QEvent::WindowActivate:
        if (watched == window())
            keepFocusInTopRoute();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool Navigator::blocksShortcut(QObject *watched) const
{
    Route *top = topRoute();
    if (!top || top->kind() == RouteKind::Page || !top->host())
        return false;
    QWidget *owner = nullptr;
    if (auto *shortcut = qobject_cast<QShortcut *>(watched))
        owner = qobject_cast<QWidget *>(shortcut->parent());
    else if (auto *action = qobject_cast<QAction *>(watched)) {
        const auto objects = action->associatedObjects();
        for (QObject *o : objects) {
            if ((owner = qobject_cast<QWidget *>(o)))
                break;
        }
    }
    return owner && isAncestorOf(owner) && !top->host()->isAncestorOf(owner) && owner != top->host();
}

QWidget *Navigator::topHost() const
{
    Route *top = topRoute();
    QWidget *host = top ? top->host() : nullptr;
    return host && host->isVisible() ? host : nullptr;
}

bool Navigator::misplacedFocus(const QWidget *focus) const
{
    QWidget *host = topHost();
    if (!host || !isVisible())
        return false;
    if (!focus)
        return true;
    if (focus == host || host->isAncestorOf(focus))
        return false;
    // The window itself, or a covered route of this navigator; a widget of the window outside the
    // navigator, and other windows (popups, file dialogs), keep their focus.
    return focus == window() || focus == this || isAncestorOf(focus);
}

bool Navigator::routeKey(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    const bool routed = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab
        || key == Qt::Key_Backtab;
    auto *receiver = qobject_cast<QWidget *>(watched);
    if (!routed || !receiver || m_routingKey || receiver->window() != window())
        return false;
    // Only a key that starts outside the topmost route: one delivered inside it is the route's,
    // and one that comes up to the navigator from inside it was left by the route itself.
    QWidget *host = topHost();
    if (!host || receiver == host || host->isAncestorOf(receiver))
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() != window())
        return false;
    if (!misplacedFocus(focus) || (focus && focus != receiver))
        return false;
    host->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(), event->count());
    m_routingKey = true;
    QCoreApplication::sendEvent(host, &copy);
    m_routingKey = false;
    return true;
}

void Navigator::keepFocusFrom(QWidget *hidden)
{
    QWidget *focus = QApplication::focusWidget();
    if (!hidden || !focus || hidden->isWindow() || !(hidden == focus || hidden->isAncestorOf(focus)))
        return;
    for (Route *r : std::as_const(m_routes)) {
        QWidget *host = r->host();
        if (host && host != hidden && host->isAncestorOf(hidden)) {
            // Qt would hand the focus on to the next widget of the chain, which may be a button
            // (Cancel) that Enter would then press: the route keeps it instead.
            if (host->isVisible())
                host->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Navigator::keepFocusInTopRoute()
{
    // Later: whoever took the focus away may be about to give it to a widget of its own.
    QTimer::singleShot(0, this, [this] {
        if (!window()->isActiveWindow() || QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return;
        if (!misplacedFocus(QApplication::focusWidget()))
            return;
        if (QWidget *host = topHost())
            host->setFocus(Qt::OtherFocusReason);
    });
}

Navigator::~Navigator()
{
    // Whoever awaits a route still gets its completion (with no value) when the window goes.
    const auto routes = m_routes;
    m_routes.clear();
    for (Route *r : routes)
        r->finish({});
}

Navigator *Navigator::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *n = qobject_cast<const Navigator *>(w))
            return const_cast<Navigator *>(n);
    }
    return nullptr;
}

Route *Navigator::routeOf(const QWidget *context)
{
    Navigator *n = of(context);
    if (!n)
        return nullptr;
    for (auto it = n->m_routes.crbegin(); it != n->m_routes.crend(); ++it) {
        QWidget *host = (*it)->host();
        if (host && (host == context || host->isAncestorOf(context)))
            return *it;
    }
    return nullptr;
}

bool Navigator::isMounted(const QWidget *context)
{
    Navigator *n = of(context);
    if (!n)
        return false;
    return context == n || routeOf(context) != nullptr;
}

void Navigator::parkFocus(const QWidget *context)
{
    if (Route *route = routeOf(context); route && route->host() && route->host()->isVisible()) {
        route->host()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

Route *Navigator::push(QWidget *content, const RouteSpec &spec)
{
    auto *route = new Route(this, spec);
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus))
        route->m_focusBefore = focus;
    route->m_content = content;
    if (spec.kind == RouteKind::Page)
        route->m_host = new PageHost(content, this);
    else
        route->m_host = new ModalBarrier(route, content, this);
    route->m_host->setObjectName(spec.name.isEmpty() ? QStringLiteral("route") : spec.name);
    m_routes.append(route);
    restack();
    route->m_host->show();
    if (auto *barrier = dynamic_cast<ModalBarrier *>(route->m_host.data()))
        barrier->place();
    focusFirstIn(route->m_host);
    emit routesChanged();
    return route;
}

QCoro::Task<QVariant> Navigator::open(QWidget *content, RouteSpec spec)
{
    Route *route = push(content, spec);
    co_return co_await route->result();
}

bool Navigator::pop(const QVariant &value)
{
    Route *top = topRoute();
    if (!top || (m_routes.size() == 1 && top->kind() == RouteKind::Page))
        return false;
    top->close(value);
    return true;
}

Route *Navigator::topRoute() const
{
    return m_routes.isEmpty() ? nullptr : m_routes.last();
}

void Navigator::remove(Route *route)
{
    const bool wasTop = topRoute() == route;
    m_routes.removeOne(route);
    if (QWidget *host = route->m_host) {
        host->hide();
        // Never delete the host inside the signal that closed it (a button of its content).
        host->deleteLater();
    }
    restack();
    if (wasTop) {
        if (route->m_focusBefore && route->m_focusBefore->isVisible())
            route->m_focusBefore->setFocus(Qt::OtherFocusReason);
        else if (Route *top = topRoute(); top && top->host())
            focusFirstIn(top->host());
    }
    route->deleteLater();
    emit routesChanged();
}

void Navigator::restack()
{
    int topPage = -1;
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        if (m_routes[i]->kind() == RouteKind::Page) {
            topPage = i;
            break;
        }
    }
    for (int i = 0; i < m_routes.size(); ++i) {
        QWidget *host = m_routes[i]->host();
        if (!host)
            continue;
        host->setGeometry(rect());
        // Pages under the topmost page are covered completely: do not draw them.
        host->setVisible(i >= topPage);
        host->raise();
    }
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (Route *r : std::as_const(m_routes)) {
        if (r->host())
            r->host()->setGeometry(rect());
    }
}

} // namespace qv
