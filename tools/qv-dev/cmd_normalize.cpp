#include "command.h"

#include "core/model/pipeline.h"
#include "core/model/shared_pipeline.h"

namespace {

// A shared-pipeline document (as the demos carry) holds the pipeline under "detail".
bool isSharedPipelineDocument(const qv::Json &doc)
{
    return doc.is_object() && doc.contains("detail") && !doc.contains("stages");
}

int normalize(const QStringList &args)
{
    if (args.size() != 1)
        return qv::dev::fail(QStringLiteral("usage: qv-dev normalize PIPELINE.json"));
    const qv::Json doc = qv::parseJsonDocument(qv::dev::readFileOrThrow(args[0]));
    const qv::Json written = isSharedPipelineDocument(doc) ? qv::sharedPipelineToJson(qv::sharedPipelineFromJson(doc))
                                                           : qv::pipelineToJson(qv::pipelineFromJson(doc));
    qv::dev::out(QString::fromStdString(written.dump(2)) + QLatin1Char('\n'));
    return 0;
}

} // namespace

QV_DEV_COMMAND("normalize", "qv-dev normalize PIPELINE.json",
               "reads a pipeline (or shared-pipeline) document and prints it as the writers write it", normalize);
