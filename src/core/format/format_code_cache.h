#pragma once

#include "core/format/format_compiled_code.h"

#include <QString>

#include <memory>

namespace qv {

// The parsed codes of the most recent 100 distinct code texts, keyed by the text exactly as given
// (before trimming). A lookup counts as a use; storing a 101st code drops the least recently used.
// Each thread keeps its own cache, so renders on workers never contend.
// The reference stays valid until the next lookup of another code on the same thread.
const std::shared_ptr<const CompiledFormatCode> &cachedFormatCode(const QString &code);

// For tests: how many codes the calling thread's cache holds, and whether it holds `code`.
int formatCodeCacheSize();
bool formatCodeCacheContains(const QString &code);

} // namespace qv
