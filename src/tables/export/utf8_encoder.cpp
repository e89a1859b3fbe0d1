/*
 * Turns UTF-16 or Latin-1 text into UTF-8 in a buffer the caller has already sized. Both functions
 * copy ASCII a word at a time, encode one character by itself when a word holds anything else,
 * then try words again. They check no bounds on the output and return its end, from which the
 * caller works out the length.
 */
#include "tables/export/utf8_encoder.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace qv {

static_assert(std::endian::native == std::endian::little, "the word copy takes the lowest code unit as the first");

char *encodeUtf8(char *p, const char16_t *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        // ASCII runs dominate: four code units at a time while they last.
        while (n - i >= 4) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            // The mask is nonzero when a lane holds 0x80 or more. Nothing has been written yet, so
            // the single step below starts at the same unit.
            if (w & 0xFF80FF80FF80FF80ULL)
                break;
            p[0] = char(w);
            p[1] = char(w >> 16);
            p[2] = char(w >> 32);
            p[3] = char(w >> 48);
            p += 4;
            i += 4;
        }
        // The word loop may have consumed the last units, and `s[i]` would then lie past the end.
        if (i >= n)
            break;
        const char16_t c = s[i];
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else {
            const char16_t u = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    return p;
}

char *encodeLatin1(char *p, const char *text, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        // ASCII runs dominate: eight bytes at a time while they last.
        while (n - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, text + i, 8);
            // A set top bit means a byte that needs two: E9 becomes C3 A9.
            if (w & 0x8080808080808080ULL)
                break;
            std::memcpy(p, &w, 8);
            p += 8;
            i += 8;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            *p++ = char(c);
        } else {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return p;
}

} // namespace qv
