/*
 * Scans a strict subset of XML straight from the caller's bytes, resolves namespaces and passes
 * start tags, end tags and text to an XmlHandler. scan() loops over the input and hands each piece
 * to text(), startTag() or endTag(); it gives up on whatever it does not take and asks for more
 * when a construct is cut off. The stack of open elements and the stack of namespace bindings grow
 * and shrink together. Open elements hold views into the input, so detach() must run before a
 * caller moves or drops those bytes, as scanPart() does between pieces.
 */
#include "tables/xlsx/xlsx_markup_scanner.h"

#include <algorithm>
#include <cstring>

namespace qv::xlsx_reader_internal {

namespace {

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names are ASCII only; an element or attribute name starting with another character makes the
// scan give up.
bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
}

// The length of the well-formed UTF-8 sequence of one XML character at p (its first byte not
// ASCII), or 0. The noncharacters U+FFFE and U+FFFF are refused with the rest.
std::size_t xmlCharSequence(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    // Checks the end before reading, so a sequence cut short counts as malformed.
    const auto cont = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F))
            return 0; // overlong, or a surrogate
        if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        // Below 0x90 the sequence after 0xF0 would be overlong; above 0x8F after 0xF4 it would
        // pass U+10FFFF.
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

bool isXmlChar(std::uint32_t v)
{
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD)
        || (v >= 0x10000 && v <= 0x10FFFF);
}

// The value must have passed isXmlChar(), as nothing is checked here. For example, 0x20AC takes
// the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string &out, std::uint32_t v)
{
    if (v < 0x80) {
        out += char(v);
    } else if (v < 0x800) {
        out += char(0xC0 | (v >> 6));
        out += char(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += char(0xE0 | (v >> 12));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    } else {
        out += char(0xF0 | (v >> 18));
        out += char(0x80 | ((v >> 12) & 0x3F));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    }
}

// Decodes the reference at p ('&') into out and moves p past its ';'; false for anything but the
// five predefined entities and references to XML characters.
bool reference(const char *&p, const char *end, std::string &out)
{
    // Twelve bytes hold the longest reference accepted, "&#x" with eight digits and the semicolon,
    // so a stray '&' does not cause a search through the rest of the text.
    const char *semi = static_cast<const char *>(std::memchr(p, ';', std::size_t(std::min<std::ptrdiff_t>(end - p, 12))));
    if (!semi)
        return false;
    const std::string_view name(p + 1, std::size_t(semi - p - 1));
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        // Only a lower-case x marks hexadecimal; in "&#X41;" the X is taken for a digit and
        // refused.
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // Eight hexadecimal digits just fill 32 bits, so v cannot overflow before it is checked.
        if (digits.empty() || digits.size() > 8)
            return false;
        std::uint32_t v = 0;
        for (const char d : digits) {
            int k;
            if (d >= '0' && d <= '9')
                k = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                k = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                k = d - 'A' + 10;
            else
                return false;
            v = v * (hex ? 16 : 10) + std::uint32_t(k);
        }
        if (!isXmlChar(v))
            return false;
        appendUtf8(out, v);
    } else {
        return false;
    }
    p = semi + 1;
    return true;
}

// Checks and decodes character data or an attribute value (`attribute`: white space becomes a
// space, as XML has attribute values normalised). `raw` tells whether the bytes stand as they are,
// in which case `out` is left alone.
bool decode(const char *p, const char *end, bool attribute, std::string &out, bool &raw)
{
    const char *const begin = p;
    raw = true;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The common case: plain ASCII with no special meaning costs one test, and is copied only
        // once something earlier in the run has been changed.
        if (c >= 0x20 && c < 0x80 && c != '&' && c != ']' && c != '<') {
            if (!raw)
                out += char(c);
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = xmlCharSequence(reinterpret_cast<const unsigned char *>(p),
                                                  reinterpret_cast<const unsigned char *>(end));
            if (n == 0)
                return false;
            if (!raw)
                out.append(p, n);
            p += n;
            continue;
        }
        // Reached only for attribute values, as text() is given runs that end before the next '<'.
        if (c == '<')
            return false;
        if (c == ']') {
            // "]]>" ends a CDATA section, which character data may not hold.
            if (!attribute && end - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            if (!raw)
                out += ']';
            ++p;
            continue;
        }
        if ((c == '\t' || c == '\n') && !attribute) {
            if (!raw)
                out += char(c);
            ++p;
            continue;
        }
        if (c != '&' && c != '\r' && c != '\n' && c != '\t')
            return false; // a control character
        // The first byte that has to change: everything before it is copied, and from here on each
        // branch appends to out. For "a&lt;b" out becomes "a", then "a<", then "a<b".
        if (raw) {
            raw = false;
            out.assign(begin, std::size_t(p - begin));
        }
        if (c == '&') {
            if (!reference(p, end, out))
                return false;
        } else if (c == '\r') {
            // A carriage return and the line feed after it count as one line end, so the pair
            // gives a single line feed in text and a single space in an attribute.
            out += attribute ? ' ' : '\n';
            ++p;
            if (p < end && *p == '\n')
                ++p;
        } else { // a tab or line feed in an attribute
            out += ' ';
            ++p;
        }
    }
    return true;
}

bool isDeclaration(std::string_view qname)
{
    // The colon is part of the test, so an attribute called "xmlnsfoo" is an ordinary one.
    return qname == "xmlns" || qname.substr(0, 6) == "xmlns:";
}

// Whether two names are the same, the first character compared before the rest (most names
// differ there, and many are a single letter).
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a.substr(1) == b.substr(1)));
}

// The name at q (possibly empty), q moved past it; `colon` gets the place of its first colon (npos
// for none) and `colons` whether another follows.
std::string_view nameAt(const char *&q, const char *end, std::size_t &colon, bool &colons)
{
    const char *begin = q;
    colon = std::string_view::npos;
    colons = false;
    for (; q < end && isNameChar(static_cast<unsigned char>(*q)); ++q) {
        if (*q == ':') {
            if (colon == std::string_view::npos)
                colon = std::size_t(q - begin);
            else
                colons = true;
        }
    }
    return std::string_view(begin, std::size_t(q - begin));
}

std::string_view nameAt(const char *&q, const char *end)
{
    std::size_t colon;
    bool colons;
    return nameAt(q, end, colon, colons);
}

// Moves q past white space; whether there was any.
bool skipSpace(const char *&q, const char *end)
{
    const char *from = q;
    while (q < end && isSpace(*q))
        ++q;
    return q != from;
}

// The first '<' from p on, or end.
const char *nextTag(const char *p, const char *end)
{
    const void *q = std::memchr(p, '<', std::size_t(end - p));
    return q ? static_cast<const char *>(q) : end;
}

bool onlySpace(const char *p, const char *end)
{
    for (; p < end; ++p)
        if (!isSpace(*p))
            return false;
    return true;
}

} // namespace

MarkupScanner MarkupScanner::document(XmlHandler *handler)
{
    MarkupScanner s;
    s.m_handler = handler;
    s.m_document = true;
    return s;
}

// Starts with the bindings in force at the other scanner, so that prefixes declared on the
// elements around the fragment resolve inside it.
MarkupScanner MarkupScanner::fragment(const MarkupScanner &at, XmlHandler *handler)
{
    MarkupScanner s;
    s.m_handler = handler;
    s.m_bindings = at.m_bindings;
    s.m_atStart = false;
    return s;
}

void MarkupScanner::detach()
{
    // The copies go into a new deque because names may still point into m_ownedNames from an
    // earlier call, which therefore has to stay alive until the loop is done.
    std::deque<std::string> owned;
    for (Open &o : m_open) {
        // A deque does not move its elements when it grows at the end, so views of earlier strings
        // stay valid.
        const std::string &own = owned.emplace_back(o.qname);
        o.qname = own;
        // The local name is the tail of the written one: for "x:row" it starts at 5 - 3 = 2.
        o.local = std::string_view(own).substr(own.size() - o.local.size());
    }
    m_ownedNames = std::move(owned); // a moved deque keeps its elements where they are
}

// Returns true only if the part was found and scanned to its end. After a false result the handler
// may already have received some of the content, so the caller must not rely on what it collected.
bool scanPart(Archive &zip, const std::string &name, XmlHandler &handler, bool &found)
{
    using Result = MarkupScanner::Result;
    MarkupScanner scanner = MarkupScanner::document(&handler);
    std::string pending;
    bool gaveUp = false;
    found = zip.read(name, [&](const char *data, size_t n) {
        pending.append(data, n);
        // Taken anew for each piece, since append() may have moved the buffer.
        const char *p = pending.data();
        if (scanner.scan(p, pending.data() + pending.size(), false) == Result::giveUp) {
            gaveUp = true;
            return false;
        }
        // Must come before the erase, which shifts the bytes that the names of open elements point
        // to.
        scanner.detach();
        // Only the unfinished tail is kept. After "<row><c r=" the five bytes of "<row>" go and
        // "<c r=" is scanned again together with the next piece.
        pending.erase(0, std::size_t(p - pending.data()));
        return true;
    });
    if (!found || gaveUp)
        return false;
    // The last call declares the input complete, so a construct still cut off, or an element still
    // open, now counts as a failure.
    const char *p = pending.data();
    return scanner.scan(p, pending.data() + pending.size(), true) == Result::done;
}

// Moves p past each construct once it has been handled. After needMore p stands at the start of
// the unfinished one, and the caller repeats the call from there with more bytes behind it.
MarkupScanner::Result MarkupScanner::scan(const char *&p, const char *end, bool complete, bool stopAtSheetData)
{
    // The answer for a construct that runs into the end: a fault if nothing more will come,
    // otherwise a request for more.
    const Result cut = complete ? Result::giveUp : Result::needMore;
    if (m_document && m_atStart) {
        // A byte order mark cannot be ruled out before three bytes are there.
        if (end - p < 3 && !complete)
            return Result::needMore;
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        // Six bytes are "<?xml" and the white space after it, which tells a declaration from a
        // longer name such as "<?xml-stylesheet".
        if (end - p < 6 && !complete)
            return Result::needMore;
        if (end - p >= 6 && std::memcmp(p, "<?xml", 5) == 0 && isSpace(p[5])) {
            const Result r = xmlDeclaration(p, end, complete);
            if (r != Result::done)
                return r;
        }
        m_atStart = false;
    }
    while (p < end) {
        if (*p != '<') {
            const char *q = nextTag(p, end);
            // A run of text waits until the '<' that ends it has arrived, so a reference, a UTF-8
            // sequence or a CR LF pair is never decoded in halves.
            if (q == end && !complete)
                return Result::needMore;
            // Outside the root element a document may hold only white space, which is not passed
            // to the handler.
            if (m_open.empty() && m_document) {
                if (!onlySpace(p, q))
                    return Result::giveUp;
            } else if (!text(p, q)) {
                return Result::giveUp;
            }
            p = q;
            continue;
        }
        if (end - p < 2)
            return cut;
        Result r;
        // The second byte decides. Comments, CDATA sections, document types and processing
        // instructions all start with "<!" or "<?" and end the scan with giveUp.
        if (p[1] == '/')
            r = endTag(p, end, complete);
        else if (p[1] == '!' || p[1] == '?')
            return Result::giveUp;
        else
            r = startTag(p, end, complete, stopAtSheetData);
        if (r != Result::done)
            return r;
    }
    if (!complete)
        return Result::needMore;
    if (!m_open.empty())
        return Result::giveUp;
    // A document needs a root element; a fragment may be empty.
    return !m_document || m_rootSeen ? Result::done : Result::giveUp;
}

MarkupScanner::Result MarkupScanner::xmlDeclaration(const char *&p, const char *end, bool complete)
{
    const std::string_view rest(p, std::size_t(end - p));
    const std::size_t close = rest.find("?>");
    if (close == std::string_view::npos)
        return complete ? Result::giveUp : Result::needMore;
    // Skips the five characters of "<?xml" and keeps the white space after them, which pseudo()
    // requires before each name.
    std::string_view body = rest.substr(5, close - 5);
    // version, then encoding and standalone when given, each as name="value" after white space.
    const auto pseudo = [&body](std::string_view name, std::string_view &value) {
        std::size_t i = 0;
        while (i < body.size() && isSpace(body[i]))
            ++i;
        // A missing name is no fault in itself: body is shortened only once a whole name and value
        // has been read, so the next name can be tried at the same place.
        if (i == 0 || body.substr(i, name.size()) != name)
            return false;
        i += name.size();
        while (i < body.size() && isSpace(body[i]))
            ++i;
        if (i >= body.size() || body[i] != '=')
            return false;
        ++i;
        while (i < body.size() && isSpace(body[i]))
            ++i;
        if (i >= body.size() || (body[i] != '"' && body[i] != '\''))
            return false;
        const char quote = body[i++];
        const std::size_t to = body.find(quote, i);
        if (to == std::string_view::npos)
            return false;
        value = body.substr(i, to - i);
        body.remove_prefix(to + 1);
        return true;
    };
    std::string_view value;
    if (!pseudo("version", value) || value != "1.0")
        return Result::giveUp;
    std::string_view before = body;
    if (pseudo("encoding", value)) {
        // Setting bit 0x20 makes ASCII letters lower case, so "UTF-8" and "utf-8" both pass. Other
        // encodings are refused because decode() reads the bytes as UTF-8.
        if (value.size() != 5 || (value[0] | 0x20) != 'u' || (value[1] | 0x20) != 't' || (value[2] | 0x20) != 'f'
            || value[3] != '-' || value[4] != '8')
            return Result::giveUp;
    } else {
        body = before;
    }
    before = body;
    if (pseudo("standalone", value)) {
        if (value != "yes" && value != "no")
            return Result::giveUp;
    } else {
        body = before;
    }
    // Anything left over is a fault, which also catches entries in the wrong order: an encoding
    // after standalone is still in body here.
    if (!onlySpace(body.data(), body.data() + body.size()))
        return Result::giveUp;
    p += close + 2;
    return Result::done;
}

bool MarkupScanner::text(const char *p, const char *end)
{
    bool raw;
    m_text.clear();
    // The text is checked even when there is no handler to receive it.
    if (!decode(p, end, false, m_text, raw))
        return false;
    if (!m_handler || p == end)
        return true;
    // Unchanged text goes to the handler straight from the input, without a copy.
    if (raw)
        m_handler->text(p, int(end - p));
    else if (!m_text.empty())
        m_handler->text(m_text.data(), int(m_text.size()));
    // Every handler call in this scanner is followed by a look at failed(), which turns into
    // giveUp when it is true.
    return !failed();
}

bool MarkupScanner::resolve(const Written &written, bool isElement, QName &out) const
{
    const std::string_view qname = written.qname;
    const std::size_t colon = written.colon;
    std::string_view prefix;
    out.main = 0;
    if (colon == std::string_view::npos) {
        out.local = qname;
        // An attribute without a prefix is in no namespace; the default one applies to elements
        // only.
        if (!isElement) {
            out.ns = {};
            return true;
        }
    } else {
        prefix = qname.substr(0, colon);
        out.local = qname.substr(colon + 1);
        // Refuses an empty local name as in "a:", a second colon as in "a:b:c", and the prefix
        // reserved for declarations.
        if (out.local.empty() || written.colons || prefix == "xmlns")
            return false;
        // This prefix is bound by the XML standard itself and needs no declaration.
        if (prefix == "xml") {
            out.ns = kXmlNs;
            return true;
        }
    }
    // The default namespace, which most names are in, is looked up once until the bindings change.
    const bool isDefault = prefix.empty();
    if (!isDefault || !m_defaultKnown) {
        std::size_t found = kNoBinding;
        // Searches from the newest binding back, so that an inner declaration hides an outer one
        // of the same prefix.
        for (std::size_t i = m_bindings.size(); i-- > 0;) {
            if (m_bindings[i].prefix == prefix) {
                found = i;
                break;
            }
        }
        if (!isDefault) {
            if (found == kNoBinding)
                return false; // an unbound prefix is a fault
            out.ns = m_bindings[found].uri;
            out.main = m_bindings[found].main ? 1 : 0;
            return true;
        }
        m_defaultBinding = found;
        m_defaultKnown = true;
    }
    // Unlike an unbound prefix, a missing default namespace is no fault: the element is simply in
    // none.
    if (m_defaultBinding == kNoBinding) {
        out.ns = {};
    } else {
        out.ns = m_bindings[m_defaultBinding].uri;
        out.main = m_bindings[m_defaultBinding].main ? 1 : 0;
    }
    return true;
}

// Reads the whole tag before it changes either stack or calls the handler. Each return for missing
// input lies in that first part, so a tag cut off between pieces can be read again from p without
// reporting anything twice.
MarkupScanner::Result MarkupScanner::startTag(const char *&p, const char *end, bool complete, bool stopAtSheetData)
{
    const Result cut = complete ? Result::giveUp : Result::needMore;
    const char *q = p + 1;
    if (!isNameStart(static_cast<unsigned char>(*q)))
        return Result::giveUp;
    Written element;
    element.qname = nameAt(q, end, element.colon, element.colons);
    const std::string_view qname = element.qname;
    // A name that reaches the end may go on in the next piece.
    if (q == end)
        return cut;
    m_attributes.clear();
    m_values.clear();
    bool empty = false;
    while (true) {
        const bool spaced = skipSpace(q, end);
        if (q == end)
            return cut;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end)
                return cut;
            if (q[1] != '>')
                return Result::giveUp;
            q += 2;
            empty = true;
            break;
        }
        // Attributes must be set apart by white space: a="1"b="2" is refused.
        if (!spaced || !isNameStart(static_cast<unsigned char>(*q)))
            return Result::giveUp;
        Written attrName;
        attrName.qname = nameAt(q, end, attrName.colon, attrName.colons);
        skipSpace(q, end);
        if (q == end)
            return cut;
        if (*q != '=')
            return Result::giveUp;
        ++q;
        skipSpace(q, end);
        if (q == end)
            return cut;
        const char quote = *q;
        if (quote != '"' && quote != '\'')
            return Result::giveUp;
        ++q;
        // Only the same quote closes the value, so a '>' inside it does not end the tag.
        const char *close = static_cast<const char *>(std::memchr(q, quote, std::size_t(end - q)));
        if (!close)
            return cut;
        // Values are noted by position and length, not by pointer, because m_values may move as
        // later ones are appended.
        const std::size_t at = m_values.size();
        bool raw;
        std::string decoded;
        // A single-quoted value may hold '"', a double-quoted one "'".
        if (!decode(q, close, true, decoded, raw))
            return Result::giveUp;
        if (raw)
            m_values.append(q, std::size_t(close - q));
        else
            m_values += decoded;
        m_attributes.push_back({attrName, at, m_values.size() - at});
        q = close + 1;
    }

    // A name given twice is a fault; two attributes of one local name might be one name once
    // expanded, which is left to expat.
    const auto localOf = [](const Written &w) {
        return w.colon == std::string_view::npos ? w.qname : w.qname.substr(w.colon + 1);
    };
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const Written &a = m_attributes[i].name;
            const Written &b = m_attributes[j].name;
            if (sameName(a.qname, b.qname))
                return Result::giveUp;
            // A declaration does not share its local name with attributes: xmlns:r may stand
            // beside an attribute r.
            if (isDeclaration(a.qname) || isDeclaration(b.qname))
                continue;
            if (sameName(localOf(a), localOf(b)))
                return Result::giveUp;
        }
    }
    // Bindings above this mark belong to this element and are dropped when it ends.
    const std::size_t mark = m_bindings.size();
    const auto value = [this](const Attribute &a) { return std::string_view(m_values).substr(a.valueAt, a.valueSize); };
    // All declarations are entered before any name is resolved, since a tag may use a prefix that
    // it declares itself, as in <x:a xmlns:x="...">.
    for (const Attribute &a : m_attributes) {
        if (!isDeclaration(a.name.qname))
            continue;
        const bool isDefault = a.name.qname == "xmlns";
        const std::string_view uri = value(a);
        const std::string_view prefix = isDefault ? std::string_view() : a.name.qname.substr(6);
        // Refuses empty namespaces, the two reserved namespaces and prefixes, and malformed
        // prefixes such as the one in "xmlns:a:b".
        if (uri.empty() || uri == kXmlNs || uri == kXmlnsNs || prefix == "xml" || prefix == "xmlns"
            || prefix.find(':') != std::string_view::npos || (!isDefault && prefix.empty()))
            return Result::giveUp;
        m_bindings.push_back({std::string(prefix), std::string(uri), isMain(uri)});
        m_defaultKnown = false;
    }
    // Used on faults and for empty elements alike. The remembered default binding is an index into
    // m_bindings and must be forgotten when entries go, or it could point past the end.
    const auto undo = [&]() {
        if (m_bindings.size() > mark)
            m_defaultKnown = false;
        while (m_bindings.size() > mark)
            m_bindings.pop_back();
    };
    QName name;
    if (!resolve(element, true, name)) {
        undo();
        return Result::giveUp;
    }
    if (m_handler) {
        // Builds the handler's attribute list: name, value, name, value, each ending in a zero
        // byte, with a null pointer after the last. A name in a namespace is written as the
        // namespace, NsSep and the local name.
        m_handed.clear();
        std::vector<std::size_t> &offsets = m_offsets;
        offsets.clear();
        for (const Attribute &a : m_attributes) {
            if (isDeclaration(a.name.qname))
                continue;
            QName an;
            if (!resolve(a.name, false, an)) {
                undo();
                return Result::giveUp;
            }
            // Offsets first, pointers later: m_handed may move while it grows, so pointers are
            // taken only once it is complete.
            offsets.push_back(m_handed.size());
            if (!an.ns.empty()) {
                m_handed += an.ns;
                m_handed += NsSep;
            }
            m_handed += an.local;
            m_handed += '\0';
            offsets.push_back(m_handed.size());
            m_handed += value(a);
            m_handed += '\0';
        }
        m_atts.clear();
        for (const std::size_t o : offsets)
            m_atts.push_back(m_handed.data() + o);
        m_atts.push_back(nullptr);
    }
    if (m_document && m_open.empty()) {
        // A document has one root, so a second element at the top level is a fault.
        if (m_rootSeen) {
            undo();
            return Result::giveUp;
        }
        m_rootSeen = true;
    }
    const bool sheetData = isMain(name) && name.local == "sheetData";
    // Tested before the handler is called, so it never sees the start of a refused element.
    if (sheetData && m_refuseSheetData) {
        undo();
        return Result::giveUp;
    }
    // From here on the tag counts as read, and the calls to the handler may begin.
    p = q;
    if (m_handler) {
        m_handler->start(name, m_atts.data());
        if (failed())
            return Result::giveUp;
    }
    // An empty element gets its start and its end here and never enters m_open. For that reason an
    // empty sheetData does not stop the scan even with stopAtSheetData set.
    if (empty) {
        if (m_handler) {
            m_handler->end(name);
            if (failed())
                return Result::giveUp;
        }
        undo();
        return Result::done;
    }
    // The mark goes along so that endTag() knows how many bindings to keep.
    m_open.emplace_back(qname, name, mark);
    if (sheetData && stopAtSheetData) {
        // Keeps the prefix with its colon: "x:sheetData" gives 11 - 9 = 2 characters, "x:". It is
        // a copy, so it does not depend on the input buffer.
        m_sheetDataPrefix = std::string(qname.substr(0, qname.size() - name.local.size()));
        // The element stays open and p is just behind its start tag, where its content begins.
        return Result::stopped;
    }
    return Result::done;
}

MarkupScanner::Result MarkupScanner::endTag(const char *&p, const char *end, bool complete)
{
    const char *q = p + 2;
    const std::string_view qname = nameAt(q, end);
    skipSpace(q, end);
    if (q == end)
        return complete ? Result::giveUp : Result::needMore;
    // Names are compared as written, prefix included, so "</x:row>" does not close "<row>" even if
    // both are in one namespace.
    if (*q != '>' || m_open.empty() || !sameName(m_open.back().qname, qname))
        return Result::giveUp;
    // Read before the element is popped, as it is needed afterwards to cut the bindings back.
    const std::size_t bindings = m_open.back().bindings;
    p = q + 1;
    // The element's namespace lives in its bindings until the handler has seen its end.
    if (m_handler)
        m_handler->end(m_open.back().name());
    m_open.pop_back();
    // Elements without declarations leave the remembered default namespace in place, which saves
    // most lookups.
    if (m_bindings.size() > bindings)
        m_defaultKnown = false;
    while (m_bindings.size() > bindings)
        m_bindings.pop_back();
    return failed() ? Result::giveUp : Result::done;
}

} // namespace qv::xlsx_reader_internal
