#pragma once

#include "core/formula/formula_context.h"
#include "core/model/column_definition.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The chip of one column or variable reference in a formula or template input. It reads the
// definition's name, and a click opens the test value editor for it; without a definition (the
// reference names an id that no column or variable has) it reads "Unknown column" in red and
// opens nothing.
class TestValueChip : public QAbstractButton {
    Q_OBJECT
public:
    TestValueChip(std::optional<ColumnDefinition> definition, std::shared_ptr<FormulaVariables> testValues,
                  std::function<void()> onChanged, bool asDialog, QWidget *parent = nullptr);

    const std::optional<ColumnDefinition> &definition() const { return m_definition; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kHeight = 22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<ColumnDefinition> m_definition;
    std::shared_ptr<FormulaVariables> m_testValues;
    std::function<void()> m_onChanged;
    bool m_asDialog;
};

// The test value editor of one definition: the name and one input by the definition's type (a
// date-time field, a number input that takes only digits and points, or a text input). Every
// change is stored in `testValues` under the definition's id at once, so a dismissed editor keeps
// it too; "Update" calls `onChanged` and closes, and `onChanged` is called once more when the editor
// has closed either way.
QCoro::Task<void> editTestValue(QWidget *context, ColumnDefinition definition,
                                std::shared_ptr<FormulaVariables> testValues, std::function<void()> onChanged,
                                bool asDialog);

} // namespace qv
