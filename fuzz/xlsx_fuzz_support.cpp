#include "fuzz/xlsx_fuzz_support.h"

#include "fuzz/import_fuzz_support.h"

#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_reader.h"
#include "tables/xlsx/xlsx_source.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace qv::fuzz {

namespace {

struct Part {
    const char *name;
    const char *text;
};

const std::array<Part, 7>
    kParts{
        {
            {"[Content_Types].xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>)"},
            {"_rels/.rels",
             R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
            {"xl/workbook.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="0"/><sheets><sheet name="One" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
             R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"},
            {"xl/worksheets/sheet1.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>when</t></is></c></row><row r="2"><c r="A2"><v>1.5</v></c><c r="B2" s="1"><v>44927</v></c><c r="C2" t="b"><v>1</v></c><c r="D2" t="e"><v>#N/A</v></c></row></sheetData></worksheet>)"},
            {"xl/sharedStrings.xml", R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1"><si><t>name_x0041_</t></si><si><r><t>rich</t></r><r><t> text</t></r></si></sst>)"},
            {"xl/styles.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="10"/></cellXfs></styleSheet>)"},
        }};

const char *const kSecondSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="3"><c r="C3" s="2"><v>0.25</v></c></row></sheetData></worksheet>)";

} // namespace

void readAndLoadWorkbook(const QByteArray &bytes)
{
    XlsxReadLimits limits;
    limits.maxDecompressedBytes = 64 << 20;
    limits.maxCells = 100'000;
    std::shared_ptr<const Workbook> workbook;
    try {
        workbook = std::make_shared<const Workbook>(readXlsx(bytes, limits));
    } catch (const ImportError &) {
        return;
    }
    XlsxSource source(nullptr);
    try {
        source.setWorkbook(workbook);
    } catch (const ImportError &) {
        return;
    }
    for (const QString &sheet : QStringList(source.sheetNames())) {
        try {
            LoadConfig config;
            config.sheetName = sheet;
            source.applyLoadConfig(config);
            (void)source.inferColumns();
            (void)source.displayRows();
            convertAsARunWould(source, unsigned(bytes.size()));
        } catch (const ImportError &) { }
    }
}

QByteArray workbookWithPart(unsigned which, const QByteArray &part)
{
    const size_t chosen = which % (kParts.size() + 1);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    const auto add = [&](const char *name, const char *text, size_t length) {
        // Stored, not deflated: compression would cost most of each run and reach no more code.
        zip_source_t *source = zip_source_buffer(archive, text, length, 0);
        if (!source)
            return;
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        if (index < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    };
    for (size_t i = 0; i < kParts.size(); ++i) {
        if (i == chosen)
            add(kParts[i].name, part.constData(), size_t(part.size()));
        else
            add(kParts[i].name, kParts[i].text, std::char_traits<char>::length(kParts[i].text));
    }
    if (chosen == kParts.size())
        add("xl/worksheets/sheet2.xml", part.constData(), size_t(part.size()));
    else
        add("xl/worksheets/sheet2.xml", kSecondSheet, std::char_traits<char>::length(kSecondSheet));
    QByteArray out;
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t length = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (length > 0) {
            out.resize(qsizetype(length));
            out.resize(qsizetype(std::max<zip_int64_t>(0, zip_source_read(buffer, out.data(), zip_uint64_t(length)))));
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

} // namespace qv::fuzz
