#pragma once

#include "core/table/formula_value.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QPushButton;

namespace qv {

// A date-time as two buttons, its date ("yyyy-MM-dd") and its time of day ("HH:mm:ss"). The date
// button opens a calendar (years 1 to 3000) and keeps the time of day; the time button opens a
// time picker and keeps the date and the seconds. Each choice is shown and passed to the callback;
// a cancelled picker changes nothing. The date-time is a wall-clock time without a zone.
class DateTimeField : public QWidget {
    Q_OBJECT
public:
    DateTimeField(bool asDialog, const QDateTime &initial, std::function<void(const QDateTime &)> onChanged,
                  QWidget *parent = nullptr);

    QDateTime dateTime() const { return m_value; }
    QPushButton *dateButton() const { return m_date; }
    QPushButton *timeButton() const { return m_time; }

    static constexpr int kFirstYear = 1; // Qt dates have no year 0
    static constexpr int kLastYear = 3000;

private:
    QCoro::Task<void> pickDate();
    QCoro::Task<void> pickTime();
    void display(const QDateTime &value);

    bool m_asDialog;
    QDateTime m_value;
    std::function<void(const QDateTime &)> m_onChanged;
    QPushButton *m_date;
    QPushButton *m_time;
};

// A formula date-time as a wall-clock QDateTime (UTC spec, so Qt applies no zone of its own), in
// local time unless the value is a UTC one; and a wall-clock QDateTime as a local formula date-time.
QDateTime wallDateTime(const FormulaDateTime &value);
FormulaValue localDateTimeValue(const QDateTime &wall);

} // namespace qv
