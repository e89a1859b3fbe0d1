// Dates read from files travel as wall-clock values: the same day and time of day into every output
// whatever the machine's zone, a time the zone skips included.
#include "core/model/pipeline_input.h"
#include "core/model/runtime_record.h"
#include "tables/import/row_conversion_test_support.h"
#include "tables/xlsx/xlsx_reader.h"
#include "tables/xlsx/xlsx_source.h"
#include "tables/xlsx/xlsx_writer.h"

#include "support/export_test_support.h"

#include <ctime>

using namespace qv;
using namespace qv::test;

namespace {

double serialOf(int year, int month, int day, double hours = 0)
{
    return double(daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30)) + hours / 24;
}

// The process's zone for libc, Qt and the date code's own zone cache, put back when it ends.
class ZoneScope {
public:
    ZoneScope() : m_tz(qgetenv("TZ")), m_hadTz(qEnvironmentVariableIsSet("TZ")), m_zone(localTimeZoneId()) { }
    ~ZoneScope()
    {
        if (m_hadTz)
            qputenv("TZ", m_tz);
        else
            qunsetenv("TZ");
        tzset();
        setLocalTimeZone(m_zone);
    }
    static bool use(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
        return setLocalTimeZone(QString::fromLatin1(zone));
    }

private:
    QByteArray m_tz;
    bool m_hadTz;
    QString m_zone;
};

// The cells of the first sheet of the run's workbook "out".
Sheet writtenSheet(ExportRunFixture &t)
{
    ExportWorkbook *book = t.workbooks.book(QStringLiteral("out"));
    EXPECT_NE(book, nullptr);
    const Workbook back = book ? readXlsx(encodeExportWorkbook(*book)) : Workbook();
    return back.sheets.empty() ? Sheet() : back.sheets[0];
}

} // namespace

TEST(WallClockDates, DatesReadFromFilesKeepTheirDayAndTimeInEveryZone)
{
    // New York skips 02:00 to 03:00 on 2024-03-10; Sao Paulo skipped the midnights of 2012-10-21 and
    // 2015-10-18; Lord Howe moves by half an hour.
    const double skipped = serialOf(2024, 3, 10, 2.5);
    ZoneScope restore;
    for (const char *zone : {"America/New_York", "America/Sao_Paulo", "Australia/Lord_Howe", "UTC"}) {
        SCOPED_TRACE(zone);
        ASSERT_TRUE(ZoneScope::use(zone));

        // A workbook's date-time, through a date column and through an unmapped column.
        Workbook model;
        Sheet sheet;
        sheet.name = QStringLiteral("S");
        const std::uint32_t style = model.styleFor(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        sheet.rows = {{Cell::makeText(QStringLiteral("id")), Cell::makeText(QStringLiteral("when")),
                       Cell::makeText(QStringLiteral("raw"))},
                      {Cell::makeText(QStringLiteral("a")), Cell::makeDateSerial(skipped, style),
                       Cell::makeDateSerial(skipped, style)}};
        model.sheets.push_back(std::move(sheet));
        XlsxSource book(nullptr);
        book.setWorkbook(std::make_shared<const Workbook>(readXlsx(encodeWorkbookBytes(model))));
        book.applyLoadConfig({0, 0, true, QStringLiteral("S"), 100});
        PipelineInput input;
        input.columns = {col("id", ColumnType::text), col("when", ColumnType::date)};
        input.keepUnmapped = true;
        RuntimeRecord record;
        record.mapColumnConfig.set(QStringLiteral("id"), {true, 0, InvalidOp::stop});
        record.mapColumnConfig.set(QStringLiteral("when"), {true, 1, InvalidOp::stop});
        ExportRunFixture t;
        t.addColumn("id", "id", ColumnType::text);
        t.addColumn("when", "when", ColumnType::date);
        t.rows = book.toTableRows(input, record);
        t.unmapped = record.unmappedHeaders;
        EXPECT_EQ(plainText(t.rows.row(0).cell(1)), QStringLiteral("2024-03-10 02:30:00.000"));
        t.write(exportOf("csv", "out", {"when"}), true);
        t.write(exportOf("xlsx", "out", {"when"}), true);
        EXPECT_EQ(t.bytesOf(0), QStringLiteral("when,raw\r\n2024-03-10T02:30:00,2024-03-10 02:30:00.000"));
        const Sheet fromBook = writtenSheet(t);
        EXPECT_NEAR(fromBook.at(1, 0).number, skipped, 1e-9);
        EXPECT_NEAR(fromBook.at(1, 1).number, skipped, 1e-9);

        // CSV dates whose midnight the zone skips reach the workbook at midnight.
        CsvSource text = csv("id,day\na,2012-10-21\nb,2015-10-18\n");
        PipelineInput csvInput;
        csvInput.columns = {col("id", ColumnType::text), col("day", ColumnType::date, "{::yyyy}-{::MM}-{::dd}")};
        RuntimeRecord csvRecord;
        csvRecord.mapColumnConfig.set(QStringLiteral("id"), {true, 0, InvalidOp::stop});
        csvRecord.mapColumnConfig.set(QStringLiteral("day"), {true, 1, InvalidOp::stop});
        ExportRunFixture u;
        u.addColumn("id", "id", ColumnType::text);
        u.addColumn("day", "day", ColumnType::date, "{::yyyy}-{::MM}-{::dd}");
        u.rows = text.toTableRows(csvInput, csvRecord);
        u.write(exportOf("xlsx", "out", {"day"}));
        const Sheet fromCsv = writtenSheet(u);
        EXPECT_EQ(fromCsv.at(1, 0).number, serialOf(2012, 10, 21));
        EXPECT_EQ(fromCsv.at(2, 0).number, serialOf(2015, 10, 18));
    }
}

// Every day from 1800 to March 1900, some at a time of day, goes into a workbook and reads back as
// written; only 1899-12-31 has no serial of its own and reads as 1899-12-30.
TEST(WallClockDates, WorkbookDaysBeforeMarch1900ReadBackAsWritten)
{
    const qint64 first = daysFromCivil(1800, 1, 1);
    const qint64 last = daysFromCivil(1900, 3, 2);
    const qint64 lonely = daysFromCivil(1899, 12, 31);
    const auto wallClock = [](qint64 day, qint64 seconds) {
        CivilDateTime c;
        int month = 0, dayOfMonth = 0;
        civilFromDays(day, c.year, month, dayOfMonth);
        c.month = month;
        c.day = dayOfMonth;
        c.hour = seconds / 3600;
        c.minute = seconds / 60 % 60;
        c.second = seconds % 60;
        return civilToMicros(c, false).value();
    };
    const auto secondsOf = [](qint64 day) -> qint64 { return day % 3 == 0 ? 10 * 3600 + 20 * 60 + 30 : 0; };
    ExportRunFixture t;
    t.addColumn("when", "when", ColumnType::date);
    for (qint64 day = first; day <= last; ++day)
        t.addRow({FormulaValue::dateTime(wallClock(day, secondsOf(day)))});
    t.write(exportOf("xlsx", "out", {"when"}));

    ExportWorkbook *book = t.workbooks.book(QStringLiteral("out"));
    ASSERT_NE(book, nullptr);
    XlsxSource source(nullptr);
    source.setWorkbook(std::make_shared<const Workbook>(readXlsx(encodeExportWorkbook(*book))));
    source.applyLoadConfig({0, 0, true, source.sheetNames().value(0), 100});
    PipelineInput input;
    input.columns = {col("when", ColumnType::date)};
    RuntimeRecord record;
    record.mapColumnConfig.set(QStringLiteral("when"), {true, 0, InvalidOp::stop});
    const RunTable back = source.toTableRows(input, record);
    ASSERT_EQ(back.rowCount(), std::size_t(last - first + 1));
    int differing = 0;
    for (qint64 day = first; day <= last; ++day) {
        const FormulaValue v = back.row(std::size_t(day - first)).cell(0);
        ASSERT_TRUE(v.isDateTime()) << day;
        const qint64 expected = wallClock(day == lonely ? day - 1 : day, secondsOf(day));
        if (v.asDateTime().micros != expected && ++differing <= 5)
            ADD_FAILURE() << plainText(v).toStdString() << " read back for day " << day - first << " after 1800-01-01";
    }
    EXPECT_EQ(differing, 0);
}
