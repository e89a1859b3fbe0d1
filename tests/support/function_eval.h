#pragma once

#include "core/datetime/civil_time.h"
#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "support/print_qstring.h"

#include <QString>

namespace qv::test {

// Evaluates formulas against a row of named cells, parsing once so that call-site state carries
// from one evaluation to the next.
class FormulaRunner {
public:
    void addCell(const QString &id, const FormulaValue &v)
    {
        m_ids.push_back(id);
        m_row.values.push_back(v);
    }

    void addEmptyCell(const QString &id)
    {
        m_ids.push_back(id);
        m_row.values.emplace_back();
    }

    FormulaResult eval(const QString &expression) const
    {
        return evaluateFormula(expression, FormulaContext{m_ids, m_row, m_variables});
    }

    // The same parsed formula evaluated `times` times, each result shown.
    QStringList evalRows(const QString &expression, int times) const
    {
        const ParsedFormula parsed = parseFormula(expression);
        QStringList shown;
        for (int i = 0; i < times; ++i)
            shown.push_back(show(parsed.evaluate(FormulaContext{m_ids, m_row, m_variables})));
        return shown;
    }

    // A result as the editor preview shows it: the value's text, "#ERROR(message)" for a formula
    // error and "#FAIL" for any other failure. Date-times are shown by their calendar fields in
    // the frame they carry, "YYYY-MM-DD HH:MM:SS".
    static QString show(const FormulaResult &r)
    {
        if (!r.ok())
            return r.failure().isFormulaError() ? "#ERROR(" + r.failure().message + ")" : QStringLiteral("#FAIL");
        if (r->isDateTime())
            return showDate(r->asDateTime());
        return r->toText().value.value_or(QStringLiteral("<empty>"));
    }

    static QString showDate(const FormulaDateTime &d)
    {
        const CivilDateTime c = microsToCivil(d.micros, d.utc);
        return QString::asprintf("%04lld-%02lld-%02lld %02lld:%02lld:%02lld", c.year, c.month, c.day, c.hour, c.minute,
                                 c.second)
            + (c.microsecond ? QString::asprintf(".%06lld", c.microsecond) : QString()) + (d.utc ? "Z" : "");
    }

    QString run(const QString &expression) const { return show(eval(expression)); }

private:
    QStringList m_ids;
    TableRow m_row;
    FormulaVariables m_variables;
};

// Replaces the local time zone and the clock for one test.
class ZoneAndClock {
public:
    explicit ZoneAndClock(const QString &zone) { setLocalTimeZone(zone); }
    ~ZoneAndClock()
    {
        setLocalTimeZone(QStringLiteral("UTC"));
        setCurrentMicrosSource({});
    }
    void fixClock(qint64 micros)
    {
        setCurrentMicrosSource([micros] { return micros; });
    }
};

} // namespace qv::test
