/*
 * Shows a centred placeholder note for any stage and offers no add actions, leaving the
 * configuration untouched and never calling onChanged. It defines the same two functions as
 * stage_editor.cpp, so a program can link only one of the two.
 */
#include "editors/stage_editor.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv {

StageConfigEditor *buildStageEditor(StageConfig &, const SchemaContext &, std::function<void()>)
{
    auto *editor = new StageConfigEditor;
    editor->setObjectName(QStringLiteral("stage_editor"));
    auto *layout = new QVBoxLayout(editor);
    auto *note = new QLabel(QStringLiteral("Settings of this stage type come later."), editor);
    note->setProperty("textStyle", QStringLiteral("caption"));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch(1);
    return editor;
}

QList<AddAction> stageEditorAddActions(StageConfig &, const SchemaContext &, std::function<void()>)
{
    return {};
}

} // namespace qv
