#pragma once

#include "services/pipeline_card.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace qv {

// The two ways of sharing a pipeline: a temporary code, or a permanent link with its settings.
// A dialog in the wide layout, a bottom sheet in the narrow one. Completes when it closes.
QCoro::Task<void> showShareSheet(PipelineCard card, QWidget *context);

// Asks the store for a temporary code and shows it with how to use it; a refused request or an
// empty answer shows the failure instead.
QCoro::Task<void> shareWithCode(PipelineCard card, QWidget *context);

// The "Share pipeline" content for a code (the code alone, then inside the instruction, in bold).
QWidget *shareCodeContent(const QString &code);

} // namespace qv
