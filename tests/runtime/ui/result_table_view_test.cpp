/*
 * Checks the way of a run's result to the screen: rows are cut into pages and cell texts, a grid
 * paints and scrolls them, pictures are loaded from a host, and output bytes are read into a
 * source. The plain tests call the paging and text functions directly, while those of
 * ResultViewTest work with an open dialog or with the loading overlay. Rows in memory come from
 * stateOf(), which computes a cell from its row and column, so an expected text follows from its
 * position. Tests with a local server close the view before that server goes out of scope.
 */
#include "platform/channel/detached_task.h"
#include "runtime/ui/result_output_view.h"
#include "runtime/ui/result_rows.h"
#include "runtime/ui/result_table_view.h"
#include "runtime/ui/stage_test_result.h"
#include "services/image_fetch.h"
#include "support/await_task.h"
#include "support/fixture_files.h"
#include "support/image_bytes.h"
#include "support/print_qstring.h"
#include "support/services/fake_http_service.h"
#include "support/services/misbehaving_server.h"
#include "support/widget_test_helpers.h"
#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_writer.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace qv::test {
namespace {

// What a button shows of its text: "&&" as "&", a single "&" only marks the shortcut.
QString shownButtonText(QString text)
{
    // The pairs are set aside as \x01 first, because removing single ampersands straight away
    // would also eat both halves of a pair. "r&&b" becomes "r\x01b" and then "r&b", while "&Done"
    // becomes "Done".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
}

// Builds text columns named col0, col1 and so on, then asks cell(r, c) for the text of each cell,
// row by row. With zero rows the columns are still there, which the tests of empty results rely
// on.
RunState stateOf(int rows, int columns, const std::function<QString(int, int)> &cell)
{
    RunState state;
    for (int c = 0; c < columns; ++c)
        state.appendColumn(ColumnDefinition(QStringLiteral("col%1").arg(c), ColumnType::text));
    for (int r = 0; r < rows; ++r) {
        std::vector<FormulaValue> values;
        for (int c = 0; c < columns; ++c)
            values.push_back(FormulaValue::text(cell(r, c)));
        state.rows.appendRow(values);
    }
    return state;
}

// A page is loaded by the number of its first row and holds up to twenty rows. Its nextKey is the
// first row of the page after it and is absent on the last page, which the table below writes as
// -1.
TEST(ResultPages, PagesOfTwentyWithTheLastOneShort)
{
    struct Case {
        int rows;
        std::vector<std::pair<qsizetype, qsizetype>> pages; // (rows, next key or -1)
    };
    // 45 rows leave a short page of 5. 40 rows end on a full page with no empty one behind it. No
    // rows still give one page, with a count of zero.
    const Case cases[] = {{45, {{20, 20}, {20, 40}, {5, -1}}}, {40, {{20, 20}, {20, -1}}}, {0, {{0, -1}}}};
    for (const Case &c : cases) {
        auto rows =
            stageTestRows(stateOf(c.rows, 2, [](int r, int col) { return QStringLiteral("%1/%2").arg(r).arg(col); }));
        qsizetype key = 0;
        for (const auto &[count, next] : c.pages) {
            const ResultPage page = loadResultPage(*rows, key);
            EXPECT_EQ(page.rowCount, count) << c.rows << " rows, page " << key;
            EXPECT_EQ(page.nextKey.value_or(-1), next);
            // An empty page has no last row: count - 1 would be -1.
            if (count > 0) {
                // The text carries the row's number in the whole table, not in the page: key 40
                // with 5 rows has to end with "44/1".
                EXPECT_EQ(page.text(count - 1, 1), QStringLiteral("%1/1").arg(key + count - 1));
            }
            key = page.nextKey.value_or(key);
        }
    }
}

TEST(ResultPages, StageTestRowsAreTakenOverAndMissingValuesReadNull)
{
    RunState state = stateOf(3, 2, [](int r, int) { return QString::number(r); });
    // An integer in a text column, to see that the cell's own value decides the text.
    state.rows.setCell(2, 0, FormulaValue::integer(7));
    // The headers are read before the next line moves the state away.
    const QStringList headers = stageTestHeaders(state);
    auto rows = stageTestRows(std::move(state));
    EXPECT_TRUE(state.rows.empty()) << "moved, not copied";
    EXPECT_EQ(headers, (QStringList{"col0", "col1"}));
    EXPECT_EQ(rows->cellText(1, 2), QStringLiteral("null")) << "a cell past the table's columns";
    EXPECT_EQ(rows->cellText(2, 0), QStringLiteral("7"));
}

// A cut text ends with an ellipsis on its tenth line, so the reader sees that more follows. A
// short text is split at its line breaks, and an empty one gives no lines at all rather than one
// blank line.
TEST(ResultCells, LongTextsAreCutAtTenLines)
{
    QStringList thirty;
    for (int i = 1; i <= 30; ++i)
        thirty << QStringLiteral("line %1").arg(i);
    const QFont font;
    const QStringList shown = resultCellLines(thirty.join('\n'), font, 180);
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), QStringLiteral("line 1"));
    EXPECT_TRUE(shown.last().endsWith(QChar(0x2026))) << shown.last().toStdString();
    EXPECT_EQ(resultCellLines(QStringLiteral("a\nb"), font, 180), (QStringList{"a", "b"}));
    EXPECT_TRUE(resultCellLines(QString(), font, 180).isEmpty());
}

class ResultViewTest : public NavigatorFixture {
protected:
    // Takes over the rows and opens them in a dialog. The returned view belongs to that dialog's
    // lifetime, so a test must not use the pointer once the route is closed.
    ResultTableView *showView(std::unique_ptr<ResultRows> rows, QStringList headers)
    {
        auto *view = new ResultTableView(std::move(rows), std::move(headers), true);
        // Set before the view is shown. Tests that load pictures put in their own host's address
        // afterwards.
        view->setImageBaseUrl(QString());
        // Started without waiting for its end, so that the test can work with the open dialog.
        runDetached(showStageTestResult(view, root));
        settle();
        return view;
    }
};

TEST_F(ResultViewTest, OnlyPaintedPagesAreFetchedAndMeasured)
{
    const int n = 100000;
    // Only the cell in row 1, column 0 has three lines, so row 1 must come out taller than row 0
    // once its page has been measured.
    auto *view = showView(
        stageTestRows(stateOf(
            n, 3, [](int r, int c) { return r == 1 && c == 0 ? QStringLiteral("a\nb\nc") : QString::number(r); })),
        {"a", "b", "c"});
    ResultGrid *table = view->table();
    // Pages are fetched for what is painted, so grab() forces a paint and settle() lets the
    // fetched pages arrive.
    table->viewport()->grab();
    settle();
    EXPECT_EQ(table->rowCount(), n);
    // A reference to the model's live pages: the checks further down see what later paints add.
    const auto &pages = view->model()->pages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.begin()->first, 0);
    EXPECT_LE(pages.size(), 3u) << "only the pages on screen";
    // The three-line cell's row was measured; an unfetched row keeps the default height.
    const int line = table->defaultRowHeight();
    EXPECT_GT(table->rowHeight(1), table->rowHeight(0));
    EXPECT_EQ(table->rowHeight(n - 1), line);
    // Rows that were not fetched count with the default height. The bound leaves out a hundred
    // rows and one pixel per row, so it does not depend on the exact height of the viewport.
    EXPECT_GT(table->verticalScrollBar()->maximum(), (n - 100) * (line - 1)) << "the bar spans all rows";

    table->scrollToBottom();
    table->viewport()->grab();
    settle();
    // The integer division finds the first row of the last page: 99999 / 20 is 4999, times 20 is
    // 99980.
    EXPECT_TRUE(pages.count((n - 1) / 20 * 20));
    // Counted when both ends of the table have been painted, so painting the bottom and the top
    // again must add nothing.
    const size_t fetched = pages.size();
    table->viewport()->grab();
    table->scrollToTop();
    table->viewport()->grab();
    settle();
    EXPECT_EQ(pages.size(), fetched) << "a page is fetched once";
    nav->pop();
    settle();
}

// One walk of the current cell through the table, so each expected (row, column) depends on the
// key pressed before it. A step added in the middle shifts the expectations after it.
TEST_F(ResultViewTest, TheKeysMoveTheCurrentCellAndScrollToItAndAClickTakesTheFocus)
{
    const int n = 1000;
    const int columns = 8;
    auto *view = showView(stageTestRows(stateOf(n, columns, [](int r, int) { return QString::number(r); })),
                          {"a", "b", "c", "d", "e", "f", "g", "h"});
    ResultGrid *table = view->table();
    QScrollBar *down = table->verticalScrollBar();
    QScrollBar *across = table->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0) << "eight columns are wider than the dialog";

    // A click on a cell further down gives the grid the keyboard and makes the cell current.
    table->clearFocus();
    // Ten pixels into the second column and three into the third row, which is row 2, column 1 as
    // long as the rows above have the default height.
    const QPoint cell(kResultColumnWidth + 10, 2 * table->defaultRowHeight() + 3);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    settle();
    // The focus was cleared before the click, so it can only come from the click.
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(std::pair(table->currentRow(), table->currentColumn()), std::pair(2, 1));

    // Settles before reading the position, so that the scrolling caused by the key is done as
    // well.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(table, key, modifiers);
        settle();
        return std::pair(table->currentRow(), table->currentColumn());
    };
    EXPECT_EQ(press(Qt::Key_Up), std::pair(1, 1));
    EXPECT_EQ(press(Qt::Key_Left), std::pair(1, 0));
    EXPECT_EQ(press(Qt::Key_Left), std::pair(1, 0)) << "the first column stays";
    EXPECT_EQ(press(Qt::Key_Down), std::pair(2, 0));
    EXPECT_EQ(press(Qt::Key_End), std::pair(2, columns - 1));
    EXPECT_EQ(across->value(), across->maximum()) << "the last column is shown";
    EXPECT_EQ(press(Qt::Key_Home), std::pair(2, 0));
    EXPECT_EQ(across->value(), 0);

    // How many rows a page holds depends on the height of the viewport, so only a lower bound is
    // checked. PageUp then has to undo exactly that step and come back to row 2.
    const int page = press(Qt::Key_PageDown).first;
    EXPECT_GT(page, 4) << "a page is more than a few rows";
    EXPECT_GT(down->value(), 0) << "the new current row is scrolled to";
    EXPECT_EQ(press(Qt::Key_PageUp).first, 2);

    // With Control the keys go to the corners of the whole table and not to the ends of the row,
    // here to row 999, column 7.
    EXPECT_EQ(press(Qt::Key_End, Qt::ControlModifier), std::pair(n - 1, columns - 1));
    EXPECT_GE(down->value(), down->maximum() - table->defaultRowHeight()) << "the last row is shown";
    EXPECT_EQ(press(Qt::Key_Down), std::pair(n - 1, columns - 1)) << "the last row stays";
    EXPECT_EQ(press(Qt::Key_Home, Qt::ControlModifier), std::pair(0, 0));
    EXPECT_EQ(down->value(), 0);
    EXPECT_EQ(across->value(), 0);
    nav->pop();
    settle();
}

TEST_F(ResultViewTest, NoRowsShowsTheHeaderAndDoneCloses)
{
    auto *view = showView(stageTestRows(stateOf(0, 2, [](int, int) { return QString(); })), {"x", "y"});
    // Becomes null when the view is deleted, so the last check holds whether closing deletes the
    // view at once or merely unmounts it.
    QPointer<ResultTableView> guard(view);
    EXPECT_EQ(view->table()->rowCount(), 0);
    EXPECT_EQ(view->table()->columnCount(), 2);
    // The scroll range plus the viewport gives the width of the content. It has to be that of two
    // columns, or the viewport's where this is wider, so the header can be scrolled even without
    // rows.
    EXPECT_EQ(view->table()->horizontalScrollBar()->maximum() + view->table()->viewport()->width(),
              std::max(2 * kResultColumnWidth, view->table()->viewport()->width()));
    QPushButton *done = nullptr;
    // The button belongs to the dialog around the view, so the search starts at the route's host.
    for (auto *b : nav->topRoute()->host()->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Done"))
            done = b;
    ASSERT_NE(done, nullptr);
    done->click();
    settle();
    EXPECT_TRUE(guard.isNull() || !Navigator::isMounted(guard));
}

// Picks its answer by the end of the path, so one server can give a good, an oversized, an
// undecodable and a missing picture. The jpeg bytes must be set before the first request, since
// two of the answers are built from them.
class ImageHost : public FakeHttpService {
public:
    ImageHost() : FakeHttpService(QStringLiteral("images")) { }
    QByteArray jpeg;

protected:
    Answer answer(const LoggedRequest &request) override
    {
        if (request.path.endsWith(QStringLiteral("good.jpg")))
            return Answer{200, jpeg, "image/jpeg", {}};
        // Starts with the good picture and adds one byte more than the cap in padding, so it is
        // the size that has to make it fail.
        if (request.path.endsWith(QStringLiteral("huge.jpg")))
            return Answer{200, jpeg + QByteArray(kMaxImageBytes + 1, '\0'), "image/jpeg", {}};
        // Status and content type are those of a good picture, so the failure has to come from
        // decoding.
        if (request.path.endsWith(QStringLiteral("junk.jpg")))
            return Answer{200, "not an image", "image/jpeg", {}};
        return text(404, "none");
    }
    // Uses the whole path as the route, so that a picture can be scripted by its own path.
    QString routeOf(const QString &path) const override { return path; }
};

TEST_F(ResultViewTest, ImagesComeFromTheImageHostFourAtATime)
{
    ImageHost host;
    host.jpeg = imageBytes(40, 20, "JPG");
    const QString base = host.url();

    auto *view = showView(stageTestRows(stateOf(1, 1, [](int, int) { return QString(); })), {"x"});
    view->setImageBaseUrl(base);
    ResultImageLoader *images = view->images();
    // Every answer is held back for 300 ms, so the first loads are still running when the counters
    // are read: of six requests four run and two wait.
    for (int i = 0; i < 6; ++i) {
        ScriptedAnswer late;
        late.delayMs = 300;
        host.script("GET", QStringLiteral("/u/slow%1.jpg").arg(i), late);
        images->request(base + QStringLiteral("/u/slow%1.jpg").arg(i));
    }
    EXPECT_EQ(images->running(), 4);
    EXPECT_EQ(images->queued(), 2);

    // These come behind the slow ones, so they are reached only if finished loads give their
    // places free.
    for (const char *name : {"good.jpg", "junk.jpg", "gone.jpg", "huge.jpg"})
        images->request(base + QStringLiteral("/u/") + QString::fromLatin1(name));
    // The entries are used without a null check, which holds because all four names were requested
    // just above.
    const auto settled = [&] {
        for (const char *name : {"good.jpg", "junk.jpg", "gone.jpg", "huge.jpg"})
            if (images->entry(base + QStringLiteral("/u/") + QString::fromLatin1(name))->state
                == ResultImageLoader::State::loading)
                return false;
        return true;
    };
    // Waits for at most 400 steps of 10 ms, about four seconds, and stops as soon as the four have
    // settled.
    for (int i = 0; i < 400 && !settled(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(settled());
    const auto *good = images->entry(base + "/u/good.jpg");
    EXPECT_EQ(good->state, ResultImageLoader::State::done);
    EXPECT_FALSE(good->image.isNull());
    EXPECT_EQ(images->entry(base + "/u/junk.jpg")->state, ResultImageLoader::State::failed);
    EXPECT_EQ(images->entry(base + "/u/gone.jpg")->state, ResultImageLoader::State::failed);
    EXPECT_EQ(images->entry(base + "/u/huge.jpg")->state, ResultImageLoader::State::failed) << "over 20 MiB";
    nav->pop();
    settle();
}

// The server sends without end, so something else has to stop the load: the byte cap in the first
// half, the closing of the view in the second. Both are judged at the server, by its open
// connections and the bytes it sent.
TEST_F(ResultViewTest, AnEndlessImageStopsAtItsCapAndAClosedViewStopsItsLoads)
{
    // The server can have sent more than the client took, because data on its way in socket
    // buffers counts as sent. Hence 32 MiB of room above the cap.
    constexpr qint64 slack = qint64(32) * 1024 * 1024;
    {
        MisbehavingServer server(MisbehavingServer::Mode::endlessChunks);
        auto *view = showView(stageTestRows(stateOf(1, 1, [](int, int) { return QString(); })), {"x"});
        view->setImageBaseUrl(server.url(""));
        const QString url = server.url("/u/endless.jpg");
        view->images()->request(url);
        // Twenty seconds, since the load fails only after it has received as much as the cap
        // allows.
        ASSERT_TRUE(
            waitUntil([&] { return view->images()->entry(url)->state != ResultImageLoader::State::loading; }, 20000));
        EXPECT_EQ(view->images()->entry(url)->state, ResultImageLoader::State::failed);
        ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
        EXPECT_LT(server.bytesSent(), kMaxImageBytes + slack);
        EXPECT_LT(server.peakGrowthBytes(), kMaxImageBytes + slack);
        nav->pop();
        settle();
    }
    // A new server begins its byte count at zero, so the first half does not count towards the
    // limit below.
    MisbehavingServer server(MisbehavingServer::Mode::endlessChunks);
    auto *view = showView(stageTestRows(stateOf(1, 1, [](int, int) { return QString(); })), {"x"});
    view->setImageBaseUrl(server.url(""));
    view->images()->request(server.url("/u/endless.jpg"));
    // Without this wait the view could close before the load had begun, and the test would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return server.bytesSent() > 0; }));
    nav->pop();
    settle();
    // The view is gone and cannot be asked, so the closed connection has to show that the load
    // stopped.
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    EXPECT_LT(server.bytesSent(), kMaxImageBytes + slack);
}

TEST_F(ResultViewTest, OutputsOpenWithoutTheInputColumnCap)
{
    QByteArray csv;
    // The header runs from h0 to h149, and a cell is its row times 1000 plus its column, so row 2,
    // column 149 reads 2149.
    for (int c = 0; c < 150; ++c)
        csv += (c ? "," : "") + QByteArray("h") + QByteArray::number(c);
    csv += "\n";
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 150; ++c)
            csv += (c ? "," : "") + QByteArray::number(r * 1000 + c);
        csv += "\n";
    }
    auto source = awaitTask(loadResultSource(root, true, QStringLiteral("csv"), [csv] { return csv; }));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->headers().size(), 150);
    EXPECT_EQ(source->rowCount(), 3);
    EXPECT_EQ(source->displayCell(2, 149), QStringLiteral("2149"));
    settle();
    EXPECT_EQ(nav->depth(), 1) << "the overlay closed";

    // The byte 0xFF cannot occur in UTF-8, so reading fails. The error has to reach the caller,
    // and the overlay has to close all the same.
    EXPECT_THROW(awaitTask(loadResultSource(root, true, QStringLiteral("csv"), [] { return QByteArray("a\n\xff\n"); })),
                 ImportError);
    settle();
    EXPECT_EQ(nav->depth(), 1) << "the overlay closed after the failure";

    // "View" of an output that cannot be read says why and opens no view.
    auto broken = std::make_shared<RunOutput>(QStringLiteral("csv"));
    broken->openBytes = [] { return QByteArray("a\n\xff\n"); };
    auto viewed = track(viewRunOutput(root, true, broken));
    // Gives no texts while nothing lies above the root. The overlay may be on top for a while, so
    // the loop below waits for the word "Error" and not just for a second route.
    const auto topTexts = [&] {
        QStringList texts;
        if (nav->depth() > 1)
            for (auto *label : nav->topRoute()->host()->findChildren<QLabel *>())
                texts << label->text();
        return texts;
    };
    for (int i = 0; i < 300 && !topTexts().contains(QStringLiteral("Error")); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(topTexts().contains(QStringLiteral("Error"))) << topTexts().join(" | ").toStdString();
    EXPECT_EQ(nav->depth(), 2) << "the overlay closed before the error shows";
    EXPECT_EQ(nav->findChild<ResultTableView *>(), nullptr);
    nav->pop();
    settle();
    EXPECT_TRUE(viewed->done);
}

// What the viewer shows of each kind of output: the header names and every cell as its text.
TEST_F(ResultViewTest, EachKindOfOutputReadsBackAsTexts)
{
    // Loads the bytes as the given kind and gives the header line followed by one line per row,
    // with cells joined by "|". An empty list means that there was no source, which is told apart
    // from a table without rows by the missing header line.
    const auto shown = [&](const char *kind, QByteArray bytes) {
        std::shared_ptr<InputSource> source =
            awaitTask(loadResultSource(root, true, QString::fromLatin1(kind), [bytes] { return bytes; }));
        settle();
        EXPECT_EQ(nav->depth(), 1) << kind << ": the overlay closed and nothing was asked";
        QStringList lines;
        if (!source)
            return lines;
        lines << source->headers().join(u'|');
        const std::unique_ptr<ResultRows> rows = sourceRows(source);
        for (qsizetype r = 0; r < rows->rowCount(); ++r) {
            QStringList cells;
            for (qsizetype c = 0; c < rows->columnCount(); ++c)
                cells << rows->cellText(r, c);
            lines << cells.join(u'|');
        }
        return lines;
    };
    // The empty field stays an empty cell, and the comma inside quotes does not split its cell.
    EXPECT_EQ(shown("csv", "a,b\r\n1,\r\n\"x,y\",2\r\n"), (QStringList{"a|b", "1|", "x,y|2"}));
    // Null and the empty string both read as empty text here, while false is written out.
    EXPECT_EQ(shown("json", R"([{"n": 1, "s": "x", "z": null}, {"n": 2.5, "s": "", "z": false}])"),
              (QStringList{"n|s|z", "1|x|", "2.5||false"}));
    EXPECT_EQ(shown("xlsx", readFixture(QStringLiteral("tables/fixtures/xlsx/openpyxl_1904.xlsx"))),
              (QStringList{"Day", "2024-03-01"}))
        << "a workbook of one sheet opens without a choice";
    EXPECT_TRUE(shown("data", "a\n1\n").isEmpty()) << "an unknown kind shows nothing";
}

TEST_F(ResultViewTest, AWorkbookOfTwoSheetsAsksForOne)
{
    Workbook wb;
    // "r&b" as the user named it: no shortcut mark on the choice.
    for (const char *name : {"pop", "r&b"}) {
        Sheet s;
        s.name = QString::fromLatin1(name);
        // The first row serves as the header and the second holds the sheet's name, so the loaded
        // text tells which sheet was opened.
        s.rows = {{Cell::makeText(QStringLiteral("song"))}, {Cell::makeText(s.name + QStringLiteral(" hit"))}};
        wb.sheets.push_back(std::move(s));
    }
    const QByteArray bytes = encodeWorkbookBytes(wb);
    // Two rounds over the same bytes: 1 clicks the second sheet, -1 closes the choice without
    // picking.
    for (int pick : {1, -1}) {
        auto outcome = track(loadResultSource(root, true, QStringLiteral("xlsx"), [bytes] { return bytes; }));
        // Waits up to three seconds for the choice. The route and its content are tested first
        // because either can be missing while the overlay gives way to the choice.
        for (int i = 0; i < 300
             && !(nav->topRoute() && nav->topRoute()->content()
                  && nav->topRoute()->content()->findChild<QPushButton *>(QStringLiteral("sheet_1")));
             ++i)
            QTest::qWait(10);
        auto *content = nav->topRoute()->content();
        auto *rock = content->findChild<QPushButton *>(QStringLiteral("sheet_1"));
        ASSERT_NE(rock, nullptr);
        EXPECT_EQ(content->findChild<QPushButton *>(QStringLiteral("sheet_0"))->text(), QStringLiteral("pop"));
        // A button shows an ampersand only when it is doubled. The shown text and the empty
        // mnemonic together prove that the name was escaped.
        EXPECT_EQ(shownButtonText(rock->text()), QStringLiteral("r&b"));
        EXPECT_TRUE(QKeySequence::mnemonic(rock->text()).isEmpty());
        if (pick == 1)
            rock->click();
        else
            nav->pop();
        // The load has to end in both rounds, also when the choice was closed without an answer.
        for (int i = 0; i < 100 && !outcome->done; ++i)
            QTest::qWait(10);
        ASSERT_TRUE(outcome->done);
        if (pick == 1) {
            ASSERT_NE(outcome->value, nullptr);
            // Row 0 is the first row below the header, so "r&b hit" can only come from the second
            // sheet.
            EXPECT_EQ(outcome->value->displayCell(0, 0), QStringLiteral("r&b hit"));
        } else {
            EXPECT_EQ(outcome->value, nullptr) << "a closed choice shows nothing";
        }
        settle();
    }
}

} // namespace
} // namespace qv::test
