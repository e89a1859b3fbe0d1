/*
 * Evaluates regular-expression matching and extraction and JSONPath queries on text, and registers
 * these functions. The compiled pattern or query is kept in the state map and compiled again when
 * its text differs from the stored one. Both regex functions go through firstMatch, which reads
 * the arguments, gets the regex from regexFor and searches; they differ in what they make of the
 * result. JSONPATH compiles its query, decodes the document, evaluates the query on it and joins
 * the selected values into one text.
 */
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"
#include "core/formula/json/json_decode.h"
#include "core/formula/json/jsonpath.h"
#include "core/formula/regex/ecma_regex.h"

namespace qv {

namespace {

QV_FORMULA_FUNCTION(RegexmatchFunction);
QV_FORMULA_FUNCTION(RegexextractFunction);
QV_FORMULA_FUNCTION(JsonpathFunction);

// The compiled form of the last pattern (or query) text seen at one call site, so that a column
// with a fixed pattern compiles it once for all its rows.
template <typename Compiled>
struct CompiledSlot {
    QString text;
    std::shared_ptr<const Compiled> compiled;
    // Describes the failure when compiled is null. A failed slot is stored like a good one, so a
    // bad pattern repeated over many rows gives the same error without being compiled again from
    // here.
    QString error;
};

const QString kRegexStateKey = QStringLiteral("__REGEX__");
const QString kJsonPathStateKey = QStringLiteral("__JSONPATH__");

Result<std::shared_ptr<const EcmaRegex>> regexFor(const QString &pattern, FormulaStateMap &stateMap)
{
    auto *slot = stateMap.get<CompiledSlot<EcmaRegex>>(kRegexStateKey);
    // One text is remembered at a time, so a pattern that alternates between two texts replaces
    // the slot on each change.
    if (!slot || slot->text != pattern) {
        CompiledSlot<EcmaRegex> fresh;
        fresh.text = pattern;
        fresh.compiled = EcmaRegex::cached(pattern, &fresh.error);
        // The pointer is taken from what set returns, because fresh has been moved from and goes
        // out of scope at the end of this block.
        slot = &stateMap.set(kRegexStateKey, std::move(fresh));
    }
    if (!slot->compiled)
        return generalFailure(slot->error);
    return slot->compiled;
}

// The first match of argument 2 (a pattern) in argument 1, both read as plain text.
Result<EcmaSearchResult> firstMatch(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &stateMap,
                                    QString *text)
{
    QV_TRY(const FormulaValue textValue, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue patternValue, evalArg(args, 1, ctx));
    *text = plainText(textValue);
    QV_TRY(const std::shared_ptr<const EcmaRegex> regex, regexFor(plainText(patternValue), stateMap));
    EcmaSearchResult r = regex->search(*text);
    if (r.status == EcmaSearchResult::Status::Failed)
        return generalFailure(r.error);
    return r;
}

FormulaResult RegexmatchFunction::value(const FormulaArgs &args, const FormulaContext &ctx,
                                        FormulaStateMap &stateMap) const
{
    QString text;
    QV_TRY(const EcmaSearchResult r, firstMatch(args, ctx, stateMap, &text));
    return FormulaValue::boolean(r.status == EcmaSearchResult::Status::Match);
}

FormulaResult RegexextractFunction::value(const FormulaArgs &args, const FormulaContext &ctx,
                                          FormulaStateMap &stateMap) const
{
    // Receives the string that was searched. The start and length of the match are offsets into
    // exactly this string, so the extraction must cut from it and not from a fresh conversion of
    // the argument.
    QString text;
    QV_TRY(const EcmaSearchResult r, firstMatch(args, ctx, stateMap, &text));
    // No match is an ordinary result here, given as a text; a search that failed has already been
    // returned as an error by firstMatch.
    if (r.status != EcmaSearchResult::Status::Match)
        return FormulaValue::text(QStringLiteral("#NOMATCH"));
    // For the pattern \d+ in "My favorite number is 241" the match starts at 22 with length 3,
    // which cuts out 241.
    return FormulaValue::text(text.mid(r.start, r.length));
}

FormulaResult JsonpathFunction::value(const FormulaArgs &args, const FormulaContext &ctx,
                                      FormulaStateMap &stateMap) const
{
    QV_TRY(const FormulaValue jsonValue, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue pathValue, evalArg(args, 1, ctx));
    const QString query = plainText(pathValue);
    auto *slot = stateMap.get<CompiledSlot<JsonPath>>(kJsonPathStateKey);
    if (!slot || slot->text != query) {
        CompiledSlot<JsonPath> fresh;
        fresh.text = query;
        fresh.compiled = JsonPath::parse(query, &fresh.error);
        slot = &stateMap.set(kJsonPathStateKey, std::move(fresh));
    }
    // A bad query is reported before the JSON is decoded, so it takes precedence over bad JSON.
    if (!slot->compiled)
        return generalFailure(slot->error);

    // JSON typed into a formula often carries the backslashes of its quoted form; they are removed
    // only when the text does not decode as it is, so escaped quotes inside strings survive.
    const QString json = plainText(jsonValue);
    JsonDecodeResult document = decodeJson(json);
    if (!document.ok) {
        QString unescaped = json;
        // A text {\"name\":\"foo\"} becomes {"name":"foo"}. Other escapes, such as \n, stay as
        // they are.
        unescaped.replace(QLatin1String("\\\""), QLatin1String("\""));
        JsonDecodeResult retry = decodeJson(unescaped);
        // The error of the first attempt is the one returned, since it describes the text as it
        // was given.
        if (!retry.ok)
            return generalFailure(document.error);
        document = std::move(retry);
    }

    const JsonPathResult selection = slot->compiled->evaluate(document.value);
    if (!selection.ok)
        return generalFailure(selection.error);
    // An empty selection gives the empty text. Values are joined without quoting, so a comma
    // inside a value looks the same as one between two values.
    QString out;
    bool first = true;
    for (const FormulaValue &v : selection.values) {
        // The flag decides on the comma, not an empty out, because the first value may itself be
        // empty: "" and "a" must give ",a".
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += plainText(v);
        // Testing inside the loop stops the joining once the limit is passed, however many values
        // are left.
        if (out.size() > kMaxTextLength)
            return textTooLong();
    }
    return FormulaValue::text(out);
}

} // namespace

void registerPatternFunctions(FormulaRegistry &registry)
{
    addFunction<JsonpathFunction>(registry, QStringLiteral("JSONPATH"), false, exactly(2),
                                  QStringLiteral("Extracts data from a JSON string using a JSONPath expression."),
                                  QStringLiteral("JSONPATH(\"{\\\"name\\\":\\\"foo\\\"}\",\"$.name\")"),
                                  QStringLiteral("foo"));
    addFunction<RegexmatchFunction>(registry, QStringLiteral("REGEXMATCH"), false, exactly(2),
                                    QStringLiteral("Whether a piece of text matches a regular expression."),
                                    QStringLiteral("REGEXMATCH(\"Spreadsheets\", \"S.r\")"), QStringLiteral("TRUE"));
    addFunction<RegexextractFunction>(
        registry, QStringLiteral("REGEXEXTRACT"), false, exactly(2),
        QStringLiteral("Extracts the first matching substrings according to a regular expression."),
        QStringLiteral("REGEXEXTRACT(\"My favorite number is 241\", \"\\d+\")"), QStringLiteral("241"));
}

} // namespace qv
