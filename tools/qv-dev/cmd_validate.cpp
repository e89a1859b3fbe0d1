#include "command.h"

#include "core/model/pipeline.h"
#include "core/model/shared_pipeline.h"
#include "core/model/validation.h"

namespace {

// A shared-pipeline document (as the demos carry) holds the pipeline under "detail".
bool isSharedPipelineDocument(const qv::Json &doc)
{
    return doc.is_object() && doc.contains("detail") && !doc.contains("stages");
}

int validate(const QStringList &args)
{
    if (args.size() != 1)
        return qv::dev::fail(QStringLiteral("usage: qv-dev validate PIPELINE.json"));
    const qv::Json doc = qv::parseJsonDocument(qv::dev::readFileOrThrow(args[0]));
    const qv::Pipeline pipeline =
        isSharedPipelineDocument(doc) ? qv::sharedPipelineFromJson(doc).detail : qv::pipelineFromJson(doc);
    const auto failure = qv::firstValidationFailure(pipeline, qv::validationContext(pipeline));
    if (!failure) {
        qv::dev::out(QStringLiteral("valid\n"));
    } else {
        const QString part =
            failure->part == qv::ValidationFailure::Part::stage ? QStringLiteral("stage") : QStringLiteral("output");
        qv::dev::out(QStringLiteral("invalid %1 %2\n").arg(part).arg(failure->index));
        if (!failure->message.isEmpty())
            qv::dev::out(failure->message + QLatin1Char('\n'));
    }
    return 0;
}

} // namespace

QV_DEV_COMMAND("validate", "qv-dev validate PIPELINE.json",
               "prints valid, or invalid and the first stage or output that fails (counted from 0)", validate);
