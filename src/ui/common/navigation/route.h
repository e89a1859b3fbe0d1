#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class Navigator;

// What a route looks like: an opaque page, or a modal layer over a dimming barrier.
enum class RouteKind {
    Page,     // fills the window; the pages below stay on the stack, hidden
    Dialog,   // a centred card
    Sheet,    // a sheet rising from the bottom edge
    Progress, // a centred spinner card
};

// How a route is opened. Sheet sizes are logical pixels.
struct RouteSpec {
    RouteKind kind = RouteKind::Page;
    QString name;
    // A click on the dimmed area (or Escape) closes the route with no value.
    bool dismissible = true;
    // Sheet form: how much of the window height the sheet may take (the default share is 9/16).
    bool sheetFullHeight = false;
    // Sheet form: the sheet takes all the height it may take, not only its content's.
    bool sheetFillHeight = true;
    std::optional<int> sheetMaxHeight;
    // Sheet form: widest sheet; 0 means as wide as the window.
    int sheetMaxWidth = 640;
};

// One entry of a Navigator's stack. The Navigator owns it; it completes (once) when it closes.
class Route : public QObject {
    Q_OBJECT
public:
    RouteKind kind() const { return m_spec.kind; }
    const RouteSpec &spec() const { return m_spec; }
    QString name() const { return m_spec.name; }
    bool isOpen() const { return m_open; }
    // The widget that holds the content (the page host or the modal barrier).
    QWidget *host() const { return m_host; }
    QWidget *content() const { return m_content; }
    Navigator *navigator() const { return m_navigator; }

    // Closes this route (wherever it is on the stack) with the given value; an invalid QVariant
    // means "closed without a value". Closing twice does nothing.
    void close(const QVariant &value = {});
    // Gives focus to the first focusable widget of the content (done on opening; call again
    // after adding content to an open route).
    void focusFirst();

    // Completes with the value the route was closed with. Resumption is queued on the event
    // loop, so the awaiting code never runs inside the signal that closed the route.
    QCoro::Task<QVariant> result();

signals:
    void closed(const QVariant &value);

private:
    friend class Navigator;
    struct Completion {
        bool done = false;
        QVariant value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<Completion> c;
        bool await_ready() const noexcept { return c->done; }
        void await_suspend(std::coroutine_handle<> h) { c->waiters.push_back(h); }
        QVariant await_resume() const { return c->value; }
    };

    Route(Navigator *navigator, const RouteSpec &spec);
    void finish(const QVariant &value);

    Navigator *m_navigator;
    RouteSpec m_spec;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_focusBefore;
    bool m_open = true;
    std::shared_ptr<Completion> m_completion = std::make_shared<Completion>();
};

} // namespace qv
