/*
 * Runs one JSONPath query over a JSON document from standard input and prints the selected nodes
 * as an array on one line. The query is parsed first, then the document is decoded and the query
 * evaluated on it.
 */
#include "command.h"

#include "core/formula/json/json_decode.h"
#include "core/formula/json/json_encode.h"
#include "core/formula/json/jsonpath.h"

namespace {

int runJsonPath(const QStringList &args)
{
    if (args.size() != 1)
        return qv::dev::fail(QStringLiteral("usage: qv-dev jsonpath QUERY (document on standard input)"));
    QString error;
    const auto path = qv::JsonPath::parse(args[0], &error);
    // An unparsable query is an answer, not a failure: it prints "invalid" and returns 0 before
    // standard input is read.
    if (!path) {
        qv::dev::out(QStringLiteral("invalid\n"));
        return 0;
    }
    const qv::JsonDecodeResult document = qv::decodeJson(QString::fromUtf8(qv::dev::readStdin()));
    if (!document.ok)
        return qv::dev::fail(document.error);
    const qv::JsonPathResult selection = path->evaluate(document.value);
    if (!selection.ok)
        return qv::dev::fail(selection.error);
    qv::dev::out(qv::encodeJsonArray(selection.values) + QLatin1Char('\n'));
    return 0;
}

} // namespace

QV_DEV_COMMAND("jsonpath", "qv-dev jsonpath QUERY  (JSON document on standard input)",
               "prints the nodes a JSONPath query selects as one JSON array, or \"invalid\"", runJsonPath);
