/*
 * Opens screens, built modals and error messages as routes of the navigator found from a context
 * widget, through coroutines that complete when the route closes. For a built modal,
 * showAppDialog() pushes an empty frame, lets the builder make the content, and then hands the
 * buttons to a ModalActions object owned by that frame. This object runs the save, closes the
 * route when it succeeds and keeps it open when it fails. Without a mounted navigator nothing
 * opens and the task completes at once.
 */
#include "ui/common/navigation/dialogs.h"

#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/bottom_sheet.h"
#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/dialog_card.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/save_refused.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace qv {

namespace {

// Width of the error dialog's text column.
constexpr int kErrorDialogWidth = 420;
// Longest message shown whole; a backend may answer with a whole web page.
constexpr qsizetype kErrorMessageLimit = 4000;

// The Cancel and Save buttons of one modal and what they do.
class ModalActions : public QObject {
public:
    // Being a child of the frame, this object is deleted together with the modal's widgets.
    ModalActions(AppDialogOptions options, QWidget *frame)
        : QObject(frame), m_options(std::move(options)), m_frame(frame)
    { }

    void setRoute(Route *route) { m_route = route; }
    void setButtons(QPushButton *cancelButton, QPushButton *saveButton)
    {
        m_cancel = cancelButton;
        m_save = saveButton;
        // Either button may be null: the actions can be switched off, or its text left empty.
        if (m_cancel)
            QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { doCancel(); });
        // A click handler cannot await, so the save runs on as a detached task.
        if (m_save)
            QObject::connect(m_save, &QPushButton::clicked, this, [this] { runDetached(doSave()); });
        sync();
    }

    void sync()
    {
        // The order matters: while a save runs, canSave is not asked at all.
        if (m_save)
            m_save->setEnabled(!m_saving && (!m_options.canSave || m_options.canSave()));
    }

    Rebuild rebuild()
    {
        // Content or a running save may keep this function longer than the modal exists; a call
        // then does nothing.
        QPointer<ModalActions> self(this);
        return [self] {
            if (self)
                self->sync();
        };
    }

private:
    void doCancel()
    {
        // Only the Cancel button comes through here. Escape and a click outside close the route
        // directly, without running onCancel.
        if (m_options.onCancel)
            m_options.onCancel();
        if (m_route)
            m_route->close();
    }

    QCoro::Task<void> doSave()
    {
        // This object can be deleted while the coroutine is suspended, so its survival is tracked
        // from outside its members.
        QPointer<ModalActions> self(this);
        if (m_options.onSave) {
            // No second save while the first one runs (it would store twice).
            m_saving = true;
            sync();
            QString failure;
            bool saved = false;
            try {
                // The call is inside the try too, so an onSave that throws before it returns a
                // task counts as a failed save.
                auto save = m_options.onSave(m_frame, rebuild());
                co_await save;
                saved = true;
            } catch (const SaveRefused &) {
                // Told already; the modal stays open for another try.
            } catch (const std::exception &e) {
                // The text is only stored here, because co_await is not allowed inside a catch
                // handler.
                failure = QString::fromUtf8(e.what());
            }
            // The modal can be dismissed while the save is running, which deletes this object. No
            // member may be touched before this check.
            if (!self)
                co_return;
            m_saving = false;
            if (!saved) {
                // Save is enabled again before the error dialog opens, so the modal is ready for
                // another try once that closes.
                sync();
                // The text is empty after SaveRefused, so no second message appears for it.
                if (!failure.isEmpty() && m_frame) {
                    auto shown = showErrorDialog(m_frame, failure);
                    co_await shown;
                }
                co_return;
            }
        }
        if (m_route)
            m_route->close();
    }

    AppDialogOptions m_options;
    QPointer<QWidget> m_frame;
    QPointer<Route> m_route;
    QPointer<QPushButton> m_cancel;
    QPointer<QPushButton> m_save;
    bool m_saving = false;
};

} // namespace

QCoro::Task<QVariant> openScreen(QWidget *context, bool asDialog, QWidget *screen, const QString &routeName)
{
    // A closed route's widgets still sit under the navigator until they are deleted; isMounted()
    // turns such a context away, where of() alone would accept it.
    Navigator *nav = Navigator::isMounted(context) ? Navigator::of(context) : nullptr;
    if (!nav) {
        // The screen is owned from the call on, so it must be disposed of even when it is not
        // opened.
        screen->deleteLater();
        co_return QVariant();
    }
    RouteSpec spec;
    spec.name = routeName;
    if (!asDialog) {
        spec.kind = RouteKind::Page;
        co_return co_await nav->open(screen, spec);
    }
    spec.kind = RouteKind::Dialog;
    spec.dismissible = true;
    // A screen that draws its own dialog frame (the tabbed scaffold) is placed as it is.
    if (screen->property("qvOwnDialogFrame").toBool())
        co_return co_await nav->open(screen, spec);
    auto *card = new DialogCard;
    card->setContent(screen);
    co_return co_await nav->open(card, spec);
}

QCoro::Task<QVariant> showAppDialog(DialogBuilder builder, QWidget *context, bool asDialog, AppDialogOptions options)
{
    Navigator *nav = Navigator::isMounted(context) ? Navigator::of(context) : nullptr;
    if (!nav)
        co_return QVariant();
    // Copied out because the options are moved into ModalActions below; the same goes for the
    // width and height.
    const bool showActions = options.showActions;
    const QString cancelText = options.cancelText;
    const QString saveText = options.saveText;

    RouteSpec spec;
    spec.dismissible = true;
    QWidget *frame = nullptr;
    DialogCard *card = nullptr;
    BottomSheet *sheet = nullptr;
    if (asDialog) {
        spec.kind = RouteKind::Dialog;
        card = new DialogCard;
        frame = card;
    } else {
        spec.kind = RouteKind::Sheet;
        spec.sheetFullHeight = options.fullHeightSheet;
        spec.sheetFillHeight = options.fillHeight;
        spec.sheetMaxHeight = options.sheetMaxHeight;
        sheet = new BottomSheet(options.sheetHandle);
        frame = sheet;
    }
    const int width = options.width;
    const int maxHeight = options.maxHeight;
    auto *actions = new ModalActions(std::move(options), frame);

    QPushButton *cancel = nullptr;
    QPushButton *save = nullptr;
    if (showActions) {
        if (!cancelText.isEmpty())
            cancel = makeButton(cancelText, ButtonVariant::Text);
        if (!saveText.isEmpty())
            save = makeButton(saveText, asDialog ? ButtonVariant::Text : ButtonVariant::Filled);
        if (cancel)
            cancel->setObjectName(QStringLiteral("cancelButton"));
        if (save)
            save->setObjectName(QStringLiteral("saveButton"));
    }

    // Pushed before the builder runs, so that the frame it receives already lies inside the new
    // route and can be used to open or close routes.
    Route *route = nav->push(frame, spec);
    actions->setRoute(route);
    QWidget *content = builder(frame, actions->rebuild());

    if (card) {
        // The card needs a widget to place, so a builder that returns null gets an empty one.
        card->setContent(content ? content : new QWidget);
        card->setContentWidth(width);
        card->setContentMaxHeight(maxHeight);
        // A missing button leaves a gap in a card: without Save, Cancel keeps its usual place
        // instead of moving to the right edge.
        if (showActions) {
            if (cancel)
                card->addAction(cancel);
            else
                card->addActionSpace();
            if (save)
                card->addAction(save);
            else
                card->addActionSpace();
        }
    } else {
        if (showActions) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            if (cancel)
                row->addWidget(cancel);
            // Keeps Cancel at the left edge and Save at the right, even when one of them is
            // missing.
            row->addStretch(1);
            if (save)
                row->addWidget(save);
            sheet->body()->addLayout(row);
            sheet->body()->addSpacing(5);
        }
        if (content)
            sheet->body()->addWidget(content, 1);
        if (!spec.sheetFillHeight)
            sheet->body()->addStretch(0);
    }
    // Only now, with the content built, is canSave first asked. A rebuild called from within the
    // builder finds no Save button yet and changes nothing.
    actions->setButtons(cancel, save);
    if (save)
        setDefaultAction(frame, save);
    // push() chose the focus while the frame was still empty, so the choice is made again with the
    // content in place.
    route->focusFirst();
    // Content added to a sheet that is already shown appears on the next turn of the event loop;
    // its first text input takes the focus then.
    QPointer<Route> opened(route);
    QTimer::singleShot(0, route, [opened] {
        if (opened)
            opened->focusFirst();
    });
    co_return co_await route->result();
}

QCoro::Task<void> showErrorDialog(QWidget *context, const QString &message)
{
    Navigator *nav = Navigator::isMounted(context) ? Navigator::of(context) : nullptr;
    if (!nav)
        co_return;
    auto *card = new DialogCard;
    card->setTitle(QStringLiteral("Error"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = new QLabel(QStringLiteral("Message:"), body);
    caption->setProperty("textStyle", QStringLiteral("label"));
    auto *text = new QLabel(body);
    // Backend answers and failure texts are shown as they are, never as markup.
    text->setTextFormat(Qt::PlainText);
    text->setText(message.size() > kErrorMessageLimit ? message.left(kErrorMessageLimit) + QChar(0x2026) : message);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("errorMessage"));
    column->addWidget(caption);
    column->addWidget(text);
    column->addStretch(1);
    // Scrollable, so a long message stays readable when the card gets less height than the text
    // wants.
    card->setContent(body, true);
    // Takes off the 40 pixels the navigator keeps free on each side and the card's own padding of
    // 24 on each side. A navigator 500 wide leaves 372, which is used; one 1000 wide leaves 872,
    // cut to 420; one 300 wide leaves 172, raised to 200.
    const int availableWidth = nav->width() - 2 * 40 - 48;
    card->setContentWidth(std::max(200, std::min(kErrorDialogWidth, availableWidth)));
    auto *done = makeButton(QStringLiteral("Done"), ButtonVariant::Text);
    done->setObjectName(QStringLiteral("doneButton"));
    card->addAction(done);
    setDefaultAction(card, done);

    RouteSpec spec;
    spec.kind = RouteKind::Dialog;
    spec.dismissible = false;
    Route *route = nav->push(card, spec);
    QPointer<Route> guard(route);
    QObject::connect(done, &QPushButton::clicked, route, [guard] {
        if (guard)
            guard->close();
    });
    co_await route->result();
}

void popDialogRoute(QWidget *context, const QVariant &value)
{
    // Closes the top route even when the context belongs to a lower one. pop() leaves a page that
    // is the only route in place.
    if (Navigator *nav = Navigator::of(context))
        nav->pop(value);
}

} // namespace qv
