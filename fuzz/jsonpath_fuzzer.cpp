// A JSONPath query (the first line) selecting from a JSON document (the rest), as JSONPATH() and
// the answer selection of a request do.

#include "fuzz/fuzz_target.h"

#include "core/formula/json/json_decode.h"
#include "core/formula/json/jsonpath.h"

QV_FUZZ_TARGET(jsonpath)
{
    const QString text = QString::fromUtf8(qv::fuzz::bytesOf(data, size));
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    const QString query = cut < 0 ? text : text.left(cut);
    const QString documentText = cut < 0 ? QStringLiteral("{}") : text.mid(cut + 1);

    QString error;
    const auto path = qv::JsonPath::parse(query, &error);
    if (!path)
        return 0;
    const qv::JsonDecodeResult document = qv::decodeJson(documentText);
    if (!document.ok)
        return 0;
    for (const qv::FormulaValue &match : path->select(document.value))
        (void)qv::plainText(match);
    return 0;
}
