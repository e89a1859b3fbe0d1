/*
 * Parses one formula and prints either "ok" or the error's range and message; both outcomes return
 * 0, since a syntax error is a result here and only a wrong argument count fails.
 */
#include "command.h"

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"

QV_DEV_COMMAND("parse", "qv-dev parse FORMULA", "prints ok, or error <start> <end> <message> as the editor shows it",
               [](const QStringList &args) -> int {
                   if (args.size() != 1)
                       return qv::dev::fail(QStringLiteral("usage: qv-dev parse FORMULA"));
                   // A copy, as the sign is cut from it; just one goes, so "==1" is parsed as
                   // "=1".
                   QString formula = args[0];
                   // A stored formula's leading "=" is optional here.
                   if (formula.startsWith(QLatin1Char('=')))
                       formula.remove(0, 1);
                   const qv::ParsedFormula parsed = qv::parseFormula(formula);
                   if (parsed.ok()) {
                       qv::dev::out(QStringLiteral("ok\n"));
                   } else {
                       // The message goes in last, so a "%1" inside it is not taken for a
                       // placeholder.
                       qv::dev::out(QStringLiteral("error %1 %2 %3\n")
                                        .arg(parsed.error->start)
                                        .arg(parsed.error->end)
                                        .arg(parsed.error->message));
                   }
                   return 0;
               });
