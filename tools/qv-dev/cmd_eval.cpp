/*
 * Evaluates one formula against a single row given on the command line and prints the result as
 * text. The argument loop turns bindings into typed values, gathers them as columns or variables
 * and takes the one remaining argument as the formula. The formula is then parsed and evaluated
 * with these as its context. A formula that fails to evaluate still counts as a successful run and
 * prints an error text, while wrong usage goes through fail and a malformed binding throws.
 */
#include "command.h"
#include "date_time_argument.h"

#include "core/formula/formula_format_value.h"
#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"

namespace {

const QString kUsage = QStringLiteral("qv-dev eval [--col ID[:TYPE]=VALUE]... [--var ID[:TYPE]=VALUE]... FORMULA  "
                                      "(TYPE: text, number, integer, bool, date)");

// "ID[:TYPE]=VALUE" into an id and a typed value; throws with a readable message.
std::pair<QString, qv::FormulaValue> parseBinding(const QString &spec)
{
    // Splits at the first "=", so the value may hold more of them: "a=b=c" binds a to "b=c".
    // Position 0 is refused as well, since the id would be empty.
    const qsizetype eq = spec.indexOf(QLatin1Char('='));
    if (eq <= 0)
        throw std::runtime_error(QStringLiteral("expected ID[:TYPE]=VALUE, got %1").arg(spec).toStdString());
    QString id = spec.left(eq);
    const QString value = spec.mid(eq + 1);
    QString type = QStringLiteral("text");
    // The last colon starts the type, so an id may contain colons itself: "a:b:number=5" gives the
    // id "a:b". A colon in first place is left as part of the id, with the type text.
    const qsizetype colon = id.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        type = id.mid(colon + 1);
        id = id.left(colon);
    }
    // Returns the exception instead of throwing it, so that the branches visibly end in a throw.
    const auto bad = [&](const char *what) {
        return std::runtime_error(QStringLiteral("%1 is not %2").arg(value, QLatin1String(what)).toStdString());
    };
    if (type == QLatin1String("text"))
        return {id, qv::FormulaValue::text(value)};
    if (type == QLatin1String("number")) {
        const std::optional<double> d = qv::readDecimalNumber(value);
        if (!d)
            throw bad("a number");
        return {id, qv::FormulaValue::real(*d)};
    }
    if (type == QLatin1String("integer")) {
        bool ok = false;
        // Leaves ok false for an empty value, a decimal point or a number beyond 64 bits.
        const qlonglong i = value.toLongLong(&ok);
        if (!ok)
            throw bad("an integer");
        return {id, qv::FormulaValue::integer(i)};
    }
    if (type == QLatin1String("bool")) {
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return {id, qv::FormulaValue::boolean(true)};
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return {id, qv::FormulaValue::boolean(false)};
        throw bad("true or false");
    }
    if (type == QLatin1String("date")) {
        const std::optional<qv::dev::DateTimeArgument> d = qv::dev::readDateTimeArgument(value);
        if (!d)
            throw std::runtime_error(qv::dev::dateTimeArgumentError(value).toStdString());
        return {id, qv::FormulaValue::dateTime(d->micros, d->utc)};
    }
    throw std::runtime_error(
        QStringLiteral("unknown type %1 (text, number, integer, bool or date)").arg(type).toStdString());
}

int runEval(const QStringList &args)
{
    QStringList columnIds;
    std::vector<qv::FormulaValue> cells;
    qv::FormulaVariables variables;
    QString formula;
    bool haveFormula = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // The bound on i keeps the ++i below from reading past the last argument.
        if ((a == QLatin1String("--col") || a == QLatin1String("--var")) && i + 1 < args.size()) {
            auto [id, value] = parseBinding(args[++i]);
            if (a == QLatin1String("--col")) {
                // Both lists grow together, so the id at position n belongs to the cell at
                // position n.
                columnIds.push_back(id);
                cells.push_back(std::move(value));
            } else {
                variables.insert(id, std::move(value));
            }
        } else if (!haveFormula) {
            formula = a;
            haveFormula = true;
        } else {
            return qv::dev::fail(QStringLiteral("usage: ") + kUsage);
        }
    }
    if (!haveFormula)
        return qv::dev::fail(QStringLiteral("usage: ") + kUsage);
    // A stored formula's leading "=" is optional here.
    if (formula.startsWith(QLatin1Char('=')))
        formula.remove(0, 1);

    const qv::ParsedFormula parsed = qv::parseFormula(formula);
    const qv::TableRow row(std::move(cells));
    const qv::FormulaResult result = parsed.evaluate(qv::FormulaContext{columnIds, row, variables});
    // Both outcomes return 0, so a caller has to read the output to tell them apart. A result
    // without a text prints an empty line.
    if (!result.ok())
        qv::dev::out(QStringLiteral("#ERROR(") + result.failure().message + QStringLiteral(")\n"));
    else
        qv::dev::out(result->toText().value.value_or(QString()) + QLatin1Char('\n'));
    return 0;
}

} // namespace

QV_DEV_COMMAND("eval", "qv-dev eval [--col ID[:TYPE]=VALUE]... [--var ID[:TYPE]=VALUE]... FORMULA",
               "evaluates a formula against one row and prints its text or #ERROR(<message>)", runEval);
