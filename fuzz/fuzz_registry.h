#pragma once

#include "fuzz/fuzz_target.h"

#include <map>
#include <string>

namespace qv::fuzz {

// Every target of the replay build, by name (the name of its corpus and findings folders).
std::map<std::string, Target> &targets();

} // namespace qv::fuzz
