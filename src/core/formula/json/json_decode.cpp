/*
 * Decodes JSON text into formula values with a recursive-descent reader that makes one pass over
 * the UTF-16 text. The entry point creates a Decoder, whose value method picks a reader by the
 * first character and recurses through object and array. The readers share one position and one
 * error slot, and return false up the call chain once something is wrong. Members of an object are
 * gathered in an ObjectBuilder, which settles repeated keys before the map is made.
 */
#include "core/formula/json/json_decode.h"

#include <QHash>

namespace qv {

namespace {

// Members of one object in text order; a repeated key replaces the value in place.
class ObjectBuilder {
public:
    // With a,b,a as keys the result holds a then b, and a has the third value: a repeat overwrites
    // the entry where it stands instead of appending.
    void set(const QString &key, FormulaValue v)
    {
        // A short object is searched directly; a long one through an index built on demand.
        constexpr size_t kIndexFrom = 16;
        // The index is built once, by the first call that finds 16 entries. Its being non-empty
        // then serves as the flag that it is in use, so from there on each new key has to be added
        // to it too.
        if (m_entries.size() >= kIndexFrom && m_index.isEmpty()) {
            for (size_t i = 0; i < m_entries.size(); ++i)
                m_index.insert(m_entries[i].first, i);
        }
        if (!m_index.isEmpty()) {
            const auto it = m_index.constFind(key);
            if (it != m_index.constEnd()) {
                m_entries[it.value()].second = std::move(v);
                return;
            }
            // Runs before the append, while the entry count still equals the position the new
            // entry is about to take.
            m_index.insert(key, m_entries.size());
        } else {
            for (auto &e : m_entries) {
                if (e.first == key) {
                    e.second = std::move(v);
                    return;
                }
            }
        }
        m_entries.emplace_back(key, std::move(v));
    }
    // Moves the entries out, so the builder is spent after this call.
    FormulaValue finish() { return FormulaValue::map(std::move(m_entries)); }

private:
    FormulaMapEntries m_entries;
    // Maps a key to its position in m_entries. Positions stay valid because entries are never
    // removed or reordered.
    QHash<QString, size_t> m_index;
};

bool isJsonBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

class Decoder {
public:
    explicit Decoder(const QString &text) : m_t(text), m_n(text.size()) { }

    // Success is judged by m_error alone, so a reader that returns false must have called fail
    // first; otherwise an empty value would be reported as ok.
    JsonDecodeResult run()
    {
        JsonDecodeResult result;
        skipBlanks();
        FormulaValue v;
        if (value(0, &v)) {
            skipBlanks();
            // Catches leftovers such as the second 1 in "1 1", or the 1 in "01", where the number
            // ends after its leading zero.
            if (m_i != m_n)
                fail(QStringLiteral("unexpected text after the value"));
        }
        if (!m_error.isEmpty()) {
            result.error = QStringLiteral("invalid JSON at %1: %2").arg(m_errorPos).arg(m_error);
            return result;
        }
        result.ok = true;
        result.value = std::move(v);
        return result;
    }

private:
    // Keeps the first error and its position, and returns false so that a reader can report and
    // leave in one statement.
    bool fail(const QString &message)
    {
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorPos = m_i;
        }
        return false;
    }
    // Gives 0 at the end of the text, which matches no token, so callers can test for a character
    // without a bounds check.
    char16_t peek() const { return m_i < m_n ? m_t[m_i].unicode() : char16_t(0); }
    bool atEnd() const { return m_i >= m_n; }
    void skipBlanks()
    {
        while (m_i < m_n && isJsonBlank(m_t[m_i].unicode()))
            ++m_i;
    }
    bool word(const char *w)
    {
        // Near the end of the text mid gives a shorter view, so a cut-off "tru" compares unequal
        // instead of reading past the end.
        const QLatin1StringView view(w);
        if (QStringView(m_t).mid(m_i, view.size()) != view)
            return fail(QStringLiteral("unexpected character"));
        m_i += view.size();
        return true;
    }

    // depth is the number of containers already open. The output counts only when true is
    // returned, since the literal cases assign it before checking the whole word.
    bool value(int depth, FormulaValue *out)
    {
        if (atEnd())
            return fail(QStringLiteral("unexpected end of text"));
        switch (peek()) {
        case u'{': return object(depth + 1, out);
        case u'[': return array(depth + 1, out);
        case u'"': {
            QString s;
            if (!string(&s))
                return false;
            *out = FormulaValue::text(std::move(s));
            return true;
        }
        case u't': *out = FormulaValue::boolean(true); return word("true");
        case u'f': *out = FormulaValue::boolean(false); return word("false");
        case u'n': *out = FormulaValue(); return word("null");
        default: return number(out);
        }
    }

    bool object(int depth, FormulaValue *out)
    {
        // The outermost container has depth 1, so 200 nested levels decode and the 201st is
        // refused before its content is read.
        if (depth > kJsonMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(kJsonMaxDepth));
        ++m_i; // '{'
        ObjectBuilder members;
        skipBlanks();
        if (peek() == u'}') {
            ++m_i;
            *out = members.finish();
            return true;
        }
        for (;;) {
            skipBlanks();
            // Also reached after a comma, which is why a trailing comma as in {"a":1,} is an error
            // here.
            if (peek() != u'"')
                return fail(QStringLiteral("expected a member name"));
            QString key;
            if (!string(&key))
                return false;
            skipBlanks();
            if (peek() != u':')
                return fail(QStringLiteral("expected \":\""));
            ++m_i;
            skipBlanks();
            FormulaValue v;
            if (!value(depth, &v))
                return false;
            members.set(key, std::move(v));
            skipBlanks();
            if (peek() == u',') {
                ++m_i;
                continue;
            }
            if (peek() == u'}') {
                ++m_i;
                *out = members.finish();
                return true;
            }
            return fail(QStringLiteral("expected \",\" or \"}\""));
        }
    }

    bool array(int depth, FormulaValue *out)
    {
        if (depth > kJsonMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(kJsonMaxDepth));
        ++m_i; // '['
        FormulaList items;
        skipBlanks();
        if (peek() == u']') {
            ++m_i;
            *out = FormulaValue::list(std::move(items));
            return true;
        }
        for (;;) {
            skipBlanks();
            FormulaValue v;
            if (!value(depth, &v))
                return false;
            items.push_back(std::move(v));
            skipBlanks();
            if (peek() == u',') {
                ++m_i;
                continue;
            }
            if (peek() == u']') {
                ++m_i;
                *out = FormulaValue::list(std::move(items));
                return true;
            }
            return fail(QStringLiteral("expected \",\" or \"]\""));
        }
    }

    // Expects the position on the opening quote and leaves it after the closing one. Plain
    // characters are copied in runs: runStart marks where the pending run began, and the run is
    // appended at an escape or at the closing quote.
    bool string(QString *out)
    {
        ++m_i; // '"'
        qsizetype runStart = m_i;
        for (;;) {
            if (atEnd())
                return fail(QStringLiteral("unterminated string"));
            const char16_t c = m_t[m_i].unicode();
            if (c == u'"') {
                out->append(QStringView(m_t).mid(runStart, m_i - runStart));
                ++m_i;
                return true;
            }
            if (c < 0x20)
                return fail(QStringLiteral("control character in string"));
            if (c != u'\\') {
                ++m_i;
                continue;
            }
            out->append(QStringView(m_t).mid(runStart, m_i - runStart));
            ++m_i;
            const char16_t e = peek();
            ++m_i;
            switch (e) {
            case u'"': out->append(QChar(u'"')); break;
            case u'\\': out->append(QChar(u'\\')); break;
            case u'/': out->append(QChar(u'/')); break;
            case u'b': out->append(QChar(0x08)); break;
            case u'f': out->append(QChar(0x0C)); break;
            case u'n': out->append(QChar(0x0A)); break;
            case u'r': out->append(QChar(0x0D)); break;
            case u't': out->append(QChar(0x09)); break;
            case u'u': {
                int v = 0;
                for (int k = 0; k < 4; ++k) {
                    const char16_t h = peek();
                    int d;
                    if (h >= u'0' && h <= u'9')
                        d = h - u'0';
                    else if (h >= u'a' && h <= u'f')
                        d = h - u'a' + 10;
                    else if (h >= u'A' && h <= u'F')
                        d = h - u'A' + 10;
                    else
                        return fail(QStringLiteral("invalid \\u escape"));
                    // Builds the unit from four hex digits: 0041 gives 0, 0, 4 and then 4 * 16 + 1
                    // = 65, the letter A. An escaped surrogate pair arrives as two such escapes
                    // whose units end up side by side.
                    v = v * 16 + d;
                    ++m_i;
                }
                // A lone surrogate stays a code unit of the text.
                out->append(QChar(char16_t(v)));
                break;
            }
            // Steps back over the escape character and the backslash so that the error position
            // names the backslash. This also holds when the text ends right after the backslash,
            // as the position was advanced there too.
            default: m_i -= 2; return fail(QStringLiteral("invalid escape"));
            }
            // The next run starts behind the escape; without this the raw escape characters would
            // be copied as well.
            runStart = m_i;
        }
    }

    bool digits()
    {
        const qsizetype begin = m_i;
        while (m_i < m_n && m_t[m_i] >= u'0' && m_t[m_i] <= u'9')
            ++m_i;
        return m_i > begin;
    }

    // Follows the JSON grammar by hand before converting, because the Qt conversions accept forms
    // that JSON does not, such as a leading plus sign.
    bool number(FormulaValue *out)
    {
        const qsizetype begin = m_i;
        if (peek() == u'-')
            ++m_i;
        if (peek() == u'0') {
            ++m_i;
        } else if (peek() >= u'1' && peek() <= u'9') {
            digits();
        } else {
            return fail(QStringLiteral("unexpected character"));
        }
        // A fraction or an exponent makes the number a real even if its value is whole: 1.0 and
        // 1e2 are reals, 100 is an integer.
        bool whole = true;
        if (peek() == u'.') {
            ++m_i;
            if (!digits())
                return fail(QStringLiteral("expected a digit after \".\""));
            whole = false;
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_i;
            if (peek() == u'+' || peek() == u'-')
                ++m_i;
            if (!digits())
                return fail(QStringLiteral("expected a digit in the exponent"));
            whole = false;
        }
        const QStringView text = QStringView(m_t).mid(begin, m_i - begin);
        bool ok = false;
        if (whole) {
            const qint64 i = text.toLongLong(&ok);
            if (ok) {
                *out = FormulaValue::integer(i);
                return true;
            }
        }
        // Whole numbers beyond the 64-bit range are read as reals.
        *out = FormulaValue::real(text.toDouble(&ok));
        return true;
    }

    // A reference, not a copy, so the text has to outlive the decoder.
    const QString &m_t;
    const qsizetype m_n;
    qsizetype m_i = 0;
    QString m_error;
    qsizetype m_errorPos = 0;
};

} // namespace

JsonDecodeResult decodeJson(const QString &text)
{
    return Decoder(text).run();
}

} // namespace qv
