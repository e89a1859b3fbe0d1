/*
 * Scans a query's segments, stopping at the first that could branch; "$" alone, with none, counts
 * as singular.
 */
#include "core/formula/json/jsonpath_ast.h"

namespace qv::jsonpath {

bool Query::isSingular() const
{
    for (const Segment &s : segments) {
        if (s.descendant || s.selectors.size() != 1
            || (s.selectors[0].kind != Selector::Kind::Name && s.selectors[0].kind != Selector::Kind::Index))
            return false;
    }
    return true;
}

} // namespace qv::jsonpath
