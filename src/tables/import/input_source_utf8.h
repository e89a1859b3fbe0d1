#pragma once

#include <QByteArrayView>

#include <cstddef>

namespace qv {

// Offset of the first byte that starts a malformed UTF-8 sequence (overlong forms, surrogates and
// code points above U+10FFFF count as malformed), or -1 when the whole text is well formed.
std::ptrdiff_t firstInvalidUtf8(QByteArrayView bytes);

// Throws ImportError naming the line and byte of the first malformed sequence.
void requireUtf8(QByteArrayView bytes, const char *what);

} // namespace qv
