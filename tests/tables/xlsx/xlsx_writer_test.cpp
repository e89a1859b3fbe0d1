/*
 * Checks the XLSX writer by round trip: workbooks are built in memory, encoded with
 * encodeWorkbookBytes, read back with readXlsx and compared with what went in. No test looks at
 * the encoded bytes themselves, so a failure may lie in the writer or in the reader. Workbooks
 * that cannot be written are expected to end in an ExportError, whose message is matched by a
 * fragment.
 */
#include "core/table/formula_value.h"
#include "support/print_qstring.h"
#include "tables/export/export_error.h"
#include "tables/xlsx/xlsx_reader.h"
#include "tables/xlsx/xlsx_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

Workbook oneSheet(std::vector<std::vector<Cell>> rows, const QString &name = QStringLiteral("S"))
{
    Workbook book;
    Sheet sheet;
    sheet.name = name;
    sheet.rows = std::move(rows);
    book.sheets.push_back(std::move(sheet));
    return book;
}

TEST(XlsxWriter, EveryCharacterOfATextReadsBack)
{
    // These are texts that plain XML would lose or alter: control characters, noncharacters and
    // unpaired surrogates are not allowed in it, and parsers turn a bare \r into \n. Literal text
    // shaped like the _xHHHH_ escape must not be decoded on reading.
    const std::vector<QString> texts = {
        QString(QChar(u'\0')) + QStringLiteral("after the NUL"),
        QStringLiteral("tab\tbell\a esc\x1b vt\v ff\f end\x1f"),
        QStringLiteral("_x0041_ is literal, as are _x005F_ and _X0041_ and _x00zz_ and _x12"),
        QStringLiteral("\r\nwindows\rmac\n"),
        QStringLiteral("  padded  "),
        QString(QChar(0xFFFE)) + QChar(0xFFFF) + QStringLiteral(" \U0001F600 ") + QChar(0xD800) + QStringLiteral("x")
            + QChar(0xDC00),
        QStringLiteral("<&>\"'"),
    };
    std::vector<std::vector<Cell>> rows;
    for (const QString &t : texts)
        rows.push_back({Cell::makeText(t)});
    const Workbook back = readXlsx(encodeWorkbookBytes(oneSheet(rows)));
    ASSERT_EQ(back.sheets.size(), 1u);
    for (std::size_t r = 0; r < texts.size(); ++r)
        EXPECT_EQ(back.sheets[0].at(qsizetype(r), 0).text, texts[r]) << r;
}

// Enough rows to pass through several workers' pieces, in two sheets sharing the styles.
TEST(XlsxWriter, LargeSheetsReadBackCellForCellInOrder)
{
    Workbook book;
    // Style numbers belong to the book that issued them, so both sheets' cells must use numbers
    // from this one.
    const std::uint32_t money = book.styleFor(QStringLiteral("#,##0.00"));
    const std::uint32_t day = book.styleFor(QStringLiteral("yyyy-mm-dd"));
    for (const char *name : {"First", "Second"}) {
        Sheet sheet;
        sheet.name = QString::fromLatin1(name);
        for (int r = 0; r < 40000; ++r) {
            std::vector<Cell> row = {Cell::makeNumber(r * 0.1, money), Cell::makeText(QString::number(r)),
                                     Cell::makeDateSerial(45000 + r % 365, day), Cell::makeBoolean(r % 2 == 0)};
            // The optional cells shift each other: infinity lands in column 5 when r divides by
            // both 7 and 5, as in row 35, and otherwise in column 4. Row 7 gets only the blank.
            if (r % 7 == 0)
                row.push_back(Cell()); // trailing blank in the default style: not written
            if (r % 5 == 0)
                row.push_back(Cell::makeNumber(std::numeric_limits<double>::infinity()));
            sheet.rows.push_back(std::move(row));
        }
        book.sheets.push_back(std::move(sheet));
    }
    const Workbook back = readXlsx(encodeWorkbookBytes(book));
    ASSERT_EQ(back.sheetNames(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    for (std::size_t s = 0; s < 2; ++s) {
        const Sheet &got = back.sheets[s];
        ASSERT_EQ(got.rowCount(), 40000);
        // The step of 997 shares no factor with 2, 5, 7 or 365, so the sampled rows fall at varied
        // points of each cycle.
        for (qsizetype r = 0; r < 40000; r += 997) {
            SCOPED_TRACE(r);
            EXPECT_EQ(got.at(r, 0).kind, CellKind::Number);
            // Exact equality is intended: r * 0.1 is mostly inexact, so the file must carry enough
            // digits to restore the same double.
            EXPECT_EQ(got.at(r, 0).number, r * 0.1);
            EXPECT_EQ(back.numberFormatOf(got.at(r, 0)), QStringLiteral("#,##0.00"));
            EXPECT_EQ(got.at(r, 1).text, QString::number(r));
            EXPECT_EQ(got.at(r, 2).kind, CellKind::DateSerial);
            EXPECT_EQ(got.at(r, 2).number, 45000 + r % 365);
            EXPECT_EQ(back.numberFormatOf(got.at(r, 2)), QStringLiteral("yyyy-mm-dd"));
            EXPECT_EQ(got.at(r, 3).kind, CellKind::Boolean);
            EXPECT_EQ(got.at(r, 3).number, r % 2 == 0 ? 1 : 0);
        }
        // Infinity has no numeric form in a cell, so it comes back as text.
        EXPECT_EQ(got.at(35, 5).text, plainNumberText(std::numeric_limits<double>::infinity()));
        EXPECT_EQ(got.find(7, 4), nullptr);
    }
}

TEST(XlsxWriter, RefusesWhatASheetCannotHoldWithAMessage)
{
    struct Bad {
        Workbook book;
        const char *message;
    };
    std::vector<Bad> cases;
    for (const char *name : {"a/b", "'quoted'", "", "a name past the thirty-one characters"})
        cases.push_back({oneSheet({{Cell::makeNumber(1)}}, QString::fromUtf8(name)), "cannot name a sheet"});
    Workbook twice = oneSheet({{Cell::makeNumber(1)}}, QStringLiteral("Data"));
    twice.sheets.push_back(twice.sheets[0]);
    // Differs from "Data" only in case, which still counts as a duplicate.
    twice.sheets[1].name = QStringLiteral("DATA");
    cases.push_back({twice, "\"DATA\" cannot name a sheet"});
    std::vector<Cell> wide(std::size_t(kMaxSheetColumns + 1), Cell::makeNumber(2));
    // Two empty rows put the wide one at index 2, reported as row 3 because the message counts
    // from one.
    cases.push_back({oneSheet({{}, {}, wide}), "Row 3 of the sheet \"S\" has 16385 cells"});
    for (Bad &c : cases) {
        try {
            encodeWorkbookBytes(c.book);
            ADD_FAILURE() << "no failure: " << c.message;
        } catch (const ExportError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

} // namespace
} // namespace qv
