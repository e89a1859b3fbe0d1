#include "tables/import/input_source_utf8.h"

#include "tables/import/import_error.h"
#include "tables/import/row_conversion.h"

#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// The first malformed sequence that starts in [from, to) of p[0, n); a sequence that starts there
// may run past `to`.
std::ptrdiff_t firstInvalidIn(const unsigned char *p, std::ptrdiff_t n, std::ptrdiff_t from, std::ptrdiff_t to)
{
    std::ptrdiff_t i = from;
    while (i < to) {
        // ASCII runs dominate real files: check eight bytes at a time.
        while (i + 8 <= to) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= to)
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

// Below this a file is checked on the calling thread alone.
constexpr std::ptrdiff_t kParallelBytes = std::ptrdiff_t(16) << 20;

} // namespace

std::ptrdiff_t firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::ptrdiff_t n = bytes.size();
    const int threads = std::max(1, QThread::idealThreadCount());
    if (n < kParallelBytes || threads == 1)
        return firstInvalidIn(p, n, 0, n);
    // Stretches checked side by side, each from a byte that starts a character: UTF-8 resumes at
    // any byte that is not a continuation byte, so each stretch reads its sequences as one pass
    // from the start would, up to the first malformed one, and the earliest stretch's is the one.
    // Continuation bytes at a cut belong to the stretch before it, which reports them if they are
    // stray.
    const int parts = int(std::min<std::ptrdiff_t>(threads, n / (kParallelBytes / 4)));
    std::vector<std::ptrdiff_t> cuts(std::size_t(parts) + 1, n);
    cuts[0] = 0;
    for (int k = 1; k < parts; ++k) {
        std::ptrdiff_t at = n / parts * k;
        for (int back = 0; back < 3 && at < n && (p[at] & 0xC0) == 0x80; ++back)
            ++at;
        cuts[std::size_t(k)] = std::max(at, cuts[std::size_t(k) - 1]);
    }
    std::vector<std::ptrdiff_t> found(std::size_t(parts), -1);
    forEachSideBySide(std::size_t(parts), [&](std::size_t k) {
        found[k] = firstInvalidIn(p, n, cuts[k], cuts[k + 1]);
    });
    for (const std::ptrdiff_t at : found)
        if (at >= 0)
            return at;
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
