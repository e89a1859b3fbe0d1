#include "core/formula/editor/date_time_field.h"

#include "core/datetime/civil_time.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/hct.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace qv {

namespace {

// The text colour between `text` and `background` as near to the background as keeps a contrast
// of 4.5:1 (with a little to spare): dimmed, and still readable.
QColor dimmedText(const QColor &text, const QColor &background)
{
    const auto mix = [&](double t) {
        return QColor::fromRgbF(float(text.redF() + (background.redF() - text.redF()) * t),
                                float(text.greenF() + (background.greenF() - text.greenF()) * t),
                                float(text.blueF() + (background.blueF() - text.blueF()) * t));
    };
    double readable = 0.0;
    double faint = 1.0;
    for (int i = 0; i < 20; ++i) {
        const double t = (readable + faint) / 2;
        (contrastRatio(mix(t).rgb(), background.rgb()) >= 4.8 ? readable : faint) = t;
    }
    return mix(readable);
}

// The calendar in the scheme's roles: its month and year on the card's own surface in the text
// colour, weekdays and weekend days alike, the days of the months before and after dimmed, the
// chosen day in the primary colour. Qt's own look
// puts the title on the highlight colour and the weekend in a fixed red, which neither theme
// keeps readable.
void styleCalendar(QCalendarWidget *calendar)
{
    const auto restyle = [calendar] {
        const ColorScheme &c = currentScheme();
        calendar->setStyleSheet(
            QStringLiteral("QWidget#qt_calendar_navigationbar { background: %1; }"
                           "QToolButton { color: %2; background: transparent; font-size: 15px; font-weight: 600;"
                           " padding: 4px 8px; border-radius: 16px; qproperty-iconSize: 20px; }"
                           "QToolButton:hover { background: %3; }"
                           "QToolButton::menu-indicator { image: none; width: 0px; }"
                           "QSpinBox { padding: 2px 6px; min-height: 0px; }"
                           "QAbstractItemView { background: %1; color: %2; border: none; border-radius: 0px;"
                           " selection-background-color: %4; selection-color: %5; }"
                           // The view draws the days outside the shown month in its disabled text colour.
                           "QAbstractItemView:disabled { color: %6; }")
                .arg(c.surfaceContainerHigh.name(), c.onSurface.name(),
                     QColor(c.onSurface.red(), c.onSurface.green(), c.onSurface.blue(), 20).name(QColor::HexArgb),
                     c.primary.name(), c.onPrimary.name(), dimmedText(c.onSurface, c.surfaceContainerHigh).name()));
        QTextCharFormat day;
        day.setForeground(c.onSurface);
        for (const Qt::DayOfWeek weekday : {Qt::Saturday, Qt::Sunday})
            calendar->setWeekdayTextFormat(weekday, day);
        QTextCharFormat header;
        header.setForeground(c.onSurfaceVariant);
        header.setBackground(c.surfaceContainerHigh);
        calendar->setHeaderTextFormat(header);
    };
    restyle();
    onSchemeChange(calendar, restyle);
}

} // namespace

QDateTime wallDateTime(const FormulaDateTime &value)
{
    const CivilDateTime c = microsToCivil(value.micros, value.utc);
    return QDateTime(QDate(int(c.year), int(c.month), int(c.day)),
                     QTime(int(c.hour), int(c.minute), int(c.second), int(c.microsecond / 1000)), Qt::UTC);
}

FormulaValue localDateTimeValue(const QDateTime &wall)
{
    const QDate d = wall.date();
    const QTime t = wall.time();
    const CivilDateTime c{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec() * 1000LL};
    return FormulaValue::dateTime(civilToMicros(c, false).value_or(0), false);
}

DateTimeField::DateTimeField(bool asDialog, const QDateTime &initial, std::function<void(const QDateTime &)> onChanged,
                             QWidget *parent)
    : QWidget(parent), m_asDialog(asDialog), m_onChanged(std::move(onChanged))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_date = makeButton(QString(), ButtonVariant::Outlined, this);
    m_date->setObjectName(QStringLiteral("date_button"));
    m_date->setAccessibleName(QStringLiteral("Date"));
    m_time = makeButton(QString(), ButtonVariant::Outlined, this);
    m_time->setObjectName(QStringLiteral("time_button"));
    m_time->setAccessibleName(QStringLiteral("Time"));
    row->addWidget(m_date);
    row->addWidget(m_time);
    row->addStretch(1);
    connect(m_date, &QPushButton::clicked, this, [this] { runDetached(pickDate()); });
    connect(m_time, &QPushButton::clicked, this, [this] { runDetached(pickTime()); });
    display(initial);
}

void DateTimeField::display(const QDateTime &value)
{
    m_value = value;
    const QStringList parts = value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).split(QLatin1Char('T'));
    m_date->setText(parts.value(0));
    m_time->setText(parts.value(1));
}

QCoro::Task<void> DateTimeField::pickDate()
{
    QPointer<DateTimeField> self(this);
    // Shared with the builder, which runs before the dialog is awaited; the picked date is read
    // after it closed.
    auto picked = std::make_shared<QDate>();
    AppDialogOptions options;
    options.width = 340;
    options.saveText = QStringLiteral("OK");
    options.fillHeight = false;
    const QDate start = m_value.date();
    options.onSave = [picked](QWidget *context, const Rebuild &) -> QCoro::Task<void> {
        if (auto *calendar = context->findChild<QCalendarWidget *>(QStringLiteral("date_picker")))
            *picked = calendar->selectedDate();
        co_return;
    };
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    DialogBuilder builder = [start](QWidget *, const Rebuild &) -> QWidget * {
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("date_picker"));
        calendar->setMinimumDate(QDate(kFirstYear, 1, 1));
        calendar->setMaximumDate(QDate(kLastYear, 12, 31));
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(false);
        calendar->setSelectedDate(start);
        styleCalendar(calendar);
        // Once the dialog is up, the keyboard is the chosen day's: the arrows move it, Enter (as a
        // double click on a day) takes it.
        calendar->setProperty("qvFocusOnOpen", true);
        QObject::connect(calendar, &QCalendarWidget::activated, calendar, [calendar] {
            for (QWidget *w = calendar->parentWidget(); w; w = w->parentWidget())
                if (auto *ok = w->findChild<QPushButton *>(QStringLiteral("saveButton"))) {
                    if (ok->isEnabled())
                        ok->click();
                    return;
                }
        });
        return calendar;
    };
    QCoro::Task<QVariant> shown = showAppDialog(std::move(builder), this, m_asDialog, options);
    co_await std::move(shown);
    if (!self || !picked->isValid())
        co_return;
    display(QDateTime(*picked, m_value.time(), Qt::UTC));
    if (m_onChanged)
        m_onChanged(m_value);
}

QCoro::Task<void> DateTimeField::pickTime()
{
    QPointer<DateTimeField> self(this);
    auto picked = std::make_shared<QTime>();
    AppDialogOptions options;
    options.width = 260;
    options.saveText = QStringLiteral("OK");
    options.fillHeight = false;
    const QTime start = m_value.time();
    options.onSave = [picked](QWidget *context, const Rebuild &) -> QCoro::Task<void> {
        if (auto *edit = context->findChild<QTimeEdit *>(QStringLiteral("time_picker")))
            *picked = edit->time();
        co_return;
    };
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    DialogBuilder builder = [start](QWidget *, const Rebuild &) -> QWidget * {
        auto *edit = new QTimeEdit(QTime(start.hour(), start.minute()));
        edit->setObjectName(QStringLiteral("time_picker"));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        return edit;
    };
    QCoro::Task<QVariant> shown = showAppDialog(std::move(builder), this, m_asDialog, options);
    co_await std::move(shown);
    if (!self || !picked->isValid())
        co_return;
    const QTime kept(picked->hour(), picked->minute(), m_value.time().second(), m_value.time().msec());
    display(QDateTime(m_value.date(), kept, Qt::UTC));
    if (m_onChanged)
        m_onChanged(m_value);
}

} // namespace qv
