#pragma once

#include "tables/import/analytics_event_sink.h"
#include "tables/import/byte_stream.h"
#include "tables/import/file_chooser.h"
#include "tables/import/input_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

// What the chooser needs of the session: the native file dialog and where usage events go
// (either may be null: no file can be picked, nothing is logged).
struct InputSourceServices {
    std::shared_ptr<FileChooser> fileChooser;
    std::shared_ptr<AnalyticsEventSink> analytics;
};

// Receives a loaded source with the name it was loaded under (the file's name, or "Empty"), and
// the context of the screen that opened the chooser.
using InputSourceHandler =
    std::function<QCoro::Task<void>(QWidget *context, QString name, std::shared_ptr<InputSource> source)>;

// The input source chooser: "Local File" (key run_local) and, with `allowEmpty`, "Empty Table"
// (key run_empty). Logs "OpenSelector". Completes when the chooser has closed; the file choice and
// loading that a button starts go on by themselves and end in `onSource`.
QCoro::Task<void> chooseInputSource(QWidget *context, bool asDialog, InputSourceServices services, bool allowEmpty,
                                    InputSourceHandler onSource);

// Lets the user pick one CSV or XLSX file (behind the progress overlay), logging "OpenFilePicker"
// and "FinishFilePicker", then loads it as a source of the kind its extension names (letter case
// ignored) and passes it on. A cancelled dialog ends the flow.
QCoro::Task<void> pickInputFile(QWidget *context, InputSourceServices services, InputSourceHandler onSource);

// Passes an empty source named "Empty" on.
QCoro::Task<void> chooseEmptySource(QWidget *context, InputSourceHandler onSource);

// Loads the stream as a source of `kind` behind the progress overlay and passes it on under
// `name`. A file that cannot be loaded, or a kind that names no source, shows the error dialog and
// ends the flow.
QCoro::Task<void> loadInputSource(QWidget *context, QString kind, QString name, std::unique_ptr<ByteStream> stream,
                                  InputSourceHandler onSource);

} // namespace qv
