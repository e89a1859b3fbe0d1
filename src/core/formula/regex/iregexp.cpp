/*
 * Turns an I-Regexp pattern into PCRE2 syntax and matches text against it. Translator is a
 * recursive-descent parser that checks the grammar and builds the output in one pass, so any
 * construct outside the subset yields nothing instead of a different meaning. IRegexp::cached()
 * translates, compiles the result twice (anchored for matches(), unanchored for searches()) and
 * keeps the pair in a mutex-guarded cache. Both match methods go through run(), which uses
 * per-thread PCRE2 working memory, so one compiled pattern can serve several threads.
 */
#include "core/formula/regex/iregexp.h"

#include "core/formula/regex/ecma_regex.h"

// Must be defined before pcre2.h is included. Width 16 fits QString, whose UTF-16 units are handed
// to PCRE2 without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>
#include <QList>
#include <QMutex>

namespace qv {

namespace {

// The largest repeat count PCRE2 accepts in a quantifier.
constexpr qint64 kMaxRepeat = 65535;
// Bounds the recursion through regexp, branch, piece and atom: 250 nested groups pass, the 251st
// is rejected.
constexpr int kMaxNesting = 250;

bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Literals are written as code points, "a" becoming \x{61}, so no character of the pattern can
// take on a special meaning in PCRE2, inside a class or outside.
QString hexPoint(char32_t c)
{
    return QStringLiteral("\\x{%1}").arg(uint(c), 0, 16);
}

// General categories the subset names; PCRE2 knows each under the same name.
bool isCategory(const QString &name)
{
    // Cs is not in the list, so \p{Cs} is rejected like any unknown name.
    static const QStringList names = {
        QStringLiteral("L"),  QStringLiteral("Ll"), QStringLiteral("Lm"), QStringLiteral("Lo"), QStringLiteral("Lt"),
        QStringLiteral("Lu"), QStringLiteral("M"),  QStringLiteral("Mc"), QStringLiteral("Me"), QStringLiteral("Mn"),
        QStringLiteral("N"),  QStringLiteral("Nd"), QStringLiteral("Nl"), QStringLiteral("No"), QStringLiteral("P"),
        QStringLiteral("Pc"), QStringLiteral("Pd"), QStringLiteral("Pe"), QStringLiteral("Pf"), QStringLiteral("Pi"),
        QStringLiteral("Po"), QStringLiteral("Ps"), QStringLiteral("Z"),  QStringLiteral("Zl"), QStringLiteral("Zp"),
        QStringLiteral("Zs"), QStringLiteral("S"),  QStringLiteral("Sc"), QStringLiteral("Sk"), QStringLiteral("Sm"),
        QStringLiteral("So"), QStringLiteral("C"),  QStringLiteral("Cc"), QStringLiteral("Cf"), QStringLiteral("Cn"),
        QStringLiteral("Co")};
    return names.contains(name);
}

// Parses m_p from m_i onwards and appends to m_out as it goes. A parse method that returns false
// leaves partial output behind, so the first failure has to end the whole translation; nothing
// backtracks.
class Translator {
public:
    explicit Translator(const QString &pattern)
    {
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            // A surrogate pair becomes one element, so a quantifier or a class range applies to
            // the whole character. A lone surrogate is stored as it is and rejected later by
            // atom() or classChar().
            if (c.isHighSurrogate() && i + 1 < pattern.size() && pattern[i + 1].isLowSurrogate()) {
                m_p.push_back(QChar::surrogateToUcs4(c, pattern[i + 1]));
                ++i;
            } else {
                m_p.push_back(c.unicode());
            }
        }
    }

    // Good for one call per object, since position and output are not reset.
    std::optional<QString> run()
    {
        // branch() stops at a ")" it did not open. For "a)" regexp() succeeds with m_i at 1 of 2,
        // and only the length test rejects the pattern.
        if (!regexp(0) || m_i != m_p.size())
            return std::nullopt;
        return m_out;
    }

private:
    bool atEnd() const { return m_i >= m_p.size(); }
    // Gives 0 past the end, which equals no syntax character, so comparisons need no bounds check.
    // A real U+0000 also reads as 0; where that matters, atEnd() decides.
    char32_t peek(qsizetype k = 0) const { return m_i + k < m_p.size() ? m_p[m_i + k] : 0; }

    bool regexp(int depth)
    {
        if (depth > kMaxNesting || !branch(depth))
            return false;
        while (!atEnd() && peek() == U'|') {
            ++m_i;
            m_out += QLatin1Char('|');
            if (!branch(depth))
                return false;
        }
        return true;
    }

    // An empty branch is valid, so "", "a|" and "()" all translate.
    bool branch(int depth)
    {
        while (!atEnd() && peek() != U'|' && peek() != U')') {
            if (!piece(depth))
                return false;
        }
        return true;
    }

    // Takes at most one quantifier. In "a*?" or "a++" the second sign starts a new piece, where
    // atom() refuses it, which keeps out PCRE2's lazy and possessive forms.
    bool piece(int depth)
    {
        if (!atom(depth))
            return false;
        if (atEnd())
            return true;
        const char32_t c = peek();
        if (c == U'*' || c == U'+' || c == U'?') {
            ++m_i;
            m_out += QChar(char16_t(c));
            return true;
        }
        if (c != U'{')
            return true;
        ++m_i;
        qint64 lo = 0;
        // -1 stands for no upper bound: "{2,}" leaves it so, while "{2}" sets both bounds to 2 and
        // is written as "{2,2}".
        qint64 hi = -1;
        if (!number(&lo))
            return false;
        if (peek() == U',') {
            ++m_i;
            if (peek() != U'}' && !number(&hi))
                return false;
        } else {
            hi = lo;
        }
        if (peek() != U'}')
            return false;
        ++m_i;
        if (hi >= 0 && lo > hi)
            return false;
        if (hi < 0)
            m_out += QStringLiteral("{%1,}").arg(lo);
        else
            m_out += QStringLiteral("{%1,%2}").arg(lo).arg(hi);
        return true;
    }

    bool number(qint64 *value)
    {
        const qsizetype begin = m_i;
        qint64 v = 0;
        while (!atEnd() && peek() >= U'0' && peek() <= U'9') {
            v = v * 10 + (peek() - U'0');
            // Checked at each digit, so v stays small and a long run of digits cannot overflow it.
            if (v > kMaxRepeat)
                return false;
            ++m_i;
        }
        *value = v;
        return m_i > begin;
    }

    bool atom(int depth)
    {
        const char32_t c = peek();
        switch (c) {
        case U'(':
            ++m_i;
            // Every group is written as non-capturing; the match block therefore needs room for
            // the overall match only.
            m_out += QStringLiteral("(?:");
            if (!regexp(depth + 1) || peek() != U')')
                return false;
            ++m_i;
            m_out += QLatin1Char(')');
            return true;
        case U'.':
            ++m_i;
            m_out += QStringLiteral("[^\\n\\r]");
            return true;
        case U'[': return classExpr();
        case U'\\': {
            QString item;
            if (!escape(&item, nullptr))
                return false;
            m_out += item;
            return true;
        }
        case U'^':
        case U'$':
            // Read as anchors at the ends of the text, as the common regular expression engines
            // (and the JSONPath compliance suite) do; harmless in match(), which is anchored anyway.
            ++m_i;
            // In PCRE2 a plain "$" would also match before a final newline; \z matches at the very
            // end only.
            m_out += c == U'^' ? QStringLiteral("\\A") : QStringLiteral("\\z");
            return true;
        case U')':
        case U'*':
        case U'+':
        case U'?':
        case U']':
        case U'{':
        case U'}':
        case U'|': return false;
        default:
            if (isSurrogate(c))
                return false;
            ++m_i;
            m_out += hexPoint(c);
            return true;
        }
    }

    // "\" and what follows: a single escaped character (its code point in *single when wanted) or
    // a category escape.
    bool escape(QString *item, char32_t *single)
    {
        ++m_i; // '\'
        if (atEnd())
            return false;
        const char32_t e = peek();
        ++m_i;
        char32_t unit = 0;
        switch (e) {
        case U'(':
        case U')':
        case U'*':
        case U'+':
        case U'-':
        case U'.':
        case U'?':
        case U'[':
        case U'\\':
        case U']':
        case U'^':
        case U'{':
        case U'|':
        case U'}': unit = e; break;
        case U'n': unit = U'\n'; break;
        case U'r': unit = U'\r'; break;
        case U't': unit = U'\t'; break;
        case U'p':
        case U'P': {
            if (peek() != U'{')
                return false;
            ++m_i;
            QString name;
            // Names in the table have at most two characters, so reading stops after three and a
            // longer name fails the "}" test below.
            while (!atEnd() && peek() != U'}' && name.size() < 3)
                name += QChar(char16_t(peek())), ++m_i;
            if (peek() != U'}' || !isCategory(name))
                return false;
            ++m_i;
            *item = QStringLiteral("\\%1{%2}").arg(QChar(char16_t(e)), name);
            return true;
        }
        default: return false;
        }
        if (single)
            *single = unit;
        *item = hexPoint(unit);
        return true;
    }

    // A class character: anything but "-", "[", "\" and "]", or a single-character escape.
    // Category escapes set *item only and leave *single at -1.
    bool classChar(QString *item, qint64 *single)
    {
        const char32_t c = peek();
        if (c == U'\\') {
            char32_t unit = 0;
            const qsizetype before = m_i;
            if (!escape(item, &unit))
                return false;
            // A category escape leaves unit at 0, which would look like U+0000 and could then
            // start a range. The letter after the backslash tells the two apart.
            const bool isCategoryEscape = m_p[before + 1] == U'p' || m_p[before + 1] == U'P';
            *single = isCategoryEscape ? -1 : qint64(unit);
            return true;
        }
        if (c == U'-' || c == U'[' || c == U']' || isSurrogate(c) || atEnd())
            return false;
        ++m_i;
        *single = c;
        *item = hexPoint(c);
        return true;
    }

    bool classExpr()
    {
        ++m_i; // '['
        m_out += QLatin1Char('[');
        if (peek() == U'^') {
            ++m_i;
            m_out += QLatin1Char('^');
        }
        // While true, a "]" is not taken as the end, so "[]" and "[^]" are rejected as empty
        // classes.
        bool first = true;
        for (;;) {
            if (atEnd())
                return false;
            const char32_t c = peek();
            if (c == U']' && !first)
                break;
            if (c == U'-') {
                // Allowed only first or last.
                if (first || peek(1) == U']') {
                    ++m_i;
                    m_out += QStringLiteral("\\-");
                    first = false;
                    continue;
                }
                return false;
            }
            QString from;
            qint64 low = 0;
            if (!classChar(&from, &low))
                return false;
            m_out += from;
            // Decides whether "-" makes a range. In "[a-z]" it does; in "[a-]" the "]" follows, so
            // the next turn of the loop takes the hyphen as a literal. After a category low is -1,
            // and "[\p{L}-z]" fails there.
            if (low >= 0 && peek() == U'-' && peek(1) != U']' && m_i + 1 < m_p.size()) {
                ++m_i;
                QString to;
                qint64 high = 0;
                // Rejects a category as upper end, as in "[a-\p{L}]", and a reversed range such as
                // "[z-a]".
                if (!classChar(&to, &high) || high < 0 || high < low)
                    return false;
                m_out += QLatin1Char('-') + to;
            }
            first = false;
        }
        ++m_i;
        m_out += QLatin1Char(']');
        return true;
    }

    QList<char32_t> m_p;
    qsizetype m_i = 0;
    QString m_out;
};

// Holds the memory and limits for a match. PCRE2 writes to the match data, so it must not be
// shared between threads running at once.
struct MatchScratch {
    pcre2_match_context_16 *context = nullptr;
    pcre2_match_data_16 *data = nullptr;
    MatchScratch()
    {
        context = pcre2_match_context_create_16(nullptr);
        pcre2_set_match_limit_16(context, EcmaRegex::kMatchLimit);
        pcre2_set_depth_limit_16(context, EcmaRegex::kDepthLimit);
        pcre2_set_heap_limit_16(context, EcmaRegex::kHeapLimitKiB);
        data = pcre2_match_data_create_16(1, nullptr);
    }
    ~MatchScratch()
    {
        pcre2_match_data_free_16(data);
        pcre2_match_context_free_16(context);
    }
    MatchScratch(const MatchScratch &) = delete;
    MatchScratch &operator=(const MatchScratch &) = delete;
};

pcre2_code_16 *compileUtf(const QString &pattern)
{
    int code = 0;
    PCRE2_SIZE offset = 0;
    // Invalid UTF-16 in a subject (a lone surrogate) simply never matches.
    const uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NO_AUTO_CAPTURE;
    pcre2_code_16 *compiled = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                                               PCRE2_SIZE(pattern.size()), options, &code, &offset, nullptr);
    // The result is ignored on purpose of fallback: without JIT code, pcre2_match uses the
    // interpreter.
    if (compiled)
        pcre2_jit_compile_16(compiled, PCRE2_JIT_COMPLETE);
    return compiled;
}

bool run(void *code, const QString &text)
{
    // Built on a thread's first match and reused for its later ones.
    thread_local MatchScratch s;
    static const char16_t empty[1] = {0};
    const char16_t *subject = text.isEmpty() ? empty : reinterpret_cast<const char16_t *>(text.utf16());
    // A search stopped by a limit counts as no match.
    return pcre2_match_16(static_cast<const pcre2_code_16 *>(code), reinterpret_cast<PCRE2_SPTR16>(subject),
                          PCRE2_SIZE(text.size()), 0, 0, s.data, s.context)
        >= 0;
}

} // namespace

IRegexp::~IRegexp()
{
    // PCRE2 accepts null here and does nothing.
    pcre2_code_free_16(static_cast<pcre2_code_16 *>(m_whole));
    pcre2_code_free_16(static_cast<pcre2_code_16 *>(m_part));
}

std::optional<QString> IRegexp::translate(const QString &pattern)
{
    return Translator(pattern).run();
}

std::shared_ptr<const IRegexp> IRegexp::cached(const QString &pattern)
{
    constexpr qsizetype kCapacity = 512;
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const IRegexp>> cache;
    {
        // Held for the lookup only, so compiling one pattern does not block other threads. Two
        // threads may compile the same pattern; the later insert replaces the entry, and both
        // results stay valid.
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(pattern);
        if (it != cache.constEnd())
            return it.value();
    }
    std::shared_ptr<IRegexp> regex;
    if (const auto body = translate(pattern)) {
        // The group makes the anchors cover every alternative. Without it "a|b" would become
        // \Aa|b\z and accept "ax".
        pcre2_code_16 *whole = compileUtf(QStringLiteral("\\A(?:%1)\\z").arg(*body));
        pcre2_code_16 *part = compileUtf(*body);
        if (whole && part) {
            // The constructor is private, which rules out std::make_shared.
            regex.reset(new IRegexp);
            regex->m_whole = whole;
            regex->m_part = part;
        } else {
            pcre2_code_free_16(whole);
            pcre2_code_free_16(part);
        }
    }
    QMutexLocker lock(&mutex);
    // A full cache is emptied at once. Callers still holding a pattern keep it alive through their
    // shared_ptr.
    if (cache.size() >= kCapacity)
        cache.clear();
    // A rejected pattern is stored as nullptr, so asking again does not repeat the parse.
    cache.insert(pattern, regex);
    return regex;
}

bool IRegexp::matches(const QString &text) const
{
    return run(m_whole, text);
}

bool IRegexp::searches(const QString &text) const
{
    return run(m_part, text);
}

} // namespace qv
