/*
 * Turns stored formulas and templates into text for people by swapping ids for the names in the
 * column and variable lists. The formula functions share one walk: rewriteReferenceCalls finds the
 * calls, and a callback looks each id up in the list its kind selects and returns the replacement.
 * Templates go through TemplateLexer tokens instead but end in the same readableReference wording.
 * No state is kept between calls, and a failed lookup becomes a visible marker in the text.
 */
#include "core/formula/readable_text.h"

#include "core/formula/reference_chars.h"
#include "core/formula/template_lexer.h"

#include <functional>

namespace qv {

namespace {

// The first entry wins when ids repeat. The result points into `list`, so it is good only while
// that list lives unchanged.
const ColumnDefinition *findById(const QList<ColumnDefinition> &list, const QString &id)
{
    for (const ColumnDefinition &c : list)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Every reference call of the exact shape NAME ( "id" ) goes to `replace` (isVariable, id).
QString walkFormula(const QString &expression, const std::function<QString(bool, const QString &)> &replace)
{
    // `replace` returns a plain QString, so the optional is filled even for an unknown id and no
    // matched call stays as written.
    return rewriteReferenceCalls(expression, [&](bool isVariable, const QString &id) -> std::optional<QString> {
        return replace(isVariable, id);
    });
}

QString readableReference(bool isVariable, const ColumnDefinition *found)
{
    return (isVariable ? QStringLiteral("{VAR: ") : QStringLiteral("{COLUMN: "))
        + (found ? found->name : QStringLiteral("N/A")) + QLatin1Char('}');
}

} // namespace

QString formulaToDisplayText(const QString &expression, const QList<ColumnDefinition> &columns,
                             const QList<ColumnDefinition> &variables)
{
    return walkFormula(expression, [&](bool isVariable, const QString &id) {
        const ColumnDefinition *found = findById(isVariable ? variables : columns, id);
        return found ? QLatin1Char('[') + found->name + QLatin1Char(']') : QStringLiteral("#ERR");
    });
}

QString formulaToReadableText(const QString &expression, const SchemaContext &context)
{
    return walkFormula(expression, [&](bool isVariable, const QString &id) {
        return readableReference(isVariable, findById(isVariable ? context.variables : context.columns, id));
    });
}

QString templateToReadableText(const QString &templateText, const SchemaContext &context)
{
    QString out;
    for (const FormulaToken &t : TemplateLexer::tokenize(templateText)) {
        if (t.type == TokenType::eof)
            break;
        if (t.type != TokenType::name) {
            out += t.text;
            continue;
        }
        // The kind comes first and the id second: "COLUMN:c1" looks up "c1" among the columns, and
        // further parts are ignored.
        const QStringList parts = t.text.split(QLatin1Char(':'));
        // A placeholder without an id ("{::COLUMN}") shows as an unknown reference.
        const QString id = parts.size() > 1 ? parts[1] : QString();
        if (parts[0] == QLatin1String("COLUMN"))
            out += readableReference(false, parts.size() > 1 ? findById(context.columns, id) : nullptr);
        else if (parts[0] == QLatin1String("VAR"))
            out += readableReference(true, parts.size() > 1 ? findById(context.variables, id) : nullptr);
    }
    return out;
}

QString formulaSummaryText(const ExportSpec &spec, const QList<ColumnDefinition> &columns,
                           const QList<ColumnDefinition> &variables)
{
    // An unset flag counts as plain text.
    const auto part = [&](const QString &text, const std::optional<bool> &isFormula) {
        if (!isFormula.value_or(false))
            return text;
        // mid(1) drops the leading "=" of the stored formula before it is tokenized: =COLUMN("p"),
        // with p named Price, gives fx([Price]).
        return QStringLiteral("fx(") + formulaToDisplayText(text.mid(1), columns, variables) + QLatin1Char(')');
    };
    const QString name = part(spec.fileName, spec.fileNameFormula);
    if (spec.format == QLatin1String("xlsx"))
        return name + QStringLiteral(".xlsx: ") + part(spec.sheetName, spec.sheetNameFormula);
    return name + QLatin1Char('.') + spec.format;
}

} // namespace qv
