#pragma once
// Steps a person takes again and again in the real program, for end-to-end tests (see e2e_app.h).
// Each one waits on the widgets it needs and fails naming the step; each keeps a picture.
#include "support/e2e/e2e_app.h"

namespace qv::test {

// From the home page (narrow layout): "Create a New Pipeline" (or the "+" when pipelines exist),
// name and description, Save; ends in the pipeline's editor on the Input tab.
testing::AssertionResult createPipeline(E2eApp &app, const QString &name, const QString &description);

// In the pipeline editor (narrow): "+", "Add column", the name and the type ("text", "number",
// "date"), Save; ends back in the editor with the column's tile shown.
testing::AssertionResult addInputColumn(E2eApp &app, const QString &name, const QString &type);

// In the pipeline editor (narrow): the "Stages" tab, "+", the stage's name, "Select stage type" and
// the type's tile ("Sort", "Filter", "Add column"…); ends on the stage settings page, on the
// type's editor, before Save.
testing::AssertionResult startStage(E2eApp &app, const QString &name, const QString &typeTitle);

// From the home page: the pipeline's card, "Run", "Local File", the file's path typed into the file
// dialog and Return; ends on the run's data range page.
testing::AssertionResult runWithLocalFile(E2eApp &app, const QString &pipelineName, const QString &path);

// Presses the topmost Save and waits until `after` is visible.
testing::AssertionResult save(E2eApp &app, const Find &after);

} // namespace qv::test
