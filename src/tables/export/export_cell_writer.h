#pragma once

#include "core/table/formula_value.h"
#include "core/model/column_definition.h"
#include "core/model/export_column_config.h"
#include "core/table/table_column.h"
#include "tables/export/export_date_memo.h"
#include "tables/export/export_text_buffer.h"

#include <QString>

#include <optional>

namespace qv {

// Appends a value in compact JSON: empty as null, booleans, numbers (a whole real keeps ".0"),
// everything else as the string of its plain text. False, with nothing appended, for a number that
// is not finite, which JSON cannot hold.
bool appendJsonValue(ExportTextBuffer &out, const FormulaValue &value);

// Writes the cells of one exported column straight into a file's buffer, as formatCellForCsv and
// formatCellForJson say, with everything that depends on the column alone (codes, templates, the
// spreadsheet code of a date template) worked out once. Immutable after construction, so the rows
// of one column may be encoded on several threads at once.
class ExportCellWriter {
public:
    ExportCellWriter(const ColumnDefinition &column, const ExportColumnConfig &config);

    // Appends the CSV field of `value`. False, with the reason in `error`, when a number value cannot
    // be rendered with the column's code.
    bool appendCsv(ExportTextBuffer &out, const FormulaValue &value, QString &error) const;
    // Appends the JSON value of `value`. False, with nothing appended, for a number that is not
    // finite, which JSON cannot hold.
    bool appendJson(ExportTextBuffer &out, const FormulaValue &value) const;

    // The cells of a column that the typed paths below write from the column's own storage, without
    // a FormulaValue: those of the kind this writer renders by the kind alone (texts of a text
    // column, numbers of a number column (in CSV only without a code or with General), date-times of a
    // date column). None for any other storage; blanks and cells of another kind (not
    // TableColumn::hasTyped) always go through appendCsv and appendJson.
    enum class Typed : std::uint8_t { none, text, real, integer, dateTime };
    Typed typedCells(const TableColumn &column, bool csv) const;
    // The very bytes appendCsv and appendJson give for the typed cell at `row` of a column whose
    // typedCells() is `kind` (not none). `dates` keeps the date texts of this column for the calling
    // thread. appendJsonTyped gives false, with nothing appended, for a number JSON cannot hold.
    void appendCsvTyped(ExportTextBuffer &out, Typed kind, const TableColumn &column, std::size_t row,
                        const StringPool &pool, ExportDateMemo &dates) const;
    bool appendJsonTyped(ExportTextBuffer &out, Typed kind, const TableColumn &column, std::size_t row,
                         const StringPool &pool, ExportDateMemo &dates) const;

private:
    void appendNumberText(ExportTextBuffer &out, double number, const QString &code, bool general) const;

    ColumnType m_type;
    // number: whether CSV fields keep every digit (no code configured), else their code and whether
    // it is the General format.
    bool m_csvFull = false;
    QString m_csvCode;
    bool m_csvGeneral = false;
    // date, CSV: template and locale; the spreadsheet code of the template, or the cell text of a
    // template that has none ("ERROR " and the reason).
    QString m_csvTemplate;
    QString m_csvLocale;
    std::optional<QString> m_csvDateCode;
    QString m_csvDateFailure;
    // date, JSON: the same, where a configured "" is not replaced by the column's own format.
    QString m_jsonTemplate;
    QString m_jsonLocale;
    std::optional<QString> m_jsonDateCode;
    QString m_jsonDateFailure;
};

} // namespace qv
