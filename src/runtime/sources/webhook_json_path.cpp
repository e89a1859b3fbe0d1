/*
 * Applies a JSONPath query to an answer text and joins the matches into one string. Parsing is
 * separate from selection, so one query can serve many answers; a parse error stays in the query
 * and is reported by each selection tried with it.
 */
#include "runtime/sources/webhook_json_path.h"

#include "core/formula/json/json_decode.h"

#include <QStringList>

namespace qv {

QString jsonPathMatchText(const FormulaValue &value)
{
    // A decoded JSON document holds no date-times, and the general text form already writes every
    // other kind exactly the way a match is shown.
    return plainText(value);
}

JsonPathQuery JsonPathQuery::parse(const QString &text)
{
    JsonPathQuery query;
    query.text = text;
    query.path = JsonPath::parse(text, &query.error);
    return query;
}

JsonPathSelection selectJsonPathText(const QString &answer, const JsonPathQuery &query)
{
    JsonPathSelection selection;
    if (!query.path) {
        selection.failure = query.text.isEmpty() ? QStringLiteral("Invalid JSONPath query: the query is empty")
                                                 : QStringLiteral("Invalid JSONPath query: %1").arg(query.error);
        return selection;
    }
    const JsonDecodeResult document = decodeJson(answer);
    if (!document.ok) {
        selection.failure = QStringLiteral("Answer is not JSON: %1").arg(document.error);
        return selection;
    }
    const JsonPathResult matches = query.path->evaluate(document.value);
    if (!matches.ok) {
        selection.failure = QStringLiteral("JSONPath selection failed: %1").arg(matches.error);
        return selection;
    }
    // If the evaluation succeeds without values, the list stays empty and the selection is ok with
    // an empty text; the matches 1 and "a" give "1,a".
    QStringList texts;
    for (const FormulaValue &match : matches.values)
        texts.append(jsonPathMatchText(match));
    selection.ok = true;
    selection.text = texts.join(QLatin1Char(','));
    return selection;
}

// Parses the query again on every call, so repeated selections are cheaper with a kept
// JsonPathQuery.
JsonPathSelection selectJsonPathText(const QString &answer, const QString &query)
{
    return selectJsonPathText(answer, JsonPathQuery::parse(query));
}

} // namespace qv
