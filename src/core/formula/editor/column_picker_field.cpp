/*
 * Lets the user pick one column and hands it to a callback, in one of three forms fixed at
 * construction. The chip and the read-only field both lead to openList, which starts
 * showColumnList as a detached coroutine, while the drop-down calls the callback straight from its
 * menu. A choice does not alter the stored selection, so the chip and the field go on showing the
 * old name until the caller builds the widget anew.
 */
#include "core/formula/editor/column_picker_field.h"

#include "core/model/enum_names.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr QRgb kChipTextColor = 0xFF2196F3;
constexpr int kListSize = 400;
constexpr double kListMaxHeightShare = 0.85;

// Opens the list when the read-only field is clicked or activated from the keyboard.
class OpenOnClick : public QObject {
public:
    // The picker is held through a guarded pointer, while `parent` owns the filter and decides how
    // long it lives.
    OpenOnClick(ColumnPickerField *picker, QObject *parent) : QObject(parent), m_picker(picker) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the left button opens the list, and the release still goes on to the line edit.
        // Return, Enter and Space are swallowed below, so the line edit does not handle them as
        // well.
        if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_picker)
                m_picker->openList();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_picker) {
                m_picker->openList();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<ColumnPickerField> m_picker;
};

} // namespace

// The form is worked out from m_fields because `fields` has been moved from by then. This relies
// on m_fields being declared before m_form. With both `chip` and `asDialog` set the chip wins, and
// `asDialog` still decides how its list is shown.
ColumnPickerField::ColumnPickerField(Fields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_form(m_fields.chip           ? Form::chip
                                                               : m_fields.asDialog ? Form::dropDown
                                                                                   : Form::field)
{
    setObjectName(QStringLiteral("column_picker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString accessible = m_fields.label.isEmpty() ? QStringLiteral("Column") : m_fields.label;

    switch (m_form) {
    case Form::chip: {
        auto *chip = new QPushButton(controlText(shownText()), this);
        chip->setObjectName(QStringLiteral("column_picker_chip"));
        chip->setAccessibleName(accessible);
        chip->setCursor(Qt::PointingHandCursor);
        setSchemeStyleSheet(chip, [](const ColorScheme &c) {
            return QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                  "border-radius: 8px; padding: 4px 12px; min-height: 22px; }"
                                  "QPushButton:hover { background: %3; }")
                .arg(QColor::fromRgba(kChipTextColor).name(), c.outlineVariant.name(), c.surfaceContainerHigh.name());
        });
        connect(chip, &QPushButton::clicked, this, &ColumnPickerField::openList);
        layout->addWidget(chip, 0, Qt::AlignLeft);
        break;
    }
    case Form::dropDown: {
        if (!m_fields.label.isEmpty()) {
            auto *label = new QLabel(m_fields.label, this);
            label->setProperty("textStyle", QStringLiteral("label"));
            label->setTextFormat(Qt::PlainText);
            layout->addWidget(label);
        }
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("column_picker_menu"));
        combo->setAccessibleName(accessible);
        // Items are added in the order of m_fields.columns, which lets the handler below use the
        // menu index directly as an index into that list.
        for (const ColumnDefinition &c : std::as_const(m_fields.columns))
            combo->addItem(c.name, c.id);
        // The selection is matched by id, so a column renamed since it was selected is still
        // found.
        int current = -1;
        if (m_fields.selected) {
            for (int i = 0; i < m_fields.columns.size(); ++i) {
                if (m_fields.columns[i].id == m_fields.selected->id) {
                    current = i;
                    break;
                }
            }
        }
        // A selection outside the list shows as no choice; the caller's record stays as it is.
        combo->setCurrentIndex(current);
        // `activated` fires for a user's choice only, so the setCurrentIndex above reports
        // nothing. It also fires when the current entry is picked again, so the callback can
        // receive the column that is already selected.
        connect(combo, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < m_fields.columns.size() && m_fields.onChanged)
                m_fields.onChanged(m_fields.columns[index]);
        });
        layout->addWidget(combo);
        break;
    }
    case Form::field: {
        auto *field = new OutlinedField(m_fields.label, this);
        field->setObjectName(QStringLiteral("column_picker_field"));
        field->lineEdit()->setReadOnly(true);
        field->lineEdit()->setAccessibleName(accessible);
        field->lineEdit()->setCursor(Qt::PointingHandCursor);
        field->setText(shownText());
        // The filter sits on the inner line edit, which is the widget that receives the clicks and
        // keys. The field owns the filter, so the two go away together.
        field->lineEdit()->installEventFilter(new OpenOnClick(this, field));
        layout->addWidget(field);
        break;
    }
    }
}

QString ColumnPickerField::shownText() const
{
    return m_fields.selected ? m_fields.selected->name : QString();
}

void ColumnPickerField::openList()
{
    // openList is public and can be called on any form; the drop-down has its own menu, so the
    // call does nothing there.
    if (m_form == Form::dropDown)
        return;
    runDetached(showColumnList(this, m_fields.columns, m_fields.onChanged, m_fields.showType, m_fields.asDialog));
}

// The columns and the callback are taken by value, so the coroutine keeps its own copies while the
// list is open, even if the picker that started it is replaced meanwhile.
QCoro::Task<void> showColumnList(QWidget *context, QList<ColumnDefinition> columns,
                                 std::function<void(const ColumnDefinition &)> onChosen, bool showType, bool asDialog)
{
    AppDialogOptions options;
    options.width = kListSize;
    options.maxHeight = kListSize;
    options.sheetMaxHeight = kListSize;
    options.fillHeight = false;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.showActions = false;
    const DialogBuilder builder = [columns, onChosen, showType](QWidget *dialog, const Rebuild &) -> QWidget * {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("column_list"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        QPointer<QWidget> modal(dialog);
        for (const ColumnDefinition &c : columns) {
            // The button has no text of its own, since the name and type are labels laid out on
            // top of it. That is why the accessible name is set by hand.
            auto *row = makeButton(QString(), ButtonVariant::SheetItem, list);
            row->setObjectName(QStringLiteral("column_row"));
            row->setAccessibleName(c.name);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(16, 0, 16, 0);
            auto *name = new QLabel(c.name, row);
            // Plain text makes a column name that contains markup appear literally.
            name->setTextFormat(Qt::PlainText);
            // Without this the label would take the mouse press and a click on the name would not
            // reach the button.
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The stretch gives the name all spare width and pushes the type label to the end of
            // the row.
            rowLayout->addWidget(name, 1);
            if (showType) {
                auto *type = new QLabel(enumName(c.type), row);
                type->setProperty("textStyle", QStringLiteral("caption"));
                type->setAttribute(Qt::WA_TransparentForMouseEvents);
                rowLayout->addWidget(type);
            }
            row->setMinimumHeight(48);
            // The column is copied into the handler, as the loop reference does not last until the
            // click. The callback runs before the pop and may destroy the dialog, so the pointer
            // is checked again. Without a callback the row simply closes the list.
            QObject::connect(row, &QPushButton::clicked, list, [modal, onChosen, c] {
                if (onChosen)
                    onChosen(c);
                if (modal)
                    popDialogRoute(modal);
            });
            rows->addWidget(row);
        }
        // Keeps the rows together at the top when they do not fill the height.
        rows->addStretch(1);
        auto *padded = new QWidget;
        auto *outer = new QVBoxLayout(padded);
        outer->setContentsMargins(10, 10, 10, 50);
        auto *scroll = new FitScrollArea(list, padded);
        // Measured when the builder runs: a window 800 high caps the list at 680.
        if (QWidget *window = dialog->window())
            scroll->setMaximumHeight(int(window->height() * kListMaxHeightShare));
        outer->addWidget(scroll);
        return padded;
    };
    co_await showAppDialog(builder, context, asDialog, options);
}

} // namespace qv
