/*
 * Encodes export cells as CSV fields or JSON values at the end of a text buffer. The constructor
 * settles what depends on the column alone, and cells then take one of two ways. appendCsv and
 * appendJson accept a value of whatever kind, while typedCells picks one storage kind for a whole
 * column and appendCsvTyped or appendJsonTyped read its rows directly. Numbers and dates end in
 * the same helpers on both ways, which keeps their bytes equal. The csv choice given to typedCells
 * has to match the typed method called afterwards.
 */
#include "tables/export/export_cell_writer.h"

#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/format_renderer.h"
#include "core/format/general_number_format.h"
#include "tables/export/export_cell_format.h"
#include "tables/export/general_number_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace qv {

namespace {

// The renderer's own test for the General format: the word itself, in any letter case.
bool isGeneralCode(const QString &code)
{
    // The length test spares the comparison for most codes. "GENERAL" passes; "General " with a
    // trailing space has 8 characters and goes to the format engine instead.
    return code.size() == 7 && code.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0;
}

// A template without a spreadsheet code is no error for the export: `code` stays empty and
// `failure` becomes the text that stands in each date-time cell of the column.
void dateCode(const QString &dateTemplate, const QString &locale, std::optional<QString> &code, QString &failure)
{
    QString error;
    code = templateToExcelFormatCode(dateTemplate, locale, &error);
    if (!code)
        failure = QStringLiteral("ERROR ") + error;
}

// A date-time through the spreadsheet code of its template, as formatDateForExport renders it.
void appendDate(ExportTextBuffer &out, const FormulaDateTime &date, const std::optional<QString> &code,
                const QString &failure, bool csv)
{
    QString text;
    if (!code) {
        text = failure;
    } else {
        FormatResult r = formatWithFormatCode(FormatValue::ofEpochMicros(date.micros, date.utc), *code, CellType::date);
        text = r.ok() ? std::move(r.text) : QStringLiteral("ERROR ") + r.error;
    }
    // Failure texts take this way too, since a reason may hold commas or quotes that need the same
    // escaping as a date.
    if (csv)
        out.appendCsvField(text);
    else
        out.appendJsonString(text);
}

// A JSON number: an integer's digits; the shortest round-trip digits of a real, a whole one keeping
// ".0" so that it reads back as a real. False for a real JSON cannot hold.
void appendJsonInteger(ExportTextBuffer &out, std::int64_t v)
{
    // The longest 64-bit integer, -9223372036854775808, has 20 characters, so to_chars cannot run
    // out of room and its error code needs no check.
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(std::string_view(digits, std::size_t(r.ptr - digits)));
}

bool appendJsonReal(ExportTextBuffer &out, double v)
{
    // Tested before anything is appended: to_chars would write "inf" or "nan", and the caller
    // relies on an untouched buffer when this gives false.
    if (!std::isfinite(v))
        return false;
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    const std::string_view text(digits, std::size_t(r.ptr - digits));
    out.append(text);
    // 3.0 comes out of to_chars as "3" and becomes "3.0"; 0.5 has its point, and 100000.0 comes
    // out as "1e+05", whose exponent already marks it as a real.
    if (text.find_first_of(".e") == std::string_view::npos)
        out.append(std::string_view(".0"));
    return true;
}

// General and full texts are digits, sign, point and exponent only: never quoted.
void appendGeneralNumber(ExportTextBuffer &out, double v)
{
    // The digits are written in place: room() provides the space, and commit() takes what the
    // writer returns.
    out.commit(writeGeneralNumber(out.room(kGeneralNumberRoom), v));
}

void appendFullNumber(ExportTextBuffer &out, double v)
{
    out.commit(writeFullNumber(out.room(kGeneralNumberRoom), v));
}

// A text of the pool as a CSV field or a JSON string, read from its stored bytes.
void appendStoredText(ExportTextBuffer &out, const StringPool &pool, std::uint32_t id, bool csv)
{
    const StringPool::StoredBytes t = pool.storedBytes(id);
    // A narrow text is handed over as Latin-1, one byte per character, so its byte size is also
    // its length.
    if (!t.wide) {
        if (csv)
            out.appendCsvFieldLatin1(t.bytes, qsizetype(t.size));
        else
            out.appendJsonStringLatin1(t.bytes, qsizetype(t.size));
        return;
    }
    // UTF-16 units lie unaligned in the pool: copied out first. Wide texts are the few.
    thread_local std::u16string units;
    // The size counts bytes: 6 bytes make 3 units. The scratch string belongs to the thread,
    // because rows may be encoded in parallel, and it keeps its capacity from one text to the
    // next.
    units.resize(t.size / 2);
    std::memcpy(units.data(), t.bytes, t.size);
    if (csv)
        out.appendCsvField(QStringView(units.data(), qsizetype(units.size())));
    else
        out.appendJsonString(QStringView(units.data(), qsizetype(units.size())));
}

// A date-time cell through appendDate, its bytes kept in `dates` for the next cell of that date.
void appendMemoDate(ExportTextBuffer &out, std::int64_t micros, bool utc, const std::optional<QString> &code,
                    const QString &failure, bool csv, ExportDateMemo &dates)
{
    // The key is the microseconds alone, without the code, the utc flag or the output format. A
    // memo shared between two columns, or between CSV and JSON, would return the wrong bytes.
    if (const std::optional<std::string_view> known = dates.find(micros)) {
        out.append(*known);
        return;
    }
    // An offset, not a pointer, because appending may move the buffer. What is stored is the
    // finished cell with its quotes and escapes, so a later hit is appended as it is: from 120 to
    // 132, for example, 12 bytes are kept.
    const qsizetype before = out.size();
    appendDate(out, FormulaDateTime{micros, utc}, code, failure, csv);
    dates.store(micros, std::string_view(out.data() + before, std::size_t(out.size() - before)));
}

} // namespace

bool appendJsonValue(ExportTextBuffer &out, const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::empty: out.append(std::string_view("null")); return true;
    case FormulaValue::Kind::boolean: out.append(std::string_view(value.asBoolean() ? "true" : "false")); return true;
    case FormulaValue::Kind::integer: appendJsonInteger(out, value.asInteger()); return true;
    case FormulaValue::Kind::real: return appendJsonReal(out, value.asReal());
    case FormulaValue::Kind::text: out.appendJsonString(value.asText()); return true;
    default: out.appendJsonString(plainText(value)); return true;
    }
}

ExportCellWriter::ExportCellWriter(const ColumnDefinition &column, const ExportColumnConfig &config)
    : m_type(column.type)
{
    switch (m_type) {
    case ColumnType::number:
        // Only the configured code counts here; the column's own number format plays no part in
        // CSV. JSON numbers need no preparation, as they are written without a code.
        m_csvFull = !config.format || config.format->isEmpty();
        if (!m_csvFull) {
            m_csvCode = *config.format;
            m_csvGeneral = isGeneralCode(m_csvCode);
        }
        break;
    case ColumnType::date: {
        m_csvTemplate = exportDateTemplate(column, config);
        m_csvLocale = exportDateLocale(column, config);
        dateCode(m_csvTemplate, m_csvLocale, m_csvDateCode, m_csvDateFailure);
        // With a configured "" and a template on the column, CSV takes the column's template but
        // JSON ends at the default one. The template must be final before dateCode derives the
        // spreadsheet code from it.
        m_jsonTemplate = config.format ? *config.format : column.format;
        if (m_jsonTemplate.isEmpty())
            m_jsonTemplate = kDefaultDateTemplate;
        m_jsonLocale = config.locale ? *config.locale : column.locale;
        dateCode(m_jsonTemplate, m_jsonLocale, m_jsonDateCode, m_jsonDateFailure);
        break;
    }
    case ColumnType::text: break;
    }
}

// Writes a number that was read from text. Unlike a number value in appendCsv, one that cannot be
// rendered is dropped without an error, which leaves the field empty.
void ExportCellWriter::appendNumberText(ExportTextBuffer &out, double number, const QString &code, bool general) const
{
    if (m_csvFull) {
        appendFullNumber(out, number);
        return;
    }
    if (general) {
        appendGeneralNumber(out, number);
        return;
    }
    const FormatResult r = formatWithFormatCode(FormatValue::ofReal(number), code, CellType::number);
    if (r.ok())
        out.appendCsvField(r.text);
}

bool ExportCellWriter::appendCsv(ExportTextBuffer &out, const FormulaValue &value, QString &error) const
{
    switch (m_type) {
    case ColumnType::text:
        if (value.isText())
            out.appendCsvField(value.asText());
        else
            out.appendCsvField(plainText(value));
        return true;
    case ColumnType::number: {
        if (value.isNumeric()) {
            if (m_csvFull) {
                appendFullNumber(out, value.numericValue());
                return true;
            }
            if (m_csvGeneral) {
                appendGeneralNumber(out, value.numericValue());
                return true;
            }
            // An integer is passed on as such, since a double would round large ones:
            // 9007199254740993 would turn into 9007199254740992.
            const FormatValue v =
                value.isInteger() ? FormatValue::ofInteger(value.asInteger()) : FormatValue::ofReal(value.asReal());
            const FormatResult r = formatWithFormatCode(v, m_csvCode, CellType::number);
            if (!r.ok()) {
                error = r.error;
                return false;
            }
            // A rendered text may need quotes, unlike General digits: 1234 shown as 1,234 holds
            // the field separator.
            out.appendCsvField(r.text);
            return true;
        }
        const QString t = plainText(value);
        if (t.isEmpty())
            return true;
        // A number read from text that cannot be rendered gives an empty field.
        if (const std::optional<double> number = readDecimalNumber(t))
            appendNumberText(out, *number, m_csvCode, m_csvGeneral);
        return true;
    }
    case ColumnType::date:
        if (value.isText()) {
            // A text is checked against the template but never reformatted: it goes out unchanged
            // when it parses, and otherwise the field stays empty.
            if (parseDateWithFormat(m_csvTemplate, value.asText(), m_csvLocale))
                out.appendCsvField(value.asText());
        } else if (value.isDateTime()) {
            appendDate(out, value.asDateTime(), m_csvDateCode, m_csvDateFailure, true);
        }
        return true;
    }
    return true;
}

bool ExportCellWriter::appendJson(ExportTextBuffer &out, const FormulaValue &value) const
{
    switch (m_type) {
    case ColumnType::text:
        if (value.isText())
            out.appendJsonString(value.asText());
        else
            out.appendJsonString(plainText(value));
        return true;
    case ColumnType::number:
        if (value.isInteger()) {
            appendJsonInteger(out, value.asInteger());
            return true;
        }
        // Text is not read as a number here: "12" in a number column gives null in JSON, while CSV
        // writes it as a number.
        if (!value.isReal()) {
            out.append(std::string_view("null"));
            return true;
        }
        return appendJsonReal(out, value.asReal());
    case ColumnType::date:
        // A text that does not parse fails the date-time test as well and ends as null.
        if (value.isText() && parseDateWithFormat(m_jsonTemplate, value.asText(), m_jsonLocale))
            out.appendJsonString(value.asText());
        else if (value.isDateTime())
            appendDate(out, value.asDateTime(), m_jsonDateCode, m_jsonDateFailure, false);
        else
            out.append(std::string_view("null"));
        return true;
    }
    return true;
}

ExportCellWriter::Typed ExportCellWriter::typedCells(const TableColumn &column, bool csv) const
{
    // A column qualifies only when its storage matches its type. Dates stored as text get none,
    // because each one must first be parsed against the template.
    switch (m_type) {
    case ColumnType::text: return column.storage() == TableColumn::Storage::text ? Typed::text : Typed::none;
    case ColumnType::number:
        // Another code than General renders each number through the format engine, as ever.
        if (csv && !m_csvGeneral && !m_csvFull)
            return Typed::none;
        // JSON always gets this far, as it ignores number codes.
        if (column.storage() == TableColumn::Storage::real)
            return Typed::real;
        return column.storage() == TableColumn::Storage::integer ? Typed::integer : Typed::none;
    case ColumnType::date: return column.storage() == TableColumn::Storage::dateTime ? Typed::dateTime : Typed::none;
    }
    return Typed::none;
}

void ExportCellWriter::appendCsvTyped(ExportTextBuffer &out, Typed kind, const TableColumn &column, std::size_t row,
                                      const StringPool &pool, ExportDateMemo &dates) const
{
    switch (kind) {
    case Typed::text: appendStoredText(out, pool, column.textIdAt(row), true); break;
    case Typed::real:
        if (m_csvFull)
            appendFullNumber(out, column.realAt(row));
        else
            appendGeneralNumber(out, column.realAt(row));
        break;
    case Typed::integer:
        // The word is widened to double because appendCsv also writes full and General numbers
        // from a double; both ways must round large integers alike.
        if (m_csvFull)
            appendFullNumber(out, double(column.wordAt(row)));
        else
            appendGeneralNumber(out, double(column.wordAt(row)));
        break;
    case Typed::dateTime:
        // The utc flag holds for the whole column, so the microseconds are enough to tell its
        // dates apart in the memo.
        appendMemoDate(out, column.wordAt(row), column.utc(), m_csvDateCode, m_csvDateFailure, true, dates);
        break;
    case Typed::none: break;
    }
}

bool ExportCellWriter::appendJsonTyped(ExportTextBuffer &out, Typed kind, const TableColumn &column, std::size_t row,
                                       const StringPool &pool, ExportDateMemo &dates) const
{
    switch (kind) {
    case Typed::text: appendStoredText(out, pool, column.textIdAt(row), false); return true;
    case Typed::real: return appendJsonReal(out, column.realAt(row));
    // Integers stay 64-bit in JSON, so no digit is lost, unlike in the CSV branch above.
    case Typed::integer: appendJsonInteger(out, column.wordAt(row)); return true;
    case Typed::dateTime:
        appendMemoDate(out, column.wordAt(row), column.utc(), m_jsonDateCode, m_jsonDateFailure, false, dates);
        return true;
    // Nothing is appended for none, yet the result is true: callers must send such cells through
    // appendJson.
    case Typed::none: break;
    }
    return true;
}

} // namespace qv
