/*
 * Streams the parts of a ZIP archive held in memory to a callback, chunk by chunk, while holding
 * what they inflate to a cap. One path lets libzip inflate; the other takes the raw deflate data
 * from libzip, inflates it with ISA-L, and falls back on the first for a part that does not
 * qualify. Both test the declared size before inflating and check each chunk's count before
 * handing it on, against a running total that lives in the object and spans its reads.
 */
#include "tables/xlsx/xlsx_reader_internal.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <memory>

namespace qv::xlsx_reader_internal {

Archive::Archive(QByteArrayView bytes, const XlsxReadLimits &limits) : m_limits(limits)
{
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer with the caller, and libzip reads from it in place, so the bytes
    // must outlive this object.
    zip_source_t *src = zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &err);
    if (!src)
        corrupt(QString::fromUtf8(zip_error_strerror(&err)));
    m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!m_zip) {
        // A failed open leaves the source with the caller, while a successful one hands it to the
        // archive. It is freed here because no destructor runs once the constructor throws, and
        // the message is copied before err is released.
        zip_source_free(src);
        const QString msg = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        corrupt(QStringLiteral("its ZIP structure cannot be read (%1)").arg(msg));
    }
    zip_error_fini(&err);
}

Archive::~Archive()
{
    // Discarding closes the archive without trying to write it, and releases the source with it.
    if (m_zip)
        zip_discard(m_zip);
}

bool Archive::read(const std::string &name, const std::function<bool(const char *, size_t)> &sink, bool survey)
{
    const zip_int64_t idx = locate(name);
    if (idx < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
        && st.encryption_method != ZIP_EM_NONE)
        encrypted();
    zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(idx), 0);
    if (!f) {
        zip_error_t *e = zip_get_error(m_zip);
        if (zip_error_code_zip(e) == ZIP_ER_NOPASSWD || zip_error_code_zip(e) == ZIP_ER_WRONGPASSWD)
            encrypted();
        corrupt(QStringLiteral("the part %1 cannot be opened (%2)")
                    .arg(QString::fromStdString(name), QString::fromUtf8(zip_error_strerror(e))));
    }
    // Closes the part however the loop is left, also when the sink or a size check throws.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> guard(f, zip_fclose);
    checkDeclared(st, survey);
    std::int64_t inflated = 0;
    std::vector<char> buf(1 << 16);
    while (true) {
        const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0)
            corrupt(
                QStringLiteral("the part %1 cannot be decompressed (%2)")
                    .arg(QString::fromStdString(name), QString::fromUtf8(zip_error_strerror(zip_file_get_error(f)))));
        if (n == 0)
            break;
        // Counted before the sink sees it, so a chunk that breaks a limit is not handed on.
        countInflated(name, st, n, inflated, survey);
        // A sink that has enough ends the read early; the result is still true, because the part
        // exists.
        if (!sink(buf.data(), size_t(n)))
            break;
    }
    return true;
}

void Archive::checkDeclared(const zip_stat_t &st, bool survey) const
{
    // The archive's directory says how large the part is once inflated: a part that would pass the
    // cap is refused before any of it is inflated, and one that inflates past what it declared is
    // damaged, so the declared size bounds every part read.
    const std::int64_t declared = std::int64_t(st.size);
    // Compared as unsigned, since a size of 2^63 or more would turn negative in declared. The sum
    // below is reached only for a size within the cap: with a cap of 1024 MiB and 600 MiB already
    // counted, a part of 500 MiB is refused, but a survey of it passes.
    const bool sized = (st.valid & ZIP_STAT_SIZE) && st.size <= zip_uint64_t(m_limits.maxDecompressedBytes);
    if ((st.valid & ZIP_STAT_SIZE) && (!sized || (!survey && m_total + declared > m_limits.maxDecompressedBytes)))
        tooLarge();
}

void Archive::countInflated(const std::string &name, const zip_stat_t &st, std::int64_t n, std::int64_t &inflated,
                            bool survey)
{
    const std::int64_t declared = std::int64_t(st.size);
    const bool sized = (st.valid & ZIP_STAT_SIZE) && st.size <= zip_uint64_t(m_limits.maxDecompressedBytes);
    if (!survey)
        m_total += n;
    inflated += n;
    if (m_total > m_limits.maxDecompressedBytes)
        tooLarge();
    // A part declaring 100,000 bytes that arrives in chunks of 65,536 passes at the first and
    // fails at the second, with 131,072 inflated.
    if (sized && inflated > declared)
        corrupt(QStringLiteral("the part %1 holds more than the %2 bytes it declares")
                    .arg(QString::fromStdString(name))
                    .arg(declared));
}

bool Archive::readFast(const std::string &name, const std::function<bool(const char *, size_t)> &sink)
{
    const zip_int64_t idx = locate(name);
    if (idx < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    // Compressed data comes from libzip without a check of the inflated bytes, so the size and
    // checksum must be known for this method to check them itself.
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    zip_file_t *f = nullptr;
    if (zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) == 0 && (st.valid & kNeeded) == kNeeded
        && st.comp_method == ZIP_CM_DEFLATE && st.encryption_method == ZIP_EM_NONE)
        f = zip_fopen_index(m_zip, zip_uint64_t(idx), ZIP_FL_COMPRESSED);
    if (!f)
        return read(name, sink); // a part stored as it is, or one whose fault read() names
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> guard(f, zip_fclose);
    checkDeclared(st, false);
    const auto fault = [&name]() {
        corrupt(QStringLiteral("the part %1 cannot be decompressed").arg(QString::fromStdString(name)));
    };
    auto state = std::make_unique<inflate_state>();
    // The initial state expects raw deflate data with no header around it, which is how a ZIP
    // archive stores a part.
    isal_inflate_init(state.get());
    std::vector<unsigned char> in(std::size_t(1) << 18);
    std::vector<unsigned char> out(std::size_t(1) << 16);
    bool inputEnded = false;
    std::uint32_t crc = 0;
    std::int64_t inflated = 0;
    // The end of the last block ends the loop, not the end of the input: the inflater can still
    // hold output when its input is used up, and is then called again for the rest.
    while (state->block_state != ISAL_BLOCK_FINISH) {
        if (state->avail_in == 0 && !inputEnded) {
            const zip_int64_t n = zip_fread(f, in.data(), in.size());
            if (n < 0)
                fault();
            inputEnded = n == 0;
            state->next_in = in.data();
            state->avail_in = std::uint32_t(n);
        }
        state->next_out = out.data();
        state->avail_out = std::uint32_t(out.size());
        const std::uint32_t availBefore = state->avail_in;
        if (isal_inflate(state.get()) < 0)
            fault();
        const std::size_t n = out.size() - state->avail_out;
        // No output is normal while input is still being consumed, as when a block header is split
        // over two refills. When neither moves, the loop would otherwise spin forever.
        if (n == 0 && state->block_state != ISAL_BLOCK_FINISH && state->avail_in == availBefore
            && (inputEnded || availBefore != 0))
            fault(); // no progress: the stream ends before its last block does
        if (n == 0)
            continue;
        // The checksum is carried from chunk to chunk, so it covers the whole part whatever the
        // chunk sizes.
        crc = crc32_gzip_refl(crc, out.data(), n);
        countInflated(name, st, std::int64_t(n), inflated, false);
        // Leaving here skips the checksum comparison, since the stored value says nothing about a
        // prefix of the part.
        if (!sink(reinterpret_cast<const char *>(out.data()), n))
            return true;
    }
    // The sink has had all the bytes by now, so a caller that catches this error must drop what it
    // built from them.
    if (crc != st.crc)
        fault();
    return true;
}

void Archive::tooLarge() const
{
    // The division gives whole units: the default cap of 1 GiB shows as 1024 MB.
    throw ImportError(QStringLiteral("The XLSX workbook is too large to read: its contents exceed %1 MB once "
                                     "decompressed.")
                          .arg(m_limits.maxDecompressedBytes / (1024 * 1024)));
}

std::int64_t Archive::declaredSize(const std::string &name) const
{
    const zip_int64_t idx = locate(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (idx < 0 || zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return -1;
    // Clamped before the cast, so that a huge size cannot turn negative and pass for the -1 of an
    // absent part.
    return std::int64_t(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX)));
}

std::int64_t Archive::plausibleSize(const std::string &name) const
{
    // Sheet XML compresses about 5 to 10 times; a part claiming far more is not taken at its word.
    constexpr zip_uint64_t kMaxRatio = 16;
    const zip_int64_t idx = locate(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (idx < 0 || zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || !(st.valid & ZIP_STAT_COMP_SIZE))
        return 0;
    // A part of 1 MiB compressed that claims 500 MiB gives 16 MiB here; one that claims 8 MiB
    // gives 8 MiB. The cap then bounds either result.
    const zip_uint64_t size = std::min(st.size, st.comp_size * kMaxRatio);
    return std::int64_t(std::min<zip_uint64_t>(size, zip_uint64_t(m_limits.maxDecompressedBytes)));
}

// A name not found gives -1, which has to be tested before the index is cast to unsigned for the
// other libzip calls.
zip_int64_t Archive::locate(const std::string &name) const
{
    // Part names are compared without regard to letter case.
    return zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
}

} // namespace qv::xlsx_reader_internal
