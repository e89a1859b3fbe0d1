/*
 * A registry from names to target functions, built on first use so static initialisers can fill
 * it.
 */
#include "fuzz/fuzz_target.h"

#include "fuzz/fuzz_registry.h"

namespace qv::fuzz {

std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> all;
    return all;
}

bool registerTarget(const char *name, Target target)
{
    targets().emplace(name, target);
    return true;
}

} // namespace qv::fuzz
