#include "ui/common/navigation/default_action.h"

#include <QPointer>

namespace qv {

namespace {

const QString kDeclarationName = QStringLiteral("qv_default_action");

// One screen's declaration, a child of the screen.
class DefaultAction : public QObject {
public:
    explicit DefaultAction(QWidget *screen) : QObject(screen) { setObjectName(kDeclarationName); }

    QWidget *screen() const { return static_cast<QWidget *>(parent()); }

    QPointer<QAbstractButton> button;
    bool hasButton = false;
    std::function<void()> action;
    std::function<bool()> enabled;

    // Pressed or run now; false when it is not to be taken now (gone, hidden or disabled).
    bool trigger() const
    {
        if (hasButton) {
            if (!button || !button->isVisible() || !button->isEnabled())
                return false;
            button->click();
            return true;
        }
        if (!action || (enabled && !enabled()))
            return false;
        action();
        return true;
    }
};

DefaultAction *declarationOf(const QWidget *screen)
{
    for (QObject *child : screen->children())
        if (child->objectName() == kDeclarationName)
            if (auto *d = dynamic_cast<DefaultAction *>(child))
                return d;
    return nullptr;
}

DefaultAction *declare(QWidget *screen)
{
    DefaultAction *d = declarationOf(screen);
    if (!d)
        d = new DefaultAction(screen);
    d->button.clear();
    d->hasButton = false;
    d->action = {};
    d->enabled = {};
    return d;
}

int depthBelow(const QWidget *w, const QWidget *host)
{
    int depth = 0;
    for (; w && w != host; w = w->parentWidget())
        ++depth;
    return depth;
}

// The declaration Enter takes in `host`: the innermost shown screen around the focus, else the
// outermost shown one (the first in tree order of those as near to the host).
DefaultAction *find(QWidget *host, QWidget *focus)
{
    if (!host)
        return nullptr;
    if (focus && (focus == host || host->isAncestorOf(focus))) {
        for (QWidget *w = focus;; w = w->parentWidget()) {
            if (DefaultAction *d = declarationOf(w); d && w->isVisible())
                return d;
            if (w == host)
                break;
        }
    }
    DefaultAction *outermost = nullptr;
    int outermostDepth = 0;
    const QList<QObject *> all = host->findChildren<QObject *>(kDeclarationName);
    for (QObject *o : all) {
        auto *d = dynamic_cast<DefaultAction *>(o);
        if (!d || !d->screen()->isVisible())
            continue;
        const int depth = depthBelow(d->screen(), host);
        if (!outermost || depth < outermostDepth) {
            outermost = d;
            outermostDepth = depth;
        }
    }
    return outermost;
}

} // namespace

void setDefaultAction(QWidget *screen, QAbstractButton *button)
{
    DefaultAction *d = declare(screen);
    d->button = button;
    d->hasButton = true;
    // For those who look at the screen from outside (the end-to-end tests' probe).
    screen->setProperty("qvDefaultAction", button ? button->objectName() : QString());
}

void setDefaultAction(QWidget *screen, std::function<void()> action, std::function<bool()> enabled)
{
    DefaultAction *d = declare(screen);
    d->action = std::move(action);
    d->enabled = std::move(enabled);
    screen->setProperty("qvDefaultAction", QStringLiteral("(action)"));
}

void clearDefaultAction(QWidget *screen)
{
    if (DefaultAction *d = declarationOf(screen))
        delete d;
    screen->setProperty("qvDefaultAction", QVariant());
}

bool triggerDefaultAction(QWidget *host, QWidget *focus)
{
    DefaultAction *d = find(host, focus);
    if (!d)
        return false;
    d->trigger();
    return true;
}

QAbstractButton *defaultButton(QWidget *host, QWidget *focus)
{
    DefaultAction *d = find(host, focus);
    return d && d->hasButton ? d->button.data() : nullptr;
}

} // namespace qv
