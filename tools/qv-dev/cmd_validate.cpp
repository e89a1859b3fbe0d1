/*
 * Checks one pipeline file and prints the verdict on standard output. The document is turned into
 * a pipeline, which also supplies the context it is validated in, and just the first failure is
 * reported.
 */
#include "command.h"

#include "core/model/validation.h"
#include "pipeline_file.h"

namespace {

int validate(const QStringList &args)
{
    if (args.size() != 1)
        return qv::dev::fail(QStringLiteral("usage: qv-dev validate PIPELINE.json"));
    const qv::Pipeline pipeline = qv::dev::pipelineOfDocument(qv::dev::readPipelineFile(args[0]));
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
    // An invalid pipeline also ends with 0, so callers must read the printed text.
    return 0;
}

} // namespace

QV_DEV_COMMAND("validate", "qv-dev validate PIPELINE.json",
               "prints valid, or invalid and the first stage or output that fails (counted from 0)", validate);
