#pragma once

#include "core/formula/formula_result.h"
#include "core/model/column_definition.h"
#include "core/model/pipeline_input.h"
#include "core/model/runtime_record.h"
#include "core/table/table_row.h"
#include "tables/import/input_source.h"

#include <QStringView>

#include <optional>
#include <vector>

namespace qv {

class CsvSource;

// One CSV field converted for a column: none gives the empty text; a date column reads the text
// with its format (the default template when it has none); a number column reads a decimal number.
// Fails with the "#ERROR: ..." message of the field.
FormulaResult csvValueToColumnValue(std::optional<QStringView> value, const ColumnDefinition &column);

// The run table of a CSV source (see InputSource::toTableRows). Ranges of rows convert in parallel,
// reading numbers and usual dates straight from the fields' bytes; the outcome is the one a single
// pass in row order would meet. With `release`, each range's text is given back once converted
// (the source's rows cannot be read again). With a `test` (see InputSource::takeTestedRows), a
// range's rows are tested before the range converts and only those it keeps are given, their texts
// made for them alone, while every number and date is still read, so that a value that does not
// convert stops or skips as it would have; once the test was seen to keep most rows, the later
// ranges are given whole, untested.
RunTable mapCsvRows(CsvSource &source, const PipelineInput &input, RuntimeRecord &record, bool release = false,
                    const RowTest *test = nullptr);

} // namespace qv
