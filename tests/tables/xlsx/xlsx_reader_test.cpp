#include "support/fixture_files.h"
#include "support/print_qstring.h"
#include "tables/import/column_matcher.h"
#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/xlsx/xlsx_reader.h"
#include "tables/xlsx/xlsx_reader_internal.h"
#include "tables/xlsx/xlsx_source.h"
#include "tables/xlsx/xlsx_zip_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace qv {
namespace {

const QString kXlsx = QStringLiteral("tables/fixtures/xlsx/");

// A compact description of a cell: kind letter, value, and the number format when not General.
QString describe(const Workbook &wb, const Cell &c)
{
    QString s;
    switch (c.kind) {
    case CellKind::Empty: s = QString(); break;
    case CellKind::Number:
        s = (c.integral ? QStringLiteral("i:") : QStringLiteral("n:")) + QString::number(c.number, 'g', 15);
        break;
    case CellKind::Text: s = QStringLiteral("t:") + c.text; break;
    case CellKind::Boolean: s = QStringLiteral("b:") + QString::number(c.number); break;
    case CellKind::DateSerial: s = QStringLiteral("d:") + QString::number(c.number, 'g', 15); break;
    case CellKind::Error: s = QStringLiteral("e:") + c.text; break;
    }
    const QString &code = wb.numberFormatOf(c);
    if (code != QLatin1String("General"))
        s += QStringLiteral(" [") + code + QStringLiteral("]");
    return s;
}

std::vector<std::vector<QString>> grid(const Workbook &wb, const Sheet &sheet)
{
    std::vector<std::vector<QString>> out;
    // Every row reads as wide as the sheet, whatever the file holds of it.
    const qsizetype width = sheet.width();
    for (qsizetype row = 0; row < sheet.rowCount(); ++row) {
        std::vector<QString> r;
        for (qsizetype column = 0; column < width; ++column)
            r.push_back(describe(wb, sheet.at(row, column)));
        out.push_back(r);
    }
    return out;
}

using Grid = std::vector<std::vector<QString>>;

struct SheetCase {
    const char *file;
    const char *sheet;
    Grid cells;
};

TEST(XlsxReader, ReadsCellsOfEveryKindFromOutsideAndHandMadeFiles)
{
    const std::vector<SheetCase> cases = {
        {"no_refs.xlsx",
         "Sheet1",
         {{"t:a", "t:b", "", ""}, {"i:1", "i:2", "", ""}, {"", "", "", ""}, {"", "", "", ""}, {"", "", "i:3", "i:4"}}},
        {"strict.xlsx", "Strict", {{"t:num", "t:when"}, {"n:42.5", "d:45352.5 [yyyy\\-mm\\-dd]"}}},
        {"cell_types.xlsx",
         "Types",
         {{"t:line\r\ntwo", "t:under_x0041_score", "t:Rich text", "t:inline!"},
          {"i:7", "n:2.5", "b:1", "e:#DIV/0!"},
          {"d:45352 [yyyy\\-mm\\-dd]", "d:0.5 [h:mm:ss]", "i:3 [0.000]", "d:45352.25 [mm-dd-yy]"},
          // formulas: cached values typed by the cell type; none cached is empty
          {"i:2", "t:ab", "", "b:0"},
          {" [0.000]", "", "", "n:-0.001"}}},
        {"date1904.xlsx", "D", {{"d:0 [yyyy\\-mm\\-dd]", "d:366.5 [yyyy\\-mm\\-dd]"}}},
        // ISO date cells of January and February 1900 take the serials spreadsheets give them.
        {"early_dates.xlsx",
         "E",
         {{"d:-1 [yyyy\\-mm\\-dd]", "d:0 [yyyy\\-mm\\-dd]", "d:-0.25 [yyyy\\-mm\\-dd]", "d:1 [yyyy\\-mm\\-dd]",
           "d:60 [yyyy\\-mm\\-dd]"},
          {"d:-1 [yyyy\\-mm\\-dd]", "d:0 [yyyy\\-mm\\-dd]", "d:1 [yyyy\\-mm\\-dd]", "d:59.25 [yyyy\\-mm\\-dd]",
           "d:61 [yyyy\\-mm\\-dd]"}}},
        {"openpyxl_typed.xlsx",
         "Data",
         {{"t:Name", "t:Amount", "t:Joined", "t:Active", "t:Start", "t:Price", "t:When"},
          {"t:Ada", "i:12", "d:45352 [[$-409]mmm d, yyyy]", "b:1", "d:0.395833333333333 [h:mm:ss]",
           "n:1234.5 [#,##0.00]", "d:45352.5869097222 [yyyy-mm-dd hh:mm:ss]"},
          {"t:Bob", "n:2.75", "d:36525 [[$-409]mmm d, yyyy]", "b:0", "d:0.708680555555556 [h:mm:ss]",
           "n:0.125 [#,##0.00]", "d:36526 [yyyy-mm-dd hh:mm:ss]"},
          {"t:Cé", "i:-3", "d:61 [[$-409]mmm d, yyyy]", "b:1", "d:0 [h:mm:ss]", "i:99 [#,##0.00]",
           "d:25569.9999884259 [yyyy-mm-dd hh:mm:ss]"}}},
        {"openpyxl_typed.xlsx", "Notes", {{"", ""}, {"", "t:only cell"}}},
        {"openpyxl_1904.xlsx", "Mac", {{"t:Day"}, {"d:43890 [yyyy-mm-dd]"}}},
        {"out_of_order.xlsx",
         "Mixed",
         {{"", "i:13", "", "", ""},
          {"", "", "", "", ""},
          {"i:31", "i:32", "i:33", "", "i:35"},
          {"i:42", "", "i:43", "", ""}}},
        {"libreoffice_formulas.xlsx",
         "pop",
         {{"t:Item", "t:Qty", "t:Double", "t:Label", "t:Ratio", "t:Flag", "t:Day"},
          {"t:pen", "i:3", "i:6 [0.00]", "t:pen-3", "e:#DIV/0!", "b:1", "d:45351 [dd/mm/yyyy]"},
          {"t:ink", "n:1.5", "i:3 [0.00]", "t:ink-1.5", "n:0.5", "b:0", "d:45291 [dd/mm/yyyy]"}}},
    };
    for (const SheetCase &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.sheet);
        const Workbook wb = readXlsx(test::readFixture(kXlsx + QLatin1String(c.file)));
        const Sheet *s = wb.sheet(QString::fromUtf8(c.sheet));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(grid(wb, *s), c.cells);
    }
}

TEST(XlsxReader, SerialsBeforeMarch1900ReadAsSpreadsheetsShowThem)
{
    struct Case {
        double serial;
        bool date1904;
        CivilDateTime day;
    };
    const Case cases[] = {
        // Zero and negative serials count from 1899-12-30, a negative fraction going back in time.
        {-36522, false, {1800, 1, 1}},
        {-18108.5690972222, false, {1850, 6, 1, 10, 20, 30}},
        {-1, false, {1899, 12, 29}},
        {-0.25, false, {1899, 12, 29, 18}},
        {0, false, {1899, 12, 30}},
        {0.5, false, {1899, 12, 30, 12}},
        // 1 to 60 count from 1899-12-31: 60 is the 29 February 1900 that spreadsheets count.
        {1, false, {1900, 1, 1}},
        {1.75, false, {1900, 1, 1, 18}},
        {59, false, {1900, 2, 28}},
        {60, false, {1900, 3, 1}},
        {61, false, {1900, 3, 1}},
        {62, false, {1900, 3, 2}},
        {45000.5, false, {2023, 3, 15, 12}},
        {0, true, {1904, 1, 1}},
        {-1, true, {1903, 12, 31}},
    };
    for (const Case &c : cases) {
        const CivilDateTime got = serialToCivil(c.serial, c.date1904);
        EXPECT_EQ(std::tuple(got.year, got.month, got.day, got.hour, got.minute, got.second),
                  std::tuple(c.day.year, c.day.month, c.day.day, c.day.hour, c.day.minute, c.day.second))
            << c.serial << (c.date1904 ? " (1904)" : "");
    }
    // The serial days the writer gives read back as their day, except 1899-12-31, which has none.
    for (qint64 day = daysFromCivil(1800, 1, 1); day <= daysFromCivil(1900, 3, 2); ++day) {
        const CivilDateTime got = serialToCivil(double(serialDayOf(day)), false);
        const qint64 back = daysFromCivil(got.year, int(got.month), int(got.day));
        EXPECT_EQ(back, day == daysFromCivil(1899, 12, 31) ? day - 1 : day) << day;
    }
}

// A sheet holds the cells its file has, not the positions they claim: a header of 100 cells and
// one cell in row 250,000 are 101 cells, and the rows between read as rows of absent cells.
TEST(XlsxReader, HoldsTheCellsPresentNotThePositionsTheyClaim)
{
    const QByteArray bytes = test::readFixture(kXlsx + "far_row.xlsx");
    const Workbook wb = readXlsx(bytes);
    const Sheet &sheet = wb.sheets.at(0);
    EXPECT_EQ(sheet.rowCount(), 250000);
    EXPECT_EQ(sheet.width(), 100);
    std::size_t held = 0;
    for (const std::vector<Cell> &row : sheet.rows)
        held += row.size();
    EXPECT_EQ(held, 101u);
    EXPECT_EQ(describe(wb, sheet.at(0, 99)), QStringLiteral("t:h100"));
    EXPECT_EQ(describe(wb, sheet.at(249999, 0)), QStringLiteral("i:7"));
    EXPECT_EQ(sheet.find(1000, 0), nullptr);
    EXPECT_EQ(sheet.find(249999, 1), nullptr);
    EXPECT_EQ(sheet.find(250000, 0), nullptr);

    // As an input, the rows between are rows of absent cells, made as conversion reaches them.
    XlsxSource source(nullptr);
    source.setWorkbook(std::make_shared<const Workbook>(wb));
    LoadConfig config;
    config.sheetName = QStringLiteral("Far");
    source.applyLoadConfig(config);
    ASSERT_EQ(source.rowCount(), 249999);
    ASSERT_EQ(source.headers().size(), 100);
    EXPECT_EQ(source.cell(1000, 3), nullptr);
    EXPECT_EQ(source.displayCell(249998, 0), QStringLiteral("7"));
    PipelineInput input;
    input.columns = source.inferColumns();
    RuntimeRecord record = defaultRuntimeRecord();
    initColumnMatcher(input.columns, record, source.headers(), nullptr);
    const RunTable table = source.toTableRows(input, record);
    ASSERT_EQ(table.rowCount(), 249999u);
    EXPECT_EQ(table.cell(249998, 0).toNumber().value, 7.0);
    EXPECT_EQ(plainText(table.cell(1000, 0)), QStringLiteral(""));

    // The limit still counts positions: one short of the sheet's 25 million fails.
    try {
        readXlsx(bytes, {std::int64_t(1) << 30, 250000 * 100 - 1});
        ADD_FAILURE() << "read without failing";
    } catch (const ImportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("more than 24999999 cells"))) << e.what();
    }
}

TEST(XlsxReader, KeepsWorkbookOrderAndDateSystem)
{
    EXPECT_EQ(readXlsx(test::readFixture(kXlsx + "three_sheets.xlsx")).sheetNames(),
              (QStringList{QStringLiteral("Data"), QStringLiteral("Summary"), QStringLiteral("Notes")}));
    EXPECT_EQ(readXlsx(test::readFixture(kXlsx + "openpyxl_typed.xlsx")).sheetNames(),
              (QStringList{QStringLiteral("Data"), QStringLiteral("Summary"), QStringLiteral("Notes")}));
    EXPECT_EQ(readXlsx(test::readFixture(kXlsx + "libreoffice_formulas.xlsx")).sheetNames(),
              (QStringList{QStringLiteral("pop"), QStringLiteral("rock")}));
    EXPECT_TRUE(readXlsx(test::readFixture(kXlsx + "date1904.xlsx")).date1904);
    EXPECT_TRUE(readXlsx(test::readFixture(kXlsx + "openpyxl_1904.xlsx")).date1904);
    EXPECT_FALSE(readXlsx(test::readFixture(kXlsx + "openpyxl_typed.xlsx")).date1904);
    EXPECT_TRUE(readXlsx(test::readFixture(kXlsx + "no_sheets.xlsx")).sheets.empty());
}

TEST(XlsxReader, FailsWithAClearMessage)
{
    struct Bad {
        const char *file;
        const char *message;
        XlsxReadLimits limits;
    };
    const std::vector<Bad> cases = {
        {"not_a_zip.xlsx", "not a ZIP archive", {}},
        {"encrypted.xlsx", "encrypted", {}},
        {"truncated.xlsx", "corrupt", {}},
        {"bad_string_index.xlsx", "cell A1 of sheet \"S\" refers to shared string 3, but the workbook has 1", {}},
        {"doctype.xlsx", "document type", {}},
        {"missing_sheet.xlsx", "sheet \"Gone\"", {}},
        {"far_date.xlsx", "cell B1 of sheet \"F\" holds the date serial \"150000000\"", {}},
        {"cell_bomb.xlsx", "more than 25000000 cells", {}},
        {"zip_bomb.xlsx", "exceed 1 MB once decompressed", {std::int64_t(1) << 20, 25'000'000}},
        {"openpyxl_typed.xlsx", "more than 20 cells", {std::int64_t(1) << 30, 20}},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.file);
        try {
            readXlsx(test::readFixture(kXlsx + QLatin1String(c.file)), c.limits);
            ADD_FAILURE() << "read without failing";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
    // The same bomb within generous limits reads whole.
    const Workbook wb = readXlsx(test::readFixture(kXlsx + "zip_bomb.xlsx"));
    EXPECT_EQ(wb.sheets.at(0).rowCount(), 40000);
}

// A workbook of one sheet "S" whose part holds `sheet`, with `styles` as its styles part if given.
QByteArray workbookWithSheet(const QByteArray &sheet, const QByteArray &styles = {})
{
    using xlsx_writer_internal::ZipWriter;
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    ZipWriter zip;
    zip.add("_rels/.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"r1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add("xl/workbook.xml", "<workbook " + main + " xmlns:r=\"" + rel
                                   + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"r1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                + (styles.isEmpty() ? QByteArray()
                                    : "<Relationship Id=\"r2\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>")
                + "</Relationships>");
    zip.add("xl/worksheets/sheet1.xml", sheet);
    if (!styles.isEmpty())
        zip.add("xl/styles.xml", styles);
    return zip.finish();
}

// A workbook of one sheet "S" whose sheetData holds `cells` (one row each) after a first cell whose
// number cannot be read: a reader that builds cells before it checks the limits fails on that one.
QByteArray workbookWithBadFirstCell(int cells)
{
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                       "<row><c><v>oops</v></c></row>";
    for (int i = 0; i < cells; ++i)
        sheet += "<row><c><v>" + QByteArray::number(i) + "</v></c></row>";
    return workbookWithSheet(sheet + "</sheetData></worksheet>");
}

TEST(XlsxReader, RefusesAnOversizedSheetBeforeBuildingItsCells)
{
    // Within the limits the bad cell is what fails.
    try {
        readXlsx(workbookWithBadFirstCell(3000));
        ADD_FAILURE() << "read without failing";
    } catch (const ImportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("holds the number \"oops\""))) << e.what();
    }
    struct Case {
        const char *message;
        XlsxReadLimits limits;
    };
    // The sheet holds more cells than allowed, and its declared size passes the inflation cap.
    for (const Case &c : {Case{"more than 1000 cells", {std::int64_t(1) << 30, 1000}},
                          Case{"exceed 1 MB once decompressed", {std::int64_t(1) << 20, 25'000'000}}}) {
        SCOPED_TRACE(c.message);
        try {
            readXlsx(workbookWithBadFirstCell(c.limits.maxCells == 1000 ? 3000 : 100000), c.limits);
            ADD_FAILURE() << "read without failing";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

// A cell holds its style in 16 bits. A workbook of more cell formats than that keeps every cell's
// number format, its formats of one number format sharing a style; past 65,536 distinct number
// formats, the cells of the rest read as General.
TEST(XlsxReader, ManyCellFormatsKeepTheirNumberFormats)
{
    struct Case {
        const char *name;
        int distinct;  // custom number formats, each of its own cell format
        int repeated;  // cell formats more, all of the date format 14
    };
    for (const Case &c : {Case{"few formats, many cell formats", 3, 70000}, Case{"many formats", 65600, 0}}) {
        SCOPED_TRACE(c.name);
        QByteArray formats, xfs = "<xf numFmtId=\"0\"/>";
        for (int i = 0; i < c.distinct; ++i) {
            formats += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"0." +
                       QByteArray(1 + i % 7, '0') + "\\ &quot;u" + QByteArray::number(i) + "&quot;\"/>";
            xfs += "<xf numFmtId=\"" + QByteArray::number(164 + i) + "\"/>";
        }
        for (int i = 0; i < c.repeated; ++i)
            xfs += "<xf numFmtId=\"14\"/>";
        const int total = 1 + c.distinct + c.repeated;
        const QByteArray styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<numFmts>" + formats + "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>";
        // Cells of the first format, the second, the last but one and the last.
        const int shown[] = {0, 1, total - 2, total - 1};
        QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row>";
        for (int s : shown)
            sheet += "<c s=\"" + QByteArray::number(s) + "\"><v>45000.5</v></c>";
        sheet += "</row></sheetData></worksheet>";
        const QByteArray bytes = workbookWithSheet(sheet, styles);

        const auto formatOf = [&](int xf) {
            if (xf == 0)
                return QStringLiteral("General");
            if (xf <= c.distinct)
                return QStringLiteral("0.%1\\ \"u%2\"").arg(QString(1 + (xf - 1) % 7, u'0')).arg(xf - 1);
            return QStringLiteral("mm-dd-yy"); // the built-in date format 14
        };
        const Workbook model = readXlsx(bytes);
        const WorkbookCells cells = readXlsxCells(bytes);
        const SheetCells *read = cells.sheet(QStringLiteral("S"));
        ASSERT_NE(read, nullptr);
        for (int k = 0; k < 4; ++k) {
            const int xf = shown[k];
            // Past the 65,535 styles kept besides General a custom format reads as General.
            const QString expected = c.distinct > 65535 && xf > 65535 ? QStringLiteral("General") : formatOf(xf);
            const std::optional<Cell> cell = read->cell(0, k, *cells.texts);
            ASSERT_TRUE(cell.has_value());
            EXPECT_EQ(cells.book.numberFormatOf(*cell), expected) << xf;
            EXPECT_EQ(model.numberFormatOf(model.sheets.at(0).at(0, k)), expected) << xf;
            EXPECT_EQ(cell->kind, expected == QLatin1String("mm-dd-yy") ? CellKind::DateSerial : CellKind::Number) << xf;
        }
    }
}

// Everything a read holds of a workbook's sheets, as held, or the message it failed with.
QString readingOf(const QByteArray &bytes, const xlsx_reader_internal::SheetReading &how)
{
    Workbook wb;
    try {
        wb = xlsx_reader_internal::readXlsxWith(bytes, {}, how);
    } catch (const ImportError &e) {
        return QStringLiteral("failed: ") + e.message();
    }
    QString out;
    for (const Sheet &sheet : wb.sheets) {
        out += sheet.name + QStringLiteral(" rows");
        for (const std::uint32_t n : sheet.rowNumbers)
            out += QStringLiteral(" %1").arg(n);
        for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
            out += QStringLiteral("\n");
            for (std::size_t j = 0; j < sheet.rows[i].size(); ++j) {
                const Cell &c = sheet.rows[i][j];
                out += QStringLiteral("[%1 %2 %3 %4 %5 %6]")
                           .arg(sheet.columnOf(i, j))
                           .arg(int(c.kind))
                           .arg(c.integral)
                           .arg(c.style)
                           .arg(c.number, 0, 'g', 17)
                           .arg(c.text);
            }
        }
    }
    return out;
}

TEST(XlsxReader, TheMarkupScannerReadsWhatExpatReads)
{
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray open = "<worksheet xmlns=\"" + ns + "\"><sheetData>";
    const QByteArray close = "</sheetData></worksheet>";
    const std::vector<QByteArray> sheets = {
        // what spreadsheet programs write, with what stands around the sheet data
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + ns
            + "\"><dimension ref=\"A1:C2\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t>"
              "</is></c><c r=\"B1\" t=\"b\"><v>1</v></c><c r=\"C1\" t=\"e\"><v>#N/A</v></c></row><row r=\"2\">"
              "<c r=\"A2\" s=\"1\"><v>1.5</v></c><c r=\"C2\" t=\"str\"><f>A1</f><v>x</v></c></row></sheetData>"
              "<pageMargins left=\"0.7\"/></worksheet>",
        // a prefixed namespace, references, line ends, rich and phonetic runs, odd white space
        "<?xml version='1.0' encoding='utf-8'?>\r\n<x:worksheet xmlns:x=\"" + ns
            + "\" xmlns:e=\"urn:e\"><x:sheetData><x:row r=\"1\" e:h=\"2\"><x:c r=\"A1\" t=\"inlineStr\"><x:is>"
              "<x:r><x:t xml:space=\"preserve\">a &amp; b\r\nc&#13;&#x41;&#20320;\xC3\xA9</x:t></x:r><x:rPh><x:t>no"
              "</x:t></x:rPh></x:is></x:c><x:c r = \"B1\" t='str' ><x:v>x&lt;y&gt;]</x:v></x:c></x:row><x:row r=\"2\">"
              "<x:c r=\"A2\"><x:v> 12 </x:v></x:c><x:c r=\"B2\" s=\"\t3 \"/></x:row></x:sheetData></x:worksheet>",
        // rows and cells without their numbers
        open + "<row><c><v>1</v></c><c t=\"b\"><v>0</v></c></row><row><c><v>2</v></c></row><row r=\"5\"><c><v>3"
               "</v></c></row><row><c s=\"2\"/><c><v>4</v></c></row>" + close,
        // rows out of order, a row given twice in a row, a cell given twice
        open + "<row r=\"3\"><c r=\"B3\"><v>1</v></c><c r=\"A3\"><v>2</v></c></row><row r=\"1\"><c r=\"A1\">"
               "<v>3</v></c></row><row r=\"3\"><c r=\"B3\"><v>4</v></c></row><row r=\"3\"><c r=\"C3\"><v>5</v>"
               "</c></row><row r=\"4\"><c r=\"A4\"><v>6</v></c></row>" + close,
        // what only expat reads: a comment, a CDATA section, a namespace declared in a row
        "<worksheet xmlns=\"" + ns + "\"><!-- c --><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
            "</sheetData></worksheet>",
        open + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[<b>]]></t></is></c></row>" + close,
        open + "<row r=\"1\" xmlns:y=\"urn:y\" y:a=\"1\"><c r=\"A1\"><v>1</v></c></row>" + close,
        // faults, each with the message it has today
        open + "<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>" + close,
        open + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>x</v></c></row>" + close,
        open + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></row>" + close,
        open + "<row r=\"1\"><c r=\"A1\" r=\"B1\"><v>1</v></c></row>" + close,
        open + "<row r=\"1\"><y:c r=\"A1\"><v>1</v></y:c></row>" + close,
        open + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\x01" "b</t></is></c></row>" + close,
        open + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\xC3" "b &bogus;</t></is></c></row>" + close,
        open + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>]]></t></is></c></row>" + close,
        "<!DOCTYPE worksheet [<!ENTITY e \"x\">]>" + open + close,
        open + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
        open + close + "<worksheet/>",
    };
    const QByteArray many = [&]() {
        // Enough rows for several stretches of the default size.
        QByteArray s = open;
        for (int r = 1; r <= 120000; ++r)
            s += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>"
                + QByteArray::number(r * 7) + "</v></c><c r=\"C" + QByteArray::number(r)
                + "\" t=\"inlineStr\"><is><t>t" + QByteArray::number(r % 97) + "</t></is></c></row>";
        return s + close;
    }();
    for (const QByteArray &sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        const QByteArray bytes = workbookWithSheet(sheet);
        const QString plain = readingOf(bytes, {false, 0});
        for (const std::size_t stretch : {std::size_t(1), std::size_t(40), std::size_t(4) << 20})
            EXPECT_EQ(readingOf(bytes, {true, stretch}), plain) << "stretches of " << stretch;
    }
    const QByteArray bytes = workbookWithSheet(many);
    const QString plain = readingOf(bytes, {false, 0});
    ASSERT_TRUE(plain.startsWith(QStringLiteral("S rows"))) << plain.left(200).toStdString();
    EXPECT_EQ(readingOf(bytes, {}), plain);
    EXPECT_EQ(readingOf(bytes, {true, 50000}), plain);
}

// Every cell a read holds, in order, with its place: as the model holds them (an empty cell in the
// default style being none), or as an import's compact cells hold them.
QStringList heldCells(const Workbook &wb)
{
    QStringList out;
    for (const Sheet &sheet : wb.sheets) {
        out << QStringLiteral("%1: %2 x %3").arg(sheet.name).arg(sheet.rowCount()).arg(sheet.width());
        for (std::size_t i = 0; i < sheet.rows.size(); ++i)
            for (std::size_t j = 0; j < sheet.rows[i].size(); ++j) {
                const Cell &c = sheet.rows[i][j];
                if (c.kind != CellKind::Empty || c.style != 0)
                    out << QStringLiteral("%1,%2 %3 %4")
                               .arg(sheet.rowNumberOf(i))
                               .arg(sheet.columnOf(i, j))
                               .arg(describe(wb, c))
                               .arg(c.style);
            }
    }
    return out;
}

QStringList heldCells(const WorkbookCells &cells)
{
    QStringList out;
    for (const SheetCells &sheet : cells.sheets) {
        out << QStringLiteral("%1: %2 x %3").arg(sheet.name).arg(sheet.rowCount()).arg(sheet.width());
        for (const SheetCells::Block &b : sheet.blocks)
            for (std::size_t i = 0; i < b.rowNumbers.size(); ++i)
                for (std::size_t j = b.rowBegin(i); j < b.rowEnds[i]; ++j) {
                    const Cell c = SheetCells::cellAt(b, j, *cells.texts);
                    out << QStringLiteral("%1,%2 %3 %4")
                               .arg(b.rowNumbers[i])
                               .arg(b.columnOf(j, i))
                               .arg(describe(cells.book, c))
                               .arg(c.style);
                }
    }
    return out;
}

// What a model read and an import's read of the same bytes give: their cells, or their failure.
QStringList modelReading(const QByteArray &bytes, const XlsxReadLimits &limits = {})
{
    try {
        return heldCells(xlsx_reader_internal::readXlsxWith(bytes, limits, {false, 0}));
    } catch (const ImportError &e) {
        return {QStringLiteral("failed: ") + e.message()};
    }
}

QStringList importReading(const QByteArray &bytes, const xlsx_reader_internal::SheetReading &how,
                          const XlsxReadLimits &limits = {})
{
    try {
        return heldCells(xlsx_reader_internal::readXlsxCellsWith(bytes, limits, how));
    } catch (const ImportError &e) {
        return {QStringLiteral("failed: ") + e.message()};
    }
}

// An import holds its cells compactly, without a Cell each, but they are the model's cells in the
// model's order, whatever order the file gave them in, and a file the model refuses it refuses
// with the same message.
TEST(XlsxReader, AnImportHoldsTheCellsTheModelHolds)
{
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray open = "<worksheet xmlns=\"" + ns + "\"><sheetData>";
    const QByteArray close = "</sheetData></worksheet>";
    std::vector<std::pair<std::string, QByteArray>> files;
    for (const char *name : {"no_refs.xlsx", "strict.xlsx", "cell_types.xlsx", "date1904.xlsx", "openpyxl_typed.xlsx",
                             "openpyxl_1904.xlsx", "out_of_order.xlsx", "libreoffice_formulas.xlsx", "far_row.xlsx",
                             "three_sheets.xlsx", "no_sheets.xlsx", "zip_bomb.xlsx", "not_a_zip.xlsx",
                             "encrypted.xlsx", "truncated.xlsx", "bad_string_index.xlsx", "doctype.xlsx",
                             "missing_sheet.xlsx", "far_date.xlsx", "cell_bomb.xlsx"})
        files.emplace_back(name, test::readFixture(kXlsx + QLatin1String(name)));
    const std::vector<QByteArray> sheets = {
        // a row that starts past column A, rows and cells without their numbers, styled blanks
        open + "<row r=\"2\"><c r=\"C2\"><v>1</v></c><c r=\"D2\" s=\"1\"/></row><row><c><v>2</v></c><c s=\"1\"/>"
               "</row><row r=\"9\"><c r=\"B9\" s=\"1\"/></row>" + close,
        // rows out of order, a row given twice in a row, a cell given twice, blanks past the values
        open + "<row r=\"3\"><c r=\"B3\"><v>1</v></c><c r=\"A3\"><v>2</v></c></row><row r=\"1\"><c r=\"A1\">"
               "<v>3</v></c><c r=\"F1\" s=\"1\"/></row><row r=\"3\"><c r=\"B3\"><v>4</v></c></row><row r=\"3\"><c "
               "r=\"C3\"><v>5</v></c></row><row r=\"4\"><c r=\"A4\"><v>6</v></c></row><row r=\"7\"><c r=\"A7\" "
               "s=\"1\"/></row>" + close,
        // texts: inline, formula, escaped, empty, an error with white space around it
        open + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a_x0041_</t></is></c><c r=\"B1\" t=\"str\"><v>b"
               "</v></c><c r=\"C1\" t=\"inlineStr\"><is><t></t></is></c><c r=\"D1\" t=\"e\"><v> #N/A </v></c><c "
               "r=\"E1\" t=\"inlineStr\"><is><t>a_x0041_</t></is></c></row>" + close,
        // texts over several stretches, then a second sheet data whose cells go on with the last row
        open + "<row r=\"1\"><c t=\"inlineStr\"><is><t>x</t></is></c></row><row r=\"2\"><c t=\"inlineStr\"><is>"
               "<t>y</t></is></c></row><row r=\"3\"><c t=\"str\"><v>x</v></c></row></sheetData><sheetData><c "
               "t=\"inlineStr\"><is><t>z</t></is></c><c t=\"inlineStr\"><is><t>y</t></is></c>" + close,
    };
    for (const QByteArray &sheet : sheets)
        files.emplace_back(sheet.toStdString(), workbookWithSheet(sheet));
    // A sheet part whose checksum, or whose deflated data, is damaged: the inflater of the scan
    // gives up on it, and the plain read names the fault.
    QByteArray large = open;
    for (int r = 1; r <= 5000; ++r)
        large += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>t" + QByteArray::number(r * 7919)
            + "</t></is></c><c><v>" + QByteArray::number(r) + "</v></c></row>";
    const QByteArray whole = workbookWithSheet(large + close);
    files.emplace_back("whole", whole);
    const QByteArray part = "xl/worksheets/sheet1.xml";
    QByteArray badSum = whole;
    QByteArray badData = whole;
    for (qsizetype i = whole.indexOf(part); i >= 0; i = whole.indexOf(part, i + 1)) {
        if (whole.mid(i - 30, 4) == "PK\x03\x04") {
            badSum[i - 30 + 14] = char(badSum[i - 30 + 14] ^ 1);
            const int extra = uchar(whole[i - 2]) | uchar(whole[i - 1]) << 8;
            const qsizetype data = i + part.size() + extra;
            for (qsizetype k = data + 200; k < data + 240; ++k)
                badData[k] = char(0xFF);
        } else if (whole.mid(i - 46, 4) == "PK\x01\x02") {
            badSum[i - 46 + 16] = char(badSum[i - 46 + 16] ^ 1);
        }
    }
    files.emplace_back("checksum", badSum);
    files.emplace_back("deflated data", badData);
    EXPECT_EQ(modelReading(badSum), QStringList{"failed: The XLSX workbook is corrupt: the part xl/worksheets/sheet1.xml "
                                                "cannot be decompressed (CRC error)."});
    EXPECT_TRUE(modelReading(badData).value(0).startsWith(QStringLiteral("failed: "))) << modelReading(badData).value(0).toStdString();
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        const QStringList model = modelReading(bytes);
        for (const std::size_t stretch : {std::size_t(1), std::size_t(40), std::size_t(1) << 20})
            EXPECT_EQ(importReading(bytes, {true, stretch}), model) << "stretches of " << stretch;
        EXPECT_EQ(importReading(bytes, {false, 0}), model) << "with expat";
    }
    // The cell limit counts as the model counts.
    const QByteArray typed = test::readFixture(kXlsx + "openpyxl_typed.xlsx");
    const XlsxReadLimits few{std::int64_t(1) << 30, 20};
    EXPECT_EQ(importReading(typed, {}, few), modelReading(typed, few));

    // Every text is once in the pool: a cell's id is its text's.
    const WorkbookCells cells = readXlsxCells(workbookWithSheet(sheets[2]));
    const SheetCells::Block &row = cells.sheets.at(0).blocks.at(0);
    EXPECT_EQ(row.values.at(0), row.values.at(4));
    EXPECT_EQ(row.values.at(0), cells.texts->intern(QStringLiteral("aA")));
}

} // namespace
} // namespace qv
