#pragma once

#include "tables/ui/run_wizard_page.h"

namespace qv {

// The data range page, the run wizard's first page for a CSV or XLSX file: the sheet ("Select
// sheet", for a workbook of two or more sheets), the rows and columns to skip, whether the first
// row names the columns, and the limit of rows of the run. Every control writes the record's
// `loadConfig` and `limit` at once; the two switches rebuild the page. A workbook's record that
// names no sheet of it gets the first sheet on every build.
class FileRunSetupPage : public RunWizardPage {
    Q_OBJECT
public:
    FileRunSetupPage(RunPageValues values, RunPageNext next, QWidget *parent = nullptr);

    static constexpr qint64 kDefaultLimit = 100;

protected:
    void buildContent(QWidget *body, QVBoxLayout *column) override;
};

// The row count page, the only set-up page of a run from an empty table: "Row count" (key
// "empty_rows_input"); an empty field means 100, and more than kMaxBlankRows means that many,
// as its note says.
class EmptyTableRunSetupPage : public RunWizardPage {
    Q_OBJECT
public:
    EmptyTableRunSetupPage(RunPageValues values, RunPageNext next, QWidget *parent = nullptr);

    static constexpr int kMaxBlankRows = 1'000'000;
    static constexpr int kDefaultRowCount = 100;

protected:
    void buildContent(QWidget *body, QVBoxLayout *column) override;
};

} // namespace qv
