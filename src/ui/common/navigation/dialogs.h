#pragma once

#include "ui/common/navigation/save_refused.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <stdexcept>

namespace qv {

// Rebuild operation handed to dialog content: re-syncs the modal's own buttons (Save enabling)
// with the caller's state. Content that shows the caller's state re-syncs its own widgets.
using Rebuild = std::function<void()>;
// Makes the content of a dialog or sheet. `context` is a widget inside the new route (use it to
// open further routes or to close this one with popDialogRoute).
using DialogBuilder = std::function<QWidget *(QWidget *context, const Rebuild &rebuild)>;

struct AppDialogOptions {
    // Dialog form: the content's fixed width and maximum height.
    int width = 300;
    int maxHeight = 800;
    // Sheet form: the sheet's column takes all the height it is given (false: its content's).
    bool fillHeight = true;
    // Sheet form: the sheet may grow to the full window height (else 9/16 of it).
    bool fullHeightSheet = false;
    bool sheetHandle = false;
    std::optional<int> sheetMaxHeight;
    // Whether the Cancel and Save buttons are built at all; an empty text leaves that one out.
    bool showActions = true;
    QString cancelText = QStringLiteral("Cancel");
    QString saveText = QStringLiteral("Save");
    // Asked on every rebuild; Save is disabled while it answers false. Absent: always enabled.
    std::function<bool()> canSave;
    // Awaited when Save is pressed, before the modal closes; when it fails the modal stays open, and a
    // failure other than SaveRefused shows the error dialog with its text.
    std::function<QCoro::Task<void>(QWidget *context, const Rebuild &rebuild)> onSave;
    // Run when Cancel is pressed, before the modal closes.
    std::function<void()> onCancel;
};

// Opens `screen` from `context`: as a dismissible dialog over the current screen when `asDialog`,
// else pushed as a full page above it. Completes with the value the screen is closed with
// (invalid when it is simply closed). Takes ownership of `screen`.
QCoro::Task<QVariant> openScreen(QWidget *context, bool asDialog, QWidget *screen, const QString &routeName = {});

// Shows built content as a dialog card (`asDialog`) or a bottom sheet. Completes when the modal
// closes, with the value it was closed with.
QCoro::Task<QVariant> showAppDialog(DialogBuilder builder, QWidget *context, bool asDialog,
                                    AppDialogOptions options = {});

// Shows the message (plain text, never markup; past 4000 characters cut and marked with an
// ellipsis) in a dialog titled "Error" that only "Done" closes. Completes when it is closed.
QCoro::Task<void> showErrorDialog(QWidget *context, const QString &message);

// Closes the topmost route of the context's navigator, with an optional value.
void popDialogRoute(QWidget *context, const QVariant &value = {});

} // namespace qv
