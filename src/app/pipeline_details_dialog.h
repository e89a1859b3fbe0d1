#pragma once

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AppSession;

// Field limits of the details dialog, in characters.
inline constexpr int kPipelineNameLimit = 50;
inline constexpr int kPipelineDescriptionLimit = 600;

// The share code a new pipeline's whole name stands for ("@" and five lower-case letters or digits),
// or none.
std::optional<QString> shareCodeInName(const QString &name);

// Saves (name, description, redeemed).
using PipelineDetailsSave = std::function<QCoro::Task<void>(QString name, QString description, bool redeemed)>;

// The dialog (wide) or sheet (narrow) with "Name" (pipeline_name_input, at most 50 characters) and
// "Description" (pipeline_desc_input, at most 600), Cancel and Save; Save needs a name, any
// character counting. While a logged-in user creates (`isNew`), a name that is a share code redeems
// it behind the progress overlay, saves as redeemed and closes. Completes when the dialog closes.
QCoro::Task<void> showPipelineDetailsDialog(QWidget *context, bool asDialog, std::shared_ptr<AppSession> session,
                                            QString name, QString description, bool isNew, PipelineDetailsSave onSave);

// What the creation flow needs of the page that starts it.
struct NewPipelineHost {
    QWidget *context = nullptr; // the home page
    bool wide = false;
    std::shared_ptr<AppSession> session;
    std::function<void()> refreshHome;
};

// The creation of a pipeline: the details dialog, then the store's create behind the progress
// overlay (a failure shows the error dialog and opens nothing), then, in the narrow layout, the
// editor page of the new pipeline; completes after that page has closed.
QCoro::Task<void> startNewPipelineFlow(NewPipelineHost host);

} // namespace qv
