/*
 * Drives the run setup pages and the preview and file picking dialogs as a user would, by filling
 * fields, clicking switches and choosing files, and checks what reaches the run's record or the
 * screen. RunSetupPagesTest builds a page's values around a shared pointer to that record, so a
 * test keeps its own copy of the values, opens the page on another and sees the page's writes
 * through the pointer. Input comes from CSV bytes, workbooks built in memory or a fixture. After
 * opening, toggling or popping, settle() has to run before the outcome is checked, and loops close
 * what is still open before their next round.
 */
#include "platform/channel/detached_task.h"
#include "support/await_task.h"
#include "support/fixture_files.h"
#include "support/print_qstring.h"
#include "support/services/fake_file_chooser.h"
#include "support/widget_test_helpers.h"
#include "tables/csv/csv_source.h"
#include "tables/ui/column_matching_page.h"
#include "tables/ui/file_run_setup_page.h"
#include "tables/ui/input_source_chooser.h"
#include "tables/xlsx/xlsx_source.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace qv::test {
namespace {

// Keeps the names of the logged events in order and drops their parameters, so tests can compare
// names but not details.
class RecordingSink : public AnalyticsEventSink {
public:
    void logAnalyticsEvent(const QString &name, const QJsonObject &) override { events << name; }
    QStringList events;
};

// The bytes are loaded before the config is applied, so a config passed here acts on content that
// is already there.
std::shared_ptr<InputSource> csvSource(const QByteArray &bytes, LoadConfig config = {})
{
    auto s = std::make_shared<CsvSource>(nullptr);
    s->loadBytes(bytes);
    s->applyLoadConfig(config);
    return s;
}

// Gives each named sheet the same content, a header "h" over the number 1, so the sheets of a
// workbook differ by name alone.
std::shared_ptr<InputSource> xlsxSource(const QStringList &sheets)
{
    auto wb = std::make_shared<Workbook>();
    for (const QString &name : sheets) {
        Sheet s;
        s.name = name;
        s.rows = {{Cell::makeText(QStringLiteral("h"))}, {Cell::makeNumber(1)}};
        wb->sheets.push_back(std::move(s));
    }
    auto src = std::make_shared<XlsxSource>(nullptr);
    src->setWorkbook(wb);
    return src;
}

class RunSetupPagesTest : public NavigatorFixture {
protected:
    // Each call makes a new pipeline and a new record, so nothing a page wrote carries over to the
    // next one; the sink is the fixture's and is shared by them all.
    RunPageValues values(std::shared_ptr<InputSource> source, QList<ColumnDefinition> columns = {})
    {
        auto pipeline = std::make_shared<Pipeline>();
        pipeline->input.columns = columns;
        return RunPageValues{pipeline, std::make_shared<RuntimeRecord>(), std::move(source), false, sink};
    }
    // Takes the values by value, but the copy points to the same record. A test can therefore go
    // on reading v.record after the page was given its own copy.
    template <typename Page>
    Page *open(RunPageValues v, RunPageNext next = {})
    {
        auto *page = new Page(std::move(v), std::move(next));
        track(openScreen(root, false, page));
        settle();
        return page;
    }
    // Returns null when the page has no such field, which the limit checks use to tell that the
    // field is gone. Look a field up again after a toggle instead of keeping the pointer.
    static OutlinedField *field(QWidget *page, const char *key)
    {
        return page->findChild<OutlinedField *>(QString::fromLatin1(key));
    }
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(RunSetupPagesTest, SheetMenuOnlyForWorkbooksOfTwoOrMoreSheets)
{
    // `stored` is the sheet name in the record before the page opens, `after` the one expected
    // once it has opened, and `menu` whether a sheet menu is shown.
    struct Case {
        std::shared_ptr<InputSource> source;
        std::optional<QString> stored;
        bool menu;
        std::optional<QString> after;
    };
    const Case cases[] = {
        {xlsxSource({"pop", "rock"}), QStringLiteral("rock"), true, QStringLiteral("rock")},
        {xlsxSource({"pop", "rock"}), QStringLiteral("jazz"), true, QStringLiteral("pop")}, // unknown: the first
        {xlsxSource({"only"}), std::nullopt, false, QStringLiteral("only")},
        {csvSource("a,b\n1,2\n"), QStringLiteral("kept"), false, QStringLiteral("kept")},
    };
    for (const Case &c : cases) {
        auto v = values(c.source);
        // Set before the page opens, because opening is what settles the name: "jazz" is in
        // neither sheet and becomes "pop", a missing name becomes "only", and a CSV source leaves
        // "kept" alone.
        v.record->loadConfig.sheetName = c.stored;
        auto *page = open<FileRunSetupPage>(v);
        auto *menu = page->findChild<QComboBox *>(QStringLiteral("select_sheet"));
        EXPECT_EQ(menu != nullptr, c.menu);
        EXPECT_EQ(v.record->loadConfig.sheetName, c.after);
        if (menu) {
            EXPECT_EQ(menu->currentText(), *c.after);
            // Index 1 is "rock" in both workbooks that have a menu. In the "jazz" case this moves
            // the record from "pop" to "rock"; in the first case the name is already "rock" and
            // stays.
            menu->setCurrentIndex(1);
            EXPECT_EQ(v.record->loadConfig.sheetName, QStringLiteral("rock"));
        }
        nav->pop();
        settle();
    }
}

TEST_F(RunSetupPagesTest, NumberFieldsWriteTheRecordAndClearedFieldsTakeTheirDefaults)
{
    auto v = values(csvSource("a\n1\n"));
    // A start value other than the default, so that the cleared field further down shows it falls
    // back to 0 and not to the stored 3.
    v.record->loadConfig.skipRows = 3;
    auto *page = open<FileRunSetupPage>(v);
    field(page, "skip_rows")->lineEdit()->setText(QStringLiteral("12"));
    // 99,999,999,999,999 is above INT_MAX (2,147,483,647) but fits in 64 bits.
    field(page, "skip_columns")->lineEdit()->setText(QStringLiteral("99999999999999"));
    EXPECT_EQ(v.record->loadConfig.skipRows, 12);
    EXPECT_EQ(v.record->loadConfig.skipColumns, INT_MAX) << "a large count is clamped, never wrapped";
    field(page, "skip_rows")->lineEdit()->clear();
    EXPECT_EQ(v.record->loadConfig.skipRows, 0);
    // Letters are dropped while typing.
    field(page, "skip_columns")->lineEdit()->setText(QString());
    // The keys arrive one by one in the emptied field: 4 is taken, x is dropped, 2 is taken, which
    // leaves 42.
    QTest::keyClicks(field(page, "skip_columns")->lineEdit(), QStringLiteral("4x2"));
    EXPECT_EQ(field(page, "skip_columns")->text(), QStringLiteral("42"));

    // Limit off: no field; on: 100, whatever was typed before; cleared: 100; too long: 100.
    EXPECT_EQ(field(page, "limit"), nullptr);
    auto *limiter = page->findChild<ToggleSwitch *>(QStringLiteral("input_limiter"));
    limiter->click();
    settle();
    ASSERT_NE(field(page, "limit"), nullptr);
    EXPECT_EQ(v.record->limit, 100);
    EXPECT_EQ(field(page, "limit")->text(), QStringLiteral("100"));
    field(page, "limit")->lineEdit()->setText(QStringLiteral("7"));
    EXPECT_EQ(v.record->limit, 7);
    field(page, "limit")->lineEdit()->clear();
    EXPECT_EQ(v.record->limit, 100);
    // Twenty digits exceed even a 64-bit integer. Here the limit goes back to its default of 100,
    // unlike the skip count above, which is clamped to INT_MAX.
    field(page, "limit")->lineEdit()->setText(QStringLiteral("99999999999999999999"));
    EXPECT_EQ(v.record->limit, 100);
    // Leaves 7 in the record before the switch goes off, so the 100 seen after switching on again
    // proves that the typed limit is not remembered.
    field(page, "limit")->lineEdit()->setText(QStringLiteral("7"));
    // Found anew instead of through `limiter`, so the click does not depend on the first switch
    // widget surviving the toggles in between.
    page->findChild<ToggleSwitch *>(QStringLiteral("input_limiter"))->click();
    settle();
    EXPECT_EQ(v.record->limit, std::nullopt);
    EXPECT_EQ(field(page, "limit"), nullptr);
    page->findChild<ToggleSwitch *>(QStringLiteral("input_limiter"))->click();
    settle();
    EXPECT_EQ(field(page, "limit")->text(), QStringLiteral("100"));

    // The header switch rebuilds the page: an emptied skip field shows 0 again.
    field(page, "skip_rows")->lineEdit()->clear();
    // Clearing the field already put 0 in the record while its text stayed empty; the "0" checked
    // below appears with the rebuilt page.
    page->findChild<ToggleSwitch *>(QStringLiteral("include_header"))->click();
    settle();
    EXPECT_FALSE(v.record->loadConfig.includeHeader);
    EXPECT_EQ(field(page, "skip_rows")->text(), QStringLiteral("0"));
}

// The words beside a switch toggle it, as a click on the switch does.
TEST_F(RunSetupPagesTest, ClickingASwitchsWordsTogglesIt)
{
    auto v = values(csvSource("a\n1\n"));
    auto *page = open<FileRunSetupPage>(v);
    // Matches the whole text and skips hidden labels; if several match, the last one is clicked. A
    // failed ASSERT_TRUE leaves the lambda, not the test.
    const auto clickWords = [&](const QString &words) {
        QLabel *label = nullptr;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text() == words && l->isVisible())
                label = l;
        ASSERT_TRUE(label) << words.toStdString();
        QTest::mouseClick(label, Qt::LeftButton);
        settle();
    };
    clickWords(QStringLiteral("Limit"));
    EXPECT_EQ(v.record->limit, 100);
    clickWords(QStringLiteral("Limit"));
    EXPECT_EQ(v.record->limit, std::nullopt);
    // Makes sure the header switch starts on; otherwise the false expected after the click would
    // prove nothing.
    ASSERT_TRUE(v.record->loadConfig.includeHeader);
    clickWords(QStringLiteral("Include header"));
    EXPECT_FALSE(v.record->loadConfig.includeHeader);
}

TEST_F(RunSetupPagesTest, RowCountIsBoundedWithANote)
{
    // The empty table page is opened without an input source.
    auto v = values(nullptr);
    auto *page = open<EmptyTableRunSetupPage>(v);
    auto *rows = field(page, "empty_rows_input");
    EXPECT_EQ(rows->text(), QStringLiteral("100"));
    struct Case {
        QString typed;
        int rowCount;
    };
    // The order matters, as each input moves the count away from the previous result: 3, then
    // empty back to 100, then 2,000,000 capped at 1,000,000, then a number too long to read back
    // to 100. The last case is the bound itself, which is accepted.
    for (const Case &c : {Case{"3", 3}, Case{"", 100}, Case{"2000000", 1000000}, Case{"99999999999999999999", 100},
                          Case{"1000000", 1000000}}) {
        rows->lineEdit()->setText(c.typed);
        EXPECT_EQ(v.record->loadConfig.rowCount, c.rowCount) << c.typed.toStdString();
    }
    auto *note = page->findChild<QLabel *>(QStringLiteral("row_count_note"));
    // The note mentions what the table gets while the typed number is above the bound, and drops
    // that wording once 20 is typed.
    rows->lineEdit()->setText(QStringLiteral("2000000"));
    EXPECT_TRUE(note->text().contains(QStringLiteral("gets 1,000,000")));
    rows->lineEdit()->setText(QStringLiteral("20"));
    EXPECT_FALSE(note->text().contains(QStringLiteral("gets")));

    // A paste that is not a number is refused with the field's message; the count stays.
    rows->lineEdit()->selectAll();
    // With all text selected, an accepted insert would replace the 20. The paste is refused as a
    // whole, not filtered down to 123 as letters typed into a skip field are.
    rows->lineEdit()->insert(QStringLiteral("12a3"));
    EXPECT_EQ(rows->text(), QStringLiteral("20"));
    EXPECT_EQ(v.record->loadConfig.rowCount, 20);
    EXPECT_EQ(rows->errorText(), kDigitsOnlyMessage);
}

TEST_F(RunSetupPagesTest, NextRunsTheStepAndClosesOnlyAPrepareOnlyPage)
{
    for (bool prepareOnly : {false, true}) {
        auto v = values(nullptr);
        v.record->prepareOnly = prepareOnly;
        int steps = 0;
        QWidget *given = nullptr;
        // Captures the round's locals by reference, so the step must have finished before the
        // round ends. It awaits nothing, and settle() runs before the counters are read.
        RunPageNext next = [&](QWidget *context) -> QCoro::Task<void> {
            ++steps;
            given = context;
            co_return;
        };
        auto *page = open<EmptyTableRunSetupPage>(v, next);
        // The page may be deleted when it closes, so the raw pointer must not be used after the
        // click. The guard turns null on deletion, and a page that is merely unmounted counts as
        // closed too.
        QPointer<QWidget> guard(page);
        page->scaffold()->saveButton()->click();
        settle();
        EXPECT_EQ(steps, 1);
        EXPECT_NE(given, nullptr);
        EXPECT_EQ(guard.isNull() || !Navigator::isMounted(guard), prepareOnly);
        // The page is still open in this case and has to be popped by hand; the prepare-only page
        // has already closed itself.
        if (!prepareOnly) {
            nav->pop();
            settle();
        }
    }
}

TEST_F(RunSetupPagesTest, ColumnMatchingCardsAndChoices)
{
    const QList<ColumnDefinition> columns{
        ColumnDefinition(QStringLiteral("name"), ColumnType::text, QStringLiteral("c1")),
        ColumnDefinition(QStringLiteral("amount"), ColumnType::number, QStringLiteral("c2")),
        ColumnDefinition(QStringLiteral("when"), ColumnType::date, QStringLiteral("c3"))};
    // The header has a blank third name and "amount" twice. The blank one is listed as "Column 2"
    // after its zero-based index, and the two equal names stay equal, told apart by their index as
    // id.
    auto v = values(csvSource("name,amount,\"\",amount\nx,1,,2\n"), columns);
    // A number column with a stored date action (its type was changed) shows no entry.
    v.record->mapColumnConfig.set(QStringLiteral("c2"), ColumnMapping{true, 1, InvalidOp::skipD});
    // Enabled without a file column.
    v.record->mapColumnConfig.set(QStringLiteral("c3"), ColumnMapping{true, -1, std::nullopt});
    auto *page = open<ColumnMatchingPage>(v);
    EXPECT_EQ(sink->events, QStringList{QStringLiteral("OpenColumnMatcher")});

    const auto choices = page->fileColumnChoices();
    ASSERT_EQ(choices.size(), 4);
    EXPECT_EQ(choices[2].name, QStringLiteral("Column 2"));
    EXPECT_EQ(choices[1].name, choices[3].name);
    EXPECT_EQ(choices[3].id, QStringLiteral("3"));

    // Finds the card afresh on each call, so the checks after a settle() do not hold on to a card
    // from before it.
    auto card = [&](const char *id) {
        return page->findChild<QWidget *>(QStringLiteral("column_card_") + QString::fromLatin1(id));
    };
    EXPECT_EQ(card("c1")->findChild<QComboBox *>(QStringLiteral("invalid_data_handling")), nullptr);
    auto *menu = card("c2")->findChild<QComboBox *>(QStringLiteral("invalid_data_handling"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->count(), 4);
    EXPECT_EQ(menu->currentIndex(), -1);
    // Qt sends `activated` for a choice made by the user and not for setCurrentIndex(), so the
    // signal is emitted here to stand for picking entry 3.
    emit menu->activated(3);
    settle();
    EXPECT_EQ((*v.record->mapColumnConfig.find(QStringLiteral("c2"))).invalidOp, InvalidOp::setZero);
    // The date column offers 3 choices where the number column offers 4.
    EXPECT_EQ(card("c3")->findChild<QComboBox *>(QStringLiteral("invalid_data_handling"))->count(), 3);

    // The preview button needs a file column; off and on again restores the mapping.
    EXPECT_FALSE(card("c3")->findChild<QToolButton *>(QStringLiteral("preview_column"))->isEnabled());
    EXPECT_TRUE(card("c2")->findChild<QToolButton *>(QStringLiteral("preview_column"))->isEnabled());
    // Switching off removes the menu from the card. Switching on brings back file column 1 and the
    // setZero chosen above, so the menu stands at index 3 again.
    card("c2")->findChild<ToggleSwitch *>(QStringLiteral("column_enable"))->click();
    settle();
    EXPECT_EQ(card("c2")->findChild<QComboBox *>(QStringLiteral("invalid_data_handling")), nullptr);
    card("c2")->findChild<ToggleSwitch *>(QStringLiteral("column_enable"))->click();
    settle();
    EXPECT_EQ((*v.record->mapColumnConfig.find(QStringLiteral("c2"))), (ColumnMapping{true, 1, InvalidOp::setZero}));
    EXPECT_EQ(card("c2")->findChild<QComboBox *>(QStringLiteral("invalid_data_handling"))->currentIndex(), 3);
}

TEST_F(RunSetupPagesTest, PreviewListsAtMostFiftyRowsOfTheChosenColumn)
{
    struct Case {
        int rows;
        int shown;
    };
    // One case below the cap of 50, where all 30 rows are listed, and one above it, where 200 rows
    // are cut to 50.
    for (const Case &c : {Case{30, 30}, Case{200, 50}}) {
        QByteArray csv = "a,b,c,d\n";
        // Row 1 has two fields, so its column 3 is missing. The others end in "w" and their index,
        // which makes the first row's value "w0".
        for (int i = 0; i < c.rows; ++i)
            csv += i == 1 ? "short,row\n" : QByteArray("x,y,z,w") + QByteArray::number(i) + "\n";
        // The 3 is a zero-based file column, the one headed "d".
        runDetached(showColumnPreview(root, csvSource(csv), 3, false));
        settle();
        auto *list = nav->topRoute()->content()->findChild<QTreeWidget *>(QStringLiteral("preview_rows"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), c.shown);
        // The list's first column numbers the data rows from 1, the header not counted; the second
        // holds the value.
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1"));
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("w0"));
        EXPECT_EQ(list->topLevelItem(1)->text(1), QString()) << "a short row has no fourth field";
        nav->pop();
        settle();
    }
}

// A workbook's preview shows the plain values the run reads, not the texts its number formats make.
TEST_F(RunSetupPagesTest, APreviewOfAWorkbookShowsThePlainValues)
{
    std::shared_ptr<InputSource> source =
        awaitTask(loadInputSource(QStringLiteral("xlsx"),
                                  std::make_unique<BufferByteStream>(
                                      readFixture(QStringLiteral("tables/fixtures/xlsx/libreoffice_formulas.xlsx")))));
    ASSERT_NE(source, nullptr);
    LoadConfig config;
    config.sheetName = QStringLiteral("pop");
    source->applyLoadConfig(config);
    // Opens the preview of one file column, collects its values and closes it again, so that the
    // calls below do not stack dialogs.
    const auto shown = [&](int fileColumn) {
        runDetached(showColumnPreview(root, source, fileColumn, false));
        settle();
        QStringList texts;
        if (auto *list = nav->topRoute()->content()->findChild<QTreeWidget *>(QStringLiteral("preview_rows")))
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                texts << list->topLevelItem(i)->text(1);
        nav->pop();
        settle();
        return texts;
    };
    EXPECT_EQ(shown(0), (QStringList{"pen", "ink"}));
    EXPECT_EQ(shown(2), (QStringList{"6", "3"})) << "shown as 6.00 and 3.00";
    EXPECT_EQ(shown(5), (QStringList{"true", "false"}));
    EXPECT_EQ(shown(6), (QStringList{"2024-02-29 00:00:00.000", "2023-12-31 00:00:00.000"})) << "shown as dd/mm/yyyy";
    // The sheet has seven columns, 0 to 6. Column 9 still lists both rows, each with an empty
    // text, instead of failing or listing none.
    EXPECT_EQ(shown(9), (QStringList{"", ""})) << "past the columns";
}

TEST_F(RunSetupPagesTest, PickedFilesLoadByTheirKindOrSayWhy)
{
    struct Case {
        QString name;
        QByteArray bytes;
        bool loads;
        QString message;
    };
    // The upper-case ending shows that the kind is found whatever its case. The bytes FF FE are
    // not valid UTF-8, so "broken.csv" has an accepted ending but cannot be read; with no message
    // given, just the error dialog is checked.
    const Case cases[] = {
        {"sales.CSV", "a,b\n1,2\n", true, {}},
        {"notes.txt", "hello", false, "Only CSV and XLSX files can be loaded."},
        {"broken.csv", "a\n\xff\xfe\n", false, {}},
    };
    for (const Case &c : cases) {
        auto chooser = std::make_shared<FakeFileChooser>();
        chooser->files << FakeFileChooser::File{c.name, c.bytes};
        QStringList loaded;
        // Runs once per file that loads, so the size of `loaded` tells whether the source was
        // handed on. It refers to a local of this round, which outlives the settle() below.
        InputSourceHandler onSource = [&loaded](QWidget *, QString name,
                                                std::shared_ptr<InputSource> source) -> QCoro::Task<void> {
            loaded << name;
            EXPECT_EQ(source->kind(), InputSourceKind::csv);
            co_return;
        };
        auto picked = track(pickInputFile(root, InputSourceServices{chooser, sink}, onSource));
        settle();
        EXPECT_EQ(loaded.size(), c.loads ? 1 : 0) << c.name.toStdString();
        if (c.loads) {
            EXPECT_TRUE(picked->done);
            // Depth 1 is the root page by itself; depth 2, checked below for the failures, is the
            // root with the error dialog on top.
            EXPECT_EQ(nav->depth(), 1) << "the overlay closed";
            continue;
        }
        // The overlay has closed and the error dialog says why.
        ASSERT_EQ(nav->depth(), 2) << c.name.toStdString();
        QStringList texts;
        for (auto *label : nav->topRoute()->host()->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Error")));
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(texts.contains(c.message)) << texts.join(" | ").toStdString();
        }
        // Dismissing the dialog lets the pick end, so for a failed file `done` is checked after
        // this, while a loaded file is done as soon as things settle.
        nav->pop();
        settle();
        EXPECT_TRUE(picked->done);
    }
}

} // namespace
} // namespace qv::test
