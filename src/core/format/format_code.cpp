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

// Reads a code character by character. Each rule group below looks at the character at m_offset
// and either consumes it (and perhaps more), returning true, or leaves it to the next group. The
// pending token collects characters until a rule emits it into the current section.
class FormatCodeParser {
public:
    explicit FormatCodeParser(QString code) : m_code(std::move(code)) { }

    QList<FormatSection> run();

private:
    QChar c() const { return m_code.at(m_offset); }
    bool hasNext() const { return m_offset + 1 < m_code.size(); }
    QChar n() const { return hasNext() ? m_code.at(m_offset + 1) : QChar(); }
    bool typed() const { return m_pending.kind != FormatTokenKind::None; }
    bool pendingIs(FormatTokenKind kind) const { return m_pending.kind == kind; }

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
    // Emits the pending token and starts a new one of `kind` holding `text`.
    void restartAs(FormatTokenKind kind, const QString &text)
    {
        emitPending();
        m_pending = FormatToken();
        m_pending.kind = kind;
        m_pending.text = text;
    }
    void add(FormatTokenKind kind, const QString &text)
    {
        FormatToken t;
        t.kind = kind;
        t.text = text;
        append(std::move(t));
    }

    // Inside "[...]".
    bool readBracketContent();
    bool readCurrencyLanguagePart();
    bool completeConditionOperator();
    bool closeBracket();
    void emitBracketName();

    // Outside brackets: digits, "#" and ".".
    bool readNumberCharacter();

    // Everywhere, in this order.
    bool readPunctuation();
    bool readEscape();
    bool readSeparator();
    bool readQuote();
    bool readPlaceholder();
    bool openBracket();
    bool startNextSection();
    bool readKeyword();
    void readDateLettersAndText();

    QString m_code;
    qsizetype m_offset = 0;
    bool m_inBracket = false;
    bool m_inQuote = false;
    bool m_tooManySections = false;
    int m_sectionIndex = 0;
    QList<FormatSection> m_sections;
    FormatToken m_pending;
};

bool FormatCodeParser::readBracketContent()
{
    if (pendingIs(FormatTokenKind::CurrencyLanguage) && readCurrencyLanguagePart())
        return true;
    if (completeConditionOperator())
        return true;
    return c() == QLatin1Char(']') && closeBracket();
}

// "[$text-id]": the currency text up to the "-", the language id after it. Adds the character to
// the parts and goes on to the other bracket rules, except for a ",", which only the token's text
// keeps.
bool FormatCodeParser::readCurrencyLanguagePart()
{
    const QChar ch = c();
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
    return false;
}

// "[>=100]": the operator is complete once its operand starts (a digit or a minus sign).
bool FormatCodeParser::completeConditionOperator()
{
    const QChar ch = c();
    if (m_pending.text.size() < 2 || (ch != QLatin1Char('-') && !isAsciiDigit(ch)))
        return false;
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
    return false;
}

// The "]" that ends a condition or a name. "[]", or a "]" whose "[" was quoted, is left to the other
// rules, which add it once (appending it here as well would show it twice).
bool FormatCodeParser::closeBracket()
{
    m_inBracket = false;
    if (pendingIs(FormatTokenKind::Condition)) {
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
    if (m_pending.text.size() + 1 < 3)
        return false;
    m_pending.text.append(c());
    emitBracketName();
    startNew();
    ++m_offset;
    return true;
}

// The token of a closed "[name]": a colour, a switch argument, currency and language, an elapsed
// time ("[h]", "[mm]") or a name the engine does not know.
void FormatCodeParser::emitBracketName()
{
    const QString inner = m_pending.text.mid(1, m_pending.text.size() - 2);
    for (const char16_t *name : kColorNames) {
        if (equalsIgnoringCase(inner, name)) {
            add(FormatTokenKind::Color, inner);
            return;
        }
    }
    for (const char16_t *name : kSwitchNames) {
        if (equalsIgnoringCase(inner, name)) {
            add(FormatTokenKind::SwitchArgument, m_pending.text);
            return;
        }
    }
    if (!pendingIs(FormatTokenKind::CurrencyLanguage)) {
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

// Digits ("0" a placeholder, the others literals or a fraction's denominator), "#" and the decimal
// point.
bool FormatCodeParser::readNumberCharacter()
{
    const QChar ch = c();
    if (isAsciiDigit(ch)) {
        if (pendingIs(FormatTokenKind::ZeroPlaceHolder) || pendingIs(FormatTokenKind::Denominator)) {
            m_pending.text.append(ch);
        } else if (pendingIs(FormatTokenKind::Fraction)) {
            restartAs(FormatTokenKind::Denominator, QString(ch));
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
    if (ch == QLatin1Char('#')) {
        if (!pendingIs(FormatTokenKind::HashPlaceHolder) && typed()) {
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
    if (ch == QLatin1Char('.')) {
        if (pendingIs(FormatTokenKind::ZeroPlaceHolder) || pendingIs(FormatTokenKind::HashPlaceHolder)) {
            emitPending();
            add(FormatTokenKind::DecimalPoint, QStringLiteral("."));
            startNew();
        } else if (pendingIs(FormatTokenKind::DateTimes) && !isAsciiDigit(n())) {
            emitPending();
            add(FormatTokenKind::Literal, QStringLiteral("."));
            startNew();
        } else if (pendingIs(FormatTokenKind::Denominator)) {
            restartAs(m_inQuote ? FormatTokenKind::Literal : FormatTokenKind::DecimalPoint, QString(ch));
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

// "$ - + ( ) : " and the space stand for themselves: inside brackets they make the pending token a
// currency and language token, elsewhere they join or start literal text. After a date-time token
// the separators among them are left to readSeparator.
bool FormatCodeParser::readPunctuation()
{
    const QChar ch = c();
    const char16_t u = ch.unicode();
    if (u != '$' && u != '-' && u != '+' && u != '(' && u != ')' && u != ':' && u != ' ')
        return false;
    if (m_inBracket) {
        m_pending.text.append(ch);
        m_pending.kind = FormatTokenKind::CurrencyLanguage;
        ++m_offset;
        return true;
    }
    if (typed() && !pendingIs(FormatTokenKind::Literal) && !pendingIs(FormatTokenKind::DateTimes)) {
        restartAs(FormatTokenKind::Literal, QString(ch));
        ++m_offset;
        return true;
    }
    if (!typed())
        m_pending.kind = FormatTokenKind::Literal;
    if (pendingIs(FormatTokenKind::Literal)) {
        m_pending.text.append(ch);
        ++m_offset;
        return true;
    }
    return false;
}

// Characters that act on the next one: "_" leaves a space as wide as it (nothing is shown), "*"
// repeats it to fill the cell, "\" shows it as it is.
bool FormatCodeParser::readEscape()
{
    const char16_t u = c().unicode();
    if (u == '_') {
        m_offset += 2;
        return true;
    }
    if (u != '*' && u != '\\')
        return false;
    if (!m_pending.text.isEmpty()) {
        emitPending();
        startNew();
    }
    add(u == '*' ? FormatTokenKind::RepeatsChar : FormatTokenKind::Literal, hasNext() ? QString(n()) : QString());
    startNew();
    m_offset += 2;
    return true;
}

// "-", ",", " ", "/" and ":" between the parts of a number or a date-time. A "-" or a space reaches
// this only after a date-time token (readPunctuation takes them otherwise); "/" and ":" elsewhere
// than after a date-time token (and "/" after "?") are left to the later rules.
bool FormatCodeParser::readSeparator()
{
    const QChar ch = c();
    switch (ch.unicode()) {
    case '-':
        if (typed())
            emitPending();
        if (n() != QLatin1Char('-'))
            add(FormatTokenKind::Literal, QStringLiteral("-"));
        startNew();
        ++m_offset;
        return true;
    case ' ':
        if (typed())
            emitPending();
        add(FormatTokenKind::Literal, QStringLiteral(" "));
        startNew();
        ++m_offset;
        return true;
    case ',':
        if (pendingIs(FormatTokenKind::ZeroPlaceHolder) || pendingIs(FormatTokenKind::HashPlaceHolder)) {
            emitPending();
            add(FormatTokenKind::ThousandsSeparator, QStringLiteral(","));
        } else if (m_inQuote) {
            m_pending.kind = FormatTokenKind::Literal;
            m_pending.text.append(ch);
            ++m_offset;
            return true;
        } else {
            if (pendingIs(FormatTokenKind::Literal))
                restartAs(FormatTokenKind::ThousandsSeparator, QString());
            else if (pendingIs(FormatTokenKind::DateTimes))
                restartAs(FormatTokenKind::Literal, QString());
            if (n() != QLatin1Char(','))
                add(typed() ? m_pending.kind : FormatTokenKind::Literal, QStringLiteral(","));
        }
        startNew();
        ++m_offset;
        return true;
    case '/':
        if (pendingIs(FormatTokenKind::DateTimes)) {
            emitPending();
            add(FormatTokenKind::Literal, QStringLiteral("/"));
            startNew();
            ++m_offset;
            return true;
        }
        if (pendingIs(FormatTokenKind::DigitalPlaceHolder)) {
            restartAs(FormatTokenKind::Fraction, QStringLiteral("/"));
            ++m_offset;
            return true;
        }
        return false;
    case ':':
        if (pendingIs(FormatTokenKind::DateTimes)) {
            emitPending();
            add(FormatTokenKind::Literal, QStringLiteral(":"));
            startNew();
            ++m_offset;
            return true;
        }
        return false;
    default: return false;
    }
}

// A '"' opens or closes quoted literal text.
bool FormatCodeParser::readQuote()
{
    if (c() != QLatin1Char('"'))
        return false;
    ++m_offset;
    if (m_inQuote) {
        // An empty quoted pair ends quote mode too, rather than reading the rest of the code as
        // quoted text.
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
}

// "@" (the text, which makes the section the text section), "?" (a digit or a space) and "%".
bool FormatCodeParser::readPlaceholder()
{
    const QChar ch = c();
    switch (ch.unicode()) {
    case '@':
        currentSection().name = FormatSectionName::Text;
        if (typed() && !m_inBracket)
            emitPending();
        m_pending = FormatToken();
        m_pending.kind = FormatTokenKind::TextPlaceHolder;
        m_pending.text = QStringLiteral("@");
        ++m_offset;
        return true;
    case '?':
        if (typed() && !pendingIs(FormatTokenKind::DigitalPlaceHolder)) {
            emitPending();
            startNew();
        }
        m_pending.kind = FormatTokenKind::DigitalPlaceHolder;
        m_pending.text.append(ch);
        ++m_offset;
        return true;
    case '%':
        if (typed()) {
            emitPending();
            startNew();
        }
        m_pending.kind = FormatTokenKind::Percent;
        m_pending.text.append(ch);
        ++m_offset;
        return true;
    default: return false;
    }
}

bool FormatCodeParser::openBracket()
{
    if (c() != QLatin1Char('['))
        return false;
    if (typed() && !m_inBracket) {
        emitPending();
        startNew();
    }
    m_inBracket = true;
    m_pending.text.append(c());
    ++m_offset;
    return true;
}

// ";" starts the next section; a fifth section makes the whole code one of no sections.
bool FormatCodeParser::startNextSection()
{
    if (c() != QLatin1Char(';'))
        return false;
    if (typed())
        emitPending();
    currentSection();
    ++m_sectionIndex;
    if (m_sectionIndex > 3) {
        m_sections.clear();
        m_tooManySections = true;
        return true;
    }
    startNew();
    FormatSection s;
    s.name = FormatSectionName(m_sectionIndex);
    m_sections.append(s);
    ++m_offset;
    return true;
}

// The words of a code, in either letter case: "E+" (an exponent; "E-" is a date-time letter and a
// dash), the AM/PM markers and "General".
bool FormatCodeParser::readKeyword()
{
    const QChar ch = c();
    if ((ch == QLatin1Char('E') || ch == QLatin1Char('e')) && n() == QLatin1Char('+')) {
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
    if (rest.size() >= 7 && rest.left(7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
        if (typed())
            emitPending();
        add(FormatTokenKind::General, rest.left(7).toString());
        startNew();
        m_offset += 7;
        return true;
    }
    return false;
}

// Whatever is left: outside brackets and quotes, runs of one date-time letter and the literal text
// around them ("'" is dropped); everywhere else the character joins the pending token.
void FormatCodeParser::readDateLettersAndText()
{
    const QChar ch = c();
    // A denominator holds digits only, also after a quote that never closes.
    if (pendingIs(FormatTokenKind::Denominator) && !isAsciiDigit(ch)) {
        emitPending();
        startNew();
        if (m_inQuote)
            m_pending.kind = FormatTokenKind::Literal;
    }
    if (!m_inBracket && !m_inQuote) {
        if (isDateLetter(ch)) {
            if (typed() && (!pendingIs(FormatTokenKind::DateTimes) || !m_pending.text.contains(ch))) {
                emitPending();
                startNew();
            }
            m_pending.kind = FormatTokenKind::DateTimes;
            m_pending.text.append(ch);
            ++m_offset;
            return;
        }
        if (textHasDateLetter(m_pending.text)) {
            add(FormatTokenKind::DateTimes, m_pending.text);
            m_pending = FormatToken();
            m_pending.kind = FormatTokenKind::Literal;
            m_pending.text = QString(ch);
            ++m_offset;
            return;
        }
        if (hasNext() && isDateLetter(n())) {
            m_pending.text.append(ch);
            m_pending.kind = FormatTokenKind::Literal;
            ++m_offset;
            return;
        }
        if (ch == QLatin1Char('\'')) {
            ++m_offset;
            return;
        }
        if (!isAsciiDigit(ch)
            && (pendingIs(FormatTokenKind::ZeroPlaceHolder) || pendingIs(FormatTokenKind::TextPlaceHolder))) {
            emitPending();
            startNew();
            return; // the same character again
        }
        m_pending.kind = FormatTokenKind::Literal;
    }
    m_pending.text.append(ch);
    ++m_offset;
}

QList<FormatSection> FormatCodeParser::run()
{
    while (m_offset < m_code.size()) {
        if (m_inBracket && readBracketContent())
            continue;
        // Closing a bracket may hand its "]" on to the rules below.
        if (!m_inBracket && readNumberCharacter())
            continue;
        if (readPunctuation() || readEscape() || readSeparator() || readQuote() || readPlaceholder() || openBracket()
            || startNextSection() || readKeyword()) {
            if (m_tooManySections)
                return {};
            continue;
        }
        readDateLettersAndText();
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
