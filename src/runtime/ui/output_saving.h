#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace qv {

enum class OutputSaveResult { saved, skipped, failed };

// Copies a staged output file into `directory` under `name`: written to a temporary name there
// first and renamed into place, so a failed write never leaves half a file under the real name. A
// file of that name is replaced only after the user answered "Replace" (else skipped). A failure
// shows the error dialog naming the file and the reason.
QCoro::Task<OutputSaveResult> saveOutputCopy(QWidget *context, QString stagedFile, QString directory, QString name);

} // namespace qv
