#pragma once

#include "core/model/column_definition.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qv {

// The column chooser of the editors. It only reports the chosen column; the caller stores what it
// needs and rebuilds. Three forms, chosen in this order: a chip (`chip`), a drop-down menu
// (`asDialog`, the wide layout) and a read-only field that opens the column list.
class ColumnPickerField : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QList<ColumnDefinition> columns;
        std::optional<ColumnDefinition> selected;
        QString label; // "" means no label
        std::function<void(const ColumnDefinition &)> onChanged;
        bool showType = false; // the column list shows each column's type name
        bool asDialog = false;
        bool chip = false;
    };

    enum class Form { chip, dropDown, field };

    explicit ColumnPickerField(Fields fields, QWidget *parent = nullptr);

    Form form() const { return m_form; }
    const Fields &fields() const { return m_fields; }
    // The text the chip or the field shows (the selected column's name, "" when none).
    QString shownText() const;
    // Opens the column list (chip and field forms; the drop-down never opens it).
    void openList();

private:
    Fields m_fields;
    Form m_form;
};

// The list of columns as a small modal (400 x 400): one row per column, its type name at the end
// when `showType`. Tapping a row calls `onChosen` and then closes the list; closing it otherwise
// chooses nothing. Completes when the list has closed.
QCoro::Task<void> showColumnList(QWidget *context, QList<ColumnDefinition> columns,
                                 std::function<void(const ColumnDefinition &)> onChosen, bool showType, bool asDialog);

} // namespace qv
