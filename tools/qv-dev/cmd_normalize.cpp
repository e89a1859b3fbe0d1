/*
 * Reads a pipeline document into the model and writes it back out, so the output shows what the
 * model's reader and writer make of it.
 */
#include "command.h"

#include "core/model/pipeline.h"
#include "core/model/shared_pipeline.h"
#include "pipeline_file.h"

namespace {

int normalize(const QStringList &args)
{
    if (args.size() != 1)
        return qv::dev::fail(QStringLiteral("usage: qv-dev normalize PIPELINE.json"));
    const qv::Json doc = qv::dev::readPipelineFile(args[0]);
    // Reader and writer must be of the same kind, so one test on the raw document picks both.
    const qv::Json written = qv::dev::isSharedPipelineDocument(doc)
        ? qv::sharedPipelineToJson(qv::sharedPipelineFromJson(doc))
        : qv::pipelineToJson(qv::pipelineFromJson(doc));
    qv::dev::out(QString::fromStdString(written.dump(2)) + QLatin1Char('\n'));
    return 0;
}

} // namespace

QV_DEV_COMMAND("normalize", "qv-dev normalize PIPELINE.json",
               "reads a pipeline (or shared-pipeline) document and prints it as the writers write it", normalize);
