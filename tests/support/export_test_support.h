/*
 * Gives export tests short builders for cells and specs, and a fixture that runs writeExports over
 * a table filled by hand. Columns and rows go in first, write() then collects each reported
 * output, and outputNames() and bytesOf() read them back by position. Outputs and workbooks carry
 * over from one write() to the next on the same fixture.
 */
#pragma once

#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/formula/formula_format_value.h"
#include "core/formula/formula_registry.h"
#include "support/await_task.h"
#include "support/print_qstring.h"
#include "tables/export/export_writer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::test {

// A local date-time from "yyyy-MM-ddTHH:mm:ss".
inline FormulaValue localDate(const char *text)
{
    const std::optional<qint64> micros = parseDateWithFormat(kDefaultDateTemplate, QString::fromUtf8(text));
    // A text that does not parse fails the test but lets it run on, with 0 microseconds as the
    // value.
    EXPECT_TRUE(micros.has_value()) << text;
    return FormulaValue::dateTime(micros.value_or(0));
}

inline FormulaValue txt(const char *s)
{
    return FormulaValue::text(QString::fromUtf8(s));
}

inline ExtraCell plainExtra(const char *s)
{
    ExtraCell e;
    // The kind and the filled field go together: 2 with plainValue here, 1 with cellValue in
    // workbookExtra.
    e.cellKind = 2;
    e.plainValue = QString::fromUtf8(s);
    return e;
}

inline ExtraCell workbookExtra(FormulaValue v)
{
    ExtraCell e;
    e.cellKind = 1;
    e.cellValue = std::move(v);
    return e;
}

// A run table and what the exports of one run share, with the outputs they reported.
struct ExportRunFixture {
    ColumnMap columns;
    FormulaVariables variables;
    RunTable rows;
    QStringList unmapped;
    WorkbookMap workbooks;
    std::vector<std::pair<QString, RunOutputPtr>> outputs;
    QTemporaryDir temp;

    void addColumn(const char *id, const char *name, ColumnType type, const char *format = "")
    {
        ColumnDefinition c(QString::fromUtf8(name), type, QString::fromUtf8(id), QString::fromUtf8(format));
        // The size is read before the insert, so the first column gets index 0 and the second 1.
        columns.insert(c.id, MappedColumn{columns.size(), c});
    }
    void addRow(std::vector<FormulaValue> values, std::vector<ExtraCell> extras = {})
    {
        rows.appendRow(values, std::move(extras));
    }

    void write(const ExportSpec &spec, bool keepUnmapped = false)
    {
        // Each request for a folder gets this same directory, which QTemporaryDir removes along
        // with the fixture.
        const QString dir = temp.path();
        awaitTask(writeExports(
            ExportTable{columns, variables, rows, unmapped}, keepUnmapped, spec, workbooks,
            [this](const QString &name, const RunOutputPtr &out) { outputs.emplace_back(name, out); },
            [dir]() -> QCoro::Task<QString> { co_return dir; }));
    }

    QStringList outputNames() const
    {
        QStringList names;
        for (const auto &o : outputs)
            names << o.first;
        return names;
    }
    // Decoding as UTF-8 suits text formats only; a binary file would not survive it. An index past
    // the last output throws from at().
    QString bytesOf(std::size_t i) const { return QString::fromUtf8(outputs.at(i).second->openBytes()); }
};

// An export of the given column ids to `fileName`.
inline ExportSpec exportOf(const char *format, const char *fileName, std::initializer_list<const char *> ids)
{
    ExportSpec spec(QStringLiteral("__MAIN_TABLE__"), QString::fromUtf8(format));
    spec.fileName = QString::fromUtf8(fileName);
    for (const char *id : ids)
        spec.configs.append(ExportColumnConfig(QString::fromUtf8(id)));
    return spec;
}

} // namespace qv::test
