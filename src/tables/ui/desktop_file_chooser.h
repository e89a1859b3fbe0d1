#pragma once

#include "tables/import/file_chooser.h"

#include <QString>
#include <QStringList>

namespace qv {

// The file chooser of the desktop: the platform's file dialog, opened window-modal over the
// window of the caller's context and awaited without a nested event loop. The filter lists every
// extension in lower and upper case, so "DATA.CSV" is offered next to "data.csv". A dialog whose
// window closes before an answer gives nothing.
class DesktopFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<ChosenFile>> chooseFile(QObject *context, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> chooseDirectory(QObject *context) override;
};

// The name filter for these extensions (without the dot), each in lower and upper case:
// "Files (*.csv *.CSV *.xlsx *.XLSX)".
QString fileDialogFilter(const QStringList &extensions);

} // namespace qv
