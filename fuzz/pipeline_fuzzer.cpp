// A pipeline document, or a shared-pipeline document, as a file or the store hands it over: read,
// validated, walked as the editor walks it (finding it valid alike), and written back. What was written must read
// again, validate alike, and write the same document (a save and a reopen lose nothing).

#include "fuzz/fuzz_target.h"

#include "core/model/json.h"
#include "core/model/json_read_error.h"
#include "core/model/pipeline.h"
#include "core/model/shared_pipeline.h"
#include "core/model/validation.h"

#include <algorithm>
#include <functional>

namespace {

template <typename Document>
void readValidateAndWriteBack(const qv::Json &json, const std::function<Document(const qv::Json &)> &read,
                              const std::function<qv::Json(const Document &)> &write,
                              const std::function<qv::Pipeline &(Document &)> &pipelineOf)
{
    Document document;
    try {
        document = read(json);
    } catch (const qv::JsonReadError &) {
        return;
    }
    const bool valid = qv::validatePipeline(pipelineOf(document));
    (void)qv::firstValidationFailure(pipelineOf(document), qv::validationContext(pipelineOf(document)));
    // The editor's walk keeps every saved table, validation only those an output reads: both
    // find the same pipeline valid.
    Document walked = document;
    const qv::SchemaContext final = qv::computeStageContexts(pipelineOf(walked));
    const qv::Pipeline &w = pipelineOf(walked);
    const bool editorValid = std::all_of(w.stages.begin(), w.stages.end(),
                                         [](const qv::Stage &s) { return qv::validateStage(s, s.schemaContext); })
        && std::all_of(w.exports.begin(), w.exports.end(),
                       [&](const qv::ExportSpec &e) { return qv::validateExport(e, final); });
    qv::fuzz::check(editorValid == valid, "validation and the editor's walk disagree");

    const qv::Json written = write(document);
    Document reread;
    try {
        reread = read(qv::parseJsonDocument(QByteArray::fromStdString(written.dump())));
    } catch (const qv::JsonReadError &) {
        qv::fuzz::check(false, "a written document does not read back");
    }
    qv::fuzz::check(qv::validatePipeline(pipelineOf(reread)) == valid, "validation changed after a save");
    qv::fuzz::check(write(reread) == written, "a document changed after a save and a reopen");
}

} // namespace

QV_FUZZ_TARGET(pipeline)
{
    qv::Json json;
    try {
        json = qv::parseJsonDocument(qv::fuzz::bytesOf(data, size));
    } catch (const qv::JsonReadError &) {
        return 0;
    }
    readValidateAndWriteBack<qv::Pipeline>(json, qv::pipelineFromJson, qv::pipelineToJson,
                                           [](qv::Pipeline &p) -> qv::Pipeline & { return p; });
    readValidateAndWriteBack<qv::SharedPipeline>(json, qv::sharedPipelineFromJson, qv::sharedPipelineToJson,
                                                 [](qv::SharedPipeline &s) -> qv::Pipeline & { return s.detail; });
    return 0;
}
