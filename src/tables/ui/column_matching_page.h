#pragma once

#include "core/model/column_definition.h"
#include "tables/ui/run_wizard_page.h"

#include <QList>
#include <QStringList>

namespace qv {

// The column matching page of a file run: one card per input column of the pipeline, whose
// switch says whether the column is fed from the file, from which file column ("File column",
// with a preview of its first rows) and, for number and date columns, what a value that does not
// convert does ("Invalid data handling"). Every change edits the record's mappings in place and
// rebuilds the page. The file's header names are taken once, when the page opens (which also
// brings the mappings up to date and logs "OpenColumnMatcher").
class ColumnMatchingPage : public RunWizardPage {
    Q_OBJECT
public:
    ColumnMatchingPage(RunPageValues values, RunPageNext next, QWidget *parent = nullptr);

    // The file column choices: one text column per header, its position ("0", "1", ...) as id,
    // an empty header named "Column " and its position.
    QList<ColumnDefinition> fileColumnChoices() const;
    const QStringList &headers() const { return m_headers; }

protected:
    void buildContent(QWidget *body, QVBoxLayout *column) override;

private:
    QWidget *buildCard(const ColumnDefinition &inputColumn, QWidget *parent);

    QStringList m_headers;
};

// The "Preview data" sheet (a dialog in the wide layout): the first kPreviewRows data rows of the
// source, each its number from 1 and its cell in `fileColumn` on one line. Completes when closed.
QCoro::Task<void> showColumnPreview(QWidget *context, std::shared_ptr<InputSource> source, int fileColumn,
                                    bool asDialog);

inline constexpr int kPreviewRows = 50;

} // namespace qv
