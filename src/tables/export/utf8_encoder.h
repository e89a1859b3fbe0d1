#pragma once

#include <QtGlobal>

namespace qv {

// Writes the `n` UTF-16 code units at `s` as UTF-8 at `p` and gives the end of what it wrote; `p`
// must have room for 3 bytes per code unit. A lone surrogate becomes U+FFFD. Shared by the exporters'
// buffers, where this loop is the hottest part of writing text.
char *encodeUtf8(char *p, const char16_t *s, qsizetype n);

} // namespace qv
