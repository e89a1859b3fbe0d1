#include "tables/xlsx/xlsx_reader.h"

#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_number_format.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

constexpr char NsSep = '\x01';
constexpr std::string_view MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view StrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view StrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr std::string_view PackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

[[noreturn]] void corrupt(const QString &what)
{
    throw ImportError(QStringLiteral("The XLSX workbook is corrupt: %1.").arg(what));
}

[[noreturn]] void encrypted()
{
    throw ImportError(QStringLiteral("The workbook is encrypted (protected with a password). Remove the password "
                                     "in the spreadsheet program, save it again and retry."));
}

// A qualified name as expat reports it with namespace processing: "uri\x01local" or "local".
struct QName {
    std::string_view ns;
    std::string_view local;
};

QName splitName(const char *name)
{
    std::string_view s(name);
    const size_t k = s.find(NsSep);
    if (k == std::string_view::npos)
        return {{}, s};
    return {s.substr(0, k), s.substr(k + 1)};
}

bool isMain(std::string_view ns)
{
    return ns == MainNs || ns == StrictMainNs;
}

const char *attr(const char **atts, std::string_view local)
{
    for (int i = 0; atts[i]; i += 2)
        if (std::string_view(atts[i]) == local)
            return atts[i + 1];
    return nullptr;
}

const char *relAttr(const char **atts, std::string_view local)
{
    for (int i = 0; atts[i]; i += 2) {
        const QName q = splitName(atts[i]);
        if (q.local == local && (q.ns == RelNs || q.ns == StrictRelNs))
            return atts[i + 1];
    }
    return nullptr;
}

bool parseInt(std::string_view s, long long &out)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool parseDouble(std::string_view s, double &out, bool &integral)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(out))
        return false;
    integral = s.find_first_of(".eE") == std::string_view::npos && std::fabs(out) < 9007199254740992.0;
    return true;
}

// Replaces the _xHHHH_ escapes of spreadsheet text by the UTF-16 code unit they name.
QString unescapeText(QString s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u'_' && i + 6 < n && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint v = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QChar(char16_t(v)));
                i += 6;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out;
}

QString cellRef(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// Parses "B12" (or "B" when rows are absent) into zero-based column and row; row is -1 when the
// reference has none.
bool parseCellRef(const char *ref, int &col, int &row)
{
    const char *p = ref;
    long c = 0;
    int letters = 0;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + ((*p & ~0x20) - 'A' + 1);
        ++p;
        if (++letters > 3)
            return false;
    }
    if (letters == 0 || c > MaxColumns)
        return false;
    col = int(c - 1);
    row = -1;
    if (*p == 0)
        return true;
    long r = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        ++p;
        if (++digits > 7)
            return false;
    }
    if (*p != 0 || digits == 0 || r < 1 || r > MaxRows)
        return false;
    row = int(r - 1);
    return true;
}

// Days from the workbook's epoch to an ISO 8601 date or date-time text; nullopt when unreadable.
std::optional<double> isoToSerial(const std::string &text, bool date1904)
{
    const QString s = QString::fromUtf8(text).trimmed();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        dt = QDateTime(d, QTime(0, 0));
    }
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double days = double(dt.date().toJulianDay() - epoch.toJulianDay());
    const double time = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days + time;
}

// One archive opened over the caller's bytes.
class Archive {
public:
    Archive(QByteArrayView bytes, const XlsxReadLimits &limits) : m_limits(limits)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t *src = zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &err);
        if (!src)
            corrupt(QString::fromUtf8(zip_error_strerror(&err)));
        m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_source_free(src);
            const QString msg = QString::fromUtf8(zip_error_strerror(&err));
            zip_error_fini(&err);
            corrupt(QStringLiteral("its ZIP structure cannot be read (%1)").arg(msg));
        }
        zip_error_fini(&err);
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool has(const std::string &name) const { return locate(name) >= 0; }

    // Streams the part through `sink` in chunks; false when the archive has no such part.
    bool read(const std::string &name, const std::function<bool(const char *, size_t)> &sink)
    {
        const zip_int64_t idx = locate(name);
        if (idx < 0)
            return false;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
            && st.encryption_method != ZIP_EM_NONE)
            encrypted();
        zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(idx), 0);
        if (!f) {
            zip_error_t *e = zip_get_error(m_zip);
            if (zip_error_code_zip(e) == ZIP_ER_NOPASSWD || zip_error_code_zip(e) == ZIP_ER_WRONGPASSWD)
                encrypted();
            corrupt(QStringLiteral("the part %1 cannot be opened (%2)")
                        .arg(QString::fromStdString(name), QString::fromUtf8(zip_error_strerror(e))));
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> guard(f, zip_fclose);
        std::vector<char> buf(1 << 16);
        while (true) {
            const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
            if (n < 0)
                corrupt(QStringLiteral("the part %1 cannot be decompressed (%2)")
                            .arg(QString::fromStdString(name),
                                 QString::fromUtf8(zip_error_strerror(zip_file_get_error(f)))));
            if (n == 0)
                break;
            m_total += n;
            if (m_total > m_limits.maxDecompressedBytes)
                throw ImportError(QStringLiteral("The XLSX workbook is too large to read: its contents exceed %1 MB "
                                                 "once decompressed.")
                                      .arg(m_limits.maxDecompressedBytes / (1024 * 1024)));
            if (!sink(buf.data(), size_t(n)))
                break;
        }
        return true;
    }

private:
    zip_int64_t locate(const std::string &name) const
    {
        // Part names are compared without regard to letter case.
        return zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }

    zip_t *m_zip = nullptr;
    XlsxReadLimits m_limits;
    std::int64_t m_total = 0;
};

// The element callbacks of one XML part. A handler that meets bad content records the failure
// and stops the parser; exceptions never cross expat's C frames.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(QName name, const char **atts) = 0;
    virtual void end(QName name) = 0;
    virtual void text(const char *, int) { }

    void fail(ImportError e)
    {
        if (!m_error)
            m_error = std::move(e);
        XML_StopParser(m_parser, XML_FALSE);
    }

    XML_Parser m_parser = nullptr;
    std::optional<ImportError> m_error;
};

// Parses one part with `handler`; false when the archive has no such part.
bool parsePart(Archive &zip, const std::string &name, XmlHandler &handler)
{
    XML_Parser p = XML_ParserCreateNS(nullptr, NsSep);
    if (!p)
        throw std::bad_alloc();
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> guard(p, XML_ParserFree);
    handler.m_parser = p;
    XML_SetUserData(p, &handler);
    XML_SetElementHandler(
        p,
        [](void *ud, const XML_Char *n, const XML_Char **a) { static_cast<XmlHandler *>(ud)->start(splitName(n), a); },
        [](void *ud, const XML_Char *n) { static_cast<XmlHandler *>(ud)->end(splitName(n)); });
    XML_SetCharacterDataHandler(
        p, [](void *ud, const XML_Char *s, int len) { static_cast<XmlHandler *>(ud)->text(s, len); });
    // Office documents never carry a document type; refusing one rules out entity expansion and
    // external entities alike.
    XML_SetStartDoctypeDeclHandler(p, [](void *ud, const XML_Char *, const XML_Char *, const XML_Char *, int) {
        static_cast<XmlHandler *>(ud)->fail(ImportError(QString()));
    });
    const QString part = QString::fromStdString(name);
    auto xmlFailure = [&]() -> ImportError {
        if (handler.m_error) {
            if (handler.m_error->message().isEmpty())
                return ImportError(QStringLiteral("The XLSX workbook is corrupt: %1 declares a document type, which "
                                                  "workbooks never do.")
                                       .arg(part));
            return *handler.m_error;
        }
        return ImportError(QStringLiteral("The XLSX workbook is corrupt: %1, line %2: %3.")
                               .arg(part)
                               .arg(qulonglong(XML_GetCurrentLineNumber(p)))
                               .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(p)))));
    };
    bool failed = false;
    const bool found = zip.read(name, [&](const char *data, size_t n) {
        if (XML_Parse(p, data, int(n), XML_FALSE) != XML_STATUS_OK) {
            failed = true;
            return false;
        }
        return true;
    });
    if (!found)
        return false;
    if (!failed && XML_Parse(p, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        failed = true;
    if (failed || handler.m_error)
        throw xmlFailure();
    return true;
}

struct Relationship {
    std::string type;
    std::string target; // resolved part name
};

std::string dirOf(const std::string &part)
{
    const size_t k = part.rfind('/');
    return k == std::string::npos ? std::string() : part.substr(0, k + 1);
}

// Resolves a relationship target against the folder of its source part.
std::string resolve(const std::string &baseDir, const std::string &target)
{
    std::string path = !target.empty() && target.front() == '/' ? target.substr(1) : baseDir + target;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string seg = path.substr(i, j - i);
        if (seg == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            out += '/';
        out += parts[k];
    }
    return out;
}

bool typeIs(const std::string &type, std::string_view suffix)
{
    return type.size() > suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0
        && type[type.size() - suffix.size() - 1] == '/';
}

class RelsHandler : public XmlHandler {
public:
    explicit RelsHandler(std::string baseDir) : m_baseDir(std::move(baseDir)) { }
    void start(QName n, const char **a) override
    {
        if (n.local != "Relationship" || n.ns != PackageRelNs)
            return;
        const char *id = attr(a, "Id");
        const char *type = attr(a, "Type");
        const char *target = attr(a, "Target");
        const char *mode = attr(a, "TargetMode");
        if (!id || !type || !target || (mode && std::string_view(mode) == "External"))
            return;
        rels.emplace(std::string(id), Relationship{type, resolve(m_baseDir, target)});
        order.push_back(id);
    }
    void end(QName) override { }

    std::unordered_map<std::string, Relationship> rels;
    std::vector<std::string> order;

private:
    std::string m_baseDir;
};

std::string relsPartOf(const std::string &part)
{
    const size_t k = part.rfind('/');
    if (k == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, k) + "/_rels/" + part.substr(k + 1) + ".rels";
}

struct SheetEntry {
    QString name;
    std::string relId;
};

class WorkbookHandler : public XmlHandler {
public:
    void start(QName n, const char **a) override
    {
        if (!isMain(n.ns))
            return;
        if (n.local == "workbookPr") {
            const char *d = attr(a, "date1904");
            date1904 = d && (std::string_view(d) == "1" || std::string_view(d) == "true");
        } else if (n.local == "sheet") {
            const char *name = attr(a, "name");
            const char *id = relAttr(a, "id");
            if (!name || !id) {
                fail(ImportError(
                    QStringLiteral("The XLSX workbook is corrupt: a sheet of the workbook has no name or no part.")));
                return;
            }
            sheets.push_back({QString::fromUtf8(name), id});
        }
    }
    void end(QName) override { }

    bool date1904 = false;
    std::vector<SheetEntry> sheets;
};

class SharedStringsHandler : public XmlHandler {
public:
    void start(QName n, const char **) override
    {
        if (!isMain(n.ns))
            return;
        if (n.local == "si") {
            m_inSi = true;
            m_buf.clear();
        } else if (n.local == "rPh") {
            ++m_phonetic;
        } else if (n.local == "t" && m_inSi && m_phonetic == 0) {
            m_inT = true;
        }
    }
    void end(QName n) override
    {
        if (!isMain(n.ns))
            return;
        if (n.local == "si") {
            m_inSi = false;
            strings.push_back(unescapeText(QString::fromUtf8(m_buf.data(), qsizetype(m_buf.size()))));
        } else if (n.local == "rPh") {
            --m_phonetic;
        } else if (n.local == "t") {
            m_inT = false;
        }
    }
    void text(const char *s, int len) override
    {
        if (m_inT)
            m_buf.append(s, size_t(len));
    }

    std::vector<QString> strings;

private:
    bool m_inSi = false;
    bool m_inT = false;
    int m_phonetic = 0;
    std::string m_buf;
};

class StylesHandler : public XmlHandler {
public:
    void start(QName n, const char **a) override
    {
        if (!isMain(n.ns))
            return;
        if (n.local == "numFmt") {
            long long id;
            const char *idText = attr(a, "numFmtId");
            const char *code = attr(a, "formatCode");
            if (idText && code && parseInt(idText, id))
                m_custom.insert(int(id), QString::fromUtf8(code));
        } else if (n.local == "cellXfs") {
            m_inCellXfs = true;
        } else if (n.local == "xf" && m_inCellXfs) {
            long long id = 0;
            const char *idText = attr(a, "numFmtId");
            if (!idText || !parseInt(idText, id))
                id = 0;
            m_xfFormats.push_back(int(id));
        }
    }
    void end(QName n) override
    {
        if (isMain(n.ns) && n.local == "cellXfs")
            m_inCellXfs = false;
    }

    // The number format of each cell style, custom codes taking precedence over built-in ones.
    std::vector<QString> formats() const
    {
        std::vector<QString> out;
        out.reserve(m_xfFormats.size());
        for (int id : m_xfFormats) {
            QString code = m_custom.value(id);
            if (code.isEmpty())
                code = builtinNumberFormat(id);
            if (code.isEmpty())
                code = QStringLiteral("General");
            out.push_back(code);
        }
        return out;
    }

private:
    QHash<int, QString> m_custom;
    std::vector<int> m_xfFormats;
    bool m_inCellXfs = false;
};

enum class CellType { Number, SharedString, FormulaString, InlineString, Boolean, Error, Date };

class SheetHandler : public XmlHandler {
public:
    SheetHandler(Sheet &sheet, const std::vector<QString> &strings, const std::vector<NumberFormatKind> &styleKinds,
                 bool date1904, std::int64_t &cellBudget, std::int64_t maxCells)
        : m_sheet(sheet), m_strings(strings), m_styleKinds(styleKinds), m_date1904(date1904), m_budget(cellBudget),
          m_maxCells(maxCells)
    { }

    void start(QName n, const char **a) override
    {
        if (!isMain(n.ns))
            return;
        const std::string_view l = n.local;
        if (l == "c") {
            startCell(a);
        } else if (l == "v") {
            if (m_inCell) {
                m_inV = true;
                m_hasV = true;
                m_buf.clear();
            }
        } else if (l == "is") {
            if (m_inCell) {
                m_inIs = true;
                m_hasV = true;
                m_buf.clear();
            }
        } else if (l == "rPh") {
            ++m_phonetic;
        } else if (l == "t") {
            if (m_inIs && m_phonetic == 0)
                m_inT = true;
        } else if (l == "row") {
            startRow(a);
        } else if (l == "sheetData") {
            m_inData = true;
        }
    }

    void end(QName n) override
    {
        if (!isMain(n.ns))
            return;
        const std::string_view l = n.local;
        if (l == "c") {
            if (m_inCell)
                endCell();
            m_inCell = false;
        } else if (l == "v") {
            m_inV = false;
        } else if (l == "t") {
            m_inT = false;
        } else if (l == "is") {
            m_inIs = false;
        } else if (l == "rPh") {
            --m_phonetic;
        } else if (l == "sheetData") {
            m_inData = false;
        }
    }

    void text(const char *s, int len) override
    {
        if (m_inV || m_inT)
            m_buf.append(s, size_t(len));
    }

    // Trims the sheet to the cells that hold values and gives every row the sheet's width.
    void finish()
    {
        auto &rows = m_sheet.rows;
        if (m_lastValueRow < 0) {
            rows.clear();
            return;
        }
        rows.resize(size_t(m_lastValueRow) + 1);
        const size_t width = size_t(m_lastValueCol) + 1;
        const std::int64_t positions = std::int64_t(rows.size()) * std::int64_t(width);
        if (positions > m_budget)
            tooMany();
        m_budget -= positions;
        for (auto &r : rows)
            r.resize(width);
    }

private:
    [[noreturn]] void tooMany()
    {
        throw ImportError(QStringLiteral("The XLSX workbook is too large to read: its sheets hold more than %1 cells.")
                              .arg(m_maxCells));
    }

    void startRow(const char **a)
    {
        const char *r = attr(a, "r");
        long long idx;
        if (r) {
            if (!parseInt(r, idx) || idx < 1 || idx > MaxRows) {
                fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: sheet \"%1\" has a row numbered %2.")
                                     .arg(m_sheet.name, QString::fromUtf8(r))));
                return;
            }
            m_row = int(idx - 1);
        } else {
            ++m_row;
        }
        m_nextCol = 0;
    }

    void startCell(const char **a)
    {
        if (!m_inData)
            return;
        m_inCell = true;
        m_hasV = false;
        m_buf.clear();
        if (m_row < 0)
            m_row = 0;
        const char *r = attr(a, "r");
        if (r) {
            int col, row;
            if (!parseCellRef(r, col, row)) {
                fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: sheet \"%1\" has a cell at \"%2\".")
                                     .arg(m_sheet.name, QString::fromUtf8(r))));
                m_inCell = false;
                return;
            }
            m_col = col;
            if (row >= 0)
                m_row = row;
        } else {
            m_col = m_nextCol;
            if (m_col >= MaxColumns) {
                fail(ImportError(
                    QStringLiteral("The XLSX workbook is corrupt: a row of sheet \"%1\" has more than %2 cells.")
                        .arg(m_sheet.name)
                        .arg(MaxColumns)));
                m_inCell = false;
                return;
            }
        }
        m_nextCol = m_col + 1;
        m_style = 0;
        if (const char *s = attr(a, "s")) {
            long long v;
            if (parseInt(s, v) && v >= 0 && size_t(v) < m_styleKinds.size())
                m_style = std::uint32_t(v);
        }
        m_type = CellType::Number;
        if (const char *t = attr(a, "t")) {
            const std::string_view tv(t);
            if (tv == "s")
                m_type = CellType::SharedString;
            else if (tv == "str")
                m_type = CellType::FormulaString;
            else if (tv == "inlineStr")
                m_type = CellType::InlineString;
            else if (tv == "b")
                m_type = CellType::Boolean;
            else if (tv == "e")
                m_type = CellType::Error;
            else if (tv == "d")
                m_type = CellType::Date;
        }
    }

    void badValue(const char *what)
    {
        fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: cell %1 of sheet \"%2\" holds %3 \"%4\".")
                             .arg(cellRef(m_row, m_col), m_sheet.name, QLatin1String(what),
                                  QString::fromUtf8(m_buf.data(), qsizetype(std::min<size_t>(m_buf.size(), 40))))));
    }

    void endCell()
    {
        Cell c;
        c.style = m_style;
        // An empty <v> is a formula whose value was never computed: no cached value.
        if (m_hasV && m_type != CellType::InlineString && m_buf.find_first_not_of(" \t\r\n") == std::string::npos)
            m_hasV = false;
        if (m_hasV) {
            switch (m_type) {
            case CellType::Number: {
                double v;
                bool integral;
                if (!parseDouble(m_buf, v, integral))
                    return badValue("the number");
                const bool date = m_style < m_styleKinds.size() && m_styleKinds[m_style] != NumberFormatKind::Number;
                c.kind = date ? CellKind::DateSerial : CellKind::Number;
                c.number = v;
                c.integral = integral;
                break;
            }
            case CellType::SharedString: {
                long long idx;
                if (!parseInt(m_buf, idx) || idx < 0 || size_t(idx) >= m_strings.size()) {
                    fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: cell %1 of sheet \"%2\" refers to "
                                                    "shared string %3, but the workbook has %4.")
                                         .arg(cellRef(m_row, m_col), m_sheet.name, QString::fromUtf8(m_buf.c_str()))
                                         .arg(m_strings.size())));
                    return;
                }
                c.kind = CellKind::Text;
                c.text = m_strings[size_t(idx)];
                break;
            }
            case CellType::FormulaString:
            case CellType::InlineString:
                c.kind = CellKind::Text;
                c.text = unescapeText(QString::fromUtf8(m_buf.data(), qsizetype(m_buf.size())));
                break;
            case CellType::Boolean: {
                long long b;
                if (!parseInt(m_buf, b) || (b != 0 && b != 1))
                    return badValue("the boolean");
                c.kind = CellKind::Boolean;
                c.number = double(b);
                break;
            }
            case CellType::Error:
                c.kind = CellKind::Error;
                c.text = QString::fromUtf8(m_buf.data(), qsizetype(m_buf.size())).trimmed();
                break;
            case CellType::Date: {
                const auto serial = isoToSerial(m_buf, m_date1904);
                if (!serial)
                    return badValue("the date");
                c.kind = CellKind::DateSerial;
                c.number = *serial;
                break;
            }
            }
        }
        if (c.kind == CellKind::Empty && c.style == 0)
            return; // the same as an absent cell
        place(std::move(c));
    }

    void place(Cell &&c)
    {
        auto &rows = m_sheet.rows;
        if (size_t(m_row) >= rows.size()) {
            const std::int64_t added = std::int64_t(m_row) + 1 - std::int64_t(rows.size());
            if (m_allocated + added > m_budget)
                tooMany();
            m_allocated += added;
            rows.resize(size_t(m_row) + 1);
        }
        auto &row = rows[size_t(m_row)];
        if (size_t(m_col) >= row.size()) {
            const std::int64_t added = std::int64_t(m_col) + 1 - std::int64_t(row.size());
            if (m_allocated + added > m_budget)
                tooMany();
            m_allocated += added;
            if (row.capacity() == 0)
                row.reserve(size_t(std::max(m_col + 1, m_lastValueCol + 1)));
            row.resize(size_t(m_col) + 1);
        }
        if (c.kind != CellKind::Empty) {
            m_lastValueRow = std::max(m_lastValueRow, m_row);
            m_lastValueCol = std::max(m_lastValueCol, m_col);
            if ((std::int64_t(m_lastValueRow) + 1) * (std::int64_t(m_lastValueCol) + 1) > m_budget)
                tooMany();
        }
        row[size_t(m_col)] = std::move(c);
    }

    Sheet &m_sheet;
    const std::vector<QString> &m_strings;
    const std::vector<NumberFormatKind> &m_styleKinds;
    bool m_date1904;
    std::int64_t &m_budget;
    std::int64_t m_maxCells;
    std::int64_t m_allocated = 0; // positions held by row vectors before the final padding

    bool m_inData = false;
    bool m_inCell = false;
    bool m_inV = false;
    bool m_inIs = false;
    bool m_inT = false;
    bool m_hasV = false;
    int m_phonetic = 0;
    int m_row = -1;
    int m_col = 0;
    int m_nextCol = 0;
    int m_lastValueRow = -1;
    int m_lastValueCol = -1;
    std::uint32_t m_style = 0;
    CellType m_type = CellType::Number;
    std::string m_buf;
};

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
    checkSignature(bytes);
    Archive zip(bytes, limits);

    std::string workbookPart = "xl/workbook.xml";
    {
        RelsHandler root("");
        if (parsePart(zip, "_rels/.rels", root)) {
            for (const auto &id : root.order) {
                const Relationship &rel = root.rels.at(id);
                if (typeIs(rel.type, "officeDocument")) {
                    workbookPart = rel.target;
                    break;
                }
            }
        }
    }
    WorkbookHandler wbh;
    if (!parsePart(zip, workbookPart, wbh))
        corrupt(QStringLiteral("it has no workbook part (%1)").arg(QString::fromStdString(workbookPart)));

    RelsHandler rels(dirOf(workbookPart));
    if (!parsePart(zip, relsPartOf(workbookPart), rels))
        corrupt(QStringLiteral("the relationships of the workbook part are missing"));

    Workbook wb;
    wb.date1904 = wbh.date1904;

    std::vector<QString> strings;
    std::vector<QString> formats;
    for (const auto &id : rels.order) {
        const Relationship &rel = rels.rels.at(id);
        if (typeIs(rel.type, "sharedStrings") && strings.empty()) {
            SharedStringsHandler h;
            parsePart(zip, rel.target, h);
            strings = std::move(h.strings);
        } else if (typeIs(rel.type, "styles") && formats.empty()) {
            StylesHandler h;
            parsePart(zip, rel.target, h);
            formats = h.formats();
        }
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
    for (const SheetEntry &e : wbh.sheets) {
        const auto it = rels.rels.find(e.relId);
        if (it == rels.rels.end())
            corrupt(QStringLiteral("the part of sheet \"%1\" is not named").arg(e.name));
        if (!typeIs(it->second.type, "worksheet"))
            continue; // chart and dialog sheets hold no cells
        Sheet sheet;
        sheet.name = e.name;
        SheetHandler h(sheet, strings, kinds, wb.date1904, budget, limits.maxCells);
        if (!parsePart(zip, it->second.target, h))
            corrupt(QStringLiteral("the part of sheet \"%1\" (%2) is missing")
                        .arg(e.name, QString::fromStdString(it->second.target)));
        h.finish();
        wb.sheets.push_back(std::move(sheet));
    }
    return wb;
}

} // namespace qv
