#pragma once

#include <QtGlobal>

#include <cstdint>
#include <cstring>

namespace qv {

// Writes the `n` UTF-16 code units at `s` as UTF-8 at `p` and gives the end of what it wrote; `p`
// must have room for 3 bytes per code unit. A lone surrogate becomes U+FFFD. Shared by the exporters'
// buffers, where this loop is the hottest part of writing text.
char *encodeUtf8(char *p, const char16_t *s, qsizetype n);

// The same for the `n` Latin-1 bytes at `text` (a pool's narrow texts); `p` must have room for 2
// bytes per byte.
char *encodeLatin1(char *p, const char *text, qsizetype n);

// Whether one of the four code units at `s` must be escaped in a JSON string (below U+0020, a
// double quote or a backslash), so that the encoders pass over runs without escapes a word at a
// time. Exact: a lane's borrow only follows a lane that matched.
inline bool jsonEscapeAmong4(const char16_t *s)
{
    constexpr std::uint64_t ones = 0x0001000100010001ULL;
    constexpr std::uint64_t high = 0x8000800080008000ULL;
    std::uint64_t w;
    std::memcpy(&w, s, 8);
    const auto below = [&](std::uint64_t x, std::uint64_t n) { return (x - n * ones) & ~x & high; };
    return (below(w, 0x20) | below(w ^ (u'"' * ones), 1) | below(w ^ (u'\\' * ones), 1)) != 0;
}

} // namespace qv
