/*
 * Turns columns, variables and the registered functions into the flat list of options that the
 * formula palette offers, and resolves a reference to the definition it names. The list is built
 * afresh on each call and holds its own names, ids and icons, so it does not follow later changes
 * to the definitions. The lookup copies nothing and points into the lists it was given.
 */
#include "core/formula/editor/formula_input_option.h"

#include "core/formula/formula_registry.h"
#include "ui/common/theme/material_icons.h"

namespace qv {

QString formulaInputOptionTypeName(FormulaInputOptionType kind)
{
    switch (kind) {
    case FormulaInputOptionType::column: return QStringLiteral("column");
    case FormulaInputOptionType::variable: return QStringLiteral("variable");
    case FormulaInputOptionType::function: return QStringLiteral("function");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new enumerator is not handled.
    return {};
}

char16_t columnTypeIcon(ColumnType type)
{
    switch (type) {
    case ColumnType::text: return icons::kTextFields;
    case ColumnType::number: return icons::kNumbers;
    case ColumnType::date: return icons::kCalendar;
    }
    return icons::kTextFields;
}

const ColumnDefinition *referencedDefinition(const ReferenceTarget &target, const QList<ColumnDefinition> &columns,
                                             const QList<ColumnDefinition> &variables)
{
    const auto find = [&](const QList<ColumnDefinition> &list) -> const ColumnDefinition * {
        // The result points at an element of the caller's list, so it is good only while that list
        // lives and is not modified.
        for (const ColumnDefinition &d : list)
            if (d.id == target.id)
                return &d;
        return nullptr;
    };
    if (target.isVariable)
        return find(variables);
    const ColumnDefinition *column = find(columns);
    return column ? column : find(variables);
}

char16_t functionSignIcon()
{
    return icons::kFunctions;
}

QList<FormulaInputOption> buildFormulaInputOptions(const QList<ColumnDefinition> &columns,
                                                   const QList<ColumnDefinition> &variables)
{
    QList<FormulaInputOption> options;
    for (const ColumnDefinition &c : columns)
        options.append({c.name, FormulaInputOptionType::column, c.id, columnTypeIcon(c.type), std::nullopt, 0});
    for (const ColumnDefinition &v : variables) {
        // A date variable gets kNumbers here, where columnTypeIcon would give kCalendar.
        const char16_t icon = v.type == ColumnType::text ? icons::kTextFields : icons::kNumbers;
        options.append({v.name, FormulaInputOptionType::variable, v.id, icon, std::nullopt, 0});
    }
    for (const FormulaRegistryEntry *entry : FormulaRegistry::instance().entries()) {
        if (entry->hidden)
            continue;
        const FormulaFunction &f = *entry->function;
        // Functions have no id, so the label alone identifies them. The help is set only here, and
        // its presence is what gives a tile its help button.
        options.append({entry->name, FormulaInputOptionType::function, QString(), icons::kFunctions,
                        FunctionHelp{f.help, f.example, f.exampleResult}, f.maxArgs});
    }
    return options;
}

} // namespace qv
