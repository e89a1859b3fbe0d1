// JSON text two ways: the formula decoder, and the document reader with the pipeline records read
// from it and written back.

#include "fuzz/fuzz_target.h"

#include "core/formula/json/json_decode.h"
#include "core/model/json.h"
#include "core/model/json_read_error.h"
#include "core/model/pipeline.h"
#include "core/model/shared_pipeline.h"

namespace {

// The byte scan agrees with the parse: an array at "a" of the document, or of an item of a list,
// holding more items than allowed is refused, and a list read item by item gives the items the
// whole parse gives (a refused one excepted). A name written twice may be refused for an earlier
// array that the parse replaced, so only that direction is checked.
void checkItemLimits(const QByteArray &bytes, const qv::Json &document)
{
    const qv::JsonItemLimit limits[] = {{{"a"}, 1, [](std::size_t n) { return QString::number(n); }}};
    const auto overLimit = [](const qv::Json &value) {
        if (!value.is_object())
            return false;
        const auto a = value.find("a");
        return a != value.end() && a->is_array() && a->size() > 1;
    };
    bool refused = false;
    try {
        qv::fuzz::check(qv::parseJsonDocument(bytes, limits) == document, "a document within its limits changed");
    } catch (const qv::JsonReadError &) {
        refused = true;
    }
    if (overLimit(document))
        qv::fuzz::check(refused, "an array past its limit was read");
    const std::optional<std::vector<qv::JsonListItem>> items = qv::parseJsonList(bytes, limits);
    qv::fuzz::check(items.has_value() == document.is_array(), "a list was not read as one");
    if (!items)
        return;
    qv::fuzz::check(items->size() == document.size(), "a list lost or gained items");
    for (std::size_t i = 0; i < items->size() && i < document.size(); ++i) {
        if (const qv::Json *item = std::get_if<qv::Json>(&(*items)[i]))
            qv::fuzz::check(*item == document[i], "a list item read on its own changed");
        else
            qv::fuzz::check(document[i].is_object() && document[i].contains("a"),
                            "a list item was refused for nothing");
        if (overLimit(document[i]))
            qv::fuzz::check(std::holds_alternative<qv::JsonReadError>((*items)[i]),
                            "a list item past its limit was read");
    }
}

} // namespace

QV_FUZZ_TARGET(json)
{
    const QByteArray bytes = qv::fuzz::bytesOf(data, size);
    const qv::JsonDecodeResult decoded = qv::decodeJson(QString::fromUtf8(bytes));
    if (decoded.ok)
        (void)qv::plainText(decoded.value);

    try {
        const qv::Json document = qv::parseJsonDocument(bytes);
        checkItemLimits(bytes, document);
        try {
            const qv::Pipeline pipeline = qv::pipelineFromJson(document);
            (void)qv::pipelineToJson(pipeline).dump();
        } catch (const qv::JsonReadError &) { }
        try {
            const qv::SharedPipeline shared = qv::sharedPipelineFromJson(document);
            (void)qv::sharedPipelineToJson(shared).dump();
        } catch (const qv::JsonReadError &) { }
    } catch (const qv::JsonReadError &) { }
    return 0;
}
