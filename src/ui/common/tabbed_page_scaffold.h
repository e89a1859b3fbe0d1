#pragma once

#include "ui/common/add_action.h"
#include "ui/common/tab_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <QPushButton>
class QTabBar;

namespace qv {

class FloatingAddButton;

// The frame of the editor screens: in the page form an app bar (title, Cancel, Save, tab bar)
// over the body with a floating "+" for the add menu; in the dialog form the body with a row of
// add buttons, wrapped (unless told otherwise) in a dialog card with Cancel and Save.
class TabbedPageScaffold : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        // Opened in the wide layout: dialog form; false: page form.
        bool asDialog = false;
        // Dialog form: wrap the frame in a dialog card of `dialogWidth` x at most
        // `dialogMaxHeight`; false: the bare frame (embedded in another page).
        bool wrapInDialog = true;
        // Run by Save with the frame as context; absent: Save only closes.
        std::function<QCoro::Task<void>(QWidget *context)> onSave;
        bool showActions = true;
        // Tab headers; empty: no tab bar. A QStackedWidget body follows the selected tab.
        QStringList tabs;
        QWidget *body = nullptr;
        QList<AddAction> addActions;
        // Asked again on every rebuild, when the add menu follows the screen's state (an entry
        // that only some configurations offer); set: it replaces `addActions`.
        std::function<QList<AddAction>()> currentAddActions;
        // Page form: the app bar's title; empty: none.
        QString title;
        // Drives the tab bar; absent: the frame keeps its own.
        TabController *tabController = nullptr;
        // Save is enabled while it answers true (asked on every rebuild); absent: always.
        std::function<bool()> canSave;
        int dialogWidth = 600;
        int tabBarElevation = 0;
        // Dialog form: the content scrolls as a whole.
        bool scrollable = false;
        int dialogMaxHeight = 800;
        QString saveText = QStringLiteral("Save");
        // After onSave completes the frame closes its route; false: it stays open.
        bool closeAfterSave = true;
        QWidget *header = nullptr;
        // No on-screen keyboard covers a desktop window; kept so that screens state their wish.
        bool resizeForKeyboard = false;
    };

    explicit TabbedPageScaffold(Fields fields, QWidget *parent = nullptr);

    // Re-syncs the frame with its screen's state: Save enabling and the add menu are asked again.
    void rebuild();

    const Fields &fields() const { return m_fields; }
    TabController *tabController() const { return m_tabs; }
    // The save buttons (page form: in the app bar; dialog form: in the card), or nullptr.
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool hasAppBar() const { return m_appBar != nullptr; }
    QWidget *appBar() const { return m_appBar; }
    QTabBar *tabBar() const { return m_tabBar; }
    FloatingAddButton *addButton() const { return m_fab; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildBodyColumn(bool dialogForm);
    QWidget *buildTabBar(bool dialogForm);
    void buildPage();
    void buildDialog();
    void closeOwnRoute();
    void openAddSheet();
    QCoro::Task<void> save();
    void placeAddButton();
    void buildAddButton();
    void fillAddRow();
    void refreshAddActions();

    Fields m_fields;
    QPointer<TabController> m_tabs;
    QPointer<QPushButton> m_save;
    QPointer<QPushButton> m_cancel;
    QWidget *m_appBar = nullptr;
    QTabBar *m_tabBar = nullptr;
    FloatingAddButton *m_fab = nullptr;
    // Dialog form: the row of add buttons above the body.
    QWidget *m_addRow = nullptr;
    bool m_pageForm = false;
    QPushButton *m_back = nullptr;
    bool m_saving = false;
};

} // namespace qv
