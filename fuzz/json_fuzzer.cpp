// JSON text two ways: the formula decoder, and the document reader with the pipeline records read
// from it and written back.

#include "fuzz/fuzz_target.h"

#include "core/formula/json/json_decode.h"
#include "core/model/json.h"
#include "core/model/json_read_error.h"
#include "core/model/pipeline.h"
#include "core/model/shared_pipeline.h"

QV_FUZZ_TARGET(json)
{
    const QByteArray bytes = qv::fuzz::bytesOf(data, size);
    const qv::JsonDecodeResult decoded = qv::decodeJson(QString::fromUtf8(bytes));
    if (decoded.ok)
        (void)qv::plainText(decoded.value);

    try {
        const qv::Json document = qv::parseJsonDocument(bytes);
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
