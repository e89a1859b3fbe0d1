#include "tables/xlsx/xlsx_reader_internal.h"

#include "tables/xlsx/xlsx_markup_scanner.h"
#include "tables/xlsx/xlsx_sheet_handler.h"
#include "tables/xlsx/xlsx_sheet_sinks.h"

#include "core/datetime/serial_date.h"
#include "core/model/pipeline_input.h"
#include "tables/import/row_conversion.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/memory/heap_reserve.h"

#include <QDateTime>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace qv::xlsx_reader_internal {

// A pipeline takes as many input columns as the widest sheet gives, and no document more.
static_assert(MaxColumns == kMaxInputColumns);

QString cellRef(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

bool parseCellRef(const char *ref, int &col, int &row)
{
    const char *p = ref;
    long c = 0;
    int letters = 0;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + ((*p & ~0x20) - 'A' + 1);
        ++p;
        if (++letters > 3)
            return false;
    }
    if (letters == 0 || c > MaxColumns)
        return false;
    col = int(c - 1);
    row = -1;
    if (*p == 0)
        return true;
    long r = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        ++p;
        if (++digits > 7)
            return false;
    }
    if (*p != 0 || digits == 0 || r < 1 || r > MaxRows)
        return false;
    row = int(r - 1);
    return true;
}

std::optional<double> isoToSerial(const std::string &text, bool date1904)
{
    const QString s = QString::fromUtf8(text).trimmed();
    // A text without an offset is a wall-clock time: read on the UTC clock, which skips no hour, so a
    // time the machine's zone skips stays as written.
    QDateTime dt = QDateTime::fromString(s + u'Z', Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        dt = QDateTime(d, QTime(0, 0), Qt::UTC);
    }
    const qint64 day = dt.date().toJulianDay();
    const double days = date1904 ? double(day - QDate(1904, 1, 1).toJulianDay())
                                 : double(serialDayOf(day - QDate(1970, 1, 1).toJulianDay()));
    const double time = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days + time;
}

bool serialInRange(double serial, bool date1904)
{
    // Serial 0 of the 1904 date system is serial 1462 of the 1900 one.
    constexpr double kDays1904 = 1462;
    return bool(serialToDateTime(date1904 ? serial + kDays1904 : serial));
}

void tooManyCells(std::int64_t maxCells)
{
    throw ImportError(
        QStringLiteral("The XLSX workbook is too large to read: its sheets hold more than %1 cells.").arg(maxCells));
}

namespace {

// The most memory readied ahead for one sheet's cells (bytes).
constexpr std::int64_t kMaxHeapReserve = std::int64_t(256) << 20;

// The fewest bytes of sheet XML that hold one cell with a value: <c><v>1</v></c>.
constexpr std::int64_t kMinValueCellBytes = 15;

// Counts the value elements of a sheet part (a <v> with something in it, an <is>) as its bytes
// inflate, without building a cell, and stops once the count passes `stopPast`. Every cell they
// stand for would be held, so the count is at most the cells the sheet holds: a value element
// outside a cell, which no program writes, counts too.
std::int64_t countValueCells(Archive &zip, const std::string &part, std::int64_t stopPast)
{
    std::int64_t count = 0;
    std::string window;
    zip.read(
        part,
        [&](const char *data, size_t n) {
            window.append(data, n);
            const char *begin = window.data();
            const char *end = begin + window.size();
            const char *p = begin;
            const char *unexamined = end;
            while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p))))) {
                if (end - p < 4) {
                    unexamined = p;
                    break;
                }
                if (p[1] == 'v' && p[2] == '>') {
                    const char next = p[3];
                    count += next != '<' && next != ' ' && next != '\t' && next != '\r' && next != '\n' ? 1 : 0;
                } else if (p[1] == 'i' && p[2] == 's' && p[3] == '>') {
                    ++count;
                }
                ++p;
            }
            window.erase(0, std::size_t(unexamined - begin));
            return count <= stopPast;
        },
        true);
    return count;
}

// A stretch of sheet data read on a worker: its cells, and whether they are what a read of the
// whole part would hold there.
template <class Sink>
struct Stretch {
    Stretch(const SheetHandler<Sink> &like, const typename Sink::Strings &strings, const QString &name,
            std::int64_t cellBudget, bool later)
        : budget(cellBudget), handler(like, Sink(sheet, strings), budget, later)
    {
        sheet.name = name;
    }
    typename Sink::Target sheet;
    std::int64_t budget;
    SheetHandler<Sink> handler;
    bool read = false;
};

// Reads a sheet part with the markup scanner into `main`. The inflated bytes are cut after a row's
// end tag into stretches of about `stretchBytes`, which workers scan side by side while the part
// inflates; their cells are joined in order, and what follows the sheet data is read last. A part
// too small to cut is scanned whole. False when the scanner gave up or the stretches cannot be
// joined as one read would have met them: the caller then reads the part with expat.
template <class Sink>
bool scanSheetPart(Archive &zip, const std::string &part, typename Sink::Target &sheet,
                   const typename Sink::Strings &strings, SheetHandler<Sink> &main, std::size_t stretchBytes,
                   bool &found)
{
    using Result = MarkupScanner::Result;
    std::string pending; // inflated and not yet handed on
    std::size_t headTriedAt = 0;
    bool headRead = false;
    MarkupScanner head = MarkupScanner::document(&main);
    std::optional<MarkupScanner> rows; // the namespaces in force in the sheet data
    std::string rowEnd;
    std::atomic<bool> abandoned{false};
    std::vector<QFuture<std::shared_ptr<Stretch<Sink>>>> stretches;
    // Stretches refer to what lives here: every one ends before this function does.
    struct Join {
        std::vector<QFuture<std::shared_ptr<Stretch<Sink>>>> &futures;
        ~Join()
        {
            // Only the wait: a stretch's failure, which Qt throws again from every wait, was met
            // where its result was taken, or is moot while this frame unwinds.
            for (auto &f : futures) {
                try {
                    f.waitForFinished();
                } catch (...) {
                }
            }
        }
    } join{stretches};
    // Enough stretches ahead to keep every worker busy while the part inflates on this thread.
    const std::size_t ahead = std::size_t(std::max(2, QThread::idealThreadCount() + 2));
    const auto scanStretch = [&](std::string bytes, bool later) {
        auto stretch = std::make_shared<Stretch<Sink>>(main, strings, sheet.name, main.budget(), later);
        if (abandoned.load(std::memory_order_relaxed))
            return stretch;
        try {
            // The model's cells take about as much heap as the XML they come from.
            const HeapReserve reserve(Sink::kCellsOnHeap ? bytes.size() : 0);
            stretch->handler.sink().reserveForBytes(bytes.size());
            MarkupScanner scanner = MarkupScanner::fragment(*rows, &stretch->handler);
            scanner.refuseSheetData();
            const char *p = bytes.data();
            stretch->read = scanner.scan(p, p + bytes.size(), true) == Result::done
                && !stretch->handler.needsWhatCameBefore();
            stretch->handler.sink().endStretch();
        } catch (const std::exception &) {
            stretch->read = false;
        }
        if (!stretch->read)
            abandoned.store(true, std::memory_order_relaxed);
        return stretch;
    };
    // Finished stretches join the sheet in order as the part inflates, so that only the few not yet
    // joined hold their rows apart. False when one cannot join.
    std::size_t joined = 0;
    const auto joinFinished = [&](bool all) {
        for (; joined < stretches.size() && (all || stretches[joined].isFinished()); ++joined) {
            stretches[joined].waitForFinished(); // runs a stretch no worker has taken yet here
            const std::shared_ptr<Stretch<Sink>> stretch = stretches[joined].result();
            if (!stretch->read || !main.absorb(std::move(stretch->handler)))
                return false;
        }
        return true;
    };
    const auto handOn = [&](std::string bytes) {
        // Stretches read ahead of the oldest one still scanning only wait, holding their bytes.
        if (stretches.size() >= ahead)
            stretches[stretches.size() - ahead].waitForFinished();
        const bool later = !stretches.empty();
        stretches.push_back(QtConcurrent::run(&conversionPool(), scanStretch, std::move(bytes), later));
        return joinFinished(false);
    };
    const auto findHead = [&]() {
        // The first look only finds where the sheet data starts; the handler then reads up to there.
        MarkupScanner probe = MarkupScanner::document(nullptr);
        const char *p = pending.data();
        const Result r = probe.scan(p, pending.data() + pending.size(), false, true);
        if (r == Result::needMore)
            return true;
        const char *q = pending.data();
        if (r != Result::stopped || head.scan(q, p, false, true) != Result::stopped || q != p || !main.atRest())
            return false;
        head.detach();
        rows = MarkupScanner::fragment(head, nullptr);
        rowEnd = "</" + head.sheetDataPrefix() + "row>";
        pending.erase(0, std::size_t(p - pending.data()));
        headRead = true;
        return true;
    };
    // A fault of the inflater is met again by the plain read, which names it.
    found = zip.readFast(part, [&](const char *data, size_t n) {
        if (abandoned.load(std::memory_order_relaxed))
            return false;
        pending.append(data, n);
        if (!headRead) {
            if (pending.size() < stretchBytes || pending.size() < 2 * headTriedAt)
                return true;
            headTriedAt = pending.size();
            if (!findHead()) {
                abandoned = true;
                return false;
            }
            if (!headRead)
                return true;
        }
        while (pending.size() >= stretchBytes) {
            // The first row end that ends at stretchBytes or past it.
            const std::size_t at = pending.find(rowEnd, std::max(stretchBytes, rowEnd.size()) - rowEnd.size());
            if (at == std::string::npos)
                break;
            const std::size_t cut = at + rowEnd.size();
            std::string bytes = std::move(pending);
            pending.reserve(stretchBytes + (std::size_t(1) << 17));
            pending.assign(bytes, cut);
            bytes.resize(cut);
            if (!handOn(std::move(bytes))) {
                abandoned = true;
                return false;
            }
        }
        return true;
    });
    if (!found || abandoned)
        return false;
    if (!headRead) {
        const char *p = pending.data();
        return head.scan(p, pending.data() + pending.size(), true) == Result::done;
    }
    const std::size_t dataEnd = pending.find("</" + head.sheetDataPrefix() + "sheetData");
    if (dataEnd == std::string::npos)
        return false;
    std::string rest = pending.substr(dataEnd);
    pending.resize(dataEnd);
    if (!handOn(std::move(pending)) || !joinFinished(true))
        return false;
    const char *p = rest.data();
    return head.scan(p, rest.data() + rest.size(), true) == Result::done;
}

} // namespace

template <class Sink>
bool readSheetPart(Archive &zip, const std::string &part, typename Sink::Target &sheet,
                   const typename Sink::Strings &strings, const SheetFacts &facts, std::int64_t &cellBudget,
                   const SheetReading &how)
{
    // A part large enough to hold more cells than are left to take is counted first, so that a
    // sheet of too many cells is refused before its cells take memory and time.
    const std::int64_t declared = zip.declaredSize(part);
    if ((declared < 0 || declared / kMinValueCellBytes > cellBudget)
        && countValueCells(zip, part, cellBudget) > cellBudget)
        tooManyCells(facts.maxCells);
    if (how.scanner) {
        const std::int64_t inflatedBefore = zip.inflatedTotal();
        SheetHandler<Sink> h(Sink(sheet, strings), sheet.name, facts, cellBudget);
        bool found = true;
        bool read = false;
        try {
            read = scanSheetPart(zip, part, sheet, strings, h, how.stretchBytes, found);
        } catch (const ImportError &) {
            read = false; // what a plain read meets first is what it reports
        }
        if (!found)
            return false;
        if (read) {
            h.finish();
            return true;
        }
        const QString name = sheet.name;
        sheet = typename Sink::Target();
        sheet.name = name;
        zip.rewindInflatedTotal(inflatedBefore);
    }
    // The model's cells are many small allocations that together take about as much memory as the
    // sheet's XML; mapping that memory in ahead saves trapping into the kernel for each fresh page.
    const HeapReserve reserve(
        Sink::kCellsOnHeap ? std::size_t(std::min<std::int64_t>(zip.plausibleSize(part), kMaxHeapReserve)) : 0);
    SheetHandler<Sink> h(Sink(sheet, strings), sheet.name, facts, cellBudget);
    if (!parsePart(zip, part, h))
        return false;
    h.finish();
    return true;
}

template bool readSheetPart<ModelSink>(Archive &, const std::string &, Sheet &, const ModelSink::Strings &,
                                       const SheetFacts &, std::int64_t &, const SheetReading &);
template bool readSheetPart<CellsSink>(Archive &, const std::string &, SheetCells &, const CellsSink::Strings &,
                                       const SheetFacts &, std::int64_t &, const SheetReading &);

} // namespace qv::xlsx_reader_internal
