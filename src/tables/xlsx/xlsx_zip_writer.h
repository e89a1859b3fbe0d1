#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::xlsx_writer_internal {

// A part deflated in pieces: raw deflate data whose pieces end on a byte boundary (each a flushed
// stream of its own, the last one finished), so that the pieces joined are one deflate stream.
struct DeflatedPiece {
    QByteArray data;
    std::uint32_t crc = 0;        // CRC-32 of the piece's uncompressed bytes
    std::uint64_t plainSize = 0;  // its uncompressed bytes
};

// Deflates `plain` as one piece; `last` finishes the stream, otherwise it ends with a sync flush.
// `scratch` is room for the deflater's output, reused from piece to piece so that its pages are
// not mapped afresh each time; the piece holds a copy of just what was written.
DeflatedPiece deflatePiece(const char *plain, std::size_t size, bool last, QByteArray &scratch);

// The pieces of a file joined in order into one array, each given back as it is copied.
QByteArray joinParts(std::vector<QByteArray> &&parts);

// Builds a ZIP archive in memory, entry after entry, with zip64 records where an entry's sizes or
// offset, or the number of entries, pass what the classic records hold. The archive is kept as the
// pieces it was made of, so that a large entry's deflated pieces are never copied into one array
// beside themselves: a file is written from the pieces one after another.
class ZipWriter {
public:
    ZipWriter();

    // A small part, deflated whole.
    void add(const std::string &name, const QByteArray &plain);
    // A part deflated in pieces, in order; their CRC-32s are combined into the entry's.
    void add(const std::string &name, std::vector<DeflatedPiece> &&pieces);

    // The archive, with its central directory, as consecutive pieces; the writer is spent afterwards.
    std::vector<QByteArray> finishParts();
    // The same joined into one array.
    QByteArray finish() { return joinParts(finishParts()); }

private:
    struct Entry {
        std::string name;
        std::uint32_t crc;
        std::uint64_t compressed;
        std::uint64_t plain;
        std::uint64_t offset;
    };
    void writeLocalHeader(const Entry &e);
    // The archive's bytes so far.
    std::uint64_t position() const { return m_written + std::uint64_t(m_out.size()); }
    // Ends the piece of small records under way.
    void flushRecords();

    std::vector<QByteArray> m_parts;
    std::uint64_t m_written = 0; // bytes in m_parts
    QByteArray m_out;            // the small records after them
    std::vector<Entry> m_entries;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
};

} // namespace qv::xlsx_writer_internal
