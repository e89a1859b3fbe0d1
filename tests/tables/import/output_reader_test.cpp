/*
 * Reads bytes of a given kind into a ViewerTable and compares its headers and cell texts. The
 * helper view wraps the bytes in a stream, runs the asynchronous load to its end and returns the
 * table, so the tests stay sequential. For a workbook of several sheets the load awaits the
 * SheetChoice callback, and the name it returns decides which sheet is shown.
 */
#include "support/fixture_files.h"
#include "support/import_test_support.h"
#include "tables/import/import_error.h"
#include "tables/import/output_reader.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Cells are reduced to their text, so a JSON null and an empty string both compare as "".
std::vector<std::vector<QString>> texts(const ViewerTable &t)
{
    std::vector<std::vector<QString>> out;
    for (std::size_t r = 0; r < t.rows.rowCount(); ++r) {
        std::vector<QString> row;
        for (const FormulaValue &v : t.rows.row(r).cells())
            row.push_back(v.asText());
        out.push_back(row);
    }
    return out;
}

// The stream owns the bytes after the move. The empty default choice is for inputs that need no
// sheet question.
ViewerTable view(const char *kind, QByteArray bytes, SheetChoice choice = {})
{
    return test::runTask(loadSourceForViewer(QString::fromUtf8(kind),
                                             std::make_unique<BufferByteStream>(std::move(bytes)), std::move(choice)));
}

TEST(OutputReader, ShowsEachKindAsTexts)
{
    // Covers CRLF line ends, an empty last field and a quoted comma, which stays inside its cell.
    const ViewerTable csv = view("csv", "a,b\r\n1,\r\n\"x,y\",2\r\n3,4\r\n");
    EXPECT_EQ(csv.headers, (QStringList{"a", "b"}));
    EXPECT_EQ(texts(csv), (std::vector<std::vector<QString>>{{"1", ""}, {"x,y", "2"}, {"3", "4"}}));

    const ViewerTable json = view("json", R"([{"n": 1, "s": "x", "z": null}, {"n": 2.5, "s": "", "z": false}])");
    EXPECT_EQ(json.headers, (QStringList{"n", "s", "z"}));
    EXPECT_EQ(texts(json), (std::vector<std::vector<QString>>{{"1", "x", ""}, {"2.5", "", "false"}}));

    int asked = 0;
    const ViewerTable one = view("xlsx", test::readFixture(QStringLiteral("tables/fixtures/xlsx/openpyxl_1904.xlsx")),
                                 [&](const QStringList &) -> QCoro::Task<QString> {
                                     ++asked;
                                     co_return QString();
                                 });
    EXPECT_EQ(asked, 0) << "a one-sheet workbook opens without a choice";
    EXPECT_EQ(one.headers, QStringList{"Day"});
    EXPECT_EQ(texts(one), (std::vector<std::vector<QString>>{{"2024-03-01"}}));

    // A kind that is none of the three above gives a table without headers instead of throwing.
    EXPECT_TRUE(view("data", "a\n1\n").headers.isEmpty());
}

TEST(OutputReader, AsksForTheSheetOfEveryReading)
{
    QStringList offered;
    int asked = 0;
    const QByteArray bytes = test::readFixture(QStringLiteral("tables/fixtures/xlsx/libreoffice_formulas.xlsx"));
    // The lambda writes to locals by reference, so they must outlive both readings.
    SheetChoice rock = [&](const QStringList &names) -> QCoro::Task<QString> {
        offered = names;
        ++asked;
        co_return QStringLiteral("rock");
    };
    // The same bytes are read twice and the question comes twice: an answer is not remembered
    // between readings.
    for (int i = 0; i < 2; ++i) {
        const ViewerTable t = view("xlsx", bytes, rock);
        EXPECT_EQ(t.headers, (QStringList{"a", "b"}));
        EXPECT_EQ(texts(t), (std::vector<std::vector<QString>>{{"1", "x"}}));
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(offered, (QStringList{"pop", "rock"}));

    const ViewerTable pop =
        view("xlsx", bytes, [](const QStringList &) -> QCoro::Task<QString> { co_return QStringLiteral("pop"); });
    // Formula cells show their results under their number formats: 6.00 keeps two places, an error
    // shows its code and a date follows its day-first format.
    EXPECT_EQ(texts(pop),
              (std::vector<std::vector<QString>>{{"pen", "3", "6.00", "pen-3", "#DIV/0!", "TRUE", "29/02/2024"},
                                                 {"ink", "1.5", "3.00", "ink-1.5", "0.5", "FALSE", "31/12/2023"}}));

    // Closing the choice without a sheet shows nothing.
    EXPECT_THROW(view("xlsx", bytes, [](const QStringList &) -> QCoro::Task<QString> { co_return QString(); }),
                 ImportError);
}

} // namespace
} // namespace qv
