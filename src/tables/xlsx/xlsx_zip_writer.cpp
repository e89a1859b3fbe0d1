/*
 * Builds a ZIP archive in memory from named parts. deflatePiece compresses one stretch of a part
 * without touching a writer; add puts a local header before the deflated pieces and remembers an
 * Entry, from which finishParts writes the central directory. Small records gather in m_out and
 * move to m_parts before large pieces are appended, so m_parts keeps file order and position()
 * gives true offsets. Parts must be added before finishParts, which empties the writer.
 */
#include "tables/xlsx/xlsx_zip_writer.h"

#include <QDateTime>

#include <zlib.h>

#include <limits>
#include <new>

namespace qv::xlsx_writer_internal {

namespace {

// Workbook XML deflates about ten to one at this level in a fraction of the time of the default
// level; the archive stays within a third of the default level's size.
constexpr int kDeflateLevel = 1;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

// ZIP fields are little-endian whatever the host, hence the shifts: 0x0800 goes out as 00 08.
// Higher bits are dropped.
void put16(QByteArray &out, std::uint32_t v)
{
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    out.append(b, 2);
}

void put32(QByteArray &out, std::uint64_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

// The low half goes first to keep the eight bytes little-endian.
void put64(QByteArray &out, std::uint64_t v)
{
    put32(out, v & kMax32);
    put32(out, v >> 32);
}

} // namespace

DeflatedPiece deflatePiece(const char *plain, std::size_t size, bool last, QByteArray &scratch)
{
    DeflatedPiece piece;
    piece.plainSize = size;
    piece.crc = std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(plain), size));
    z_stream z{};
    // Negative window bits give raw deflate without zlib's header and trailer, which ZIP entries
    // must not contain and which would break the joining of pieces.
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    // deflateBound covers a finished stream; a sync flush adds its empty block of five bytes.
    const std::size_t bound = std::size_t(deflateBound(&z, uLong(size))) + 16;
    // The room only grows, so it may be larger than this piece needs; the output limit is
    // therefore taken from `bound`, not from its size.
    if (scratch.size() < qsizetype(bound))
        scratch.resize(qsizetype(bound));
    z.next_out = reinterpret_cast<Bytef *>(scratch.data());
    z.avail_out = uInt(bound);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain));
    // zlib takes at most 4 GiB in one call.
    std::size_t left = size;
    int rc = Z_OK;
    // The body runs at least once, so that an empty last piece still yields a finished, empty
    // stream.
    do {
        const std::size_t step = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
        z.avail_in = uInt(step);
        left -= step;
        // Only the final step flushes. Z_FINISH sets the end-of-stream mark, so using it on an
        // earlier piece would make readers stop there.
        const int flush = left > 0 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        rc = deflate(&z, flush);
    } while (left > 0 && rc == Z_OK);
    // A sync flush can return Z_OK with input left over when the output is full, hence the extra
    // test of avail_in.
    const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
    const std::size_t written = bound - z.avail_out;
    // Called before the check so that zlib's state is freed on the throwing path too.
    deflateEnd(&z);
    if (!done)
        throw std::bad_alloc(); // the output was sized by deflateBound: only memory can fail
    piece.data = QByteArray(scratch.constData(), qsizetype(written));
    return piece;
}

ZipWriter::ZipWriter()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // The year is stored as an offset from 1980 in the top seven bits, so an earlier clock is
    // raised to 1980 rather than going negative.
    m_dosDate = std::uint16_t(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    // Seconds are kept in steps of two to fit five bits: 14:30:21 becomes 14 << 11 | 30 << 5 | 10
    // = 29642.
    m_dosTime = std::uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

void ZipWriter::add(const std::string &name, const QByteArray &plain)
{
    std::vector<DeflatedPiece> pieces;
    QByteArray scratch;
    pieces.push_back(deflatePiece(plain.constData(), std::size_t(plain.size()), true, scratch));
    add(name, std::move(pieces));
}

QByteArray joinParts(std::vector<QByteArray> &&parts)
{
    // Summing first lets one reservation hold everything, so no append has to move the bytes
    // already gathered.
    qsizetype total = 0;
    for (const QByteArray &part : parts)
        total += part.size();
    QByteArray out;
    out.reserve(total);
    for (QByteArray &part : parts) {
        out.append(part);
        part = QByteArray();
    }
    parts.clear();
    return out;
}

void ZipWriter::flushRecords()
{
    // Leaves position() unchanged: the bytes only pass from m_out's share of the sum to m_written.
    if (m_out.isEmpty())
        return;
    m_written += std::uint64_t(m_out.size());
    m_parts.push_back(std::move(m_out));
    m_out = QByteArray();
}

void ZipWriter::add(const std::string &name, std::vector<DeflatedPiece> &&pieces)
{
    // The offset is taken before the header is written, because the central directory must point
    // at the local header, not at the data.
    Entry e{name, 0, 0, 0, position()};
    for (const DeflatedPiece &p : pieces) {
        // Gives the CRC of the joined plain bytes without reading them again; the initial 0 is the
        // CRC of no bytes. Pieces must come in order.
        e.crc = std::uint32_t(crc32_combine(e.crc, p.crc, z_off_t(p.plainSize)));
        e.compressed += std::uint64_t(p.data.size());
        e.plain += p.plainSize;
    }
    writeLocalHeader(e);
    // The header has to enter m_parts before the data it describes.
    flushRecords();
    for (DeflatedPiece &p : pieces) {
        m_written += std::uint64_t(p.data.size());
        m_parts.push_back(std::move(p.data));
        p.data = QByteArray();
    }
    m_entries.push_back(std::move(e));
}

void ZipWriter::writeLocalHeader(const Entry &e)
{
    // The comparison includes 0xFFFFFFFF itself, since that value in a classic field means "see
    // the zip64 field".
    const bool zip64 = e.plain >= kMax32 || e.compressed >= kMax32;
    put32(m_out, 0x04034b50);
    put16(m_out, zip64 ? 45 : 20); // version needed
    put16(m_out, 0x0800);          // names are UTF-8
    put16(m_out, 8);               // deflate
    put16(m_out, m_dosTime);
    put16(m_out, m_dosDate);
    put32(m_out, e.crc);
    put32(m_out, zip64 ? kMax32 : e.compressed);
    put32(m_out, zip64 ? kMax32 : e.plain);
    put16(m_out, std::uint32_t(e.name.size()));
    // Two bytes of tag, two of length and two 8-byte sizes. A local header carries both sizes even
    // when only one is too large.
    put16(m_out, zip64 ? 20 : 0);
    m_out.append(e.name.data(), qsizetype(e.name.size()));
    if (zip64) {
        put16(m_out, 0x0001);
        put16(m_out, 16);
        put64(m_out, e.plain);
        put64(m_out, e.compressed);
    }
}

std::vector<QByteArray> ZipWriter::finishParts()
{
    const std::uint64_t dirStart = position();
    for (const Entry &e : m_entries) {
        // Unlike the local header, this lists only the values that do not fit, in the fixed order
        // plain, compressed, offset. With only `plain` too large it holds 8 bytes, and the extra
        // length written below is 12.
        QByteArray extra;
        if (e.plain >= kMax32)
            put64(extra, e.plain);
        if (e.compressed >= kMax32)
            put64(extra, e.compressed);
        if (e.offset >= kMax32)
            put64(extra, e.offset);
        put32(m_out, 0x02014b50);
        put16(m_out, extra.isEmpty() ? 20 : 45); // made by
        put16(m_out, extra.isEmpty() ? 20 : 45); // needed
        put16(m_out, 0x0800);
        put16(m_out, 8);
        put16(m_out, m_dosTime);
        put16(m_out, m_dosDate);
        put32(m_out, e.crc);
        put32(m_out, std::min(e.compressed, kMax32));
        put32(m_out, std::min(e.plain, kMax32));
        put16(m_out, std::uint32_t(e.name.size()));
        put16(m_out, extra.isEmpty() ? 0 : std::uint32_t(extra.size() + 4));
        put16(m_out, 0); // comment
        put16(m_out, 0); // disk
        put16(m_out, 0); // internal attributes
        put32(m_out, 0); // external attributes
        put32(m_out, std::min(e.offset, kMax32));
        m_out.append(e.name.data(), qsizetype(e.name.size()));
        if (!extra.isEmpty()) {
            put16(m_out, 0x0001);
            put16(m_out, std::uint32_t(extra.size()));
            m_out.append(extra);
        }
    }
    // Taken before the end records, so that the size covers the directory alone; it is also where
    // a zip64 end record starts, which the locator needs.
    const std::uint64_t dirEnd = position();
    const std::uint64_t dirSize = dirEnd - dirStart;
    const std::uint64_t count = m_entries.size();
    if (count >= 0xFFFF || dirStart >= kMax32 || dirSize >= kMax32) {
        put32(m_out, 0x06064b50); // zip64 end of central directory
        // The record's size without its first 12 bytes, the signature and this field: 56 - 12.
        put64(m_out, 44);
        put16(m_out, 45);
        put16(m_out, 45);
        put32(m_out, 0);
        put32(m_out, 0);
        put64(m_out, count);
        put64(m_out, count);
        put64(m_out, dirSize);
        put64(m_out, dirStart);
        put32(m_out, 0x07064b50); // its locator
        put32(m_out, 0);
        put64(m_out, dirEnd);
        put32(m_out, 1);
    }
    put32(m_out, 0x06054b50);
    put16(m_out, 0);
    put16(m_out, 0);
    // With 70000 entries this reads 65535, which sends readers to the zip64 record for the real
    // count.
    put16(m_out, std::uint32_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put16(m_out, std::uint32_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put32(m_out, std::min(dirSize, kMax32));
    put32(m_out, std::min(dirStart, kMax32));
    put16(m_out, 0);
    m_entries.clear();
    flushRecords();
    m_written = 0;
    // A member is not moved by a plain return; without std::move the list would be copied.
    return std::move(m_parts);
}

} // namespace qv::xlsx_writer_internal
