/*
 * Reads the parts around the worksheets of an XLSX package into plain structures: relationships,
 * the sheet list with its date system, shared strings, and the number format of each cell style.
 * Each reader builds a handler, lets parsePart or readPart feed it XML events, and takes what the
 * handler gathered. Relationship targets come out as full part names, so they can be passed
 * straight to the next read. Shared strings go through unescapeText directly or by way of
 * internWrittenText, so both collected forms hold the same text.
 */
#include "tables/xlsx/xlsx_reader_internal.h"

#include "tables/xlsx/xlsx_markup_scanner.h"

#include <QHash>

namespace qv::xlsx_reader_internal {

namespace {

constexpr std::string_view RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view StrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr std::string_view PackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Matches the namespace as well as the local name, because the prefix is the file's own choice and
// an unqualified `id` is a different attribute. Transitional and strict workbooks use different
// URIs, so either one is accepted.
const char *relAttr(const char **atts, std::string_view local)
{
    for (int i = 0; atts[i]; i += 2) {
        const QName q = splitName(atts[i]);
        if (q.local == local && (q.ns == RelNs || q.ns == StrictRelNs))
            return atts[i + 1];
    }
    return nullptr;
}

// Resolves a relationship target against the folder of its source part.
std::string resolve(const std::string &baseDir, const std::string &target)
{
    // With baseDir "xl/worksheets/", the target "../media/a.png" becomes "xl/media/a.png", while
    // "/xl/a.xml" ignores baseDir and becomes "xl/a.xml". The result never starts with a slash.
    std::string path = !target.empty() && target.front() == '/' ? target.substr(1) : baseDir + target;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string seg = path.substr(i, j - i);
        // A ".." with no folder left to remove is dropped, so a path cannot climb above the
        // package root.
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

class RelsHandler : public XmlHandler {
public:
    RelsHandler(std::string baseDir, Relationships &out) : m_baseDir(std::move(baseDir)), m_out(out) { }
    void start(const QName &n, const char **a) override
    {
        if (n.local != "Relationship" || n.ns != PackageRelNs)
            return;
        const char *id = attr(a, "Id");
        const char *type = attr(a, "Type");
        const char *target = attr(a, "Target");
        const char *mode = attr(a, "TargetMode");
        // A missing TargetMode counts as internal. An external target lies outside the package,
        // and resolving it against baseDir would give a meaningless part name.
        if (!id || !type || !target || (mode && std::string_view(mode) == "External"))
            return;
        m_out.rels.emplace(std::string(id), Relationship{type, resolve(m_baseDir, target)});
        m_out.order.push_back(id);
    }
    void end(const QName &) override { }

private:
    std::string m_baseDir;
    Relationships &m_out;
};

class WorkbookHandler : public XmlHandler {
public:
    explicit WorkbookHandler(WorkbookPart &out) : m_out(out) { }
    void start(const QName &n, const char **a) override
    {
        if (!isMain(n))
            return;
        if (n.local == "workbookPr") {
            const char *d = attr(a, "date1904");
            // Only these two spellings switch the date system; an absent attribute leaves it
            // false.
            m_out.date1904 = d && (std::string_view(d) == "1" || std::string_view(d) == "true");
        } else if (n.local == "sheet") {
            const char *name = attr(a, "name");
            // This id is namespace-qualified, so attr, which compares the whole name, would not
            // find it.
            const char *id = relAttr(a, "id");
            if (!name || !id) {
                fail(ImportError(
                    QStringLiteral("The XLSX workbook is corrupt: a sheet of the workbook has no name or no part.")));
                return;
            }
            m_out.sheets.push_back({QString::fromUtf8(name), id});
        }
    }
    void end(const QName &) override { }

private:
    WorkbookPart &m_out;
};

// The shared strings as the model holds them.
struct SharedStringTexts {
    std::vector<QString> strings;
    void add(const std::string &bytes)
    {
        strings.push_back(unescapeText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))));
    }
};

// The shared strings as ids of a pool of their own.
struct SharedStringIds {
    std::unique_ptr<StringPool> pool = std::make_unique<StringPool>();
    std::vector<std::uint32_t> ids;
    void add(const std::string &bytes) { ids.push_back(internWrittenText(*pool, bytes)); }
};

// Gathers the text of each `si` and hands it to Out::add once, so Out decides how strings are
// stored. An entry made of runs is joined: runs holding "ab" and "cd" give the single string
// "abcd".
template <class Out>
class SharedStringsHandler : public XmlHandler {
public:
    void start(const QName &n, const char **) override
    {
        if (!isMain(n))
            return;
        if (n.local == "si") {
            m_inSi = true;
            m_buf.clear();
        } else if (n.local == "rPh") {
            // Phonetic guides carry `t` elements of their own; while the count is above zero their
            // text stays out of the string.
            ++m_phonetic;
        } else if (n.local == "t" && m_inSi && m_phonetic == 0) {
            m_inT = true;
        }
    }
    void end(const QName &n) override
    {
        if (!isMain(n))
            return;
        if (n.local == "si") {
            m_inSi = false;
            // Added even when empty, since cells refer to shared strings by position and a skipped
            // entry would shift all later ones. Decoding waits until here so that an escape spread
            // over several text events is seen whole.
            out.add(m_buf);
        } else if (n.local == "rPh") {
            --m_phonetic;
        } else if (n.local == "t") {
            m_inT = false;
        }
    }
    void text(const char *s, int len) override
    {
        // The parser may deliver one text in several pieces, hence append and not assign.
        if (m_inT)
            m_buf.append(s, size_t(len));
    }

    Out out;

private:
    bool m_inSi = false;
    bool m_inT = false;
    int m_phonetic = 0;
    std::string m_buf;
};

// Collects custom format codes by id and the format id of each cell style, and joins the two only
// in formats(), after parsing.
class StylesHandler : public XmlHandler {
public:
    void start(const QName &n, const char **a) override
    {
        if (!isMain(n))
            return;
        if (n.local == "numFmt") {
            long long id;
            const char *idText = attr(a, "numFmtId");
            const char *code = attr(a, "formatCode");
            if (idText && code && parseInt(idText, id))
                m_custom.insert(int(id), QString::fromUtf8(code));
        } else if (n.local == "cellXfs") {
            // Styles parts also hold `xf` elements in other lists, such as cellStyleXfs. Counting
            // those would shift the positions by which cells name their style.
            m_inCellXfs = true;
        } else if (n.local == "xf" && m_inCellXfs) {
            long long id = 0;
            const char *idText = attr(a, "numFmtId");
            // parseInt can leave a partial value behind: "12x" stores 12 and then returns false.
            // The id is therefore reset, and the entry is still pushed to keep positions aligned.
            if (!idText || !parseInt(idText, id))
                id = 0;
            m_xfFormats.push_back(int(id));
        }
    }
    void end(const QName &n) override
    {
        if (isMain(n) && n.local == "cellXfs")
            m_inCellXfs = false;
    }

    std::vector<QString> formats() const
    {
        std::vector<QString> out;
        out.reserve(m_xfFormats.size());
        for (int id : m_xfFormats) {
            // A code from the file wins over the built-in one of the same id, and an id known to
            // neither becomes "General". The result thus has one non-empty code per `xf`, in
            // order.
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

} // namespace

// Keeps the trailing slash, because resolve appends the target directly: "xl/workbook.xml" gives
// "xl/", and a part at the root gives an empty string.
std::string dirOf(const std::string &part)
{
    const size_t k = part.rfind('/');
    return k == std::string::npos ? std::string() : part.substr(0, k + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part name gives "_rels/.rels",
// the relationships of the package itself.
std::string relsPartOf(const std::string &part)
{
    const size_t k = part.rfind('/');
    if (k == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, k) + "/_rels/" + part.substr(k + 1) + ".rels";
}

// Compares only the last path segment, so transitional and strict type URIs both match. The slash
// check keeps "sheet" from matching a type that ends in "/worksheet", and the size check keeps its
// index in range.
bool typeIs(const std::string &type, std::string_view suffix)
{
    return type.size() > suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0
        && type[type.size() - suffix.size() - 1] == '/';
}

bool readRelationships(Archive &zip, const std::string &relsPart, const std::string &baseDir, Relationships &out)
{
    RelsHandler h(baseDir, out);
    return parsePart(zip, relsPart, h);
}

bool readWorkbookPart(Archive &zip, const std::string &part, WorkbookPart &out)
{
    WorkbookHandler h(out);
    return parsePart(zip, part, h);
}

std::vector<QString> readSharedStrings(Archive &zip, const std::string &part, bool scanner)
{
    SharedStringsHandler<SharedStringTexts> h;
    readPart(zip, part, h, scanner);
    return std::move(h.out.strings);
}

SharedStringPool readSharedStringIds(Archive &zip, const std::string &part, bool scanner)
{
    SharedStringsHandler<SharedStringIds> h;
    readPart(zip, part, h, scanner);
    // The ids mean something only in the pool that issued them, so both are handed over together.
    return {std::move(h.out.pool), std::move(h.out.ids)};
}

std::uint32_t internWrittenText(StringPool &pool, std::string_view bytes)
{
    // Most texts hold no escape: their UTF-8 bytes are interned as they are, as the decoded text would be.
    if (!bytes.empty() && bytes.find("_x") == std::string_view::npos)
        return pool.internUtf8(QUtf8StringView(bytes.data(), qsizetype(bytes.size())));
    return pool.intern(unescapeText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))));
}

std::vector<QString> readCellFormats(Archive &zip, const std::string &part)
{
    StylesHandler h;
    // An absent part is no error here: parsePart returns false and the list stays empty.
    parsePart(zip, part, h);
    return h.formats();
}

// Decodes `_xHHHH_` escapes, each into one UTF-16 unit, so a character outside the basic plane
// takes two escapes in a row. Anything that does not fit the pattern is copied as it stands.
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
                // Together with the loop's own step this passes all seven characters, closing
                // underscore included. In "_x005F_x000D_" the first escape gives "_" and reading
                // resumes at "x000D_", which no longer looks like an escape, so the result is the
                // literal text "_x000D_".
                i += 6;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out;
}

} // namespace qv::xlsx_reader_internal
