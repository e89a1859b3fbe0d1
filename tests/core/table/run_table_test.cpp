#include "core/table/run_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <memory>
#include <set>
#include <thread>

using namespace qv;

namespace {

FormulaValue T(const char *s)
{
    return FormulaValue::text(QString::fromUtf8(s));
}

// The kind and text of a cell, so that 1 and 1.0, "" and no value tell apart.
QString shown(const FormulaValue &v)
{
    if (v.isEmpty())
        return QStringLiteral("<none>");
    return QString::number(int(v.kind())) + u':' + plainText(v);
}

QStringList columnOf(const RunTable &t, std::size_t c)
{
    QStringList out;
    for (std::size_t r = 0; r < t.rowCount(); ++r)
        out << shown(t.cell(r, c));
    return out;
}

} // namespace

TEST(RunTable, ColumnsKeepTheirKindsAndReadBackExactly)
{
    const FormulaValue utc = FormulaValue::dateTime(86'400'000'000, true);
    const FormulaValue local = FormulaValue::dateTime(5, false);
    const std::vector<std::vector<FormulaValue>> rows = {
        {FormulaValue::real(1.5), FormulaValue::integer(7), utc, FormulaValue::boolean(true), T("a")},
        {FormulaValue::real(-0.0), FormulaValue::integer(-1), utc, FormulaValue::boolean(false), T("")},
        {FormulaValue(), FormulaValue(), FormulaValue(), FormulaValue(), FormulaValue()},
        // Other kinds than the column's: kept as they are, beside the typed cells.
        {T("#ERROR"), FormulaValue::real(7), local, T("yes"), FormulaValue::list({FormulaValue::integer(1)})},
        {T(""), FormulaValue::integer(3), FormulaValue::dateTime(9, true), FormulaValue::boolean(true), T("a")},
    };
    const RunTable t = RunTable::fromRows(rows);
    ASSERT_EQ(t.rowCount(), rows.size());
    ASSERT_EQ(t.columnCount(), 5u);
    EXPECT_EQ(t.column(0).storage(), TableColumn::Storage::real);
    EXPECT_EQ(t.column(1).storage(), TableColumn::Storage::integer);
    EXPECT_EQ(t.column(2).storage(), TableColumn::Storage::dateTime);
    EXPECT_TRUE(t.column(2).utc());
    EXPECT_EQ(t.column(3).storage(), TableColumn::Storage::boolean);
    EXPECT_EQ(t.column(4).storage(), TableColumn::Storage::text);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 5; ++c) {
            const FormulaValue got = t.cell(r, c);
            EXPECT_EQ(got.kind(), rows[r][c].kind()) << r << "," << c;
            if (got.isList())
                EXPECT_EQ(got.listPointer(), rows[r][c].listPointer()) << "the same list";
            else
                EXPECT_TRUE(valuesEqual(got, rows[r][c])) << r << "," << c << " " << shown(got).toStdString();
        }
    EXPECT_TRUE(std::signbit(t.cell(1, 0).asReal()));
    EXPECT_FALSE(t.cell(3, 2).asDateTime().utc);
    // The empty text is a value; no value is another thing, in every kind of column.
    EXPECT_TRUE(t.column(0).isEmptyAt(2));
    EXPECT_FALSE(t.column(0).isEmptyAt(4));
    EXPECT_EQ(shown(t.cell(4, 0)), shown(T("")));
    EXPECT_EQ(shown(t.cell(1, 4)), shown(T("")));
    EXPECT_TRUE(t.cell(0, 9).isEmpty()) << "past the last column";
}

TEST(RunTable, WritesChangeKindsCellByCellAndAColumnOfManyOddCellsStaysExact)
{
    RunTable t;
    const std::size_t c = t.appendColumn();
    EXPECT_EQ(c, 0u);
    constexpr int n = 5000;
    for (int i = 0; i < n; ++i)
        t.appendRow({FormulaValue::real(i)});
    // Overwrite a cell with each kind in turn, then back to its column's kind.
    t.setCell(10, 0, T("x"));
    EXPECT_EQ(shown(t.cell(10, 0)), shown(T("x")));
    t.setCell(10, 0, FormulaValue());
    EXPECT_TRUE(t.cell(10, 0).isEmpty());
    t.setCell(10, 0, T(""));
    EXPECT_EQ(shown(t.cell(10, 0)), shown(T("")));
    t.setCell(10, 0, FormulaValue::real(2.5));
    EXPECT_EQ(shown(t.cell(10, 0)), shown(FormulaValue::real(2.5)));
    // Every other cell a text: the column turns generic and loses nothing.
    for (int i = 0; i < n; i += 2)
        t.setCell(std::size_t(i), 0, FormulaValue::text(QString::number(i)));
    EXPECT_EQ(t.column(0).storage(), TableColumn::Storage::generic);
    for (int i = 0; i < n; ++i) {
        const FormulaValue expected = i % 2 ? FormulaValue::real(i) : FormulaValue::text(QString::number(i));
        ASSERT_EQ(shown(t.cell(std::size_t(i), 0)), shown(expected)) << i;
    }
}

TEST(RunTable, SelectingRowsMovesCellsContextsAndExtraCellsTogether)
{
    RunTable t = RunTable::fromRows({{FormulaValue::real(0), T("a")},
                                     {T("odd"), T("b")},
                                     {FormulaValue(), T("")},
                                     {FormulaValue::real(3), FormulaValue::boolean(true)}});
    EXPECT_FALSE(t.hasExtraCells()) << "no room taken before a row has some";
    EXPECT_TRUE(t.context(1).empty());
    t.addContext(1, {QStringLiteral("p"), QStringLiteral("b")});
    ExtraCell extra;
    extra.plainValue = QStringLiteral("x3");
    t.setExtraCells(3, {extra});
    t.selectRows({3, 1, 1, 2});
    EXPECT_EQ(columnOf(t, 0), (QStringList{shown(FormulaValue::real(3)), shown(T("odd")), shown(T("odd")), "<none>"}));
    EXPECT_EQ(columnOf(t, 1),
              (QStringList{shown(FormulaValue::boolean(true)), shown(T("b")), shown(T("b")), shown(T(""))}));
    EXPECT_TRUE(t.context(0).empty());
    ASSERT_EQ(t.context(1).size(), 1u);
    EXPECT_EQ(t.context(2), t.context(1));
    ASSERT_EQ(t.extraCells(0).size(), 1u);
    EXPECT_EQ(t.extraCells(0)[0].plainValue, QStringLiteral("x3"));
    EXPECT_TRUE(t.extraCells(1).empty());

    const TableRow row = t.row(1);
    EXPECT_EQ(row.cellCount(), 2u);
    EXPECT_EQ(row.cell(1).asText(), QStringLiteral("b"));
    EXPECT_EQ(row.context().size(), 1u);
    const TableRow standalone({FormulaValue::integer(4)});
    EXPECT_EQ(standalone.cellCount(), 1u);
    EXPECT_EQ(TableRow().cellCount(), 0u);
}

// A filter's rows, kept by marks or by a rising list: every kind of storage and of odd cell over
// several words of bits, contexts and extra cells move down in place, and a column another table
// shares is copied instead, leaving that table as it was.
TEST(RunTable, KeepingRisingRowsCompactsInPlaceAndCopiesSharedColumns)
{
    const int n = 300;
    auto cellsOf = [](int r) {
        std::vector<FormulaValue> cells{
            r % 7 == 3 ? T("#ERROR") : r % 11 == 5 ? FormulaValue() : r % 13 == 6 ? T("") : FormulaValue::real(r + 0.5),
            FormulaValue::integer(r), FormulaValue::boolean(r % 3 == 0), FormulaValue::dateTime(r, true),
            r % 5 == 1 ? FormulaValue::real(r) : T(QByteArray::number(r % 17).constData()),
            r % 4 == 0 ? FormulaValue::list({FormulaValue::integer(r)}) : FormulaValue::real(-r)};
        if (r == 0)
            cells[4] = T("first"); // a text column, with reals as odd cells
        return cells;
    };
    std::vector<std::vector<FormulaValue>> rows;
    for (int r = 0; r < n; ++r)
        rows.push_back(cellsOf(r));
    RunTable source = RunTable::fromRows(rows);
    ASSERT_EQ(source.column(5).storage(), TableColumn::Storage::generic);
    for (int r = 0; r < n; r += 9)
        source.addContext(std::size_t(r), {QStringLiteral("p%1").arg(r), QStringLiteral("a")});
    for (int r = 1; r < n; r += 10) {
        ExtraCell extra;
        extra.plainValue = QString::number(r);
        source.setExtraCells(std::size_t(r), {extra});
    }
    std::vector<std::uint32_t> keep;
    for (int r = 0; r < n; ++r)
        if (r % 3 != 1 && !(r >= 64 && r < 128) && r != n - 1)
            keep.push_back(std::uint32_t(r));

    for (const bool byMarks : {true, false}) {
        RunTable t = source;
        t.mutableColumn(0); // private copies of the cells, but column 1
        for (std::size_t c = 2; c < t.columnCount(); ++c)
            t.mutableColumn(c);
        if (!byMarks)
            t.setExtraCells(1, source.extraCells(1)); // extra cells of its own, too
        const TableColumn *unshared = &t.column(0);
        const TableColumn *shared = &t.column(1);
        RowMarks marks(std::size_t(t.rowCount()));
        for (const std::uint32_t r : keep)
            marks.mark(r);
        if (byMarks)
            t.keepRows(marks);
        else
            t.selectRows(keep);
        ASSERT_EQ(t.rowCount(), keep.size());
        EXPECT_EQ(&t.column(0), unshared) << "compacted in place";
        EXPECT_NE(&t.column(1), shared) << "a shared column is copied";
        for (std::size_t i = 0; i < keep.size(); ++i) {
            const int r = int(keep[i]);
            const std::vector<FormulaValue> expected = cellsOf(r);
            for (std::size_t c = 0; c < expected.size(); ++c)
                ASSERT_EQ(shown(t.cell(i, c)), shown(expected[c])) << byMarks << " row " << r << " column " << c;
            EXPECT_EQ(t.context(i), source.context(std::size_t(r))) << r;
            ASSERT_EQ(t.extraCells(i).size(), source.extraCells(std::size_t(r)).size()) << r;
            if (!t.extraCells(i).empty()) {
                EXPECT_EQ(t.extraCells(i)[0].plainValue, QString::number(r));
            }
        }
        // Rows added after the kept ones start empty.
        t.resizeRows(n);
        for (std::size_t i = keep.size(); i < std::size_t(n); ++i)
            for (std::size_t c = 0; c < t.columnCount(); ++c)
                ASSERT_TRUE(t.cell(i, c).isEmpty()) << i << ' ' << c;
    }
    ASSERT_EQ(source.rowCount(), std::size_t(n));
    for (int r = 0; r < n; ++r)
        for (std::size_t c = 0; c < 6; ++c)
            ASSERT_EQ(shown(source.cell(std::size_t(r), c)), shown(cellsOf(r)[c])) << "the source is as it was";
    EXPECT_EQ(source.extraCells(11)[0].plainValue, QStringLiteral("11"));
}

TEST(RunTable, TextsAreStoredOnceAndPartsJoinIntoOnePool)
{
    RunTable a = RunTable::fromRows({{T("red")}, {T("blue")}, {T("red")}});
    EXPECT_EQ(a.column(0).textIdAt(0), a.column(0).textIdAt(2));
    EXPECT_NE(a.column(0).textIdAt(0), a.column(0).textIdAt(1));
    const std::uint32_t texts = a.pool().size();
    a.setCell(1, 0, T("red"));
    EXPECT_EQ(a.pool().size(), texts) << "a known text adds nothing";
    // Another pool's ids mean other texts: the join maps them.
    RunTable b = RunTable::fromRows({{T("green")}, {T("red")}, {FormulaValue::real(1)}});
    const RunTable joined = RunTable::concatenate({std::move(a), std::move(b)});
    EXPECT_EQ(columnOf(joined, 0),
              (QStringList{shown(T("red")), shown(T("red")), shown(T("red")), shown(T("green")), shown(T("red")),
                           shown(FormulaValue::real(1))}));
    EXPECT_EQ(joined.column(0).textIdAt(4), joined.column(0).textIdAt(0));
}

// Unmapped cells are columns beside the table's: parts of other pools join with their texts, the
// kind a workbook showed goes along, and a CSV row carries its cells up to its first missing one.
TEST(RunTable, ExtraColumnsJoinAndKeepWhatTheirCellsWere)
{
    ExtraCell none;
    ExtraCell empty;
    empty.plainValue = QString(QLatin1String(""));
    ExtraCell text;
    text.plainValue = QStringLiteral("00123");
    RunTable a = RunTable::fromRows({{T("a")}, {T("b")}});
    a.setExtraCells(0, {text, none});
    a.setExtraCells(1, {empty});
    RunTable b = RunTable::fromRows({{T("c")}, {T("d")}});
    ExtraCell more;
    more.plainValue = QStringLiteral("x");
    b.setExtraCells(0, {more, empty, text});
    const RunTable joined = RunTable::concatenate({std::move(a), std::move(b)});
    ASSERT_EQ(joined.extraColumnCount(), 3u);
    const auto plains = [&joined](std::size_t row) {
        QStringList out;
        for (const ExtraCell &c : joined.extraCells(row))
            out << (c.plainValue ? *c.plainValue : QStringLiteral("<none>"));
        return out;
    };
    EXPECT_EQ(plains(0), (QStringList{"00123", "<none>"}));
    EXPECT_EQ(plains(1), (QStringList{""}));
    EXPECT_TRUE(joined.extraCell(1, 0).plainValue.has_value()) << "an empty text is no missing one";
    EXPECT_EQ(plains(2), (QStringList{"x", "", "00123"}));
    EXPECT_TRUE(plains(3).isEmpty());
    // Rows moved by a sort or a filter keep what their cells were.
    RunTable picked = joined;
    picked.selectRows({2, 1, 0});
    QStringList pickedPlains;
    for (std::size_t row = 0; row < picked.rowCount(); ++row)
        for (const ExtraCell &c : picked.extraCells(row))
            pickedPlains << (c.plainValue ? *c.plainValue : QStringLiteral("<none>"));
    EXPECT_EQ(pickedPlains, (QStringList{"x", "", "00123", "", "00123", "<none>"}));
    EXPECT_TRUE(picked.extraCell(1, 0).plainValue.has_value());

    // A workbook column: every row carries its cell, empty where it has none.
    ExtraCell time;
    time.cellKind = 1;
    time.cellValue = FormulaValue::real(0.5);
    time.shown = ExtraShown::timeOfDay;
    RunTable c = RunTable::fromRows({{T("e")}});
    c.setExtraCells(0, {ExtraCell{1, FormulaValue::integer(7), std::nullopt, ExtraShown::value}});
    RunTable d = RunTable::fromRows({{T("f")}, {T("g")}});
    d.setExtraCells(1, {time});
    const RunTable book = RunTable::concatenate({std::move(c), std::move(d)});
    ASSERT_EQ(book.extraCellCount(1), 1u);
    EXPECT_TRUE(book.extraCell(1, 0).cellValue.isEmpty());
    EXPECT_EQ(book.extraCell(0, 0).cellValue.asInteger(), 7);
    EXPECT_EQ(book.extraCell(2, 0).shown, ExtraShown::timeOfDay);
    EXPECT_EQ(book.extraShown(0, 0), ExtraShown::value);
}

TEST(RunTable, ACopySharesItsColumnsUntilOneSideWritesThem)
{
    RunTable original = RunTable::fromRows({{FormulaValue::real(1), T("a")}, {FormulaValue::real(2), T("b")}});
    RunTable copy = original;
    EXPECT_EQ(&copy.column(0), &original.column(0));
    copy.setCell(0, 1, T("changed"));
    copy.appendColumn();
    EXPECT_EQ(&copy.column(0), &original.column(0)) << "the column no one wrote stays shared";
    EXPECT_NE(&copy.column(1), &original.column(1));
    EXPECT_EQ(original.cell(0, 1).asText(), QStringLiteral("a"));
    EXPECT_EQ(original.columnCount(), 2u);
    EXPECT_EQ(copy.cell(0, 1).asText(), QStringLiteral("changed"));
    // Texts the copy added to the shared pool leave the original's ids alone.
    EXPECT_EQ(original.cell(1, 1).asText(), QStringLiteral("b"));
    copy.selectRows({1});
    EXPECT_EQ(original.rowCount(), 2u);
    EXPECT_EQ(original.cell(1, 0).asReal(), 2);
}

// The pool keeps texts in a compact form of its own: every text reads back exactly as given, the
// null and the empty text stay apart, and a text given as UTF-8 meets the same text given decoded.
TEST(StringPool, TextsReadBackExactlyInEveryForm)
{
    StringPool pool;
    const QString lone = QString(QChar(0xD83D)); // half a surrogate pair, as MID can cut one
    const std::vector<QString> texts = {
        QString(),           QStringLiteral(""),        QStringLiteral("red"), QStringLiteral("caf\u00e9"),
        QStringLiteral("\u00ff"), QStringLiteral("\u0100"), QStringLiteral("\u65e5\u672c"),
        QString::fromUtf8("\xF0\x9F\x98\x80"), lone, QString(300, u'x'), QString(200, QChar(0x3042)),
        QStringLiteral("a\0b").left(3)};
    std::vector<std::uint32_t> ids;
    for (const QString &t : texts)
        ids.push_back(pool.intern(t));
    // One empty text, null or not, as UTF-8 too: id 0, read back as the null text.
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 0u);
    EXPECT_EQ(pool.internUtf8(QUtf8StringView("", 0)), 0u);
    EXPECT_TRUE(pool.text(0).isNull());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString back = pool.text(ids[i]);
        EXPECT_EQ(back, texts[i]) << i;
        EXPECT_EQ(back.isNull(), texts[i].isEmpty()) << i;
        EXPECT_EQ(pool.intern(texts[i]), ids[i]) << "a known text adds nothing: " << i;
        if (!texts[i].isNull() && texts[i] != lone) {
            EXPECT_EQ(pool.internUtf8(texts[i].toUtf8()), ids[i]) << "UTF-8 meets decoded: " << i;
        }
    }
    EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()).size(), texts.size() - 1);

    // Many texts: the index grows and another pool's ids map onto this one's.
    StringPool other;
    std::vector<std::uint32_t> otherIds;
    for (int i = 0; i < 100000; ++i)
        otherIds.push_back(other.internUtf8(QByteArray::number(i % 70000) + "-\xC3\xA9"));
    ASSERT_EQ(other.size(), 70001u);
    const std::vector<std::uint32_t> map = pool.absorb(other);
    ASSERT_EQ(map.size(), other.size());
    EXPECT_EQ(map[0], 0u);
    for (int i = 0; i < 100000; i += 997)
        EXPECT_EQ(pool.text(map[otherIds[std::size_t(i)]]),
                  QString::number(i % 70000) + QStringLiteral("-\u00e9"));
    EXPECT_EQ(pool.absorb(other), map) << "absorbing again adds nothing";

    // Taking a pool: where most of its texts are new its blocks move over, else its texts are
    // copied; either way the ids map as a copying absorb maps them, and the texts outlive the
    // taken pool, which is left empty and usable.
    for (const bool mostlyNew : {true, false}) {
        StringPool copied, taken;
        for (int i = 0; i < 5000; ++i) {
            copied.internUtf8(QByteArray::number(i) + "-known");
            taken.internUtf8(QByteArray::number(i) + "-known");
        }
        auto source = std::make_unique<StringPool>();
        std::vector<std::uint32_t> sourceIds;
        for (int i = 0; i < 20000; ++i)
            sourceIds.push_back(source->internUtf8(QByteArray::number(mostlyNew ? i : i % 4000)
                                                   + (i % 10 == 0 || !mostlyNew ? "-known" : "-new")));
        const std::vector<std::uint32_t> expected = copied.absorb(*source);
        const std::vector<std::uint32_t> got = taken.absorb(std::move(*source));
        EXPECT_EQ(got, expected) << "mostly new: " << mostlyNew;
        EXPECT_EQ(source->size(), 1u) << "only the empty text is left";
        EXPECT_EQ(source->intern(QStringLiteral("again")), 1u);
        source.reset();
        for (int i = 0; i < 20000; i += 331)
            EXPECT_EQ(taken.text(got[sourceIds[std::size_t(i)]]), copied.text(expected[sourceIds[std::size_t(i)]]));
        EXPECT_EQ(taken.internUtf8("7-new"), copied.internUtf8("7-new")) << "the index knows the taken texts";
        EXPECT_EQ(taken.size(), copied.size());
    }
}

// Pools filled side by side join as one pass over their texts in order would have interned them:
// a text met again in a later part (or twice across parts filled at the same time) reads as its
// first occurrence, whichever thread placed it first; a part of mostly known texts keeps only its
// new ones; and the joined pool interns on as any other.
TEST(StringPool, PartsFilledSideBySideJoinToTheFirstOccurrences)
{
    const auto threads = [](std::size_t count, const std::function<void(std::size_t)> &body) {
        std::vector<std::thread> running;
        for (std::size_t k = 0; k < count; ++k)
            running.emplace_back(body, k);
        for (std::thread &t : running)
            t.join();
    };
    // Part k: distinct texts of its own, texts every part shares, and (in parts 4 and 5) mostly
    // texts of part 1; each part also meets its own texts twice.
    const auto textsOf = [](int k) {
        std::vector<QByteArray> texts;
        for (int i = 0; i < 45000; ++i) { // enough texts in all for the join to split them by hash
            if (k >= 4 && i % 10 != 0)
                texts.push_back("own-1-" + QByteArray::number(i));
            else
                texts.push_back("own-" + QByteArray::number(k) + "-" + QByteArray::number(i));
            texts.push_back("shared-" + QByteArray::number(i % 50));
            if (i % 7 == 0)
                texts.push_back(i % 2 ? QByteArray("\xC3\xA9t\xC3\xA9") : QByteArray("")); // wide-free and empty
        }
        return texts;
    };
    constexpr int kParts = 6;
    for (const bool mapped : {false, true}) {
        StringPool expected;
        expected.intern(QStringLiteral("before")); // a pool with texts of its own
        StringPool pool;
        pool.intern(QStringLiteral("before"));
        std::vector<std::unique_ptr<StringPool>> parts;
        std::vector<std::vector<std::uint32_t>> localIds(kParts);
        std::vector<std::vector<QByteArray>> texts;
        for (int k = 0; k < kParts; ++k) {
            texts.push_back(textsOf(k));
            parts.push_back(std::make_unique<StringPool>());
            if (mapped)
                parts.back()->reserveBytes(std::size_t(k == 2 ? 1000 : 1) << 16); // part 2 outgrows its block
        }
        threads(kParts, [&](std::size_t k) {
            for (const QByteArray &t : texts[k])
                localIds[k].push_back(parts[k]->internUtf8(t));
            parts[k]->seal();
        });
        std::vector<std::uint32_t> firstIds;
        for (auto &part : parts)
            firstIds.push_back(pool.appendSealed(std::move(*part)));
        parts.clear(); // the texts outlive the parts
        const StringPool::FirstIds firstOf = pool.joinAppended(threads);
        for (int k = 0; k < kParts; ++k) {
            for (std::size_t i = 0; i < texts[std::size_t(k)].size(); ++i) {
                const std::uint32_t local = localIds[std::size_t(k)][i];
                // A part's id 0 is the empty text, which is id 0 here too.
                const std::uint32_t id = local ? firstOf(firstIds[std::size_t(k)] + local - 1) : 0;
                const QString text = QString::fromUtf8(texts[std::size_t(k)][i]);
                ASSERT_EQ(pool.text(id), text) << mapped << ' ' << k << ' ' << i;
                ASSERT_EQ(id, pool.intern(text)) << "the index holds the first occurrence: " << k << ' ' << i;
                ASSERT_EQ(id, pool.internUtf8(texts[std::size_t(k)][i]));
                // One pass in order gives the ids in the same order.
                const std::uint32_t once = expected.internUtf8(texts[std::size_t(k)][i]);
                ASSERT_EQ(id < firstIds[0], once < firstIds[0]) << k << ' ' << i;
            }
        }
        for (std::uint32_t id = firstIds[0]; id < pool.size(); ++id)
            ASSERT_EQ(pool.intern(pool.text(id)), firstOf(id)) << "every id reads as its first: " << id;
        // First occurrences rise in the order their texts came.
        std::vector<std::uint32_t> firsts;
        for (std::uint32_t id = firstIds[0]; id < pool.size(); ++id)
            if (firstOf(id) == id)
                firsts.push_back(id);
        EXPECT_EQ(firsts.size() + firstIds[0], expected.size());
        const std::uint32_t next = pool.size();
        EXPECT_EQ(pool.intern(QStringLiteral("after")), next) << "a new text takes the next id";
        EXPECT_EQ(pool.intern(QStringLiteral("before")), 1u);
        EXPECT_EQ(pool.intern(QStringLiteral("shared-7")), pool.internUtf8("shared-7"));
    }
}

// A column that keeps few of its rows gives the room behind them back; rows it grows into again
// read as empty, and the kept ones as they were.
TEST(RunTable, AColumnCompactedToFewRowsGrowsAgainEmpty)
{
    constexpr std::size_t n = 200000;
    std::vector<std::vector<FormulaValue>> rows;
    rows.reserve(n);
    for (std::size_t r = 0; r < n; ++r)
        rows.push_back({FormulaValue::real(double(r)), T(r % 2 ? "odd" : "even")});
    RunTable t = RunTable::fromRows(rows);
    RowMarks marks(n);
    for (std::size_t r = 0; r < n; r += 1000)
        marks.mark(r);
    t.keepRows(marks);
    ASSERT_EQ(t.rowCount(), n / 1000);
    for (std::size_t i = 0; i < t.rowCount(); ++i) {
        ASSERT_EQ(t.cell(i, 0).asReal(), double(i * 1000));
        ASSERT_EQ(t.cell(i, 1).asText(), QStringLiteral("even"));
    }
    t.resizeRows(n);
    for (std::size_t i = n / 1000; i < n; i += 997) {
        ASSERT_TRUE(t.cell(i, 0).isEmpty()) << i;
        ASSERT_TRUE(t.cell(i, 1).isEmpty()) << i;
    }
    t.setCell(n - 1, 0, FormulaValue::real(4.5));
    EXPECT_EQ(t.cell(n - 1, 0).asReal(), 4.5);
}

// A filter's ranges mark their own words side by side; every mark is counted, so the kept table is
// exactly as long as its rows.
TEST(RowMarks, WordsMarkedOnSeveralThreadsAreAllCounted)
{
    const std::size_t words = std::size_t(1) << 18;
    const std::size_t threads = 8;
    RowMarks marks(words * 64 - 5);
    std::vector<std::thread> markers;
    std::latch start{std::ptrdiff_t(threads)};
    for (std::size_t t = 0; t < threads; ++t)
        markers.emplace_back([&marks, &start, t, words, threads] {
            start.arrive_and_wait();
            for (std::size_t w = t; w < words; w += threads)
                marks.markWord(w, w % 2 ? std::uint64_t(5) : std::uint64_t(1));
        });
    for (std::thread &marker : markers)
        marker.join();
    EXPECT_EQ(marks.count(), words / 2 * 3);
    std::size_t seen = 0;
    marks.forEach([&](std::size_t i, std::size_t) { EXPECT_EQ(i, seen++); });
    EXPECT_EQ(seen, marks.count());
}

// Rows gathered all or nothing give what selectRows gives, for every kind of storage, blank and odd
// cell across words of bits; a stop before the last column is in place leaves the table as it was.
TEST(RunTable, RowsSelectedUnlessStoppedAreSelectRowsRowsAndAStopChangesNothing)
{
    std::vector<std::vector<FormulaValue>> rows;
    const std::size_t n = 300;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(i);
        rows.push_back({i % 7 == 1 ? FormulaValue() : FormulaValue::real(d / 4),
                        i % 50 == 3 ? T("odd") : FormulaValue::integer(std::int64_t(i)),
                        i % 5 == 1 ? T("") : T(std::to_string(i).c_str()),
                        FormulaValue::dateTime(std::int64_t(i) * 1000, false),
                        i % 9 == 4 ? FormulaValue::text(QString()) : FormulaValue::real(d),
                        FormulaValue::boolean(i % 3 == 0),
                        FormulaValue()});
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = std::uint32_t((i * 7919) % n);
    const auto everyCell = [](const RunTable &t) {
        std::vector<QStringList> columns;
        for (std::size_t c = 0; c < t.columnCount(); ++c)
            columns.push_back(columnOf(t, c));
        return columns;
    };
    RunTable expected = RunTable::fromRows(rows);
    const std::vector<QStringList> before = everyCell(expected);
    expected.selectRows(order);
    const ColumnPieceRunner inOrder = [](std::size_t count, const std::function<void(std::size_t)> &piece) {
        for (std::size_t i = 0; i < count; ++i)
            piece(i);
    };

    RunTable gathered = RunTable::fromRows(rows);
    EXPECT_TRUE(gathered.selectRowsUnlessStopped(order, inOrder, [] { return false; }));
    EXPECT_EQ(gathered.rowCount(), n);
    EXPECT_EQ(everyCell(gathered), everyCell(expected));

    for (int columnsMade : {0, 3, 7}) {
        SCOPED_TRACE(columnsMade);
        RunTable stopped = RunTable::fromRows(rows);
        int looks = 0;
        EXPECT_FALSE(
            stopped.selectRowsUnlessStopped(order, inOrder, [&looks, columnsMade] { return looks++ >= columnsMade; }));
        EXPECT_EQ(everyCell(stopped), before);
    }
}
