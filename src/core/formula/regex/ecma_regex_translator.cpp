/*
 * Rewrites ECMAScript regular expression text as PCRE2 text by recursive descent. run() first lets
 * prescan() gather the group count and names, then disjunction, alternative, term and group call
 * one another, moving m_i through the pattern and appending to m_out. A grammar method that meets
 * a fault stores it through fail() and returns false, which its callers pass straight up, so m_out
 * is used only when m_error stayed empty. Literals other than ASCII letters and digits are written
 * as hex escapes and sets as explicit ranges, so PCRE2 can't give them a meaning of its own.
 */
#include "core/formula/regex/ecma_regex.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace qv {

namespace {

using Range = std::pair<char16_t, char16_t>;
using RangeSet = std::vector<Range>;

// ECMAScript's character class escapes, fixed sets independent of any locale.
const RangeSet kDigitSet = {{u'0', u'9'}};
const RangeSet kWordSet = {{u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}};
// WhiteSpace and LineTerminator: tab, LF, VT, FF, CR, the Zs category, BOM, LS and PS.
const RangeSet kSpaceSet = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                            {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
// What "." excludes: the four line terminators.
const RangeSet kLineTerminators = {{0x0A, 0x0A}, {0x0D, 0x0D}, {0x2028, 0x2029}};

// Sorts and merges overlapping or adjacent ranges.
RangeSet normalized(RangeSet set)
{
    // Once sorted by start, each range needs comparing only with the last one kept.
    std::sort(set.begin(), set.end());
    RangeSet out;
    for (const Range &r : set) {
        // The + 1 joins neighbours as well as overlaps: a-c and d-f become a-f. It is computed in
        // 32 bits, so an end of 0xFFFF gives 0x10000 and not 0.
        if (!out.empty() && uint32_t(r.first) <= uint32_t(out.back().second) + 1)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

// `next` is the lowest code unit not yet accounted for. For the digits 0x30-0x39 the result is
// 0-0x2F and 0x3A-0xFFFF. A range that ends at 0xFFFF pushes `next` to 0x10000, and the closing
// piece is left out.
RangeSet complement(const RangeSet &set)
{
    const RangeSet sorted = normalized(set);
    RangeSet out;
    uint32_t next = 0;
    for (const Range &r : sorted) {
        if (r.first > next)
            out.push_back({char16_t(next), char16_t(r.first - 1)});
        next = uint32_t(r.second) + 1;
    }
    if (next <= 0xFFFF)
        out.push_back({char16_t(next), char16_t(0xFFFF)});
    return out;
}

QString hexUnit(char16_t c)
{
    return QStringLiteral("\\x{%1}").arg(uint(c), 0, 16);
}

// Letters and digits have no special meaning unescaped; the rest is spelled in hex, so "-" becomes
// \x{2d} and needs no escaping rules.
QString literalUnit(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return QString(QChar(c));
    return hexUnit(c);
}

// A class as one PCRE2 atom: an empty set matches nothing, a negated empty set any code unit.
QString classAtom(const RangeSet &set, bool negated)
{
    const RangeSet ranges = normalized(set);
    // ECMAScript allows "[]" and "[^]", but PCRE2 would take the "]" as a member of the class, so
    // both need another spelling. The outer group gives a following quantifier something to
    // repeat.
    if (ranges.empty())
        return negated ? QStringLiteral("[\\x{0}-\\x{ffff}]") : QStringLiteral("(?:(?!))");
    QString out = negated ? QStringLiteral("[^") : QStringLiteral("[");
    for (const Range &r : ranges) {
        out += hexUnit(r.first);
        if (r.second != r.first)
            out += QLatin1Char('-') + hexUnit(r.second);
    }
    out += QLatin1Char(']');
    return out;
}

bool isOctal(char16_t c)
{
    return c >= u'0' && c <= u'7';
}
bool isDecimal(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isNameStart(char16_t c)
{
    // Names are read one code unit at a time, so a letter beyond the basic plane arrives as two
    // surrogates, and each half has to pass.
    return isAsciiLetter(c) || c == u'$' || c == u'_' || (c >= 0x80 && (QChar(c).isLetter() || QChar::isSurrogate(c)));
}

bool isNamePart(char16_t c)
{
    if (isNameStart(c) || isDecimal(c) || c == 0x200C || c == 0x200D)
        return true;
    return c >= 0x80
        && (QChar(c).isLetterOrNumber() || QChar(c).isMark() || QChar(c).category() == QChar::Punctuation_Connector);
}

// PCRE2 refuses repeat counts above this.
constexpr qint64 kMaxRepeat = 65535;
// Nesting of groups, as deep as PCRE2's own parenthesis limit allows.
constexpr int kMaxNesting = 250;

// Good for one run() only, since the position, the output and the collected names are not reset.
// It refers to the pattern without copying it.
class Translator {
public:
    explicit Translator(const QString &pattern) : m_p(pattern), m_n(pattern.size()) { }

    EcmaTranslation run()
    {
        EcmaTranslation result;
        prescan();
        // The alternatives stop only at "|", ")" or the end, and "|" is consumed by disjunction,
        // so text left over here has to begin with a ")" that no group opened.
        if (disjunction(0) && m_i < m_n)
            fail(QStringLiteral("unmatched ')'"));
        if (!m_error.isEmpty()) {
            result.error = m_error;
            return result;
        }
        result.ok = true;
        result.pcrePattern = m_out;
        return result;
    }

private:
    // Either a single code unit or, when isSet, a whole set such as \d. The difference matters in
    // a class, where only single units can bound a range.
    struct ClassItem {
        bool isSet = false;
        char16_t unit = 0;
        RangeSet set;
    };

    // The first message is kept, so the one reported is the fault met earliest. The false result
    // lets a caller write "return fail(...)".
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("invalid regular expression /%1/: %2").arg(m_p, message);
        return false;
    }

    bool atEnd() const { return m_i >= m_n; }
    // Gives 0 past the end, which a NUL in the pattern gives as well; where that matters, atEnd()
    // or has() has to be asked.
    char16_t peek(qsizetype k = 0) const { return m_i + k < m_n ? m_p[m_i + k].unicode() : char16_t(0); }
    bool has(qsizetype k) const { return m_i + k < m_n; }

    // Counts capturing groups and collects group names before parsing, because a back reference
    // may come before the group it names and decides whether "\N" is a reference at all.
    void prescan()
    {
        bool inClass = false;
        for (qsizetype i = 0; i < m_n; ++i) {
            const char16_t c = m_p[i].unicode();
            if (c == u'\\') {
                // Steps over the escaped unit, so "\(" opens no group and "\]" closes no class.
                ++i;
            } else if (inClass) {
                if (c == u']')
                    inClass = false;
            } else if (c == u'[') {
                inClass = true;
            } else if (c == u'(') {
                if (i + 1 < m_n && m_p[i + 1] == u'?') {
                    // "(?<=" and "(?<!" are lookbehinds and take no number, nor do the other "(?"
                    // forms.
                    if (i + 2 < m_n && m_p[i + 2] == u'<' && i + 3 < m_n && m_p[i + 3] != u'=' && m_p[i + 3] != u'!') {
                        ++m_groupCount;
                        const qsizetype close = m_p.indexOf(QLatin1Char('>'), i + 3);
                        // Numbers run over named and plain groups alike: in (a)(?<y>b) the name y
                        // maps to 2. The name is not validated here; group() does that.
                        if (close > 0)
                            m_names.insert(m_p.mid(i + 3, close - i - 3), m_groupCount);
                        m_hasNamed = true;
                    }
                } else {
                    ++m_groupCount;
                }
            }
        }
    }

    bool disjunction(int depth)
    {
        // Each nested group adds one level of recursion, so this also bounds the stack used here.
        if (depth > kMaxNesting)
            return fail(QStringLiteral("groups nested too deeply"));
        if (!alternative(depth))
            return false;
        while (!atEnd() && peek() == u'|') {
            ++m_i;
            m_out += QLatin1Char('|');
            if (!alternative(depth))
                return false;
        }
        return true;
    }

    bool alternative(int depth)
    {
        // An empty alternative passes without output, so "a||b" keeps its empty middle branch.
        while (!atEnd() && peek() != u'|' && peek() != u')') {
            if (!term(depth))
                return false;
        }
        return true;
    }

    // A braced quantifier {n}, {n,} or {n,m} starting at position `at`; its end is stored in *end.
    bool bracedQuantifierAt(qsizetype at, qint64 *min, qint64 *max, qsizetype *end) const
    {
        // Works on its own index and leaves m_i alone, so callers can test for a quantifier and
        // still read the brace as a literal.
        if (at >= m_n || m_p[at] != u'{')
            return false;
        qsizetype k = at + 1;
        auto digits = [&](qint64 *value) {
            const qsizetype begin = k;
            qint64 v = 0;
            while (k < m_n && isDecimal(m_p[k].unicode())) {
                // Capped so that a long run of digits can't overflow. The cap is far above
                // kMaxRepeat, so quantifier() still refuses such a count.
                v = std::min<qint64>(v * 10 + (m_p[k].unicode() - u'0'), qint64(1) << 53);
                ++k;
            }
            *value = v;
            return k > begin;
        };
        qint64 lo = 0;
        // -1 stands for no upper bound: "{2,}" gives 2 and -1, "{3}" gives 3 and 3. "{,5}" has no
        // first number and is no quantifier.
        qint64 hi = -1;
        if (!digits(&lo))
            return false;
        if (k < m_n && m_p[k] == u',') {
            ++k;
            if (k < m_n && isDecimal(m_p[k].unicode()) && !digits(&hi))
                return false;
        } else {
            hi = lo;
        }
        if (k >= m_n || m_p[k] != u'}')
            return false;
        *min = lo;
        *max = hi;
        *end = k + 1;
        return true;
    }

    bool startsQuantifier() const
    {
        if (atEnd())
            return false;
        const char16_t c = peek();
        if (c == u'*' || c == u'+' || c == u'?')
            return true;
        qint64 lo, hi;
        qsizetype end;
        return bracedQuantifierAt(m_i, &lo, &hi, &end);
    }

    // Called after each atom that may repeat; finding no quantifier is a success that leaves m_i
    // and m_out alone. So in "a{,5}" the brace goes back to term(), which reads it as a literal.
    bool quantifier()
    {
        if (atEnd())
            return true;
        const char16_t c = peek();
        if (c == u'*' || c == u'+' || c == u'?') {
            ++m_i;
            m_out += QChar(c);
        } else {
            qint64 lo, hi;
            qsizetype end;
            if (!bracedQuantifierAt(m_i, &lo, &hi, &end))
                return true;
            // The minimum is compared only when there is an upper bound, since -1 would make every
            // "{n,}" look out of order.
            if (hi >= 0 && lo > hi)
                return fail(QStringLiteral("numbers out of order in {} quantifier"));
            if (lo > kMaxRepeat || hi > kMaxRepeat)
                return fail(QStringLiteral("repeat count above %1 is not supported").arg(kMaxRepeat));
            m_i = end;
            if (hi < 0)
                m_out += QStringLiteral("{%1,}").arg(lo);
            else if (hi == lo)
                m_out += QStringLiteral("{%1}").arg(lo);
            else
                m_out += QStringLiteral("{%1,%2}").arg(lo).arg(hi);
        }
        // The lazy mark has the same meaning in both dialects.
        if (!atEnd() && peek() == u'?') {
            ++m_i;
            m_out += QLatin1Char('?');
        }
        // Besides refusing "a**", this stops "a*+", which PCRE2 would accept as a possessive
        // quantifier.
        if (startsQuantifier())
            return fail(QStringLiteral("nothing to repeat"));
        return true;
    }

    // An assertion that ECMAScript never lets a quantifier follow.
    bool assertion(const QString &pcre)
    {
        m_out += pcre;
        if (startsQuantifier())
            return fail(QStringLiteral("nothing to repeat"));
        return true;
    }

    bool term(int depth)
    {
        const char16_t c = peek();
        switch (c) {
        // PCRE2's own "$" also matches before a final newline, while ECMAScript's without flags
        // matches only at the very end, hence \z; \A is its counterpart at the start.
        case u'^': ++m_i; return assertion(QStringLiteral("\\A"));
        case u'$': ++m_i; return assertion(QStringLiteral("\\z"));
        case u'\\':
            // Taken before atomEscape() because these match a position, not a character, and may
            // not be repeated.
            if (peek(1) == u'b' || peek(1) == u'B') {
                m_i += 2;
                return assertion(c == u'\\' && m_p[m_i - 1] == u'b' ? QStringLiteral("\\b") : QStringLiteral("\\B"));
            }
            if (!atomEscape())
                return false;
            return quantifier();
        case u'(': return group(depth);
        case u'*':
        case u'+':
        case u'?': return fail(QStringLiteral("nothing to repeat"));
        case u'{': {
            qint64 lo, hi;
            qsizetype end;
            if (bracedQuantifierAt(m_i, &lo, &hi, &end))
                return fail(QStringLiteral("nothing to repeat"));
            // A brace that begins no valid quantifier stands for itself.
            ++m_i;
            m_out += literalUnit(c);
            return quantifier();
        }
        case u'.':
            ++m_i;
            m_out += classAtom(kLineTerminators, true);
            return quantifier();
        case u'[':
            if (!characterClass())
                return false;
            return quantifier();
        // Also takes a lone "]" or "}", which the web grammar reads as plain characters.
        default:
            ++m_i;
            m_out += literalUnit(c);
            return quantifier();
        }
    }

    bool group(int depth)
    {
        ++m_i; // '('
        bool lookahead = false;
        bool lookbehind = false;
        if (peek() == u'?') {
            const char16_t k = peek(1);
            if (k == u':') {
                m_i += 2;
                m_out += QStringLiteral("(?:");
            } else if (k == u'=' || k == u'!') {
                m_i += 2;
                // Wrapped so that a quantifier, which ECMAScript allows here, applies to a group.
                m_out += k == u'=' ? QStringLiteral("(?:(?=") : QStringLiteral("(?:(?!");
                lookahead = true;
            } else if (k == u'<' && (peek(2) == u'=' || peek(2) == u'!')) {
                // Written before m_i moves, because peek(2) counts from the current position.
                m_out += peek(2) == u'=' ? QStringLiteral("(?<=") : QStringLiteral("(?<!");
                m_i += 3;
                lookbehind = true;
            } else if (k == u'<') {
                m_i += 2;
                const qsizetype begin = m_i;
                if (atEnd() || !isNameStart(peek()))
                    return fail(QStringLiteral("invalid capture group name"));
                while (!atEnd() && isNamePart(peek()))
                    ++m_i;
                if (atEnd() || peek() != u'>')
                    return fail(QStringLiteral("invalid capture group name"));
                const QString name = m_p.mid(begin, m_i - begin);
                ++m_i;
                // m_names can't show this, because prescan() has already entered every name and a
                // repeat just overwrites the number.
                if (m_seenNames.contains(name))
                    return fail(QStringLiteral("duplicate capture group name"));
                m_seenNames.insert(name);
                // Named groups become plain numbered groups; references to them use the number.
                m_out += QLatin1Char('(');
            } else {
                return fail(QStringLiteral("invalid group"));
            }
        } else {
            m_out += QLatin1Char('(');
        }
        if (!disjunction(depth + 1))
            return false;
        if (atEnd() || peek() != u')')
            return fail(QStringLiteral("unterminated group"));
        ++m_i;
        // A lookahead opened two groups and has to close both: "(?=a)*" becomes "(?:(?=a))*".
        m_out += lookahead ? QStringLiteral("))") : QStringLiteral(")");
        // Adds no text; the call is made only to refuse a quantifier after a lookbehind.
        if (lookbehind)
            return assertion(QString());
        return quantifier();
    }

    // Up to three octal digits worth at most 0377, starting at the current position.
    char16_t legacyOctal()
    {
        const int first = peek() - u'0';
        ++m_i;
        int value = first;
        if (!atEnd() && isOctal(peek())) {
            value = value * 8 + (peek() - u'0');
            ++m_i;
            // A third digit fits only after a first digit of 0 to 3. "\377" gives 255, while
            // "\400" stops at octal 40, which is 32, and leaves the last 0 as a literal.
            if (first <= 3 && !atEnd() && isOctal(peek())) {
                value = value * 8 + (peek() - u'0');
                ++m_i;
            }
        }
        return char16_t(value);
    }

    // After "\x" or "\u": the code unit of `count` hex digits, or false (then an identity escape).
    bool hexEscape(int count, char16_t *unit)
    {
        int value = 0;
        for (int k = 0; k < count; ++k) {
            const int h = hexValue(peek(k));
            // m_i moves only once all the digits are found. "\x4" therefore fails here, and the
            // caller yields "x" and goes on to read the 4 as ordinary text.
            if (!has(k) || h < 0)
                return false;
            value = value * 16 + h;
        }
        m_i += count;
        *unit = char16_t(value);
        return true;
    }

    // Escapes shared by atoms and classes; the backslash is consumed, the escaped letter is current.
    // Returns false only for an escape ECMAScript rejects (the error is set).
    bool characterEscape(ClassItem *item, bool inClass)
    {
        const char16_t e = peek();
        switch (e) {
        case u'd':
        case u'D':
        case u'w':
        case u'W':
        case u's':
        case u'S': {
            ++m_i;
            const RangeSet &base = (e == u'd' || e == u'D') ? kDigitSet
                : (e == u'w' || e == u'W')                  ? kWordSet
                                                            : kSpaceSet;
            item->isSet = true;
            // The negated forms are expanded to plain ranges here, so a class like [\D5] can merge
            // them with its other members.
            item->set = (e == u'D' || e == u'W' || e == u'S') ? complement(base) : base;
            return true;
        }
        case u'f':
            ++m_i;
            item->unit = 0x0C;
            return true;
        case u'n':
            ++m_i;
            item->unit = 0x0A;
            return true;
        case u'r':
            ++m_i;
            item->unit = 0x0D;
            return true;
        case u't':
            ++m_i;
            item->unit = 0x09;
            return true;
        case u'v':
            ++m_i;
            item->unit = 0x0B;
            return true;
        case u'c': {
            const char16_t l = peek(1);
            // The letter's value modulo 32 is the control code: "\cJ" is 74 % 32 = 10, a line
            // feed. Inside a class digits and "_" count too, so "[\c1]" holds 49 % 32 = 17.
            if (has(1) && (isAsciiLetter(l) || (inClass && (isDecimal(l) || l == u'_')))) {
                m_i += 2;
                item->unit = char16_t(l % 32);
            } else {
                // "\c" without a control letter is a backslash; the "c" is read next as itself.
                item->unit = u'\\';
            }
            return true;
        }
        case u'x':
            ++m_i;
            if (!hexEscape(2, &item->unit))
                item->unit = u'x';
            return true;
        case u'u':
            ++m_i;
            if (!hexEscape(4, &item->unit))
                item->unit = u'u';
            return true;
        case u'8':
        case u'9':
            ++m_i;
            item->unit = e;
            return true;
        case u'k':
            // With named groups in the pattern "\k" is only a named reference.
            if (m_hasNamed)
                return fail(QStringLiteral("invalid escape"));
            ++m_i;
            item->unit = e;
            return true;
        default:
            // Covers "\0" and, outside classes, numbers that atomEscape() found to be no back
            // reference.
            if (isOctal(e)) {
                item->unit = legacyOctal();
                return true;
            }
            ++m_i;
            item->unit = e;
            return true;
        }
    }

    bool atomEscape()
    {
        ++m_i; // '\'
        if (atEnd())
            return fail(QStringLiteral("\\ at end of pattern"));
        const char16_t e = peek();
        if (e >= u'1' && e <= u'9') {
            qsizetype k = m_i;
            qint64 number = 0;
            while (k < m_n && isDecimal(m_p[k].unicode())) {
                // Capped at 2^31, which is above any int, so an oversized number can't pass for an
                // existing group.
                number = std::min<qint64>(number * 10 + (m_p[k].unicode() - u'0'), qint64(1) << 31);
                ++k;
            }
            // The number counts as a reference only if that many groups exist anywhere in the
            // pattern. With one group, "\10" falls through to the octal reading and gives code
            // unit 8; with ten it refers to the tenth.
            if (number <= m_groupCount) {
                m_i = k;
                m_out += QStringLiteral("\\g{%1}").arg(number);
                return true;
            }
        }
        if (e == u'k' && m_hasNamed) {
            if (peek(1) != u'<')
                return fail(QStringLiteral("invalid named reference"));
            const qsizetype close = m_p.indexOf(QLatin1Char('>'), m_i + 2);
            if (close < 0)
                return fail(QStringLiteral("invalid named reference"));
            const QString name = m_p.mid(m_i + 2, close - m_i - 2);
            // The names come from prescan(), so a reference may stand before its group.
            const auto it = m_names.constFind(name);
            if (it == m_names.constEnd())
                return fail(QStringLiteral("invalid named capture referenced"));
            m_i = close + 1;
            // The braces end the number: with y as group 1, "\k<y>1" becomes \g{1}1, where a bare
            // \11 would be read as one number.
            m_out += QStringLiteral("\\g{%1}").arg(it.value());
            return true;
        }
        ClassItem item;
        if (!characterEscape(&item, false))
            return false;
        m_out += item.isSet ? classAtom(item.set, false) : literalUnit(item.unit);
        return true;
    }

    bool classItem(ClassItem *item)
    {
        const char16_t c = peek();
        ++m_i;
        if (c != u'\\') {
            item->unit = c;
            return true;
        }
        if (atEnd())
            return fail(QStringLiteral("\\ at end of pattern"));
        // Inside a class "\b" is a backspace, not a word boundary.
        if (peek() == u'b') {
            ++m_i;
            item->unit = 0x08;
            return true;
        }
        return characterEscape(item, true);
    }

    static void addItem(RangeSet *set, const ClassItem &item)
    {
        if (item.isSet)
            set->insert(set->end(), item.set.begin(), item.set.end());
        else
            set->push_back({item.unit, item.unit});
    }

    bool characterClass()
    {
        ++m_i; // '['
        bool negated = false;
        if (!atEnd() && peek() == u'^') {
            negated = true;
            ++m_i;
        }
        RangeSet set;
        for (;;) {
            if (atEnd())
                return fail(QStringLiteral("unterminated character class"));
            // Tested before an item is read, so "[]" closes at once with an empty set.
            if (peek() == u']') {
                ++m_i;
                break;
            }
            ClassItem from;
            if (!classItem(&from))
                return false;
            // A dash just before "]" is no range operator: "[a-]" reads "a" here and takes the
            // dash as an item of its own on the next turn.
            if (!atEnd() && peek() == u'-' && has(1) && peek(1) != u']') {
                ++m_i; // '-'
                ClassItem to;
                if (!classItem(&to))
                    return false;
                if (from.isSet || to.isSet) {
                    // A class escape at either end makes the dash literal.
                    addItem(&set, from);
                    set.push_back({u'-', u'-'});
                    addItem(&set, to);
                } else {
                    if (from.unit > to.unit)
                        return fail(QStringLiteral("range out of order in character class"));
                    set.push_back({from.unit, to.unit});
                }
            } else {
                addItem(&set, from);
            }
        }
        // The ranges are still in pattern order and may overlap; classAtom() sorts and merges
        // them.
        m_out += classAtom(set, negated);
        return true;
    }

    const QString &m_p;
    const qsizetype m_n;
    qsizetype m_i = 0;
    // Complete before parsing starts, so it counts the groups of the whole pattern and not those
    // read so far.
    int m_groupCount = 0;
    bool m_hasNamed = false;
    QHash<QString, int> m_names;
    // Names of the groups parsed so far, unlike m_names, which is filled in advance.
    QSet<QString> m_seenNames;
    QString m_out;
    QString m_error;
};

} // namespace

EcmaTranslation translateEcmaPattern(const QString &pattern)
{
    return Translator(pattern).run();
}

} // namespace qv
