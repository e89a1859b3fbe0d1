#pragma once

#include "app/editor/editor_link.h"
#include "core/model/schema_context.h"
#include "core/model/stage.h"
#include "core/model/stage_type.h"
#include "editors/stage_editor.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qv {

class TabController;

// The page that creates or edits one stage on a working copy: "Basic settings" (name,
// description, type, saved table) and "Stage settings" (the configuration's editor). Only Save
// puts the copy in place, through the caller's `onSave`; Cancel drops it.
class StageSettingsPage : public QWidget {
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<void>(QWidget *context, Stage stage)>;
    struct Fields {
        std::optional<Stage> stage; // none: a new stage
        SaveAction onSave;
        SchemaContext stageContext;
        int initialTab = 0;
        // Table names other stages save under: "Save as" refuses them (and "__MAIN_TABLE__").
        QStringList takenTableNames;
    };

    explicit StageSettingsPage(Fields fields, QWidget *parent = nullptr);

    const Stage &workingCopy() const { return m_copy; }
    Stage &workingCopy() { return m_copy; }
    TabController *tabController() const { return m_tabs; }
    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    bool canSave() const;
    // Sets the type and its default configuration (dropping the one before), then shows "Stage settings".
    void pickType(StageType type);

    // In the wide layout at least as high as the dialog has been: it keeps the height of its
    // tallest tab, so that a tab does not pull the card's bottom edge from under the pointer.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onTabChanged();
    void rebuildFrame();
    void rebuildBasics();
    QWidget *buildBasicsTab();
    QWidget *buildSettingsTab();
    QCoro::Task<void> save(QWidget *context);

    Fields m_fields;
    Stage m_copy;
    TabController *m_tabs;
    QPointer<TabbedPageScaffold> m_scaffold;
    QPointer<QWidget> m_basicsDetails;
    QPointer<StageConfigEditor> m_editor;
    int m_builtTab = -1;
    int m_tallest = 0; // the dialog's greatest height so far
};

// One row of the stage type chooser: a card with the label at the left and the before and after
// pictures at the right; the whole card is the button.
class StageTypeTile : public QAbstractButton {
    Q_OBJECT
public:
    StageTypeTile(const QString &before, const QString &after, const QString &label, std::function<void()> onTap,
                  QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Return and Enter pick the focused tile, as Space does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_hover = false;
};

// The stage type chooser; `onPicked` runs with the tapped type (not when dismissed otherwise).
QCoro::Task<void> showStageTypeSelector(QWidget *context, bool asDialog, std::function<void(StageType)> onPicked);

// The label of a stage's type, "Unknown" without one.
QString stageTypeLabel(const std::optional<StageType> &type);

// The editor's "Add stage" save: appends the stage as a confirmed change, logging "StageAdded"
// with its type, then rebuilds the editor.
QCoro::Task<void> saveNewStage(QWidget *context, EditorLink link, Stage stage, std::function<void()> rebuildEditor);

} // namespace qv
