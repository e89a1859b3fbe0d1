#pragma once

#include "core/formula/formula_context.h"
#include "core/model/column_definition.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;

namespace qv {

class OutlinedField;

// A one-line input whose value is a plain text or, when it begins with "=", a formula. In plain
// mode it is an editable outlined field with the hint "To use formula, start with an equal(=)"; an
// edit that makes the value start with "=" switches it to formula mode and opens the formula
// editor page. In formula mode it is read-only, shows the expression behind a function sign with a
// clear button at its end, and a click opens the editor page on it. Every edit in plain mode, every
// formula saved in the page and the clear button report (value, isFormula) to the owner.
class FormulaTextField : public QWidget {
    Q_OBJECT
public:
    // `value` is the initial value, a formula with its "="; `formulaFlag` the initial mode.
    // `testValues` (may be null) are handed to the editor page, which writes them in place.
    FormulaTextField(QList<ColumnDefinition> columns, QList<ColumnDefinition> variables, bool asDialog,
                     const QString &value, bool formulaFlag, const QString &label,
                     std::function<void(const QString &text, bool isFormula)> onChanged,
                     FormulaVariables *testValues = nullptr, QWidget *parent = nullptr);

    const QString &value() const { return m_value; }
    bool isFormula() const { return m_formula; }
    OutlinedField *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyMode();
    void plainEdited(const QString &text);
    void openEditorLater();
    QCoro::Task<void> openEditor();
    void formulaSaved(const QString &formula);
    void clear();

    QList<ColumnDefinition> m_columns;
    QList<ColumnDefinition> m_variables;
    bool m_asDialog;
    std::function<void(const QString &, bool)> m_onChanged;
    FormulaVariables *m_testValues;
    QString m_value;
    bool m_formula;
    bool m_editorOpen = false;
    OutlinedField *m_field;
    QToolButton *m_clear;
};

} // namespace qv
