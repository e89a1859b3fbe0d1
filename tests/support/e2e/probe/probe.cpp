// The window probe: preloaded into the real host (LD_PRELOAD) by the end-to-end tests, it answers
// questions about the widgets over a local socket so that the tests can aim real X input at them.
// It sends no input and changes no widget; without QV_PROBE_SOCKET it does nothing at all.
//
// Protocol: one JSON object per line each way.
//   {"op":"find", "name":"…", "text":"…", "textContains":"…", "class":"…", "visibleOnly":true}
//       every given field must hold; the answer is {"ok":true,"matches":[match…]} in tree order.
//   {"op":"windows"}   {"ok":true,"windows":[{"id","title","x","y","width","height","visible",
//                       "active","class","name"}…]}: the top-level widgets.
//   {"op":"dump"}      every visible widget as a match, for failure messages.
//   {"op":"fit"}       {"ok":true,"problems":[{"check","widget","detail"}…]}: what does not fit the
//                       window now (see fit_checks.h).
//   {"op":"keys"}      {"ok":true,"route":…,"focus":match or null,"default":match or null,
//                       "defaultAction":…}: where a key goes now. "route" names the topmost route
//                       of the active window's navigator (the main window's when none is active); "focus" is the focus widget; "default"
//                       the button that the route's screen declares as what Enter presses
//                       ("defaultAction" is what the screen declares: a button's name, or
//                       "(action)"; empty when it declares none).
//   {"op":"controls"}, {"op":"colours"}, {"op":"controlTexts"}, {"op":"palette"}:
//                       {"ok":true,"items":[…]}, the drop-downs, sliders and spin boxes, the
//                       widgets' own colours, the texts of buttons, tabs and menus and the
//                       application palette's colours (see control_checks.h).
//   {"op":"switchLabels"} {"ok":true,"items":[…]}: the shown switches and the labels beside each
//                       (see switch_checks.h).
// A match: {"class","name","text","accessibleName","x","y","width","height" (global, in X pixels),
//   "visible", "hit" (the widget under the rectangle's centre is this one or inside it: not covered
//   by a modal route or another window), "enabled", "focused", "checked" (checkable buttons),
//   "window" (X id of its top-level window), "item" (true for a tab or a view's row, which are
//   no widgets: then "class" and "name" are the tab bar's or the view's), "editable" (takes typed
//   text), "segments" (a segmented control's labels, left to right), and for a widget that does
//   not take text but holds a field, "field": that field as a match}.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include "control_checks.h"
#include "fit_checks.h"
#include "switch_checks.h"
#include "widget_text.h"

#include <functional>

namespace {

using qv::probe::plainLabelText;
using qv::probe::widgetText;
using qv::probe::withoutMnemonic;

struct Query {
    QString name;
    QString text;
    QString textContains;
    QString className;
    bool visibleOnly = false;
    bool fields = false;
};

qreal pixelRatio(const QWidget *w)
{
    const QWindow *handle = w->window()->windowHandle();
    return handle ? handle->devicePixelRatio() : 1.0;
}

bool trulyVisible(const QWidget *w, const QRect &local)
{
    return w->isVisible() && !local.isEmpty() && !w->visibleRegion().isEmpty() && w->window()->isVisible();
}

// Whether a click at the centre of `local` (in `w`'s coordinates) would reach `w`.
bool reaches(const QWidget *w, const QRect &local)
{
    if (local.isEmpty())
        return false;
    const QWidget *under = QApplication::widgetAt(w->mapToGlobal(local.center()));
    return under && (under == w || w->isAncestorOf(under));
}

bool isEditable(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || w->inherits("QAbstractSpinBox"))
        return true;
    if (w->testAttribute(Qt::WA_InputMethodEnabled) && w->inputMethodQuery(Qt::ImEnabled).toBool()
        && !qobject_cast<const QComboBox *>(w))
        return true;
    auto *combo = qobject_cast<const QComboBox *>(w);
    return combo && combo->isEditable();
}

QJsonObject describe(const QWidget *w, const QRect &local, const QString &text, bool item);

// A labelled box around a field is named by its view key; the field inside is what takes the text.
void describeField(const QWidget *w, QJsonObject &o)
{
    const QList<QWidget *> inside = w->findChildren<QWidget *>();
    for (const QWidget *child : inside) {
        if (isEditable(child) && child->isVisible()) {
            o.insert(QStringLiteral("field"), describe(child, child->rect(), widgetText(child), false));
            return;
        }
    }
}

QJsonObject describe(const QWidget *w, const QRect &local, const QString &text, bool item)
{
    const qreal ratio = pixelRatio(w);
    const QPoint topLeft = w->mapToGlobal(local.topLeft());
    QJsonObject o;
    o.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
    o.insert(QStringLiteral("name"), w->objectName());
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("accessibleName"), w->accessibleName());
    o.insert(QStringLiteral("x"), qRound(topLeft.x() * ratio));
    o.insert(QStringLiteral("y"), qRound(topLeft.y() * ratio));
    o.insert(QStringLiteral("width"), qRound(local.width() * ratio));
    o.insert(QStringLiteral("height"), qRound(local.height() * ratio));
    const bool visible = trulyVisible(w, local);
    o.insert(QStringLiteral("visible"), visible);
    o.insert(QStringLiteral("hit"), visible && reaches(w, local));
    o.insert(QStringLiteral("enabled"), w->isEnabled());
    o.insert(QStringLiteral("focused"), !item && QApplication::focusWidget() == w);
    if (auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable())
        o.insert(QStringLiteral("checked"), b->isChecked());
    o.insert(QStringLiteral("window"), QString::number(quint64(w->window()->internalWinId())));
    o.insert(QStringLiteral("item"), item);
    o.insert(QStringLiteral("editable"), !item && isEditable(w));
    if (!item && w->inherits("qv::SegmentedButton"))
        o.insert(QStringLiteral("segments"), QJsonArray::fromStringList(w->property("segments").toStringList()));
    return o;
}

bool textMatches(const Query &q, const QStringList &texts)
{
    for (const QString &t : texts) {
        const QString plain = withoutMnemonic(t);
        const bool exact = q.text.isNull() || t == q.text || plain == q.text;
        const bool contains = q.textContains.isNull() || plain.contains(q.textContains);
        if (exact && contains)
            return true;
    }
    return false;
}

bool widgetMatches(const Query &q, const QWidget *w, const QString &text)
{
    if (!q.name.isNull() && w->objectName() != q.name)
        return false;
    if (!q.className.isNull() && !w->inherits(q.className.toLatin1().constData()))
        return false;
    if (q.text.isNull() && q.textContains.isNull())
        return true;
    QStringList texts{text, w->accessibleName()};
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        texts << e->placeholderText();
    if (auto *e = qobject_cast<const QTextEdit *>(w))
        texts << e->placeholderText();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        texts << e->placeholderText();
    return textMatches(q, texts);
}

// Tabs and view rows are no widgets; they match by their text and by their bar's or view's name.
void collectItems(const Query &q, const QWidget *w, QJsonArray &out)
{
    if (!q.name.isNull() && w->objectName() != q.name)
        return;
    if (!q.className.isNull() && !w->inherits(q.className.toLatin1().constData()))
        return;
    if (auto *bar = qobject_cast<const QTabBar *>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = bar->tabText(i);
            if ((!q.text.isNull() || !q.textContains.isNull()) && !textMatches(q, {text}))
                continue;
            QJsonObject o = describe(bar, bar->tabRect(i), text, true);
            o.insert(QStringLiteral("checked"), bar->currentIndex() == i);
            out.append(o);
        }
    } else if (auto *view = qobject_cast<const QAbstractItemView *>(w)) {
        const QAbstractItemModel *model = view->model();
        if (!model)
            return;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int column = 0; column < model->columnCount(root); ++column) {
                const QModelIndex index = model->index(row, column, root);
                const QString text = index.data(Qt::DisplayRole).toString();
                if ((!q.text.isNull() || !q.textContains.isNull()) && !textMatches(q, {text}))
                    continue;
                // The rectangle is the viewport's; describe it through the viewport.
                QRect rect = view->visualRect(index).intersected(view->viewport()->rect());
                QJsonObject o = describe(view->viewport(), rect, text, true);
                o.insert(QStringLiteral("class"), QString::fromLatin1(view->metaObject()->className()));
                o.insert(QStringLiteral("name"), view->objectName());
                o.insert(QStringLiteral("row"), row);
                o.insert(QStringLiteral("column"), column);
                out.append(o);
            }
        }
    }
}

QJsonArray find(const Query &q)
{
    QJsonArray out;
    // Tree order: every top-level widget, then its descendants depth first.
    std::function<void(QWidget *)> walk = [&](QWidget *w) {
        const QRect local = w->rect();
        const QString text = widgetText(w);
        if (widgetMatches(q, w, text)) {
            QJsonObject o = describe(w, local, text, false);
            if (q.fields && !o.value(QStringLiteral("editable")).toBool())
                describeField(w, o);
            if (!q.visibleOnly || o.value(QStringLiteral("visible")).toBool())
                out.append(o);
        }
        const qsizetype before = out.size();
        collectItems(q, w, out);
        if (q.visibleOnly) {
            for (qsizetype i = out.size() - 1; i >= before; --i)
                if (!out.at(i).toObject().value(QStringLiteral("visible")).toBool())
                    out.removeAt(i);
        }
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
                walk(cw);
    };
    for (QWidget *top : QApplication::topLevelWidgets())
        walk(top);
    return out;
}

QJsonArray windows()
{
    QJsonArray out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        const qreal ratio = pixelRatio(top);
        const QRect g = top->geometry();
        QJsonObject o;
        o.insert(QStringLiteral("id"), QString::number(quint64(top->internalWinId())));
        o.insert(QStringLiteral("title"), top->windowTitle());
        o.insert(QStringLiteral("x"), qRound(g.x() * ratio));
        o.insert(QStringLiteral("y"), qRound(g.y() * ratio));
        o.insert(QStringLiteral("width"), qRound(g.width() * ratio));
        o.insert(QStringLiteral("height"), qRound(g.height() * ratio));
        o.insert(QStringLiteral("visible"), top->isVisible());
        o.insert(QStringLiteral("active"), top->isActiveWindow());
        o.insert(QStringLiteral("class"), QString::fromLatin1(top->metaObject()->className()));
        o.insert(QStringLiteral("name"), top->objectName());
        o.insert(QStringLiteral("popup"), top->windowType() == Qt::Popup);
        out.append(o);
    }
    return out;
}

// The topmost shown route host of the active window's navigator: the navigator raises each route
// it pushes, so the last shown child is on top.
QWidget *topRouteHost()
{
    // The active window; just after another window closed (a file dialog) none may be active yet.
    QWidget *window = QApplication::activeWindow();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (!window && top->isVisible() && top->windowType() != Qt::Popup && top->inherits("qv::MainWindow"))
            window = top;
    if (!window)
        return nullptr;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *nav : all) {
        if (!nav->inherits("qv::Navigator") || !nav->isVisible())
            continue;
        const QObjectList children = nav->children();
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            if (auto *host = qobject_cast<QWidget *>(children[i]); host && host->isVisible())
                return host;
    }
    return nullptr;
}

QJsonObject keys()
{
    QJsonObject out{{QStringLiteral("ok"), true}};
    QWidget *focus = QApplication::focusWidget();
    out.insert(QStringLiteral("focus"), focus ? QJsonValue(describe(focus, focus->rect(), widgetText(focus), false))
                                              : QJsonValue(QJsonValue::Null));
    QWidget *host = topRouteHost();
    out.insert(QStringLiteral("route"), host ? host->objectName() : QString());
    out.insert(QStringLiteral("default"), QJsonValue(QJsonValue::Null));
    if (!host)
        return out;
    // The innermost screen around the focus that declares a default action, else the outermost.
    QWidget *screen = nullptr;
    for (QWidget *w = focus; w && (w == host || host->isAncestorOf(w)) && !screen; w = w->parentWidget())
        if (w->property("qvDefaultAction").isValid() && w->isVisible())
            screen = w;
    if (!screen) {
        const auto depth = [host](const QWidget *w) {
            int d = 0;
            for (; w && w != host; w = w->parentWidget())
                ++d;
            return d;
        };
        const QList<QWidget *> inside = host->findChildren<QWidget *>();
        for (QWidget *w : inside)
            if (w->property("qvDefaultAction").isValid() && w->isVisible() && (!screen || depth(w) < depth(screen)))
                screen = w;
    }
    if (!screen)
        return out;
    const QString declared = screen->property("qvDefaultAction").toString();
    out.insert(QStringLiteral("defaultAction"), declared);
    if (!declared.isEmpty() && declared != QLatin1String("(action)"))
        if (auto *button = screen->findChild<QAbstractButton *>(declared))
            out.insert(QStringLiteral("default"), describe(button, button->rect(), widgetText(button), false));
    return out;
}

QJsonObject answer(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (!doc.isObject())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error.errorString()}};
    const QJsonObject request = doc.object();
    const QString op = request.value(QStringLiteral("op")).toString();
    auto field = [&](const char *key) {
        const QJsonValue v = request.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    if (op == QLatin1String("find") || op == QLatin1String("dump")) {
        Query q;
        if (op == QLatin1String("find")) {
            q.name = field("name");
            q.text = field("text");
            q.textContains = field("textContains");
            q.className = field("class");
            q.visibleOnly = request.value(QStringLiteral("visibleOnly")).toBool();
            q.fields = true;
        } else {
            q.visibleOnly = true;
        }
        return {{QStringLiteral("ok"), true}, {QStringLiteral("matches"), find(q)}};
    }
    if (op == QLatin1String("fit"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("problems"), qv::probe::fitProblems()}};
    if (op == QLatin1String("controls"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("items"), qv::probe::controlStates()}};
    if (op == QLatin1String("colours"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("items"), qv::probe::ownColourList()}};
    if (op == QLatin1String("controlTexts"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("items"), qv::probe::shownControlTexts()}};
    if (op == QLatin1String("switchLabels"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("items"), qv::probe::switchLabels()}};
    if (op == QLatin1String("palette"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("items"), qv::probe::paletteColours()}};
    if (op == QLatin1String("keys"))
        return keys();
    if (op == QLatin1String("windows"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("windows"), windows()}};
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("unknown op: ") + op}};
}

void serve(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line.isEmpty())
            continue;
        socket->write(QJsonDocument(answer(line)).toJson(QJsonDocument::Compact) + '\n');
    }
}

void startProbe()
{
    const QByteArray path = qgetenv("QV_PROBE_SOCKET");
    if (path.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Processes the host starts must not open a second server at the same path.
    qunsetenv("QV_PROBE_SOCKET");
    auto *server = new QLocalServer(QCoreApplication::instance());
    server->setObjectName(QStringLiteral("qv_e2e_probe"));
    QLocalServer::removeServer(QString::fromLocal8Bit(path));
    if (!server->listen(QString::fromLocal8Bit(path))) {
        qWarning("e2e probe: cannot listen at %s: %s", path.constData(), qPrintable(server->errorString()));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { serve(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            serve(socket);
        }
    });
}

// Runs when the application object is made; the server opens once its event loop turns, when the
// QApplication is whole.
void scheduleProbe()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &startProbe, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleProbe)
