#include "tables/import/column_inference.h"

#include "core/table/formula_value.h"
#include "tables/csv/csv_field_text.h"
#include "tables/csv/csv_source.h"
#include "tables/import/row_conversion.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/xlsx/xlsx_source.h"

#include <vector>

namespace qv {

namespace {

// Counts that remember the order in which each key was first met.
template <typename K>
struct OrderedCounts {
    std::vector<std::pair<K, int>> entries;
    void add(const K &k)
    {
        for (auto &e : entries)
            if (e.first == k) {
                ++e.second;
                return;
            }
        entries.emplace_back(k, 1);
    }
    // The key with the highest count, the first met winning a tie.
    const K *best() const
    {
        const std::pair<K, int> *top = nullptr;
        for (const auto &e : entries)
            if (!top || e.second > top->second)
                top = &e;
        return top ? &top->first : nullptr;
    }
};

// A number text that a number column could not write back as typed: an id with a leading zero
// ("007", "-02134", though not "0" or "0.5"), or more significant digits than a double keeps
// ("12345678901234567", a card number). The text is one that reads as a decimal number.
bool losesItsTypedForm(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] != u'.' && (text[i] < u'0' || text[i] > u'9'))
        ++i; // spaces and the sign
    if (i + 1 < n && text[i] == u'0' && text[i + 1] >= u'0' && text[i + 1] <= u'9')
        return true;
    // The digits from the first non-zero one to the last non-zero one, the point skipped.
    int significant = 0;
    int pendingZeros = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.')
            continue;
        if (c < u'0' || c > u'9')
            break; // the exponent, or trailing space
        if (c == u'0') {
            if (significant > 0)
                ++pendingZeros;
            continue;
        }
        significant += pendingZeros + 1;
        pendingZeros = 0;
    }
    return significant > 15;
}

ColumnDefinition proposal(const QString &name, ColumnType type, QString format = {}, QString locale = {})
{
    ColumnDefinition c(name, type, std::nullopt, std::move(format), std::move(locale));
    return c;
}

} // namespace

QList<ColumnDefinition> inferCsvColumns(const CsvSource &source)
{
    QList<ColumnDefinition> out;
    const QStringList &headers = source.headers();
    const qsizetype sample = std::min(kSampleRows, source.rowCount());
    for (qsizetype i = 0; i < headers.size(); ++i) {
        bool number = sample > 0;
        for (qsizetype r = 0; number && r < sample; ++r) {
            // A row shorter than the header reads its missing fields as empty, which is no number.
            const auto v = source.value(r, i);
            if (!v) {
                number = false;
                break;
            }
            const CsvFieldText text(*v);
            number = readDecimalNumber(text.view()).has_value() && !losesItsTypedForm(text.view());
        }
        out << proposal(headers[i], number ? ColumnType::number : ColumnType::text);
    }
    return out;
}

CellTypeAndFormat excelCellTypeAndFormat(const Cell *cell, const Workbook &workbook)
{
    if (!cell || !cell->hasValue())
        return {std::nullopt, QString()};
    const QString code = cell->style == 0 ? QString() : workbook.numberFormatOf(*cell);
    switch (xlsxValueKind(*cell, workbook)) {
    case XlsxValueKind::dateTime:
    case XlsxValueKind::date: return {ColumnType::date, code};
    case XlsxValueKind::text: return {ColumnType::text, QString()};
    case XlsxValueKind::floating:
    case XlsxValueKind::integer: return {ColumnType::number, code};
    case XlsxValueKind::boolean:
    case XlsxValueKind::timeOfDay: return {ColumnType::text, code};
    }
    return {std::nullopt, QString()};
}

QList<ColumnDefinition> inferXlsxColumns(const XlsxSource &source)
{
    QList<ColumnDefinition> out;
    if (source.rowCount() == 0)
        return out;
    const Workbook &wb = *source.workbook();
    const QStringList &headers = source.headers();
    const qsizetype sample = std::min(kSampleRows, source.rowCount());
    for (qsizetype i = 0; i < headers.size(); ++i) {
        OrderedCounts<ColumnType> types;
        OrderedCounts<QString> codes;
        for (qsizetype r = 0; r < sample; ++r) {
            const std::optional<Cell> cell = source.cellAt(r, i);
            const CellTypeAndFormat tf = excelCellTypeAndFormat(cell ? &*cell : nullptr, wb);
            if (!tf.type)
                continue;
            types.add(*tf.type);
            if (!tf.formatCode.isEmpty())
                codes.add(tf.formatCode);
        }
        const ColumnType *t = types.best();
        const ColumnType type = t ? *t : ColumnType::number;
        const QString *c = codes.best();
        const QString code = c ? *c : QString();
        if (!code.isEmpty() && type == ColumnType::date) {
            const DateTemplateAndLocale d = dateTemplateOfFormatCode(code);
            out << proposal(headers[i], type, d.dateTemplate, d.locale);
        } else {
            out << proposal(headers[i], type, code);
        }
    }
    return out;
}

} // namespace qv
