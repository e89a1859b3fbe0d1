#pragma once

#include "app/editor/editor_link.h"
#include "app/editor/input_panel.h"
#include "app/editor/stage_test.h"
#include "core/model/schema_context.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace qv {

// What the "Stages" tab and its cards are given by the editor.
struct StageListFields {
    EditorLink link;
    EditorChanged onChanged;
    bool asDialog = false;
    TestInputHandler onTestInput;
    std::shared_ptr<TestInput> testInput;
    // Rebuilds the editor without telling its parent (after a reorder the contexts are computed
    // again at once).
    std::function<void()> rebuildEditor;
};

// One stage: its number (narrow layout), name (red when invalid), description and type, with the
// actions edit, add below, test and delete (an action sheet in the narrow layout).
class StageCard : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        int index = 0;
        QString name;
        QString typeLabel;
        QString description;
        bool isValid = true;
        QString invalidReason; // shown on hover when the reason is one the user can act on
        SchemaContext stageContext;
        StageListFields list;
    };
    explicit StageCard(Fields fields, QWidget *parent = nullptr);

    void editStage();
    void addStageBelow();
    void testStage();
    QCoro::Task<void> deleteStage();
    // The narrow layout's sheet of the four actions.
    void openActionSheet();

private:
    Fields m_fields;
};

// The "Stages" tab: the stage cards in run order, reorderable by dragging.
class StageList : public QWidget {
    Q_OBJECT
public:
    explicit StageList(StageListFields fields, QWidget *parent = nullptr);
    QList<StageCard *> cards() const { return m_cards; }

private:
    StageListFields m_fields;
    QList<StageCard *> m_cards;
};

// Moves the stage as the reorderable list reports it (`newIndex` counted before the removal),
// shows it with `show` (the list passes its change callback) and stores the pipeline without an
// overlay.
QCoro::Task<void> reorderStages(QWidget *context, EditorLink link, int oldIndex, int newIndex,
                                std::function<void()> show);

// The table names the stages save under, leaving out the stage at `exceptIndex`.
QStringList savedTableNames(const Pipeline &pipeline, int exceptIndex = -1);

} // namespace qv
