/*
 * Drives expat over a package part and supplies the name, attribute and number helpers that
 * handlers use. parsePart pushes chunks from the archive into the parser, whose callbacks split
 * each element name and call the XmlHandler. A handler reports a problem through fail, which
 * stores it and stops the parser; parsePart then throws that error in preference to expat's own.
 */
#include "tables/xlsx/xlsx_reader_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

namespace qv::xlsx_reader_internal {

namespace {

// A number's text without the white space around it and without a leading "+".
std::string_view numberText(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    // std::from_chars accepts a leading minus but rejects a plus.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    return s;
}

} // namespace

// Expat joins namespace URI and local name with NsSep. A name without a namespace has no separator
// and gets an empty `ns`.
QName splitName(const char *name)
{
    std::string_view s(name);
    const size_t k = s.find(NsSep);
    if (k == std::string_view::npos)
        return {{}, s};
    return {s.substr(0, k), s.substr(k + 1)};
}

// Finds attributes without a namespace only, since a qualified name starts with its URI. Returns
// null when there is no match.
const char *attr(const char **atts, std::string_view local)
{
    // Compared in place, without measuring each name first: a name ends at its NUL, which `local`
    // never holds.
    for (int i = 0; atts[i]; i += 2) {
        const char *name = atts[i];
        std::size_t k = 0;
        while (k < local.size() && name[k] == local[k])
            ++k;
        // Both ends must be reached: "Id" is a prefix of "Identity", but the name goes on there.
        if (k == local.size() && name[k] == '\0')
            return atts[i + 1];
    }
    return nullptr;
}

bool parseInt(std::string_view s, long long &out)
{
    s = numberText(s);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be used up, so "12x" fails although `out` may already hold 12. Callers
    // must not use `out` after a false return.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool parseDouble(std::string_view s, double &out, bool &integral)
{
    s = numberText(s);
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars also reads "inf" and "nan", which are refused here.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(out))
        return false;
    // Goes by how the number is written as well as its size: "42" is integral, "42.0" and "1e3"
    // are not. Below 2^53 a double holds every whole number exactly.
    integral = std::fabs(out) < 9007199254740992.0
        && std::none_of(s.begin(), s.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    return true;
}

void XmlHandler::fail(ImportError e)
{
    // The first error is kept, because expat may still make a callback after being stopped, such
    // as the end of an empty element.
    if (!m_error)
        m_error = std::move(e);
    if (m_parser)
        XML_StopParser(m_parser, XML_FALSE);
}

// Returns false when the archive has no such part and throws ImportError when the part cannot be
// parsed or the handler failed.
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
        // The callback does not know the part's name, so the empty message serves as a mark that
        // xmlFailure below replaces with the full text.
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
    // The closing call tells expat that the input is over, which is how a part cut off inside an
    // element is found.
    if (!failed && XML_Parse(p, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        failed = true;
    if (failed || handler.m_error)
        throw xmlFailure();
    return true;
}

} // namespace qv::xlsx_reader_internal
