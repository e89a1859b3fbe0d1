/*
 * Lets the user choose where a table comes from and hands the loaded source to the caller's
 * handler. The chooser starts one of two flows, a file pick or an empty source, and both end in
 * the five-argument loadInputSource, which shows progress, reports a failure or calls the handler.
 * The started flows outlive the chooser, so they hang on the widget that opened it. Widgets can be
 * destroyed while a step is awaited, so QPointers are checked before the widget is used again.
 */
#include "tables/ui/input_source_chooser.h"

#include "platform/channel/detached_task.h"
#include "tables/import/import_error.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

void logEvent(const InputSourceServices &services, const QString &name)
{
    if (services.analytics)
        services.analytics->logAnalyticsEvent(name);
}

QPushButton *chooserButton(const QString &text, const QString &key, QWidget *parent)
{
    auto *b = makeButton(text, ButtonVariant::Tonal, parent);
    b->setObjectName(key);
    b->setAccessibleName(text);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

QCoro::Task<void> chooseInputSource(QWidget *context, bool asDialog, InputSourceServices services, bool allowEmpty,
                                    InputSourceHandler onSource)
{
    logEvent(services, QStringLiteral("OpenSelector"));
    // The buttons close the chooser; what they start runs from the screen that opened it.
    QPointer<QWidget> opener(context);
    AppDialogOptions options;
    options.showActions = false;
    // The chooser is as high as its buttons, whatever their font and the window's size.
    options.fillHeight = false;
    // Captures by value, because the button handlers built here run later and need their own
    // copies of the services and of the handler.
    const DialogBuilder builder = [=](QWidget *dialog, const Rebuild &) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("input_source_chooser"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addSpacing(asDialog ? 5 : 20);
        QPointer<QWidget> modal(dialog);
        auto *local = chooserButton(QStringLiteral("Local File"), QStringLiteral("run_local"), content);
        QObject::connect(local, &QPushButton::clicked, content, [=] {
            logEvent(services, QStringLiteral("OpenFilePicker"));
            // Closing the chooser comes first, so that the progress overlay and any error appear
            // over the opener. The flow is detached because this slot cannot await it, and it is
            // not started once the opener is gone.
            if (modal)
                popDialogRoute(modal);
            if (opener)
                runDetached(pickInputFile(opener, services, onSource));
        });
        column->addWidget(local);
        if (allowEmpty) {
            column->addSpacing(20);
            auto *empty = chooserButton(QStringLiteral("Empty Table"), QStringLiteral("run_empty"), content);
            QObject::connect(empty, &QPushButton::clicked, content, [=] {
                if (modal)
                    popDialogRoute(modal);
                if (opener)
                    runDetached(chooseEmptySource(opener, onSource));
            });
            column->addWidget(empty);
        }
        column->addSpacing(asDialog ? 5 : 50);
        return content;
    };
    co_await showAppDialog(builder, context, asDialog, options);
}

QCoro::Task<void> pickInputFile(QWidget *context, InputSourceServices services, InputSourceHandler onSource)
{
    QPointer<QWidget> self(context);
    if (!services.fileChooser)
        co_return;
    std::optional<ChosenFile> file;
    {
        // The overlay stays up while the file dialog is awaited and closes before the outcome is
        // looked at, so a cancelled choice also takes it down.
        const ProgressHandle overlay = showProgressDialog(context);
        const QStringList extensions{QStringLiteral("csv"), QStringLiteral("xlsx")};
        file = co_await services.fileChooser->chooseFile(context, extensions);
        overlay.close();
    }
    logEvent(services, QStringLiteral("FinishFilePicker"));
    // No file means nothing was chosen; a null self means the screen went away while the dialog
    // was open. Either way nothing is loaded.
    if (!file || !self)
        co_return;
    // Only the stream is moved out of the file, so its name can still be read in the same call
    // whatever the order in which the arguments are evaluated.
    co_await loadInputSource(self, fileExtensionOf(file->name), file->name, std::move(file->stream), onSource);
}

QCoro::Task<void> chooseEmptySource(QWidget *context, InputSourceHandler onSource)
{
    // There is no file to read, so the stream is null and the kind alone tells the loader what to
    // make.
    co_await loadInputSource(context, QStringLiteral("temp"), QStringLiteral("Empty"), nullptr, onSource);
}

QCoro::Task<void> loadInputSource(QWidget *context, QString kind, QString name, std::unique_ptr<ByteStream> stream,
                                  InputSourceHandler onSource)
{
    QPointer<QWidget> self(context);
    std::shared_ptr<InputSource> source;
    QString failure;
    {
        const ProgressHandle overlay = showProgressDialog(context);
        // C++ forbids co_await inside a catch handler, so the message is kept in `failure` and the
        // error dialog waits until the overlay has closed. A null source, the answer for an
        // unknown kind, takes the same path with a fixed message.
        try {
            source = co_await qv::loadInputSource(kind, std::move(stream));
            if (!source)
                failure = QStringLiteral("Only CSV and XLSX files can be loaded.");
        } catch (const ImportError &e) {
            failure = e.message();
        }
        overlay.close();
    }
    // Loading may outlast the screen; then neither the error nor the source has a context to go
    // to, and the loaded source is dropped.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        co_await showErrorDialog(self, failure);
        co_return;
    }
    if (onSource)
        co_await onSource(self, name, source);
}

} // namespace qv
