#include "tables/import/input_source_utf8.h"

#include "tables/import/import_error.h"

#include <cstdint>
#include <cstring>

namespace qv {

std::ptrdiff_t firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::ptrdiff_t n = bytes.size();
    std::ptrdiff_t i = 0;
    while (i < n) {
        // ASCII runs dominate real files: check eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if (c == 0xED) {
            len = 3;
            hi = 0x9F; // U+D800..U+DFFF are not characters
        } else if (c >= 0xE1 && c <= 0xEF) {
            len = 3;
        } else if (c == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            len = 4;
        } else if (c == 0xF4) {
            len = 4;
            hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n)
            return i;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return -1;
}

void requireUtf8(QByteArrayView bytes, const char *what)
{
    const std::ptrdiff_t bad = firstInvalidUtf8(bytes);
    if (bad < 0)
        return;
    qsizetype line = 1 + QByteArrayView(bytes.data(), bad).count('\n');
    throw ImportError(QStringLiteral("The %1 is not valid UTF-8 text: malformed byte 0x%2 on line %3 (byte %4). "
                                     "Save it with the UTF-8 encoding and try again.")
                          .arg(QLatin1String(what))
                          .arg(uint(static_cast<unsigned char>(bytes[bad])), 2, 16, QLatin1Char('0'))
                          .arg(line)
                          .arg(qlonglong(bad) + 1));
}

} // namespace qv
