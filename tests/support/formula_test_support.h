#pragma once

// Shared by the formula tests: parse and evaluate expressions against one row of named cells.

#include "core/datetime/civil_time.h"
#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "support/print_qstring.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace qv::test {

// A row of cells and the variables a formula sees.
struct FormulaFixture {
    QStringList columnIds;
    std::vector<FormulaValue> cells;
    TableRow row; // a row of `cells`
    FormulaVariables variables;

    FormulaFixture &column(const QString &id, const FormulaValue &v)
    {
        columnIds.push_back(id);
        cells.push_back(v);
        row = TableRow(cells);
        return *this;
    }
    FormulaFixture &emptyColumn(const QString &id)
    {
        columnIds.push_back(id);
        cells.emplace_back();
        row = TableRow(cells);
        return *this;
    }
    FormulaFixture &variable(const QString &id, const FormulaValue &v)
    {
        variables.insert(id, v);
        return *this;
    }

    FormulaContext context() const { return FormulaContext{columnIds, row, variables}; }

    FormulaResult eval(const QString &expression) const { return parseFormula(expression).evaluate(context()); }

    // The result as shown (see shown).
    QString text(const QString &expression) const { return shown(eval(expression)); }

    // The same parsed formula evaluated `times` times, as over that many rows, so that each call
    // site's state carries from one evaluation to the next; each result shown.
    QStringList evalRows(const QString &expression, int times) const
    {
        const ParsedFormula parsed = parseFormula(expression);
        QStringList out;
        for (int i = 0; i < times; ++i)
            out.push_back(shown(parsed.evaluate(context())));
        return out;
    }

    // A result as the editor preview shows it: the value's text, "#ERROR(message)" for a formula
    // error and "#FAIL" for any other failure, "<empty>" for the empty value. Date-times are shown
    // by their calendar fields in the frame they carry, "YYYY-MM-DD HH:MM:SS[.ffffff][Z]".
    static QString shown(const FormulaResult &r)
    {
        if (!r.ok())
            return r.failure().isFormulaError() ? "#ERROR(" + r.failure().message + ")" : QStringLiteral("#FAIL");
        if (r->isDateTime())
            return shownDate(r->asDateTime());
        return r->toText().value.value_or(QStringLiteral("<empty>"));
    }

    static QString shownDate(const FormulaDateTime &d)
    {
        const CivilDateTime c = microsToCivil(d.micros, d.utc);
        return QString::asprintf("%04lld-%02lld-%02lld %02lld:%02lld:%02lld", c.year, c.month, c.day, c.hour, c.minute,
                                 c.second)
            + (c.microsecond ? QString::asprintf(".%06lld", c.microsecond) : QString()) + (d.utc ? "Z" : "");
    }
};

// Each expression's shown result against the expected text.
inline void expectShown(const FormulaFixture &f, std::initializer_list<std::pair<const char *, QString>> cases)
{
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(f.text(QString::fromUtf8(expression)), expected) << expression;
}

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
