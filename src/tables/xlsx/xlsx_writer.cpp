#include "tables/xlsx/xlsx_writer.h"

#include "tables/export/export_csv_encoding.h"
#include "tables/export/export_error.h"
#include "tables/export/export_text_buffer.h"

#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>
#include <vector>

namespace qv {

namespace {

QString libraryMessage(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

void check(lxw_error error, const QString &what)
{
    if (error != LXW_NO_ERROR)
        throw ExportError(QStringLiteral("Could not write the workbook (%1): %2").arg(what, libraryMessage(error)));
}

[[noreturn]] void failCell(lxw_error error, const Sheet &sheet, qsizetype r, qsizetype c)
{
    check(error, QStringLiteral("cell %1 of \"%2\"").arg(cellReference(r, c), sheet.name));
    throw ExportError(QStringLiteral("Could not write the workbook."));
}

// Closes (and so frees) the library's workbook if encoding stops early.
struct WorkbookGuard {
    lxw_workbook *handle = nullptr;
    ~WorkbookGuard()
    {
        if (handle)
            lxw_workbook_free(handle);
    }
};

class SheetEncoder {
public:
    SheetEncoder(lxw_workbook *handle, const Workbook &workbook) : m_handle(handle), m_workbook(workbook) { }

    void encode(const Sheet &sheet)
    {
        if (sheet.rowCount() > kMaxSheetRows)
            throw ExportError(QStringLiteral("The sheet \"%1\" has %2 rows; a sheet holds at most 1,048,576 rows.")
                                  .arg(sheet.name)
                                  .arg(sheet.rowCount()));
        toUtf8(sheet.name);
        if (lxw_error e = workbook_validate_sheet_name(m_handle, m_text.data()); e != LXW_NO_ERROR)
            throw ExportError(QStringLiteral("\"%1\" cannot name a sheet: %2").arg(sheet.name, libraryMessage(e)));
        lxw_worksheet *ws = workbook_add_worksheet(m_handle, m_text.data());
        if (!ws)
            throw ExportError(QStringLiteral("Could not add the sheet \"%1\" to the workbook.").arg(sheet.name));
        for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
            const std::vector<Cell> &row = sheet.rows[i];
            const qsizetype r = sheet.rowNumberOf(i);
            if (!row.empty() && sheet.columnOf(i, row.size() - 1) >= kMaxSheetColumns)
                throw ExportError(
                    QStringLiteral("Row %1 of the sheet \"%2\" has %3 cells; a sheet holds at most 16,384 columns.")
                        .arg(r + 1)
                        .arg(sheet.name)
                        .arg(sheet.columnOf(i, row.size() - 1) + 1));
            for (std::size_t j = 0; j < row.size(); ++j)
                writeCell(ws, sheet, r, sheet.columnOf(i, j), row[j]);
        }
    }

private:
    // The text as a NUL-terminated UTF-8 string in m_text, which is reused from cell to cell.
    void toUtf8(const QString &text)
    {
        m_text.clear();
        m_text.appendUtf8(text);
        m_text.append('\0');
    }

    lxw_format *format(std::uint32_t style)
    {
        if (style == 0 || style >= m_workbook.styles.size())
            return nullptr;
        if (style < m_formats.size() && m_made[style])
            return m_formats[style];
        if (m_formats.size() <= style) {
            m_formats.resize(m_workbook.styles.size(), nullptr);
            m_made.resize(m_workbook.styles.size(), false);
        }
        const QString &code = m_workbook.styles[style].numberFormat;
        lxw_format *f = nullptr;
        if (code != QLatin1String("General")) {
            if (code.size() > kMaxNumberFormatLength)
                throw ExportError(QStringLiteral("The number format \"%1\" is longer than 255 characters.").arg(code));
            f = workbook_add_format(m_handle);
            if (!f)
                throw ExportError(QStringLiteral("Could not add the number format \"%1\" to the workbook.").arg(code));
            toUtf8(code);
            format_set_num_format(f, m_text.data());
        }
        m_formats[style] = f;
        m_made[style] = true;
        return f;
    }

    void writeText(lxw_worksheet *ws, const Sheet &sheet, qsizetype r, qsizetype c, const QString &text, lxw_format *f)
    {
        if (text.size() > kMaxCellTextLength)
            throw ExportError(QStringLiteral("The cell %1 of the sheet \"%2\" holds %3 characters; a cell holds at "
                                             "most 32,767 characters.")
                                  .arg(cellReference(r, c), sheet.name)
                                  .arg(text.size()));
        toUtf8(text);
        // The message is made only when there is a failure: this runs once per text cell.
        if (lxw_error e = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), m_text.data(), f); e != LXW_NO_ERROR)
            failCell(e, sheet, r, c);
    }

    void writeCell(lxw_worksheet *ws, const Sheet &sheet, qsizetype r, qsizetype c, const Cell &cell)
    {
        lxw_format *f = format(cell.style);
        lxw_error e = LXW_NO_ERROR;
        switch (cell.kind) {
        case CellKind::Empty:
            if (!f)
                return;
            e = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), f);
            break;
        case CellKind::Number:
        case CellKind::DateSerial:
            if (!std::isfinite(cell.number)) {
                writeText(ws, sheet, r, c, plainNumberText(cell.number), f);
                return;
            }
            e = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cell.number, f);
            break;
        case CellKind::Boolean:
            e = worksheet_write_boolean(ws, lxw_row_t(r), lxw_col_t(c), cell.number != 0 ? 1 : 0, f);
            break;
        case CellKind::Text:
        case CellKind::Error: writeText(ws, sheet, r, c, cell.text, f); return;
        }
        if (e != LXW_NO_ERROR)
            failCell(e, sheet, r, c);
    }

    lxw_workbook *m_handle;
    const Workbook &m_workbook;
    // The library's format of each style, made on first use (null for General).
    std::vector<lxw_format *> m_formats;
    std::vector<bool> m_made;
    ExportTextBuffer m_text;
};

} // namespace

QString cellReference(qsizetype row, qsizetype column)
{
    QString letters;
    for (qsizetype n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return letters + QString::number(row + 1);
}

bool deleteSheet(Workbook &workbook, const QString &name)
{
    for (auto it = workbook.sheets.begin(); it != workbook.sheets.end(); ++it) {
        if (it->name == name) {
            workbook.sheets.erase(it);
            return true;
        }
    }
    return false;
}

QByteArray encodeWorkbookBytes(const Workbook &workbook)
{
    // The library writes to a named file; the bytes are read back from it.
    QTemporaryFile scratch;
    if (!scratch.open())
        throw ExportError(
            QStringLiteral("Could not create a temporary file for the workbook: %1").arg(scratch.errorString()));
    const QByteArray path = QFile::encodeName(scratch.fileName());
    scratch.close();

    // Rows are written strictly in order, so the library can stream each row to disk.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    WorkbookGuard guard{workbook_new_opt(path.constData(), &options)};
    if (!guard.handle)
        throw ExportError(QStringLiteral("Could not start the workbook."));

    SheetEncoder encoder(guard.handle, workbook);
    for (const Sheet &sheet : workbook.sheets)
        if (sheet.name != kDeletedSheetName)
            encoder.encode(sheet);

    lxw_workbook *handle = guard.handle;
    guard.handle = nullptr; // workbook_close frees it whatever it returns
    check(workbook_close(handle), QStringLiteral("closing"));

    QFile file(scratch.fileName());
    if (!file.open(QIODevice::ReadOnly))
        throw ExportError(QStringLiteral("Could not read the encoded workbook: %1").arg(file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        throw ExportError(QStringLiteral("The workbook gave no bytes."));
    return bytes;
}

} // namespace qv
