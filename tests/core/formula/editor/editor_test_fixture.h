#pragma once

// Shared by the formula editor tests: a window with a navigator, the columns Price (number, colP)
// and Name (text, colN), the variable Rate (number, varR), and helpers that click where the
// editor draws a character and wait for the validation timer.

#include "core/formula/editor/formula_editor_page.h"
#include "core/model/column_definition.h"
#include "support/formula_test_support.h"
#include "support/widget_test_helpers.h"
#include "ui/common/keyed_debounce.h"
#include "ui/common/kit/reference_chip_text_edit.h"
#include "ui/common/navigation/navigator.h"

#include <QTest>

namespace qv::test {

class EditorFixture : public NavigatorFixture {
protected:
    QList<ColumnDefinition> columns{ColumnDefinition("Price", ColumnType::number, QString("colP")),
                                    ColumnDefinition("Name", ColumnType::text, QString("colN"))};
    QList<ColumnDefinition> variables{ColumnDefinition("Rate", ColumnType::number, QString("varR"))};

    void TearDown() override
    {
        // Routes still open close while the fixture lives, so what awaits them resumes before it goes.
        while (nav->depth() > 1)
            nav->pop();
        settle();
        cancelDebounce(FormulaEditorPage::kDebounceTag);
        NavigatorFixture::TearDown();
    }

    // The widget that is on top at `pos` of `w` receives a click there, as the window would route it.
    static void clickAt(QWidget *w, QPoint pos)
    {
        QWidget *target = w->childAt(pos);
        if (!target)
            target = w;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, pos));
    }

    // Clicks the element of character `offset`: its chip, or the character itself.
    static void clickElement(ReferenceChipTextEdit *edit, int offset)
    {
        const QRect r = edit->elementRect(offset);
        ASSERT_TRUE(r.isValid()) << offset;
        clickAt(edit, r.center());
    }

    // Puts the caret before character `offset` with a click at the element's left edge.
    static void clickBefore(ReferenceChipTextEdit *edit, int offset)
    {
        const QRect r = offset < edit->text().size() ? edit->elementRect(offset) : edit->caretRect(offset);
        clickAt(edit, QPoint(r.left() + 1, r.center().y()));
    }

    // Runs the event loop until the pending validation (if any) has fired.
    static void waitForValidation()
    {
        waitUntil([] { return !isDebouncePending(FormulaEditorPage::kDebounceTag); }, 2000);
        settle();
    }

    QWidget *topContent() const
    {
        Route *r = nav->topRoute();
        return r ? r->content() : nullptr;
    }

    static QString refChar(int n) { return QString(QChar(char16_t(0x16A0 + n))); }
};

} // namespace qv::test
