#pragma once

#include "core/table/table_row.h"
#include "core/model/context_prompt.h"
#include "core/model/image_generation_config.h"
#include "core/model/text_generation_config.h"
#include "runtime/sources/column_fill_sources.h"
#include "services/autofill_request.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <vector>

namespace qv {

class RunContext;
struct RunState;

// The context key of AI text prompts that name no key column.
inline const QString kGlobalContextKey = QStringLiteral("__GLOBAL__");

// Fills a prompt template: "{::COLUMN:id}" gives the row's cell of that column, "{::VAR:id}" the
// run's variable, each through placeholderText ("UNKNOWN" for no value or an empty cell); other
// placeholders leave nothing. Throws RunError for a column the table does not have or a variable without a value.
QString renderPromptTemplate(const QString &promptTemplate, const RunState &state, const TableRow &row);
// Both prompts filled; the key becomes the row's value in the key column.
ContextPrompt renderContextPrompt(const ContextPrompt &prompt, const RunState &state, const TableRow &row);

// One chunk of an AI text fill (indexes of rows of state.rows in table order; their cells at
// `position` are written). A
// plain prompt sends one request for the whole chunk; a context prompt one request per row, each
// carrying the answers already given for the row's key (kept in `history` for the whole fill).
// Gives false when an answer had more results than inputs (printed): the fill then sends no more.
// Throws RunError for a prompt that cannot be filled and for a request that got no usable answer
// (no connection, the time-out, an answer that is not JSON), with its reason; RunCancelled once the
// run was cancelled, also while a request is under way (it is aborted).
QCoro::Task<bool> autofillRows(RunContext &context, RunState &state, const std::vector<std::size_t> &rows, int position,
                               const TextGenerationConfig &config, AiHistory &history);

// Sends one request and writes its results into `rows` in order. A row left without a result (the
// answer had fewer) gets "#ERROR"; an answer with more results than rows is a failure. With the
// config's `saveContext` each [input, result] pair joins its row's context; in context mode it also
// joins `keyHistory`. Throws what the request throws (RunCancelled included).
QCoro::Task<bool> sendAutofillRequest(const TextGenerationConfig &config, const std::vector<std::size_t> &rows,
                                      std::vector<QStringList> &keyHistory, RunContext &context, RunState &state,
                                      int position, AutofillRequest request, bool contextMode);

// The cell text of one row of an AI image fill: the image's URL, "#ERROR" for an answer other than
// 200, or the description of a request that failed. Throws RunError for a prompt that cannot be
// filled, RunCancelled once the run was cancelled (a request under way is aborted).
QCoro::Task<QString> generateImageForRow(RunContext &context, RunState &state, const ImageGenerationConfig &config,
                                         const TableRow &row);

// Puts autofillRows and generateImageForRow behind setAiFillSources(); start-up calls it once.
void installAiFillSources();

} // namespace qv
