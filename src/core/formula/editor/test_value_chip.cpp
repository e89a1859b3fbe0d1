/*
 * Shows one formula reference as a clickable chip and lets the user edit the test value behind it.
 * A click starts `editTestValue` as a detached task, which opens a dialog whose input is picked by
 * the column type. The inputs write straight into the shared `FormulaVariables` map under the
 * definition's id, so the dialog hands back no value; `onChanged` tells the owner to read the map
 * again. The input helpers fill in the present value before they connect their change signal, and
 * that order must stay.
 */
#include "core/formula/editor/test_value_chip.h"

#include "core/datetime/civil_time.h"
#include "core/formula/editor/date_time_field.h"
#include "platform/channel/detached_task.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qv {

namespace {

// Used on both sides by `sizeHint` and `paintEvent`; the two must agree or the name would be
// squeezed or clipped.
constexpr int kPadding = 6;

QString chipText(const std::optional<ColumnDefinition> &definition)
{
    return definition ? definition->name : QStringLiteral("Unknown column");
}

// The field is filled before `textChanged` is connected, because `setText` emits that signal too:
// connected earlier, merely opening the editor would rewrite a stored integer as a real.
QWidget *numberInput(const ColumnDefinition &definition, const std::shared_ptr<FormulaVariables> &values)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("test_value_input"));
    edit->setAccessibleName(definition.name);
    // Only what a positive decimal number is written with; the sign cannot be typed.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    const FormulaValue current = values->value(definition.id);
    if (current.isNumeric())
        edit->setText(plainNumberText(current.numericValue()));
    else if (current.isText())
        edit->setText(current.asText());
    const QString id = definition.id;
    // The lambda holds its own id and a share of the map, so neither has to outlive this call
    // elsewhere; with `edit` as context the connection ends with the field.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [values, id](const QString &text) {
        // The validator checks characters, not form: "1.2.3" or an empty field passes it. Whenever
        // no number can be read the entry is removed, so an older number does not stay behind the
        // text on screen.
        const std::optional<double> number = readDecimalNumber(text);
        if (number)
            values->insert(id, FormulaValue::real(*number));
        else
            values->remove(id);
    });
    return edit;
}

QWidget *textInput(const ColumnDefinition &definition, const std::shared_ptr<FormulaVariables> &values)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("test_value_input"));
    edit->setAccessibleName(definition.name);
    const FormulaValue current = values->value(definition.id);
    // A value of another kind is shown converted to text, or as an empty field if the conversion
    // fails. The map keeps the original value until the user edits the field.
    if (!current.isEmpty())
        edit->setText(current.isText() ? current.asText() : current.toText().value.value_or(QString()));
    // Unlike the number input, a cleared field stores an empty text rather than removing the
    // entry.
    const QString id = definition.id;
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [values, id](const QString &text) { values->insert(id, FormulaValue::text(text)); });
    return edit;
}

QWidget *dateInput(const ColumnDefinition &definition, const std::shared_ptr<FormulaVariables> &values, bool asDialog)
{
    // The fallback to the present moment only fills the field; this function writes to the map
    // solely from the callback below.
    const FormulaValue current = values->value(definition.id);
    // An owner that stored no date-time yet starts the editor at the present moment.
    const FormulaDateTime start =
        current.isDateTime() ? current.asDateTime() : FormulaDateTime{currentLocalWallMicros(), false};
    const QString id = definition.id;
    auto *field = new DateTimeField(asDialog, wallDateTime(start), [values, id](const QDateTime &picked) {
        values->insert(id, localDateTimeValue(picked));
    });
    field->setObjectName(QStringLiteral("test_value_input"));
    field->setAccessibleName(definition.name);
    return field;
}

} // namespace

TestValueChip::TestValueChip(std::optional<ColumnDefinition> definition, std::shared_ptr<FormulaVariables> testValues,
                             std::function<void()> onChanged, bool asDialog, QWidget *parent)
    : QAbstractButton(parent), m_definition(std::move(definition)), m_testValues(std::move(testValues)),
      m_onChanged(std::move(onChanged)), m_asDialog(asDialog)
{
    // Must come before the accessible name, which falls back to `text()` when there is no
    // definition.
    setText(chipText(m_definition));
    setObjectName(QStringLiteral("test_value_chip"));
    setAccessibleName(m_definition ? QStringLiteral("Test value of ") + m_definition->name : text());
    setCursor(m_definition ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A click on the chip leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The map is checked as well as the definition, since the input helpers dereference it
        // without a test.
        if (!m_definition || !m_testValues)
            return;
        // The coroutine takes the definition, map and callback by value, so the detached task does
        // not go back to the chip's members for them.
        runDetached(editTestValue(this, *m_definition, m_testValues, m_onChanged, m_asDialog));
    });
}

QSize TestValueChip::sizeHint() const
{
    // Has to be the font `paintEvent` draws with. A name 60 pixels wide gives 6 + 60 + 6 = 72 by
    // 22.
    const QFontMetrics fm(appFont(13, QFont::Medium));
    return {kPadding + fm.horizontalAdvance(text()) + kPadding, kHeight};
}

void TestValueChip::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it is crisp and not
    // cut at the edges: a 72 by 22 chip draws a 71 by 21 rectangle from (0.5, 0.5).
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = m_definition ? c.primary : c.error;
    p.setPen(QPen(ink, 1));
    QColor fill = ink;
    // Pressed is tested first because a pressed chip is usually hovered too. Without a definition
    // hovering changes nothing, as a click would do nothing.
    fill.setAlphaF(isDown() ? 0.16f : (underMouse() && m_definition ? 0.10f : 0.05f));
    p.setBrush(fill);
    p.drawRoundedRect(r, 2, 2);
    p.setFont(appFont(13, QFont::Medium));
    p.setPen(m_definition ? c.onSurface : c.error);
    p.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter, text());
}

QCoro::Task<void> editTestValue(QWidget *context, ColumnDefinition definition,
                                std::shared_ptr<FormulaVariables> testValues, std::function<void()> onChanged,
                                bool asDialog)
{
    AppDialogOptions options;
    options.cancelText = QString();
    options.saveText = QStringLiteral("Update");
    options.fillHeight = false;
    // Nothing is awaited here; the `co_return` makes the lambda a coroutine, which gives the task
    // type `onSave` asks for.
    options.onSave = [onChanged](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        if (onChanged)
            onChanged();
        co_return;
    };
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    DialogBuilder builder = [definition, testValues, asDialog](QWidget *, const Rebuild &) -> QWidget * {
        // The input is filled from the map on each run of the builder, so a rebuilt body shows
        // what has been typed so far.
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("test_value_editor"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *name = new QLabel(definition.name, body);
        // Keeps a name that contains markup, such as "<b>", from being rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setProperty("textStyle", QStringLiteral("titleMedium"));
        column->addWidget(name);
        QWidget *input = nullptr;
        // A new `ColumnType` needs its own case here, or `input` stays null.
        switch (definition.type) {
        case ColumnType::date: input = dateInput(definition, testValues, asDialog); break;
        case ColumnType::number: input = numberInput(definition, testValues); break;
        case ColumnType::text: input = textInput(definition, testValues); break;
        }
        // The inputs are made without a parent; adding one to the layout hands its ownership to
        // `body`.
        column->addWidget(input);
        return body;
    };
    QCoro::Task<QVariant> shown = showAppDialog(std::move(builder), context, asDialog, options);
    // Resumes when the dialog has closed. `context` is not touched after this point, as it may be
    // gone by then.
    co_await std::move(shown);
    // Closed by "Update" or dismissed: what was typed is kept either way.
    if (onChanged)
        onChanged();
}

} // namespace qv
