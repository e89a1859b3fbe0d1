#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

struct ExportWorkbook;

// One output file of a run. The content is made on demand: `openBytes` gives it in memory (the
// output viewer), `prepare` writes it as the staged file (saving). Shared, because the run dialog
// lists the output while its actions still refer to it.
struct RunOutput {
    // Writes the staged file and sets `stagedFile`; a write failure is thrown to the awaiting caller.
    std::function<QCoro::Task<void>()> prepare;
    // The complete file content, without touching the disk.
    std::function<QByteArray()> openBytes;
    QString stagedFile;
    // Set by the run engine once `prepare` has run.
    bool prepared = false;
    // "csv", "json" or "xlsx"; the viewer reads the bytes back as this kind of input.
    QString kind;

    explicit RunOutput(QString fileKind = {}) : kind(std::move(fileKind)) { }
};

using RunOutputPtr = std::shared_ptr<RunOutput>;

// Creates `path` (and its missing parent directories), replacing any earlier content, with `parts`
// one after another, each given back once written. Throws ExportError with the file system's reason.
void writeStagedFile(const QString &path, std::vector<QByteArray> &&parts);

// The prepare action of an XLSX output: the workbook's encoding (encodeExportWorkbook) as the staged
// file. The output's actions share the workbook, so it lives as long as the output can be saved.
QCoro::Task<void> writeWorkbookOutput(std::weak_ptr<RunOutput> output, QString path,
                                      std::shared_ptr<const ExportWorkbook> workbook);

} // namespace qv
