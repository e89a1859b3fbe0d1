#pragma once

// Private to the XLSX reader: a scanner for the XML that spreadsheet programs write, which drives an
// XmlHandler with the very events expat would give it, without expat's per-call costs, and which can
// start inside a document (at a row of a sheet) so that stretches of one part are scanned side by
// side. It reads a strict subset of XML: anything outside it (a comment, a CDATA section, a document
// type, an encoding other than UTF-8, a name beyond ASCII, an unbound prefix, ...) makes it give up,
// and the caller then reads the part with expat, which accepts or names the fault. So the scanner
// never accepts what expat refuses, and gives what expat gives for everything it accepts.

#include "tables/xlsx/xlsx_reader_internal.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xlsx_reader_internal {

class MarkupScanner {
public:
    enum class Result {
        done,     // every byte given was read (for a document: the root element is closed)
        stopped,  // after the start tag of the main sheetData element, which has content
        needMore, // the bytes end inside a token; scan again from `p` once more have come
        giveUp,   // outside what the scanner reads, or not XML: read the part with expat
    };

    // A whole document, from its first byte. `handler` may be null to find the sheet data only.
    static MarkupScanner document(XmlHandler *handler);
    // Content inside an element, with the namespaces `at` had bound where it stopped. Elements it
    // opens must close in the bytes given, and none may close what it did not open.
    static MarkupScanner fragment(const MarkupScanner &at, XmlHandler *handler);

    // Scans from p to end. `complete`: no bytes follow end (a token cut there is a fault, not a
    // pause). `stopAtSheetData`: return `stopped` after the main sheetData start tag.
    Result scan(const char *&p, const char *end, bool complete, bool stopAtSheetData = false);

    // Refuses a main sheetData element (a fragment of rows holding one would change what later
    // fragments mean).
    void refuseSheetData() { m_refuseSheetData = true; }
    // The prefix of the main sheetData element's name where the scan stopped ("" or "x:").
    const std::string &sheetDataPrefix() const { return m_sheetDataPrefix; }
    // Makes the open elements' names the scanner's own, so that it goes on once the bytes it read
    // are gone.
    void detach();

private:
    struct Binding {
        std::string prefix; // empty for the default namespace
        std::string uri;
        bool main = false; // a main namespace
    };
    // An open element; its expanded name's parts lie apart, which makes pushing one cheaper.
    struct Open {
        Open(std::string_view q, const QName &n, std::size_t b)
            : qname(q), ns(n.ns), local(n.local), bindings(b), main(n.main)
        { }
        QName name() const { return {ns, local, main}; }
        std::string_view qname;
        std::string_view ns;
        std::string_view local;
        std::size_t bindings; // bindings in force before this element
        std::int8_t main;
    };
    // A name as written: where its first colon is (npos for none), and whether another follows.
    struct Written {
        std::string_view qname;
        std::size_t colon = std::string_view::npos;
        bool colons = false;
    };
    struct Attribute {
        Written name;
        std::size_t valueAt; // in m_values
        std::size_t valueSize;
    };

    MarkupScanner() = default;
    Result startTag(const char *&p, const char *end, bool complete, bool stopAtSheetData);
    Result endTag(const char *&p, const char *end, bool complete);
    Result xmlDeclaration(const char *&p, const char *end, bool complete);
    bool text(const char *p, const char *end);
    bool resolve(const Written &written, bool isElement, QName &out) const;
    bool failed() const { return m_handler && m_handler->m_error; }

    XmlHandler *m_handler = nullptr;
    bool m_document = false;
    bool m_rootSeen = false;
    bool m_atStart = true;
    bool m_refuseSheetData = false;
    std::deque<Binding> m_bindings;
    // Where the default namespace is bound, once looked up (kNoBinding: nowhere).
    static constexpr std::size_t kNoBinding = std::size_t(-1);
    mutable bool m_defaultKnown = false;
    mutable std::size_t m_defaultBinding = kNoBinding;
    std::vector<Open> m_open;
    std::deque<std::string> m_ownedNames;
    std::string m_sheetDataPrefix;
    // Scratch of one tag: its attributes' decoded values, then the names and values handed on.
    std::vector<Attribute> m_attributes;
    std::string m_values;
    std::string m_handed;
    std::vector<std::size_t> m_offsets;
    std::vector<const char *> m_atts;
    std::string m_text;
};

// Reads a part with the scanner as it inflates; `found` tells whether the archive has it. False when
// the scanner gave up: the handler has then met part of the part and a fresh one reads it with expat.
bool scanPart(Archive &zip, const std::string &name, XmlHandler &handler, bool &found);

// Reads a part into a fresh `handler` with the scanner, or with expat where the scanner gives up;
// false when the archive has no such part.
template <class Handler>
bool readPart(Archive &zip, const std::string &name, Handler &handler, bool scanner)
{
    if (scanner) {
        const std::int64_t inflatedBefore = zip.inflatedTotal();
        bool found = true;
        try {
            if (scanPart(zip, name, handler, found))
                return true;
        } catch (const ImportError &) {
            // what expat meets first is what the read reports
        }
        if (!found)
            return false;
        handler = Handler();
        zip.rewindInflatedTotal(inflatedBefore);
    }
    return parsePart(zip, name, handler);
}

} // namespace qv::xlsx_reader_internal
