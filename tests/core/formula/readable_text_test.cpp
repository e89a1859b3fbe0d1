/*
 * Checks how stored formulas, templates and export specs become text for people, with ids replaced
 * by names. Formula cases go through two converters, one giving the short bracket form and one the
 * long brace form. Each test builds its own Schema, in which only colP and varR resolve; the other
 * ids show what a failed lookup gives.
 */
#include "core/formula/readable_text.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The two lists serve calls that take columns and variables separately; context() packs the same
// lists for calls that take a SchemaContext, so both see equal names.
struct Schema {
    QList<ColumnDefinition> columns{
        ColumnDefinition(QStringLiteral("Price"), ColumnType::number, QStringLiteral("colP"))};
    QList<ColumnDefinition> variables{
        ColumnDefinition(QStringLiteral("Rate"), ColumnType::number, QStringLiteral("varR"))};
    SchemaContext context() const
    {
        SchemaContext c;
        c.columns = columns;
        c.variables = variables;
        return c;
    }
};

} // namespace

TEST(ReadableText, FormulaTexts)
{
    const Schema s;
    // A call turns into a name when its one argument is a quoted id, whatever the letter case or
    // inner blanks. A second argument, a bare word or an unclosed call leaves the text as it came.
    // Blanks outside the call survive.
    struct Case {
        const char *expr;
        const char *display;
        const char *readable;
    } cases[] = {
        {"SUM(COLUMN(\"colP\"), 2)", "SUM([Price], 2)", "SUM({COLUMN: Price}, 2)"},
        {"VAR(\"varR\") * 2", "[Rate] * 2", "{VAR: Rate} * 2"},
        {"COLUMN(\"zz\")", "#ERR", "{COLUMN: N/A}"},
        {"COLUMN(\"colP\") * VAR(\"varZ\")", "[Price] * #ERR", "{COLUMN: Price} * {VAR: N/A}"},
        {"column ( \"colP\" )", "[Price]", "{COLUMN: Price}"},
        {"  LEN( COLUMN(\"colP\"))+1", "  LEN( [Price])+1", "  LEN( {COLUMN: Price})+1"},
        {"COLUMN(\"colP\", 1)", "COLUMN(\"colP\", 1)", "COLUMN(\"colP\", 1)"},
        {"COLUMN(colP)", "COLUMN(colP)", "COLUMN(colP)"},
        {"COLUMN(\"colP\"", "COLUMN(\"colP\"", "COLUMN(\"colP\""},
        {"   ", "   ", "   "},
        {"1 + \"abc", "1 + \"abc", "1 + \"abc"},
        {"#1 2.5.", "#1 2.5.", "#1 2.5."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formulaToDisplayText(QString::fromUtf8(c.expr), s.columns, s.variables), QString::fromUtf8(c.display))
            << c.expr;
        EXPECT_EQ(formulaToReadableText(QString::fromUtf8(c.expr), s.context()), QString::fromUtf8(c.readable))
            << c.expr;
    }
}

TEST(ReadableText, TemplateText)
{
    const Schema s;
    // Unlike formulas, templates match the keyword by exact case: {::column:colP} yields empty
    // text, as {::yyyy} does.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"Hello {::COLUMN:colP}, {::yyyy}!", "Hello {COLUMN: Price}, !"},
        {"{::column:colP}x", "x"},
        {"{::VAR:varR}/{::VAR:nope}/{::COLUMN:nope}", "{VAR: Rate}/{VAR: N/A}/{COLUMN: N/A}"},
        {"{::COLUMN}", "{COLUMN: N/A}"},
        {"{:COLUMN:colP}", "{:COLUMN:colP}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(templateToReadableText(QString::fromUtf8(c.in), s.context()), QString::fromUtf8(c.out)) << c.in;
}

TEST(ReadableText, SummaryLines)
{
    const Schema s;
    ExportSpec csv(QStringLiteral("__MAIN_TABLE__"), QStringLiteral("csv"));
    csv.fileName = QStringLiteral("report");
    EXPECT_EQ(formulaSummaryText(csv, s.columns, s.variables), QStringLiteral("report.csv"));
    ExportSpec xlsx = csv;
    xlsx.format = QStringLiteral("xlsx");
    EXPECT_EQ(formulaSummaryText(xlsx, s.columns, s.variables), QStringLiteral("report.xlsx: Sheet1"));
    // The leading "=" marks the stored formula and does not appear inside fx(...).
    xlsx.sheetName = QStringLiteral("=VAR(\"varR\")");
    xlsx.sheetNameFormula = true;
    EXPECT_EQ(formulaSummaryText(xlsx, s.columns, s.variables), QStringLiteral("report.xlsx: fx([Rate])"));
    // Copied from csv, not xlsx, so this spec starts without the sheet name formula set above.
    ExportSpec json = csv;
    json.format = QStringLiteral("json");
    json.fileName = QStringLiteral("=COLUMN(\"colP\")");
    json.fileNameFormula = true;
    EXPECT_EQ(formulaSummaryText(json, s.columns, s.variables), QStringLiteral("fx([Price]).json"));
}
