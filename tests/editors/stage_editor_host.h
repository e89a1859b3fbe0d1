#pragma once

// A stage editor inside a tabbed page frame, as the stage settings page shows it: the frame's Save
// follows the configuration's validation and its add menu comes from the editor's add actions.

#include "core/model/stage_config.h"
#include "editors/stage_editor.h"
#include "support/widget_test_helpers.h"
#include "ui/common/kit/card.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace qv::test {

inline ColumnDefinition column(const QString &name, ColumnType type = ColumnType::text)
{
    return ColumnDefinition(name, type, QStringLiteral("id_") + name);
}

class StageEditorHost : public NavigatorFixture {
protected:
    void TearDown() override
    {
        closeAll();
        NavigatorFixture::TearDown();
    }

    // Shows the editor of `config` (wide: the dialog form of the frame and of every picker).
    void host(StageConfig initial, bool wide = false)
    {
        config = std::make_unique<StageConfig>(std::move(initial));
        context.wideLayout = wide;
        if (wide)
            nav->resize(1400, 900);
        editor = buildStageEditor(*config, context, [this] {
            ++changes;
            if (scaffold)
                scaffold->rebuild();
        });
        TabbedPageScaffold::Fields f;
        f.asDialog = false;
        f.body = editor;
        f.canSave = [this] { return validateStageConfig(*config, context); };
        f.currentAddActions = [this] {
            return stageEditorAddActions(*config, context, [this] {
                if (editor)
                    editor->rebuild();
                if (scaffold)
                    scaffold->rebuild();
            });
        };
        scaffold = new TabbedPageScaffold(f);
        nav->push(scaffold, RouteSpec{});
        settle();
    }

    template <class T>
    T &typed()
    {
        return std::get<T>(*config);
    }

    bool saveEnabled() const { return scaffold->saveButton() && scaffold->saveButton()->isEnabled(); }

    // The topmost route's widget of the given type and name.
    template <class W = QWidget>
    W *find(const QString &name) const
    {
        const QList<W *> all = nav->findChildren<W *>(name);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isVisible())
                return *it;
        return nullptr;
    }

    void runAddAction(const QString &label)
    {
        for (const AddAction &a : scaffold->fields().addActions)
            if (a.label == label)
                a.action(scaffold);
        settle();
    }

    QStringList addActionLabels() const
    {
        QStringList out;
        // The frame's menu as it stands, which is what the user is offered.
        for (const AddAction &a : scaffold->fields().addActions)
            out << a.label;
        return out;
    }

    // Chooses entry `text` of the drop-down `name` as a user does.
    void choose(const QString &name, const QString &text)
    {
        auto *menu = find<QComboBox>(name);
        ASSERT_TRUE(menu) << name.toStdString();
        const int index = menu->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        menu->setCurrentIndex(index);
        emit menu->activated(index);
        settle();
    }

    // Chooses a column in the narrow form: taps the field, then the row of the list.
    void chooseColumn(const QString &name)
    {
        auto *field = find<QWidget>(QStringLiteral("column_picker_field"));
        ASSERT_TRUE(field);
        QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::LeftButton);
        settle();
        clickNamed(QStringLiteral("column_row"), name);
    }

    // Clicks the visible button or card named `key` whose accessible name (or text) is `label`
    // ("": any).
    void clickNamed(const QString &key, const QString &label = {})
    {
        const QList<QWidget *> all = nav->findChildren<QWidget *>(key);
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            QWidget *w = *it;
            auto *b = qobject_cast<QAbstractButton *>(w);
            if (!w->isVisible() || !(label.isEmpty() || w->accessibleName() == label || (b && b->text() == label)))
                continue;
            if (b)
                b->click();
            else if (auto *card = qobject_cast<Card *>(w))
                emit card->clicked();
            else
                continue;
            settle();
            return;
        }
        ADD_FAILURE() << "no button " << key.toStdString() << " " << label.toStdString();
    }

    // The dialog's Save or Cancel (the last visible button of that text).
    void press(const QString &text)
    {
        const QList<QPushButton *> all = nav->findChildren<QPushButton *>();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if ((*it)->isVisible() && (*it)->text() == text) {
                (*it)->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    bool dialogSaveEnabled() const
    {
        const QList<QPushButton *> all = nav->findChildren<QPushButton *>();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isVisible() && (*it)->text() == QLatin1String("Save") && (*it) != scaffold->saveButton())
                return (*it)->isEnabled();
        return false;
    }

    void typeInto(const QString &name, const QString &text)
    {
        QWidget *holder = find<QWidget>(name);
        ASSERT_TRUE(holder) << name.toStdString();
        auto *edit = qobject_cast<QLineEdit *>(holder);
        if (!edit)
            edit = holder->findChild<QLineEdit *>();
        ASSERT_TRUE(edit);
        edit->setFocus();
        QTest::keyClicks(edit, text);
        settle();
    }

    void clearField(const QString &name)
    {
        QWidget *holder = find<QWidget>(name);
        ASSERT_TRUE(holder);
        auto *edit = qobject_cast<QLineEdit *>(holder);
        if (!edit)
            edit = holder->findChild<QLineEdit *>();
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        settle();
    }

    QStringList visibleTexts(const QString &name) const
    {
        QStringList out;
        for (QLabel *l : nav->findChildren<QLabel *>(name))
            if (l->isVisible())
                out << l->text();
        return out;
    }

    void closeAll()
    {
        while (nav && nav->depth() > 1) {
            nav->pop();
            settle();
        }
    }

    std::unique_ptr<StageConfig> config;
    SchemaContext context;
    QPointer<StageConfigEditor> editor;
    QPointer<TabbedPageScaffold> scaffold;
    int changes = 0;
};

} // namespace qv::test
