#include "tables/xlsx/xlsx_reader.h"

#include "tables/import/row_conversion.h"
#include "tables/xlsx/xlsx_reader_internal.h"

#include "tables/xlsx/xlsx_sheet_handler.h"
#include "tables/xlsx/xlsx_sheet_sinks.h"

#include <QHash>

#include <cstring>
#include <numeric>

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

// What a read of either kind does before the sheets and after each: the package's structure, its
// styles and its worksheets in workbook order, read with `readStrings` and `readSheet`.
template <class ReadStrings, class ReadSheet>
void readPackage(QByteArrayView bytes, const XlsxReadLimits &limits, Workbook &styles, ReadStrings &&readStrings,
                 ReadSheet &&readSheet)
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

    styles.date1904 = book.date1904;
    bool stringsRead = false;
    std::vector<QString> formats;
    for (const auto &id : rels.order) {
        const Relationship &rel = rels.rels.at(id);
        if (typeIs(rel.type, "sharedStrings") && !stringsRead)
            stringsRead = readStrings(zip, rel.target);
        else if (typeIs(rel.type, "styles") && formats.empty())
            formats = readCellFormats(zip, rel.target);
    }
    if (formats.empty())
        formats.push_back(QStringLiteral("General"));
    styles.styles.clear();
    std::vector<NumberFormatKind> kinds;
    // A cell's style is held in 16 bits. A style is only its number format, so a workbook of more
    // cell formats than that (no spreadsheet program writes one) has its formats of one number
    // format joined into one style; past 65,536 distinct number formats, the rest read as General.
    std::vector<std::uint16_t> formatStyles;
    if (formats.size() <= kMaxCellStyles) {
        for (const QString &f : formats) {
            styles.styles.push_back(CellStyle{f});
            kinds.push_back(numberFormatKind(f));
        }
    } else {
        // Style 0 is General, which the cell formats past the last style read as.
        QHash<QString, std::uint16_t> styleOf;
        const auto styleFor = [&](const QString &f) -> std::uint16_t {
            if (const auto it = styleOf.constFind(f); it != styleOf.constEnd())
                return *it;
            if (styles.styles.size() == kMaxCellStyles)
                return 0;
            const auto style = std::uint16_t(styles.styles.size());
            styleOf.insert(f, style);
            styles.styles.push_back(CellStyle{f});
            kinds.push_back(numberFormatKind(f));
            return style;
        };
        styleFor(QStringLiteral("General"));
        formatStyles.reserve(formats.size());
        for (const QString &f : formats)
            formatStyles.push_back(styleFor(f));
    }

    std::int64_t budget = limits.maxCells;
    const SheetFacts facts{kinds, formatStyles, styles.date1904, limits.maxCells};
    for (const SheetEntry &e : book.sheets) {
        const auto it = rels.rels.find(e.relId);
        if (it == rels.rels.end())
            corrupt(QStringLiteral("the part of sheet \"%1\" is not named").arg(e.name));
        if (!typeIs(it->second.type, "worksheet"))
            continue; // chart and dialog sheets hold no cells
        if (!readSheet(zip, it->second.target, e.name, facts, budget))
            corrupt(QStringLiteral("the part of sheet \"%1\" (%2) is missing")
                        .arg(e.name, QString::fromStdString(it->second.target)));
    }
}

} // namespace

Workbook readXlsx(QByteArrayView bytes, const XlsxReadLimits &limits)
{
    return readXlsxWith(bytes, limits, {});
}

WorkbookCells readXlsxCells(QByteArrayView bytes, const XlsxReadLimits &limits)
{
    return readXlsxCellsWith(bytes, limits, {});
}

Workbook xlsx_reader_internal::readXlsxWith(QByteArrayView bytes, const XlsxReadLimits &limits,
                                            const SheetReading &how)
{
    Workbook wb;
    std::vector<QString> strings;
    readPackage(
        bytes, limits, wb,
        [&](Archive &zip, const std::string &part) {
            strings = readSharedStrings(zip, part, how.scanner);
            return !strings.empty();
        },
        [&](Archive &zip, const std::string &part, const QString &name, const SheetFacts &facts,
            std::int64_t &budget) {
            Sheet sheet;
            sheet.name = name;
            if (!readSheetPart<ModelSink>(zip, part, sheet, strings, facts, budget, how))
                return false;
            wb.sheets.push_back(std::move(sheet));
            return true;
        });
    return wb;
}

WorkbookCells xlsx_reader_internal::readXlsxCellsWith(QByteArrayView bytes, const XlsxReadLimits &limits,
                                                      const SheetReading &how)
{
    WorkbookCells out;
    CellsSink::Strings strings;
    readPackage(
        bytes, limits, out.book,
        [&](Archive &zip, const std::string &part) {
            SharedStringPool read = readSharedStringIds(zip, part, how.scanner);
            out.texts = std::move(read.pool);
            strings.ids = std::move(read.ids);
            return !strings.ids.empty();
        },
        [&](Archive &zip, const std::string &part, const QString &name, const SheetFacts &facts,
            std::int64_t &budget) {
            SheetCells sheet;
            sheet.name = name;
            strings.texts = out.texts.get();
            if (!readSheetPart<CellsSink>(zip, part, sheet, strings, facts, budget, how))
                return false;
            out.sheets.push_back(std::move(sheet));
            return true;
        });
    // The texts the sheets wrote were appended to the pool as they were read; a text met before
    // is now found, and the cells get the id of its first occurrence.
    const StringPool::FirstIds firstOf = out.texts->joinAppended(forEachSideBySide);
    finishTexts(out.sheets, firstOf);
    return out;
}

} // namespace qv
