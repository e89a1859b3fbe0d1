/*
 * Edits a stored date value through a kind drop-down and a body of controls that is replaced when
 * a kind is chosen. Each control writes its change into m_settings or m_exact and ends with
 * emitText, which composes the stored text from both and passes it to the owner. The members, not
 * the controls, hold the state: a new body is filled from them, which is why a body can be thrown
 * away at any time. The exact date is parsed once, in the constructor, and lives on in m_exact.
 */
#include "core/formula/editor/relative_date_editor.h"

#include "core/formula/editor/date_time_field.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/switch_row.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qv {

namespace {

// The order of the drop-down. The constructor casts a kind to an index and the handler casts an
// index back to a kind, so each entry must stand at the position equal to its enumerator's value;
// reordering this array alone would select the wrong kinds.
constexpr DateValueKind kKinds[] = {DateValueKind::today, DateValueKind::days, DateValueKind::weeks,
                                    DateValueKind::months, DateValueKind::exact};

QWidget *switchRow(const QString &title, const QString &key, bool on, std::function<void(bool)> changed,
                   QWidget *parent)
{
    // The initial state is set before the connection is made, so it does not reach the callback.
    // The row is also the context object, which ends the callback's life with the row.
    auto *row = (new SwitchRow(title, {}, parent))->withKey(key)->checked(on);
    QObject::connect(row, &SwitchRow::toggled, row, std::move(changed));
    return row;
}

// UTC serves only as a carrier for the wall-clock numbers. It has no daylight-saving gaps, so
// 02:30 stays 02:30 on every date, which local time could not promise. Seconds are the finest part
// carried over.
QDateTime wallOf(const CivilDateTime &c)
{
    return QDateTime(QDate(int(c.year), int(c.month), int(c.day)), QTime(int(c.hour), int(c.minute), int(c.second)),
                     Qt::UTC);
}

} // namespace

RelativeDateEditor::RelativeDateEditor(DateValueSettings settings, std::function<void(const QString &)> onChanged,
                                       const QString &label, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("relative_date_editor"));
    if (const std::optional<CivilDateTime> exact = exactDateOf(m_settings.exactText)) {
        m_exact = *exact;
    } else {
        // Without a readable exact date the editor starts from today at midnight, so that a switch
        // to the exact kind has a date to show.
        const QDate today = QDate::currentDate();
        m_exact = CivilDateTime{today.year(), today.month(), today.day(), 0, 0, 0, 0};
    }
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    if (!label.isEmpty()) {
        auto *caption = new QLabel(label, this);
        caption->setProperty("textStyle", QStringLiteral("label"));
        caption->setTextFormat(Qt::PlainText);
        m_column->addWidget(caption);
    }
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("date_kind"));
    m_kind->setAccessibleName(label.isEmpty() ? QStringLiteral("Date value") : label);
    m_kind->setPlaceholderText(QStringLiteral("Choose a date value"));
    for (DateValueKind k : kKinds)
        m_kind->addItem(dateValueKindLabel(k), int(k));
    // An unset kind gives -1, which selects nothing and leaves the placeholder visible.
    m_kind->setCurrentIndex(m_settings.kind ? int(*m_settings.kind) : -1);
    // activated is emitted only for the user's choice, so the setCurrentIndex above reports
    // nothing. It also comes when the current entry is picked again; the body is then rebuilt from
    // the same settings.
    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        m_settings.kind = DateValueKind(index);
        rebuildBody();
        emitText();
    });
    m_column->addWidget(m_kind);
    rebuildBody();
}

QString RelativeDateEditor::text() const
{
    return dateValueText(m_settings, m_exact);
}

void RelativeDateEditor::emitText()
{
    if (m_onChanged)
        m_onChanged(text());
}

void RelativeDateEditor::rebuildBody()
{
    // Deletion waits for the event loop, so the old body is hidden to give up its place in the
    // layout at once. The pointer is cleared because the new kind may need no body.
    if (m_body) {
        // The old body may be the sender of the change being handled.
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    // Neither an unset kind nor today needs further input, so the drop-down stands alone. The
    // early return also guards the dereferences of the kind that follow.
    if (!m_settings.kind || *m_settings.kind == DateValueKind::today)
        return;
    m_body = *m_settings.kind == DateValueKind::exact ? buildExact() : buildRelative();
    m_column->addWidget(m_body);
}

QWidget *RelativeDateEditor::buildExact()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(5);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Value:"), body), 1);
    // Created before the switch that is displayed above it, because the switch's callback captures
    // the pointer. The position on screen comes from the later addLayout. Both are children of the
    // body, so they go together.
    auto *field = new DateTimeField(
        true, wallOf(m_exact),
        [this](const QDateTime &chosen) {
            const QDate d = chosen.date();
            const QTime t = chosen.time();
            m_exact = CivilDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0};
            emitText();
        },
        body);
    field->timeButton()->setVisible(m_settings.withTime);
    row->addWidget(field);
    // Only the time button comes and goes: the switch, which has the keyboard, stays.
    column->addWidget(switchRow(
        QStringLiteral("Include time"), QStringLiteral("include_time"), m_settings.withTime,
        [this, field](bool on) {
            // m_exact is left as it is, so switching the time off does not discard it.
            m_settings.withTime = on;
            field->timeButton()->setVisible(on);
            emitText();
        },
        body));
    column->addLayout(row);
    return body;
}

QWidget *RelativeDateEditor::buildRelative()
{
    // Relies on rebuildBody, which does not come here with an unset kind.
    const DateValueKind kind = *m_settings.kind;
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *count = new QLineEdit(QString::number(m_settings.count), body);
    count->setObjectName(QStringLiteral("date_count_input"));
    count->setAccessibleName(QStringLiteral("Count"));
    count->setFixedWidth(65);
    count->setInputMethodHints(Qt::ImhDigitsOnly);
    // Admits digits and the empty text, so no minus sign can be typed; the direction is chosen in
    // the drop-down beside it.
    count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), count));
    connect(count, &QLineEdit::textEdited, this, [this](const QString &typed) {
        // A text that cannot be read counts as 1, while a 0 that is read stays 0; the lower bound
        // keeps negative counts out of the settings. The field itself is not rewritten, so the
        // user can empty it and type on.
        m_settings.count = std::max(0, readDateCount(typed).value_or(1));
        emitText();
    });
    row->addWidget(count);
    row->addWidget(new QLabel(dateValueKindName(kind), body));
    auto *direction = new QComboBox(body);
    direction->setObjectName(QStringLiteral("date_direction"));
    direction->setAccessibleName(QStringLiteral("Direction"));
    // The order matters: index 0 is taken for "ago" both when the box is filled and when a choice
    // is handled.
    direction->addItems({QStringLiteral("ago"), QStringLiteral("from now")});
    direction->setCurrentIndex(m_settings.ago ? 0 : 1);
    connect(direction, &QComboBox::activated, this, [this, direction](int index) {
        direction->setFocus();
        m_settings.ago = index == 0;
        emitText();
    });
    row->addWidget(direction);
    row->addStretch(1);
    column->addLayout(row);

    if (kind == DateValueKind::weeks || kind == DateValueKind::months) {
        // The switch title cuts the last letter off this name, so it relies on a plural with a
        // single ending: "weeks" gives "Use start day of the week".
        const QString name = dateValueKindName(kind);
        // The week start shows while the switch is on; the switch, which has the keyboard, stays.
        QWidget *start = nullptr;
        if (kind == DateValueKind::weeks) {
            start = new QWidget(body);
            auto *startRow = new QHBoxLayout(start);
            startRow->setContentsMargins(0, 0, 0, 0);
            startRow->addWidget(new QLabel(QStringLiteral("Start: "), start));
            // The index is cast to and from WeekStart, so the segments must keep the order of its
            // values.
            auto *days = new SegmentedButton(
                {QStringLiteral("Saturday"), QStringLiteral("Sunday"), QStringLiteral("Monday")}, start);
            days->setObjectName(QStringLiteral("week_start"));
            days->setAccessibleName(QStringLiteral("Week start"));
            days->setCompact(true);
            // Selected before the connection is made, so filling the control does not report a
            // change to the owner.
            days->setCurrentIndex(int(m_settings.weekStart));
            connect(days, &SegmentedButton::currentIndexChanged, this, [this](int index) {
                m_settings.weekStart = WeekStart(index);
                emitText();
            });
            startRow->addWidget(days);
            startRow->addStretch(1);
            start->setVisible(m_settings.startOfPeriod);
        }
        // The switch is placed above the week start but built after it, because its callback
        // captures that widget. For months the pointer stays null, hence the tests here and below.
        // Switching off only hides the week start; the chosen day stays in the settings.
        column->addWidget(switchRow(
            QStringLiteral("Use start day of the ") + name.chopped(1), QStringLiteral("start_of_period"),
            m_settings.startOfPeriod,
            [this, start](bool on) {
                m_settings.startOfPeriod = on;
                if (start)
                    start->setVisible(on);
                emitText();
            },
            body));
        if (start)
            column->addWidget(start);
    }
    return body;
}

} // namespace qv
