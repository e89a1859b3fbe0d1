#pragma once

#include "ui/common/navigation/route.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariant>
#include <QWidget>

class QKeyEvent;

namespace qv {

// The navigation stack of one window, drawn inside the window: pages, and modal routes (dialog
// card, bottom sheet, progress overlay) over a dimming barrier. Put one Navigator in each
// top-level window (usually as its central widget) and reach it from any widget inside with
// Navigator::of.
//
// The first page pushed is the root and is never popped. Only the topmost page is shown; the
// modal routes above it are drawn over it. Mouse input, focus and keys stay inside the topmost
// modal route while one is open. Keys that reach the window while no widget of the topmost route
// has the focus (after a click on a tab bar, or once a focused widget was hidden or deleted) go to
// that route, and the focus is brought back into it.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The Navigator that holds `context`, or nullptr when it is in none (or is null).
    static Navigator *of(const QWidget *context);
    // The open route whose content holds `context`, or nullptr.
    static Route *routeOf(const QWidget *context);
    // Whether `context` still lives in an open route (or directly in a Navigator).
    static bool isMounted(const QWidget *context);
    // Takes the focus from the widget that holds it (one about to be rebuilt, or a button whose
    // press opens another route) and gives it to the route that holds `context`: no button shows
    // focused, and Enter and Escape still reach the route. Outside a route the focus is cleared.
    static void parkFocus(const QWidget *context);

    // Shows `content` as a new topmost route and returns it at once. The navigator takes
    // ownership of `content`.
    Route *push(QWidget *content, const RouteSpec &spec);
    // Shows `content` and completes with the value the route is closed with.
    QCoro::Task<QVariant> open(QWidget *content, RouteSpec spec);

    // Closes the topmost route (never the root page). Returns whether a route was closed.
    bool pop(const QVariant &value = {});

    Route *topRoute() const;
    QList<Route *> routes() const { return m_routes; }
    int depth() const { return int(m_routes.size()); }

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Route;
    void remove(Route *route);
    void restack();
    bool blocksShortcut(QObject *watched) const;
    // The topmost route's host while it is shown, or nullptr.
    QWidget *topHost() const;
    // Whether keys at `focus` (nullptr: no focus) miss the topmost route of this navigator.
    bool misplacedFocus(const QWidget *focus) const;
    bool routeKey(QObject *watched, QKeyEvent *event);
    void keepFocusFrom(QWidget *hidden);
    void keepFocusInTopRoute();

    QList<Route *> m_routes;
    // A key brought into the topmost route is on its way there.
    bool m_routingKey = false;
};

} // namespace qv
