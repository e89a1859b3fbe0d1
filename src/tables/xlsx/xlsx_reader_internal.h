#pragma once

// Private to the XLSX reader: what its phases (xlsx_reader_*.cpp) share. The archive streams the
// parts, the XML parser turns a part into element callbacks, the package parts give the workbook's
// structure, strings and styles, and the sheet reader fills the cells; xlsx_reader.cpp joins them.

#include "core/table/string_pool.h"
#include "tables/import/import_error.h"
#include "tables/xlsx/sheet_cells.h"
#include "tables/xlsx/workbook.h"
#include "tables/xlsx/xlsx_number_format.h"
#include "tables/xlsx/xlsx_reader.h"

#include <QByteArrayView>
#include <QString>

#include <expat.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::xlsx_reader_internal {

[[noreturn]] void corrupt(const QString &what);
[[noreturn]] void encrypted();

// ---- ZIP archive (xlsx_reader_archive.cpp)

// One archive opened over the caller's bytes.
class Archive {
public:
    Archive(QByteArrayView bytes, const XlsxReadLimits &limits);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool has(const std::string &name) const { return locate(name) >= 0; }

    // Streams the part through `sink` in chunks; false when the archive has no such part. What a
    // read inflates counts against the cap of all parts unless it is a `survey`, a first look at a
    // part that is then read again.
    bool read(const std::string &name, const std::function<bool(const char *, size_t)> &sink, bool survey = false);
    // The same, a deflated part inflated by an inflater about three times as fast as read()'s, its
    // checksum checked at the end. For a reader that reads the part again with read() when this
    // fails: a fault met here throws an ImportError whose words read() may not give.
    bool readFast(const std::string &name, const std::function<bool(const char *, size_t)> &sink);

    // The size the part says it has once decompressed, believed only up to a ratio over its
    // compressed size that XML reaches in practice; 0 when unknown.
    std::int64_t plausibleSize(const std::string &name) const;

    // The size the archive's directory gives the part once inflated (which read() holds it to);
    // -1 when absent or not given.
    std::int64_t declaredSize(const std::string &name) const;

    // What the reads so far inflated against the cap; a read given up and done again is taken
    // back first, so that it counts once.
    std::int64_t inflatedTotal() const { return m_total; }
    void rewindInflatedTotal(std::int64_t total) { m_total = total; }

private:
    zip_int64_t locate(const std::string &name) const;
    [[noreturn]] void tooLarge() const;
    // Checks a part of `declared` bytes against the cap before it inflates.
    void checkDeclared(const zip_stat_t &st, bool survey) const;
    // Counts `n` more inflated bytes of a part against the cap and its declared size.
    void countInflated(const std::string &name, const zip_stat_t &st, std::int64_t n, std::int64_t &inflated,
                       bool survey);

    zip_t *m_zip = nullptr;
    XlsxReadLimits m_limits;
    std::int64_t m_total = 0;
};

// ---- XML part parser (xlsx_reader_xml.cpp)

constexpr char NsSep = '\x01';
constexpr std::string_view MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view StrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// A qualified name as expat reports it with namespace processing: "uri\x01local" or "local".
struct QName {
    std::string_view ns;
    std::string_view local;
    // Whether ns is a main namespace, where the reader that made the name knew it (1 or 0): -1
    // leaves it to isMain to compare.
    std::int8_t main = -1;
};

QName splitName(const char *name);

inline bool isMain(std::string_view ns)
{
    return ns == MainNs || ns == StrictMainNs;
}

inline bool isMain(const QName &name)
{
    return name.main < 0 ? isMain(name.ns) : name.main != 0;
}

// The value of the attribute named `local` (no namespace), or nullptr.
const char *attr(const char **atts, std::string_view local);

// A decimal integer, white space around it and a leading "+" allowed.
bool parseInt(std::string_view s, long long &out);
// A finite decimal number, the same allowed; `integral` when it has no fraction or exponent and is
// exact as a double.
bool parseDouble(std::string_view s, double &out, bool &integral);

// The element callbacks of one XML part. A handler that meets bad content records the failure
// and stops the parser; exceptions never cross expat's C frames.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(const QName &name, const char **atts) = 0;
    virtual void end(const QName &name) = 0;
    virtual void text(const char *, int) { }

    void fail(ImportError e);

    XML_Parser m_parser = nullptr;
    std::optional<ImportError> m_error;
};

// Parses one part with `handler`; false when the archive has no such part.
bool parsePart(Archive &zip, const std::string &name, XmlHandler &handler);

// ---- Package parts: relationships, workbook, shared strings, styles (xlsx_reader_parts.cpp)

struct Relationship {
    std::string type;
    std::string target; // resolved part name
};

// The relationships of one part, by id and in the order written.
struct Relationships {
    std::unordered_map<std::string, Relationship> rels;
    std::vector<std::string> order;
};

std::string dirOf(const std::string &part);
// The part that holds the relationships of `part` ("_rels/.rels" for the package's own).
std::string relsPartOf(const std::string &part);
// Whether a relationship type names the kind `suffix` ("worksheet", "styles", ...).
bool typeIs(const std::string &type, std::string_view suffix);

// Reads the relationships part `relsPart`, resolving targets against `baseDir`; false when absent.
bool readRelationships(Archive &zip, const std::string &relsPart, const std::string &baseDir, Relationships &out);

struct SheetEntry {
    QString name;
    std::string relId;
};

struct WorkbookPart {
    bool date1904 = false;
    std::vector<SheetEntry> sheets;
};

// Reads the workbook part: its date system and its sheets in workbook order; false when absent.
bool readWorkbookPart(Archive &zip, const std::string &part, WorkbookPart &out);

// The shared strings; none when the part is absent. `scanner`: read with the markup scanner where it
// can.
std::vector<QString> readSharedStrings(Archive &zip, const std::string &part, bool scanner = true);
// The same as ids of a pool that holds them; an empty pool when the part is absent.
struct SharedStringPool {
    std::unique_ptr<StringPool> pool;
    std::vector<std::uint32_t> ids;
};
SharedStringPool readSharedStringIds(Archive &zip, const std::string &part, bool scanner = true);

// The number format of each cell style, custom codes taking precedence over built-in ones; none
// when the part is absent.
std::vector<QString> readCellFormats(Archive &zip, const std::string &part);

// Replaces the _xHHHH_ escapes of spreadsheet text by the UTF-16 code unit they name.
QString unescapeText(QString s);
// Interns a text as the file wrote it (UTF-8 with those escapes): the id of its unescaped text.
std::uint32_t internWrittenText(StringPool &pool, std::string_view bytes);

// ---- Sheet reader (xlsx_reader_sheet.cpp)

// How the shared strings and the worksheet parts are read: with the markup scanner, stretches of
// about `stretchBytes` of a sheet's XML side by side (expat when the scanner gives up), or with
// expat alone.
struct SheetReading {
    bool scanner = true;
    std::size_t stretchBytes = std::size_t(1) << 20;
};

struct SheetFacts;

// Reads one worksheet part into `sheet` through a sink of the handler (xlsx_sheet_sinks.h), holding
// only the cells the part has, trimmed to the rows and columns that hold values. `cellBudget` is
// what is left of the positions all sheets may take (the sheet's rows times its width); the cells
// held count against it too. False when the archive has no such part.
template <class Sink>
bool readSheetPart(Archive &zip, const std::string &part, typename Sink::Target &sheet,
                   const typename Sink::Strings &strings, const SheetFacts &facts, std::int64_t &cellBudget,
                   const SheetReading &how = {});

// readXlsx and readXlsxCells, their sheets read as `how` says.
Workbook readXlsxWith(QByteArrayView bytes, const XlsxReadLimits &limits, const SheetReading &how);
WorkbookCells readXlsxCellsWith(QByteArrayView bytes, const XlsxReadLimits &limits, const SheetReading &how);

} // namespace qv::xlsx_reader_internal
