#pragma once

#include "core/formula/editor/formula_input_option.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <functional>

class QToolButton;

namespace qv {

// One palette entry: the option's icon and label; a click inserts the option. A function's entry
// has a help button at its end that opens the function's help.
class FormulaOptionTile : public QAbstractButton {
    Q_OBJECT
public:
    FormulaOptionTile(FormulaInputOption option, std::function<void(const FormulaInputOption &)> insert, bool asDialog,
                      QWidget *parent = nullptr);

    const FormulaInputOption &option() const { return m_option; }
    QToolButton *helpButton() const { return m_help; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FormulaInputOption m_option;
    std::function<void(const FormulaInputOption &)> m_insert;
    bool m_asDialog;
    QToolButton *m_help = nullptr;
};

// The help of a function, "Example input: " and "Example output: " under it, in a dialog 400 wide
// and at most 450 high (a bottom sheet in the narrow layout), without buttons.
QCoro::Task<void> showFunctionHelp(QWidget *context, FunctionHelp help, bool asDialog);

} // namespace qv
