#include "core/format/format_code.h"

#include <QStringList>

#include <array>

namespace qv {

QString formatTokenKindName(FormatTokenKind kind)
{
    switch (kind) {
    case FormatTokenKind::None: return QString();
    case FormatTokenKind::General: return QStringLiteral("General");
    case FormatTokenKind::ZeroPlaceHolder: return QStringLiteral("ZeroPlaceHolder");
    case FormatTokenKind::HashPlaceHolder: return QStringLiteral("HashPlaceHolder");
    case FormatTokenKind::DigitalPlaceHolder: return QStringLiteral("DigitalPlaceHolder");
    case FormatTokenKind::DecimalPoint: return QStringLiteral("DecimalPoint");
    case FormatTokenKind::ThousandsSeparator: return QStringLiteral("ThousandsSeparator");
    case FormatTokenKind::Percent: return QStringLiteral("Percent");
    case FormatTokenKind::Exponential: return QStringLiteral("Exponential");
    case FormatTokenKind::Fraction: return QStringLiteral("Fraction");
    case FormatTokenKind::Denominator: return QStringLiteral("Denominator");
    case FormatTokenKind::TextPlaceHolder: return QStringLiteral("TextPlaceHolder");
    case FormatTokenKind::Literal: return QStringLiteral("Literal");
    case FormatTokenKind::RepeatsChar: return QStringLiteral("RepeatsChar");
    case FormatTokenKind::DateTimes: return QStringLiteral("DateTimes");
    case FormatTokenKind::ElapsedDateTimes: return QStringLiteral("ElapsedDateTimes");
    case FormatTokenKind::Color: return QStringLiteral("Color");
    case FormatTokenKind::Condition: return QStringLiteral("Condition");
    case FormatTokenKind::CurrencyLanguage: return QStringLiteral("CurrencyLanguage");
    case FormatTokenKind::SwitchArgument: return QStringLiteral("SwitchArgument");
    case FormatTokenKind::Unknown: return QStringLiteral("Unknown");
    }
    return QString();
}

QString formatTokenPartKindName(FormatTokenPartKind kind)
{
    switch (kind) {
    case FormatTokenPartKind::CurrencyString: return QStringLiteral("CurrencyString");
    case FormatTokenPartKind::LanguageInfo: return QStringLiteral("LanguageInfo");
    case FormatTokenPartKind::Operator: return QStringLiteral("Operator");
    case FormatTokenPartKind::Operand: return QStringLiteral("Operand");
    }
    return QString();
}

QString formatSectionNameText(FormatSectionName name)
{
    switch (name) {
    case FormatSectionName::Positive: return QStringLiteral("Positive");
    case FormatSectionName::Negative: return QStringLiteral("Negative");
    case FormatSectionName::Zero: return QStringLiteral("Zero");
    case FormatSectionName::Text: return QStringLiteral("Text");
    }
    return QString();
}

QString FormatToken::toString() const
{
    QStringList items;
    for (const FormatTokenPart &p : parts)
        items << QStringLiteral("{%1 %2 []} ").arg(p.text, formatTokenPartKindName(p.kind));
    return QStringLiteral("{%1 %2 [%3]}").arg(text, formatTokenKindName(kind), items.join(QLatin1Char(' ')));
}

QString FormatSection::toString() const
{
    QStringList items;
    for (const FormatToken &t : tokens)
        items << t.toString();
    return QStringLiteral("{%1 [%2]}").arg(formatSectionNameText(name), items.join(QLatin1Char(' ')));
}

namespace {

const std::array<const char16_t *, 8> kColorNames = {u"black",   u"blue", u"cyan",  u"green",
                                                     u"magenta", u"red",  u"white", u"yellow"};

const std::array<const char16_t *, 48> kSwitchNames = {
    u"AIUEO",        u"ALPHABETIC",    u"alphabetic",   u"Arabic",       u"ARABICABJAD", u"ARABICALPHA", u"ArabicDash",
    u"BAHTTEXT",     u"CardText",      u"CHINESENUM1",  u"CHINESENUM2",  u"CHINESENUM3", u"CHOSUNG",     u"CIRCLENUM",
    u"DBCHAR",       u"DBNUM1",        u"DBNUM2",       u"DBNUM3",       u"DBNUM4",      u"DollarText",  u"GANADA",
    u"GB1",          u"GB2",           u"GB3",          u"GB4",          u"HEBREW1",     u"HEBREW2",     u"Hex",
    u"HINDIARABIC",  u"HINDICARDTEXT", u"HINDILETTER1", u"HINDILETTER2", u"IROHA",       u"KANJINUM1",   u"KANJINUM2",
    u"KANJINUM3",    u"Ordinal",       u"OrdText",      u"Roman",        u"roman",       u"SBCHAR",      u"THAIARABIC",
    u"THAICARDTEXT", u"THAILETTER",    u"VIETCARDTEXT", u"ZODIAC1",      u"ZODIAC2",     u"ZODIAC3"};

const std::array<const char16_t *, 3> kAmPmMarkers = {u"AM/PM", u"A/P", u"上午/下午"};

const std::array<const char16_t *, 6> kOperators = {u"<", u"<=", u">", u">=", u"<>", u"="};

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool upperHasDateLetter(const QString &upper)
{
    for (QChar u : upper) {
        switch (u.unicode()) {
        case 'A':
        case 'E':
        case 'Y':
        case 'M':
        case 'D':
        case 'H':
        case 'S':
        case 'G': return true;
        default: break;
        }
    }
    return false;
}

// Whether the upper-case form of one code unit contains a date-time letter (A, E, Y, M, D, H, S, G).
bool isDateLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128) {
        switch (u & ~0x20) {
        case 'A':
        case 'E':
        case 'Y':
        case 'M':
        case 'D':
        case 'H':
        case 'S':
        case 'G': return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        default: return false;
        }
    }
    return upperHasDateLetter(QString(c).toUpper());
}

bool textHasDateLetter(const QString &text)
{
    for (QChar c : text)
        if (isDateLetter(c))
            return true;
    return false;
}

bool equalsIgnoringCase(QStringView a, const char16_t *b)
{
    return a.compare(QStringView(b), Qt::CaseInsensitive) == 0;
}

class FormatCodeParser {
public:
    explicit FormatCodeParser(QString code) : m_code(std::move(code)) { }

    QList<FormatSection> run();

private:
    QChar c() const { return m_code.at(m_offset); }
    bool hasNext() const { return m_offset + 1 < m_code.size(); }
    QChar n() const { return hasNext() ? m_code.at(m_offset + 1) : QChar(); }
    bool typed() const { return m_pending.kind != FormatTokenKind::None; }

    FormatSection &currentSection()
    {
        if (m_sections.isEmpty()) {
            FormatSection s;
            s.name = FormatSectionName(m_sectionIndex);
            m_sections.append(s);
        }
        return m_sections.last();
    }
    void append(FormatToken t) { currentSection().tokens.append(std::move(t)); }
    void emitPending() { append(m_pending); }
    void startNew() { m_pending = FormatToken(); }
    void add(FormatTokenKind kind, const QString &text)
    {
        FormatToken t;
        t.kind = kind;
        t.text = text;
        append(std::move(t));
    }

    // Returns true when the character was consumed by a rule that ends with "next character".
    bool bracketRules();
    bool unbracketedRules();
    bool sharedRules(bool &stop);

    QString m_code;
    qsizetype m_offset = 0;
    bool m_inBracket = false;
    bool m_inQuote = false;
    int m_sectionIndex = 0;
    QList<FormatSection> m_sections;
    FormatToken m_pending;
};

bool FormatCodeParser::bracketRules()
{
    const QChar ch = c();
    // A1: currency and language inside "[$...-...]".
    if (m_pending.kind == FormatTokenKind::CurrencyLanguage) {
        if (ch != QLatin1Char('-') && ch != QLatin1Char(']')) {
            if (m_pending.parts.isEmpty())
                m_pending.parts.append({FormatTokenPartKind::CurrencyString, QString()});
            m_pending.parts.last().text.append(ch);
        }
        if (ch == QLatin1Char('-') && n() != QLatin1Char(']')) {
            auto &parts = m_pending.parts;
            if (parts.isEmpty()
                || (parts.first().kind == FormatTokenPartKind::CurrencyString && !parts.first().text.isEmpty()))
                parts.append({FormatTokenPartKind::LanguageInfo, QString()});
            else
                parts.last().text.append(QLatin1Char('-'));
        }
        if (ch == QLatin1Char(',')) {
            m_pending.text.append(ch);
            ++m_offset;
            return true;
        }
    }
    // A2: the operator of a condition is complete once its operand starts.
    if (m_pending.text.size() >= 2 && (ch == QLatin1Char('-') || isAsciiDigit(ch))) {
        const QStringView op = QStringView(m_pending.text).mid(1);
        for (const char16_t *o : kOperators) {
            if (op == QStringView(o)) {
                m_pending.kind = FormatTokenKind::Condition;
                m_pending.parts = {{FormatTokenPartKind::Operator, op.toString()},
                                   {FormatTokenPartKind::Operand, QString()}};
                m_pending.text = QString(ch);
                ++m_offset;
                return true;
            }
        }
    }
    // A3: the closing bracket.
    if (ch == QLatin1Char(']')) {
        m_inBracket = false;
        if (m_pending.kind == FormatTokenKind::Condition) {
            m_pending.parts[1].text = m_pending.text;
            FormatToken t;
            t.kind = FormatTokenKind::Condition;
            t.text = m_pending.parts[0].text + m_pending.parts[1].text;
            t.parts = m_pending.parts;
            append(std::move(t));
            startNew();
            ++m_offset;
            return true;
        }
        if (m_pending.text.size() + 1 >= 3) {
            m_pending.text.append(ch);
            const QString inner = m_pending.text.mid(1, m_pending.text.size() - 2);
            bool done = false;
            for (const char16_t *name : kColorNames) {
                if (equalsIgnoringCase(inner, name)) {
                    add(FormatTokenKind::Color, inner);
                    done = true;
                    break;
                }
            }
            if (!done) {
                for (const char16_t *name : kSwitchNames) {
                    if (equalsIgnoringCase(inner, name)) {
                        add(FormatTokenKind::SwitchArgument, m_pending.text);
                        done = true;
                        break;
                    }
                }
            }
            if (!done) {
                if (m_pending.kind != FormatTokenKind::CurrencyLanguage) {
                    m_pending.kind = FormatTokenKind::Unknown;
                    m_pending.text = inner;
                    bool allDate = true;
                    for (QChar ic : inner)
                        if (!isDateLetter(ic)) {
                            allDate = false;
                            break;
                        }
                    if (allDate)
                        m_pending.kind = FormatTokenKind::ElapsedDateTimes;
                }
                emitPending();
            }
            startNew();
            ++m_offset;
            return true;
        }
        // "[]", or a "]" whose "[" was quoted: the "]" goes on through the other rules, which add
        // it once (appending it here as well would show it twice).
    }
    return false;
}

bool FormatCodeParser::unbracketedRules()
{
    const QChar ch = c();
    // B1: digits.
    if (isAsciiDigit(ch)) {
        if (m_pending.kind == FormatTokenKind::ZeroPlaceHolder || m_pending.kind == FormatTokenKind::Denominator) {
            m_pending.text.append(ch);
        } else if (m_pending.kind == FormatTokenKind::Fraction) {
            emitPending();
            m_pending = FormatToken();
            m_pending.kind = FormatTokenKind::Denominator;
            m_pending.text = QString(ch);
        } else {
            if (typed())
                emitPending();
            startNew();
            m_pending.kind = ch == QLatin1Char('0') ? FormatTokenKind::ZeroPlaceHolder : FormatTokenKind::Literal;
            m_pending.text.append(ch);
        }
        ++m_offset;
        return true;
    }
    // B2: "#".
    if (ch == QLatin1Char('#')) {
        if (m_pending.kind != FormatTokenKind::HashPlaceHolder && typed()) {
            if (m_pending.text == QLatin1String("."))
                m_pending.kind = FormatTokenKind::DecimalPoint;
            emitPending();
            startNew();
        }
        m_pending.kind = FormatTokenKind::HashPlaceHolder;
        m_pending.text.append(ch);
        ++m_offset;
        return true;
    }
    // B3: ".".
    if (ch == QLatin1Char('.')) {
        if (m_pending.kind == FormatTokenKind::ZeroPlaceHolder || m_pending.kind == FormatTokenKind::HashPlaceHolder) {
            emitPending();
            add(FormatTokenKind::DecimalPoint, QStringLiteral("."));
            startNew();
        } else if (m_pending.kind == FormatTokenKind::DateTimes && !isAsciiDigit(n())) {
            emitPending();
            add(FormatTokenKind::Literal, QStringLiteral("."));
            startNew();
        } else {
            if (!m_inQuote) {
                if (typed() && isAsciiDigit(n())) {
                    emitPending();
                    startNew();
                }
                m_pending.kind = FormatTokenKind::DecimalPoint;
            }
            m_pending.text.append(ch);
        }
        ++m_offset;
        return true;
    }
    return false;
}

bool FormatCodeParser::sharedRules(bool &stop)
{
    const QChar ch = c();
    const char16_t u = ch.unicode();
    // C: punctuation that stands for itself.
    if (u == '$' || u == '-' || u == '+' || u == '(' || u == ')' || u == ':' || u == ' ') {
        if (m_inBracket) {
            m_pending.text.append(ch);
            m_pending.kind = FormatTokenKind::CurrencyLanguage;
            ++m_offset;
            return true;
        }
        if (typed() && m_pending.kind != FormatTokenKind::Literal && m_pending.kind != FormatTokenKind::DateTimes) {
            emitPending();
            m_pending = FormatToken();
            m_pending.kind = FormatTokenKind::Literal;
            m_pending.text = QString(ch);
            ++m_offset;
            return true;
        }
        if (!typed())
            m_pending.kind = FormatTokenKind::Literal;
        if (m_pending.kind == FormatTokenKind::Literal) {
            m_pending.text.append(ch);
            ++m_offset;
            return true;
        }
    }
    switch (u) {
    case '_': // D1: a space as wide as the next character; nothing is shown.
        m_offset += 2;
        return true;
    case '*': // D2
        if (!m_pending.text.isEmpty()) {
            emitPending();
            startNew();
        }
        add(FormatTokenKind::RepeatsChar, hasNext() ? QString(n()) : QString());
        startNew();
        m_offset += 2;
        return true;
    case '\\': // D3
        if (!m_pending.text.isEmpty()) {
            emitPending();
            startNew();
        }
        add(FormatTokenKind::Literal, hasNext() ? QString(n()) : QString());
        startNew();
        m_offset += 2;
        return true;
    case '-': // D4: only a date-time token is pending here.
        if (typed())
            emitPending();
        if (n() != QLatin1Char('-'))
            add(FormatTokenKind::Literal, QStringLiteral("-"));
        startNew();
        ++m_offset;
        return true;
    case ',': // D5
        if (m_pending.kind == FormatTokenKind::ZeroPlaceHolder || m_pending.kind == FormatTokenKind::HashPlaceHolder) {
            emitPending();
            add(FormatTokenKind::ThousandsSeparator, QStringLiteral(","));
        } else if (m_inQuote) {
            m_pending.kind = FormatTokenKind::Literal;
            m_pending.text.append(ch);
            ++m_offset;
            return true;
        } else {
            if (m_pending.kind == FormatTokenKind::Literal) {
                emitPending();
                m_pending = FormatToken();
                m_pending.kind = FormatTokenKind::ThousandsSeparator;
            } else if (m_pending.kind == FormatTokenKind::DateTimes) {
                emitPending();
                m_pending = FormatToken();
                m_pending.kind = FormatTokenKind::Literal;
            }
            if (n() != QLatin1Char(','))
                add(typed() ? m_pending.kind : FormatTokenKind::Literal, QStringLiteral(","));
        }
        startNew();
        ++m_offset;
        return true;
    case ' ': // D6: only a date-time token is pending here.
        if (typed())
            emitPending();
        add(FormatTokenKind::Literal, QStringLiteral(" "));
        startNew();
        ++m_offset;
        return true;
    case '/': // D7
        if (m_pending.kind == FormatTokenKind::DateTimes) {
            emitPending();
            add(FormatTokenKind::Literal, QStringLiteral("/"));
            startNew();
            ++m_offset;
            return true;
        }
        if (m_pending.kind == FormatTokenKind::DigitalPlaceHolder) {
            emitPending();
            m_pending = FormatToken();
            m_pending.kind = FormatTokenKind::Fraction;
            m_pending.text = QStringLiteral("/");
            ++m_offset;
            return true;
        }
        break;
    case ':': // D8
        if (m_pending.kind == FormatTokenKind::DateTimes) {
            emitPending();
            add(FormatTokenKind::Literal, QStringLiteral(":"));
            startNew();
            ++m_offset;
            return true;
        }
        break;
    case '"': // D9
        ++m_offset;
        if (m_inQuote) {
            // An empty quoted pair ends quote mode too, rather than reading the rest of the code
            // as quoted text.
            if (!m_pending.text.isEmpty())
                add(FormatTokenKind::Literal, m_pending.text);
            startNew();
            m_inQuote = false;
        } else {
            if (!m_pending.text.isEmpty())
                emitPending();
            m_inQuote = true;
            m_pending = FormatToken();
            m_pending.kind = FormatTokenKind::Literal;
        }
        return true;
    case '@': // D10
        currentSection().name = FormatSectionName::Text;
        if (typed() && !m_inBracket)
            emitPending();
        m_pending = FormatToken();
        m_pending.kind = FormatTokenKind::TextPlaceHolder;
        m_pending.text = QStringLiteral("@");
        ++m_offset;
        return true;
    case '[': // D11
        if (typed() && !m_inBracket) {
            emitPending();
            startNew();
        }
        m_inBracket = true;
        m_pending.text.append(ch);
        ++m_offset;
        return true;
    case '?': // D12
        if (typed() && m_pending.kind != FormatTokenKind::DigitalPlaceHolder) {
            emitPending();
            startNew();
        }
        m_pending.kind = FormatTokenKind::DigitalPlaceHolder;
        m_pending.text.append(ch);
        ++m_offset;
        return true;
    case '%': // D13
        if (typed()) {
            emitPending();
            startNew();
        }
        m_pending.kind = FormatTokenKind::Percent;
        m_pending.text.append(ch);
        ++m_offset;
        return true;
    case ';': // D14
        if (typed())
            emitPending();
        currentSection();
        ++m_sectionIndex;
        if (m_sectionIndex > 3) {
            m_sections.clear();
            stop = true;
            return true;
        }
        startNew();
        {
            FormatSection s;
            s.name = FormatSectionName(m_sectionIndex);
            m_sections.append(s);
        }
        ++m_offset;
        return true;
    default: break;
    }
    // D15: "E+" (either case of the E); "E-" is a date-time letter followed by a dash.
    if ((u == 'E' || u == 'e') && n() == QLatin1Char('+')) {
        if (typed()) {
            emitPending();
            startNew();
        }
        m_pending.kind = FormatTokenKind::Exponential;
        m_pending.text.append(ch);
        m_pending.text.append(n());
        m_offset += 2;
        return true;
    }
    // D16: AM/PM markers.
    const QStringView rest = QStringView(m_code).mid(m_offset);
    for (const char16_t *marker : kAmPmMarkers) {
        const QStringView m(marker);
        if (rest.size() >= m.size() && rest.left(m.size()).compare(m, Qt::CaseInsensitive) == 0) {
            if (typed())
                emitPending();
            add(FormatTokenKind::DateTimes, rest.left(m.size()).toString());
            startNew();
            m_offset += m.size();
            return true;
        }
    }
    // D17: "General".
    if (rest.size() >= 7 && rest.left(7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
        if (typed())
            emitPending();
        add(FormatTokenKind::General, rest.left(7).toString());
        startNew();
        m_offset += 7;
        return true;
    }
    // D18: date-time letters and the literal text around them.
    if (!m_inBracket && !m_inQuote) {
        if (isDateLetter(ch)) {
            if (typed() && (m_pending.kind != FormatTokenKind::DateTimes || !m_pending.text.contains(ch))) {
                emitPending();
                startNew();
            }
            m_pending.kind = FormatTokenKind::DateTimes;
            m_pending.text.append(ch);
            ++m_offset;
            return true;
        }
        if (textHasDateLetter(m_pending.text)) {
            add(FormatTokenKind::DateTimes, m_pending.text);
            m_pending = FormatToken();
            m_pending.kind = FormatTokenKind::Literal;
            m_pending.text = QString(ch);
            ++m_offset;
            return true;
        }
        if (hasNext() && isDateLetter(n())) {
            m_pending.text.append(ch);
            m_pending.kind = FormatTokenKind::Literal;
            ++m_offset;
            return true;
        }
        if (u == '\'') {
            ++m_offset;
            return true;
        }
        if (!isAsciiDigit(ch)
            && (m_pending.kind == FormatTokenKind::ZeroPlaceHolder
                || m_pending.kind == FormatTokenKind::TextPlaceHolder)) {
            emitPending();
            startNew();
            return true; // same character again
        }
        m_pending.kind = FormatTokenKind::Literal;
    }
    // D19
    m_pending.text.append(ch);
    ++m_offset;
    return true;
}

QList<FormatSection> FormatCodeParser::run()
{
    while (m_offset < m_code.size()) {
        if (m_inBracket) {
            if (bracketRules())
                continue;
        }
        if (!m_inBracket) {
            if (unbracketedRules())
                continue;
        }
        bool stop = false;
        sharedRules(stop);
        if (stop)
            return {};
    }
    if (!m_pending.text.isEmpty()) {
        FormatToken t;
        t.text = m_pending.text;
        t.kind = typed() ? m_pending.kind : FormatTokenKind::Literal;
        append(std::move(t));
    }
    return m_sections;
}

} // namespace

QList<FormatSection> parseFormatCode(const QString &code)
{
    return FormatCodeParser(code.trimmed()).run();
}

} // namespace qv
