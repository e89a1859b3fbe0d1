#pragma once

#include "core/table/table_row.h"
#include "core/model/image_generation_config.h"
#include "core/model/text_generation_config.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace qv {

class RunContext;
struct RunState;

// The AI history of one column fill: context key -> the [prompt, answer] pairs sent so far. Shared by
// all chunks of the fill, dropped at its end.
using AiHistory = QHash<QString, std::vector<QStringList>>;

// The AI text and AI image sources a column fill drives. The fill engine owns the walk over the rows
// (chunks of 5 for text, groups of 3 concurrent image rows, progress, the stop after a failed text
// request); the sources own the requests. Whoever provides the AI service installs them; each fill
// keeps the sources installed when it starts, and a fill of an AI column whose source is missing fails
// with a RunError before it changes the table.
struct AiFillSources {
    // One AI text request for the rows of one chunk (1 to 5 indexes of rows of state.rows, in table
    // order): writes the answers into the rows' cells at `position` (and their contexts when the config
    // saves them). Gives false when the request failed; the fill then sends no further text request.
    std::function<QCoro::Task<bool>(RunContext &context, RunState &state, const std::vector<std::size_t> &rows,
                                    int position, const TextGenerationConfig &config, AiHistory &history)>
        autofillRows;

    // The cell text of one row of an AI image fill. May throw; a failure fails the row's group of 3,
    // which is reported and skipped.
    std::function<QCoro::Task<QString>(RunContext &context, RunState &state, const ImageGenerationConfig &config,
                                       const TableRow &row)>
        generateImageForRow;
};

// Replaces the installed sources (an empty member uninstalls that source).
void setAiFillSources(AiFillSources sources);
const AiFillSources &aiFillSources();

} // namespace qv
