#pragma once
// The pipelines the end-to-end sweeps walk the screens over (app/fixtures/fit): long names, and an
// "&" in names the person typed.
#include <QStringList>

namespace qv::test {

// The fixtures' names with an "&": the first pipeline's, a column's (also the input file's header),
// two stages', an output file's and a sheet's; the second pipeline's first stage and its
// assistant's column. (A date format's own text would have to be in the input file's dates too.)
inline const QStringList &sweepTypedNames()
{
    static const QStringList names = {
        QStringLiteral("Quarterly R&D orders of every regional warehouse and of the web shop"),
        QStringLiteral("Q&ty"),
        QStringLiteral("Rows s&orted"),
        QStringLiteral("Per n&ame"),
        QStringLiteral("big&small"),
        QStringLiteral("Big r&b"),
        QStringLiteral("Look up R&D customers' regions at the address service of the sales team"),
        QStringLiteral("Pros & cons of the customer"),
    };
    return names;
}

} // namespace qv::test
