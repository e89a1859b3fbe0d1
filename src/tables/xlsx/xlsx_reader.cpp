#include "tables/xlsx/xlsx_reader.h"

#include "tables/xlsx/xlsx_reader_internal.h"

#include <cstring>

namespace qv {

namespace xlsx_reader_internal {

void corrupt(const QString &what)
{
    throw ImportError(QStringLiteral("The XLSX workbook is corrupt: %1.").arg(what));
}

void encrypted()
{
    throw ImportError(QStringLiteral("The workbook is encrypted (protected with a password). Remove the password "
                                     "in the spreadsheet program, save it again and retry."));
}

} // namespace xlsx_reader_internal

namespace {

using namespace xlsx_reader_internal;

void checkSignature(QByteArrayView bytes)
{
    static const char cfb[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), cfb, 8) == 0) {
        // Encrypted workbooks are stored in a compound file holding an "EncryptedPackage" stream;
        // any other compound file is an old binary workbook.
        const QByteArray marker = QStringLiteral("EncryptedPackage").toUtf8();
        QByteArray utf16;
        for (char ch : marker) {
            utf16.append(ch);
            utf16.append('\0');
        }
        if (bytes.indexOf(utf16) >= 0)
            encrypted();
        throw ImportError(QStringLiteral("The file is an old binary (.xls) workbook, not an XLSX workbook. Save it "
                                         "as .xlsx in the spreadsheet program and try again."));
    }
    if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K')
        throw ImportError(QStringLiteral("The file is not an XLSX workbook: it is not a ZIP archive."));
}

} // namespace

Workbook readXlsx(QByteArrayView bytes, const XlsxReadLimits &limits)
{
    return readXlsxWith(bytes, limits, {});
}

Workbook xlsx_reader_internal::readXlsxWith(QByteArrayView bytes, const XlsxReadLimits &limits,
                                            const SheetReading &how)
{
    checkSignature(bytes);
    Archive zip(bytes, limits);

    std::string workbookPart = "xl/workbook.xml";
    {
        Relationships root;
        if (readRelationships(zip, "_rels/.rels", "", root)) {
            for (const auto &id : root.order) {
                const Relationship &rel = root.rels.at(id);
                if (typeIs(rel.type, "officeDocument")) {
                    workbookPart = rel.target;
                    break;
                }
            }
        }
    }
    WorkbookPart book;
    if (!readWorkbookPart(zip, workbookPart, book))
        corrupt(QStringLiteral("it has no workbook part (%1)").arg(QString::fromStdString(workbookPart)));

    Relationships rels;
    if (!readRelationships(zip, relsPartOf(workbookPart), dirOf(workbookPart), rels))
        corrupt(QStringLiteral("the relationships of the workbook part are missing"));

    Workbook wb;
    wb.date1904 = book.date1904;

    std::vector<QString> strings;
    std::vector<QString> formats;
    for (const auto &id : rels.order) {
        const Relationship &rel = rels.rels.at(id);
        if (typeIs(rel.type, "sharedStrings") && strings.empty())
            strings = readSharedStrings(zip, rel.target, how.scanner);
        else if (typeIs(rel.type, "styles") && formats.empty())
            formats = readCellFormats(zip, rel.target);
    }
    if (formats.empty())
        formats.push_back(QStringLiteral("General"));
    wb.styles.clear();
    std::vector<NumberFormatKind> kinds;
    for (const QString &f : formats) {
        wb.styles.push_back(CellStyle{f});
        kinds.push_back(numberFormatKind(f));
    }

    std::int64_t budget = limits.maxCells;
    for (const SheetEntry &e : book.sheets) {
        const auto it = rels.rels.find(e.relId);
        if (it == rels.rels.end())
            corrupt(QStringLiteral("the part of sheet \"%1\" is not named").arg(e.name));
        if (!typeIs(it->second.type, "worksheet"))
            continue; // chart and dialog sheets hold no cells
        Sheet sheet;
        sheet.name = e.name;
        if (!readSheetPart(zip, it->second.target, sheet, strings, kinds, wb.date1904, budget, limits.maxCells, how))
            corrupt(QStringLiteral("the part of sheet \"%1\" (%2) is missing")
                        .arg(e.name, QString::fromStdString(it->second.target)));
        wb.sheets.push_back(std::move(sheet));
    }
    return wb;
}

} // namespace qv
