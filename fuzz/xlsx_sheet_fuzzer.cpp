// The fuzzed bytes become the first sheet or the shared strings of a small workbook (the first
// byte's bit 6 picks which), read with the markup scanner, sheet data cut into stretches of a few
// bytes (the first byte's low six bits pick how many), and with expat alone, each as a workbook
// model and as an import's compact cells. All must give the same cells or fail with the same
// message.

#include "fuzz/fuzz_target.h"
#include "fuzz/xlsx_fuzz_support.h"

#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_reader_internal.h"

#include <cstring>
#include <optional>

namespace {

using qv::xlsx_reader_internal::SheetReading;

bool sameCell(const qv::Cell &a, const qv::Cell &b)
{
    return a.kind == b.kind && a.integral == b.integral && a.style == b.style
        && std::memcmp(&a.number, &b.number, sizeof a.number) == 0 && a.text == b.text
        && a.text.isNull() == b.text.isNull();
}

bool sameWorkbook(const qv::Workbook &a, const qv::Workbook &b)
{
    if (a.sheets.size() != b.sheets.size())
        return false;
    for (std::size_t s = 0; s < a.sheets.size(); ++s) {
        const qv::Sheet &x = a.sheets[s];
        const qv::Sheet &y = b.sheets[s];
        if (x.name != y.name || x.rowNumbers != y.rowNumbers || x.cellColumns != y.cellColumns
            || x.rows.size() != y.rows.size())
            return false;
        for (std::size_t r = 0; r < x.rows.size(); ++r) {
            if (x.rows[r].size() != y.rows[r].size())
                return false;
            for (std::size_t c = 0; c < x.rows[r].size(); ++c)
                if (!sameCell(x.rows[r][c], y.rows[r][c]))
                    return false;
        }
    }
    return true;
}

template <class Read>
struct Outcome {
    std::optional<Read> workbook;
    QString failure;
};

qv::XlsxReadLimits fuzzLimits()
{
    qv::XlsxReadLimits limits;
    limits.maxDecompressedBytes = 64 << 20;
    limits.maxCells = 100'000;
    return limits;
}

Outcome<qv::Workbook> read(const QByteArray &bytes, const SheetReading &how)
{
    try {
        return {qv::xlsx_reader_internal::readXlsxWith(bytes, fuzzLimits(), how), {}};
    } catch (const qv::ImportError &e) {
        return {std::nullopt, e.message()};
    }
}

Outcome<qv::WorkbookCells> readCells(const QByteArray &bytes, const SheetReading &how)
{
    try {
        return {qv::xlsx_reader_internal::readXlsxCellsWith(bytes, fuzzLimits(), how), {}};
    } catch (const qv::ImportError &e) {
        return {std::nullopt, e.message()};
    }
}

} // namespace

QV_FUZZ_TARGET(xlsx_sheet)
{
    if (size == 0)
        return 0;
    const unsigned part = (data[0] & 0x40) ? 5 : 4;
    const QByteArray bytes = qv::fuzz::workbookWithPart(part, qv::fuzz::bytesOf(data + 1, size - 1));
    const SheetReading stretches{true, std::size_t(1 + data[0] % 64)};
    const Outcome scanned = read(bytes, stretches);
    const Outcome plain = read(bytes, {false, 0});
    qv::fuzz::check(scanned.workbook.has_value() == plain.workbook.has_value(), "one reading failed, the other not");
    if (plain.workbook)
        qv::fuzz::check(sameWorkbook(*scanned.workbook, *plain.workbook), "the readings differ");
    else
        qv::fuzz::check(scanned.failure == plain.failure, "the readings fail differently");
    for (const SheetReading &how : {stretches, SheetReading{false, 0}}) {
        const Outcome cells = readCells(bytes, how);
        qv::fuzz::check(cells.workbook.has_value() == plain.workbook.has_value(),
                        "the model and the import: one failed, the other not");
        if (plain.workbook)
            qv::fuzz::check(qv::fuzz::sameCells(*cells.workbook, *plain.workbook), "the model and the import differ");
        else
            qv::fuzz::check(cells.failure == plain.failure, "the model and the import fail differently");
    }
    return 0;
}
