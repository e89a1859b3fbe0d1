/*
 * Evaluates the text functions of the formula language, such as searching, splitting, joining,
 * cutting and case mapping, and registers them. The functions hold no state between rows:
 * arguments are evaluated, converted to text or to a count, and turned into a new value. Two units
 * of length are in use. FIND, LEN and SPLIT with an empty separator work in UTF-16 code units,
 * while LEFT, RIGHT and MID count in the segments marked by graphemeBoundaries. Empty values also
 * differ by function, as some read them as "" and others refuse them.
 */
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"
#include "core/formula/unicode_text.h"

namespace qv {

namespace {

QV_FORMULA_FUNCTION(FindFunction);
QV_FORMULA_FUNCTION(SplitFunction);
QV_FORMULA_FUNCTION(JoinFunction);
QV_FORMULA_FUNCTION(LenFunction);
QV_FORMULA_FUNCTION(LeftFunction);
QV_FORMULA_FUNCTION(RightFunction);
QV_FORMULA_FUNCTION(MidFunction);
QV_FORMULA_FUNCTION(LowerFunction);
QV_FORMULA_FUNCTION(UpperFunction);
QV_FORMULA_FUNCTION(TotextFunction);
QV_FORMULA_FUNCTION(StartswithFunction);
QV_FORMULA_FUNCTION(EndswithFunction);

// toText with the empty value read as "".
QString textOrEmpty(const FormulaValue &v)
{
    // The ok flag of the conversion is not looked at, so a value without a text form reads as ""
    // instead of failing.
    return v.toText().value.value_or(QString());
}

// Argument `index` read as a count: toNumber (a failure is the language error "invalid", the empty
// value 0), truncated toward zero into a 32-bit integer.
Result<int> countArg(const FormulaArgs &args, size_t index, const FormulaContext &ctx)
{
    QV_TRY(const FormulaValue v, evalArg(args, index, ctx));
    const Conversion<double> n = v.toNumber();
    if (!n.ok)
        return formulaError(QStringLiteral("invalid"));
    // A count of 2.9 is used as 2 and -0.5 as 0, so the callers' tests for negative counts see the
    // number after truncation.
    return truncateToCount(n.value.value_or(0.0));
}

FormulaResult FindFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue needle, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue haystack, evalArg(args, 1, ctx));
    // indexOf counts from 0 and gives -1 when nothing is found, so adding 1 yields a position from
    // 1, or 0 for "not found". "pp" in "apple" is at index 1 and gives 2.
    return FormulaValue::integer(plainText(haystack).indexOf(plainText(needle)) + 1);
}

FormulaResult SplitFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue textValue, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue sepValue, evalArg(args, 1, ctx));
    const Conversion<QString> text = textValue.toText();
    const QString sep = plainText(sepValue);
    FormulaList items;
    // A value without text gives a list with no items, whereas an empty text with a non-empty
    // separator gives a list holding one empty item.
    if (!text.value)
        return FormulaValue::list(std::move(items));
    const QString &t = *text.value;
    // The empty separator needs its own branch: in the loop below it would be found at the same
    // place again and again, and from would not move. The text is cut into single code units, so a
    // character stored as a surrogate pair becomes two items.
    if (sep.isEmpty()) {
        items.reserve(size_t(t.size()));
        for (QChar c : t)
            items.push_back(FormulaValue::text(QString(c)));
        return FormulaValue::list(std::move(items));
    }
    // "a-b-c" with "-" is found at 1 and 3, giving "a", "b" and then the rest, "c". Neighbouring
    // separators give an empty item between them, and a separator at the end gives a last empty
    // item, so there is one item more than separators found.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = t.indexOf(sep, from);
        if (at < 0) {
            items.push_back(FormulaValue::text(t.mid(from)));
            break;
        }
        items.push_back(FormulaValue::text(t.mid(from, at - from)));
        from = at + sep.size();
    }
    return FormulaValue::list(std::move(items));
}

FormulaResult JoinFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue sepValue, evalArg(args, 0, ctx));
    const QString sep = textOrEmpty(sepValue);
    QString out;
    for (size_t i = 1; i < args.size(); ++i) {
        QV_TRY(const FormulaValue v, args[i]->evaluate(ctx));
        // The separator goes in before the second and later values, whether or not a value is
        // empty: "a", an empty value and "c" joined by "-" give "a--c".
        if (i > 1)
            out += sep;
        if (v.isText())
            out += v.asText();
        else
            out += textOrEmpty(v);
        // Leaving as soon as the limit is passed bounds the memory used and skips evaluating the
        // arguments that follow.
        if (out.size() > kMaxTextLength)
            return textTooLong();
    }
    return FormulaValue::text(std::move(out));
}

FormulaResult LenFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue v, evalArg(args, 0, ctx));
    // This is the size of the QString, so a character outside the basic plane, such as most emoji,
    // counts as 2.
    return FormulaValue::integer(textOrEmpty(v).size());
}

FormulaResult LeftFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue textValue, evalArg(args, 0, ctx));
    QV_TRY(const int n, countArg(args, 1, ctx));
    // Negative counts must be refused before the cast to size_t below, which would turn -1 into a
    // huge count and return the whole text.
    if (n < 0)
        return rangeFailure(QStringLiteral("LEFT needs a count of 0 or more"));
    const QString text = textOrEmpty(textValue);
    // The boundaries are offsets into the text, with the end included, so there is one more of
    // them than segments. For "apple" they are 0 to 5, chars is 5, and a count of 3 cuts at b[3] =
    // 3, giving "app". The subtraction relies on at least one boundary being there even for an
    // empty text.
    const std::vector<int> b = graphemeBoundaries(text);
    const size_t chars = b.size() - 1;
    if (size_t(n) >= chars)
        return FormulaValue::text(text);
    return FormulaValue::text(text.left(b[size_t(n)]));
}

FormulaResult RightFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue textValue, evalArg(args, 0, ctx));
    QV_TRY(const int n, countArg(args, 1, ctx));
    // A negative count gives the empty text here, where LEFT and MID fail.
    if (n <= 0)
        return FormulaValue::text(QString());
    const QString text = textOrEmpty(textValue);
    const std::vector<int> b = graphemeBoundaries(text);
    const size_t chars = b.size() - 1;
    if (size_t(n) >= chars)
        return FormulaValue::text(text);
    // Counting back from the last boundary, RIGHT("apple", 3) starts at b[5 - 3] = 2 and gives
    // "ple". The test above keeps this index from going below zero.
    return FormulaValue::text(text.mid(b[chars - size_t(n)]));
}

FormulaResult MidFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue textValue, evalArg(args, 0, ctx));
    QV_TRY(const int start, countArg(args, 1, ctx));
    QV_TRY(const int count, countArg(args, 2, ctx));
    if (count < 0)
        return rangeFailure(QStringLiteral("MID needs a count of 0 or more"));
    const QString text = textOrEmpty(textValue);
    const std::vector<int> b = graphemeBoundaries(text);
    const size_t chars = b.size() - 1;
    // Positions count from 1, and a start of 0 or less is read as 1 without shortening the count,
    // so MID("apple",-2,2) gives "ap".
    const size_t first = start <= 1 ? 0 : size_t(start) - 1;
    // A start past the end is no error and gives the empty text. The return also keeps b[first]
    // within the boundaries.
    if (first >= chars || count == 0)
        return FormulaValue::text(QString());
    // For MID("apple",3,2) first is 2 and last is 4, which gives "pl". A count that runs past the
    // end is cut to the last boundary.
    const size_t last = std::min(chars, first + size_t(count));
    return FormulaValue::text(text.mid(b[first], b[last] - b[first]));
}

// LOWER and UPPER share this body and pass their mapping as a template argument. An empty value
// fails here, unlike in LEN or LEFT, where it reads as "".
template <QString (*Map)(const QString &)>
FormulaResult caseMapped(const FormulaArgs &args, const FormulaContext &ctx)
{
    QV_TRY(const FormulaValue v, evalArg(args, 0, ctx));
    const Conversion<QString> t = v.toText();
    if (!t.value)
        return formulaError(QStringLiteral("invalid"));
    QString mapped = Map(*t.value);
    // The limit is tested on the mapped text because case mapping can lengthen it, as when "ß"
    // becomes "SS".
    if (mapped.size() > kMaxTextLength)
        return textTooLong();
    return FormulaValue::text(std::move(mapped));
}

FormulaResult LowerFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    return caseMapped<unicodeLower>(args, ctx);
}

FormulaResult UpperFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    return caseMapped<unicodeUpper>(args, ctx);
}

FormulaResult TotextFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue v, evalArg(args, 0, ctx));
    Conversion<QString> t = v.toText();
    // An empty value is refused, not turned into "", so a successful result stands for a value
    // that had a text form.
    if (!t.value)
        return formulaError(QStringLiteral("invalid"));
    return FormulaValue::text(std::move(*t.value));
}

FormulaResult StartswithFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue prefix, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue text, evalArg(args, 1, ctx));
    // Every text starts and ends with the empty text; QString says a null text does not.
    const QString start = plainText(prefix);
    // The prefix is the first argument and the text to test the second, the same order as in FIND.
    return FormulaValue::boolean(start.isEmpty() || plainText(text).startsWith(start));
}

FormulaResult EndswithFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue suffix, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue text, evalArg(args, 1, ctx));
    const QString end = plainText(suffix);
    return FormulaValue::boolean(end.isEmpty() || plainText(text).endsWith(end));
}

} // namespace

// The argument counts given here must agree with the indexes the functions read: MID reads
// arguments 0 to 2 and is registered with exactly(3), and JOIN needs its separator and at least
// one value.
void registerTextFunctions(FormulaRegistry &registry)
{
    addFunction<FindFunction>(registry, QStringLiteral("FIND"), false, exactly(2),
                              QStringLiteral("Returns the position at which a string is first found within text."),
                              QStringLiteral("FIND(\"pp\",\"apple\")"), QStringLiteral("2"));
    addFunction<SplitFunction>(registry, QStringLiteral("SPLIT"), false, exactly(2),
                               QStringLiteral("Divides text around a specified character or string."),
                               QStringLiteral("SPLIT(\"a-b-c\", \"-\")"), QStringLiteral("a,b,c"));
    addFunction<JoinFunction>(
        registry, QStringLiteral("JOIN"), false, atLeast(2),
        QStringLiteral("Concatenates the elements of one or more one-dimensional arrays using a specified delimiter."),
        QStringLiteral("JOIN(\"-\", \"a\", \"b\", \"c\")"), QStringLiteral("a-b-c"));
    addFunction<LenFunction>(registry, QStringLiteral("LEN"), false, exactly(1),
                             QStringLiteral("Returns the length of a string."), QStringLiteral("LEN(\"foo\")"),
                             QStringLiteral("3"));
    addFunction<LeftFunction>(registry, QStringLiteral("LEFT"), false, exactly(2),
                              QStringLiteral("Returns a substring from the beginning of a specified string."),
                              QStringLiteral("LEFT(\"apple\", 3)"), QStringLiteral("app"));
    addFunction<RightFunction>(registry, QStringLiteral("RIGHT"), false, exactly(2),
                               QStringLiteral("Returns a substring from the end of a specified string."),
                               QStringLiteral("RIGHT(\"apple\", 3)"), QStringLiteral("ple"));
    addFunction<MidFunction>(registry, QStringLiteral("MID"), false, exactly(3),
                             QStringLiteral("Returns a segment of a string."), QStringLiteral("MID(\"apple\",3,2)"),
                             QStringLiteral("pl"));
    addFunction<StartswithFunction>(registry, QStringLiteral("STARTSWITH"), false, exactly(2),
                                    QStringLiteral("Whether this string starts with other."),
                                    QStringLiteral("STARTSWITH(\"ap\",\"apple\")"), QStringLiteral("TRUE"));
    addFunction<EndswithFunction>(registry, QStringLiteral("ENDSWITH"), false, exactly(2),
                                  QStringLiteral("Whether this string ends with other."),
                                  QStringLiteral("ENDSWITH(\"le\",\"apple\")"), QStringLiteral("TRUE"));
    addFunction<LowerFunction>(registry, QStringLiteral("LOWER"), false, exactly(1),
                               QStringLiteral("Converts a specified string to lowercase."),
                               QStringLiteral("LOWER(\"CAT\")"), QStringLiteral("cat"));
    addFunction<UpperFunction>(registry, QStringLiteral("UPPER"), false, exactly(1),
                               QStringLiteral("Converts a specified string to uppercase."),
                               QStringLiteral("UPPER(\"cat\")"), QStringLiteral("CAT"));
    addFunction<TotextFunction>(registry, QStringLiteral("TOTEXT"), false, exactly(1),
                                QStringLiteral("Converts to text."), QStringLiteral("TOTEXT(12)"),
                                QStringLiteral("12"));
}

} // namespace qv
