/*
 * Lets the user choose how to share a pipeline and then carries out the choice. The buttons of the
 * sheet start nothing themselves: they close it with "code" or "link", and the coroutine that
 * awaited the sheet reads that answer and opens the matching flow on the original screen. The code
 * flow asks the store under a progress overlay and ends in either a dialog with the code or an
 * error. The context is held through a guarded pointer, since it may be destroyed while a
 * coroutine waits.
 */
#include "services/ui/share_sheet.h"

#include "platform/channel/detached_task.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "services/service_ui.h"
#include "services/ui/share_settings_form.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

QLabel *smallGrey(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("textStyle", QStringLiteral("caption"));
    // Wrapping lets the long explanations follow the width of the sheet instead of widening it.
    label->setWordWrap(true);
    return label;
}

} // namespace

// Returned without a parent, so the caller has to give it an owner; shareWithCode does so by
// setting it in a scroll area. The Close button works once the widget sits inside a dialog route.
QWidget *shareCodeContent(const QString &code)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("shareCodeDialog"));
    box->setFixedWidth(300);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Share pipeline"), box);
    title->setProperty("textStyle", QStringLiteral("title"));
    column->addWidget(title);
    column->addSpacing(16);
    column->addWidget(new QLabel(QStringLiteral("Your share code is:"), box));
    column->addSpacing(10);
    auto *shown = new QLabel(code, box);
    shown->setObjectName(QStringLiteral("share_code_value"));
    // A QLabel otherwise guesses whether its text is rich text, and a code that looked like markup
    // would not be shown literally.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setStyleSheet(QStringLiteral("QLabel { font-size: 22px; font-weight: 700; }"));
    column->addWidget(shown);
    column->addSpacing(10);
    // The code comes from the backend: escaped, so the bold run never renders markup of its own.
    auto *how = new QLabel(box);
    how->setObjectName(QStringLiteral("share_code_instruction"));
    how->setTextFormat(Qt::RichText);
    how->setWordWrap(true);
    // Rich text is needed here for the bold part alone. For the code "ab12" it reads "@ab12", the
    // form in which the user has to enter it.
    how->setText(QStringLiteral("Your code will expire in 30 minutes. To use this code please enter <b>@%1 </b>as "
                                "pipeline name when creating new pipeline.")
                     .arg(code.toHtmlEscaped()));
    column->addWidget(how);
    column->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = makeButton(QStringLiteral("Close"), ButtonVariant::Text, box);
    close->setObjectName(QStringLiteral("share_code_close"));
    // The box is also the connection's context object, so the handler is disconnected when the box
    // is destroyed.
    QObject::connect(close, &QPushButton::clicked, box, [box] { popDialogRoute(box); });
    row->addWidget(close);
    column->addLayout(row);
    return box;
}

QCoro::Task<void> shareWithCode(PipelineCard card, QWidget *context)
{
    // Checked after the request. Without it, a screen closed in the meantime would be used as the
    // parent of the next dialog.
    QPointer<QWidget> guard(context);
    const std::shared_ptr<PipelineStore> store = storeOf(card);
    if (!store || !card.pipeline)
        co_return;
    QString code;
    QString failure;
    bool shown = false; // the store has already shown why
    {
        // The block ends the overlay's life before any dialog opens, on success as well as on
        // failure.
        ProgressHandle progress = showProgressDialog(context);
        try {
            code = co_await store->createShareCode(context, card.pipeline->id);
        } catch (const StoreError &e) {
            failure = e.message();
            // Only a StoreError can say that the user has already been told, and it does so by an
            // empty message. Another exception with an empty text leaves the flag false and gets
            // the fallback message below.
            shown = failure.isEmpty();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        progress.close();
    }
    if (!guard)
        co_return;
    if (shown)
        co_return;
    // The store gives a code or fails; an empty code without a failure is the fallback's only case.
    // The message is named first: GCC 12 destroys a conditional's result inside a co_await's operand
    // twice.
    if (code.isEmpty()) {
        const QString message =
            failure.isEmpty() ? QStringLiteral("No share code was created. Please try again later.") : failure;
        co_await showServiceError(guard, message);
        co_return;
    }
    AppDialogOptions options;
    // The content brings its own Close button, so the dialog's standard actions are left out.
    options.showActions = false;
    // The same 300 pixels as the fixed width of the content; change both together, or the content
    // is cut off or leaves a gap.
    options.width = 300;
    options.fillHeight = false;
    DialogBuilder builder = [code](QWidget *, const Rebuild &) {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(shareCodeContent(code));
        // Asks for the full height of the content, so the code and the instruction fit without
        // scrolling where the screen has the room.
        scroll->setMinimumHeight(scroll->widget()->sizeHint().height());
        return scroll;
    };
    // Shown as a dialog in both layouts, unlike the sheet, which follows the card's asDialog.
    co_await showAppDialog(std::move(builder), guard, true, options);
}

QCoro::Task<void> showShareSheet(PipelineCard card, QWidget *context)
{
    QPointer<QWidget> guard(context);
    AppDialogOptions options;
    options.showActions = false;
    options.maxHeight = 230;
    options.fillHeight = false;
    // Copied out, so the builder captures one flag instead of the whole card.
    const bool wide = card.asDialog;
    DialogBuilder builder = [wide](QWidget *, const Rebuild &) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("shareSheet"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addSpacing(wide ? 5 : 20);
        auto *code = makeButton(QStringLiteral("Share with code"), ButtonVariant::Filled, box);
        code->setObjectName(QStringLiteral("share_code"));
        // Closes with an answer instead of calling shareWithCode here, because the box goes away
        // with the sheet and could not serve as the context of what follows.
        QObject::connect(code, &QPushButton::clicked, box, [box] { popDialogRoute(box, QStringLiteral("code")); });
        column->addWidget(code);
        column->addWidget(
            smallGrey(QStringLiteral("Share pipelines easily by generating a temporary code. Others can use "
                                     "this code to create a new pipeline with the entire configuration "
                                     "copied automatically."),
                      box));
        column->addSpacing(15);
        auto *link = makeButton(QStringLiteral("Share with link"), ButtonVariant::Filled, box);
        link->setObjectName(QStringLiteral("share_link"));
        QObject::connect(link, &QPushButton::clicked, box, [box] { popDialogRoute(box, QStringLiteral("link")); });
        column->addWidget(link);
        column->addWidget(
            smallGrey(QStringLiteral("Grant read-only access by sharing a permanent link. Others can then "
                                     "view your pipeline's name, description, and run it directly from "
                                     "the link."),
                      box));
        column->addSpacing(wide ? 10 : 35);
        return box;
    };
    // The sheet closes first; the chosen way then opens over the screen that opened the sheet.
    const QVariant choice = co_await showAppDialog(std::move(builder), context, wide, options);
    // The screen may have been closed while the sheet was open; there is then nothing to open the
    // next step on.
    if (!guard)
        co_return;
    // The strings must match those the two buttons pass. A sheet dismissed without a choice
    // matches neither, and nothing further happens.
    if (choice.toString() == QLatin1String("code"))
        co_await shareWithCode(card, guard);
    else if (choice.toString() == QLatin1String("link"))
        co_await openShareSettings(card, guard);
}

} // namespace qv
