/*
 * Checks the page that asks for a pipeline's variables before a run: which inputs it shows, when
 * Next is enabled and where values are stored. Tests prepare the record in values first and then
 * call openPage(), as the page cleans up and reads the record when it opens. The page and the test
 * share that record, so its contents can be checked after each input. Next leads to a counter
 * instead of a further page.
 */
#include "runtime/ui/variable_input_page.h"

#include "core/formula/editor/date_value_field.h"
#include "core/model/json.h"
#include "run_fixture.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/navigation/dialogs.h"

#include <QComboBox>
#include <QTest>

namespace qv {
namespace {

using namespace test;

class VariablePageTest : public RunFixture {
protected:
    // Gives the pipeline a text, a number and a date variable, which the tests address as v1, v2
    // and v3.
    void SetUp() override
    {
        RunFixture::SetUp();
        pipeline->input.variables = {column(QStringLiteral("city"), ColumnType::text, QStringLiteral("v1")),
                                     column(QStringLiteral("rate"), ColumnType::number, QStringLiteral("v2")),
                                     column(QStringLiteral("since"), ColumnType::date, QStringLiteral("v3"))};
        values = valuesFor();
    }

    // The record has to be filled in before this call. The navigator holds the page; the member is
    // just a way to reach it.
    VariableInputPage *openPage()
    {
        nexts = 0;
        page = new VariableInputPage(values, [this](QWidget *) -> QCoro::Task<void> {
            ++nexts;
            co_return;
        });
        // Tracked, not awaited, since the screen stays open after this returns.
        track(openScreen(root, false, page));
        settle();
        return page;
    }

    bool nextEnabled() { return page->scaffold()->saveButton()->isEnabled(); }

    // Inputs are named after the variable's key. Null when no text field has that name, as for a
    // variable shown in another kind of widget.
    QLineEdit *field(const QString &key)
    {
        auto *f = page->findChild<OutlinedField *>(QStringLiteral("variable_") + key);
        return f ? f->lineEdit() : nullptr;
    }

    SharedRunValues values;
    VariableInputPage *page = nullptr;
    int nexts = 0;
};

TEST_F(VariablePageTest, NextNeedsATextANumberThatParsesAndADate)
{
    openPage();
    EXPECT_EQ(page->shownKeys(), (QStringList{"v1", "v2", "v3"}));
    EXPECT_EQ(events().count(QStringLiteral("OpenVariableInput")), 1);
    EXPECT_FALSE(nextEnabled());
    // The number is trimmed and may have an exponent, so " 3e2 " passes as 300, while "1,5" with
    // its comma does not. An empty text, number or date keeps Next disabled.
    struct Case {
        const char *text, *number, *date;
        bool complete;
    } cases[] = {
        {"Oslo", "-1.5", "TODAY()", true}, {"", "-1.5", "TODAY()", false}, {"Oslo", "1,5", "TODAY()", false},
        {"Oslo", "", "TODAY()", false},    {"Oslo", "2", "", false},       {"Oslo", " 3e2 ", "TODAY()", true},
    };
    for (const Case &c : cases) {
        // setText() skips the filter for typed characters, so the fields can hold text such as the
        // "e" of "3e2" that keys could not enter.
        field("v1")->setText(QString::fromUtf8(c.text));
        field("v2")->setText(QString::fromUtf8(c.number));
        // Written past the date input, so the page does not notice; the rebuild below makes it
        // judge Next anew.
        values.record->variables.set(QStringLiteral("v3"), QString::fromUtf8(c.date));
        page->scaffold()->rebuild();
        EXPECT_EQ(nextEnabled(), c.complete) << c.text << "|" << c.number << "|" << c.date;
    }
    EXPECT_EQ(*values.record->variables.find(QStringLiteral("v1")), QStringLiteral("Oslo"));
    // The last case is a complete one, so the button is enabled here.
    page->scaffold()->saveButton()->click();
    settle();
    EXPECT_EQ(nexts, 1);
}

TEST_F(VariablePageTest, TheNumberFieldTakesOnlyDigitsPointCommaAndMinus)
{
    openPage();
    QLineEdit *number = field("v2");
    number->setFocus();
    // The letters are dropped and the rest is kept in order. The filter looks at single
    // characters, so the result need not be a valid number.
    QTest::keyClicks(number, QStringLiteral("-1a,5x.2"));
    EXPECT_EQ(number->text(), QStringLiteral("-1,5.2"));
}

TEST_F(VariablePageTest, StaleValuesGoAndDatesRecordWhetherTheyCarryAnHour)
{
    // "gone" belongs to no variable of the pipeline, so opening the page removes it together with
    // its companion "gone->wt".
    values.record->variables.set(QStringLiteral("gone"), QStringLiteral("x"));
    values.record->variables.set(QStringLiteral("gone->wt"), QStringLiteral("FALSE"));
    values.record->variables.set(QStringLiteral("v3->wt"), QStringLiteral("FALSE"));
    values.record->variables.set(QStringLiteral("v1"), QStringLiteral("kept"));
    openPage();
    EXPECT_FALSE(values.record->variables.contains(QStringLiteral("gone")));
    EXPECT_FALSE(values.record->variables.contains(QStringLiteral("gone->wt")));
    // Keys holding "->" never get an input; stored order first, new variables after.
    EXPECT_EQ(page->shownKeys(), (QStringList{"v1", "v2", "v3"}));
    EXPECT_EQ(field("v1")->text(), QStringLiteral("kept"));

    auto *date = page->findChild<DateValueField *>(QStringLiteral("variable_v3"));
    ASSERT_TRUE(date);
    auto *kind = date->findChild<QComboBox *>(QStringLiteral("date_kind"));
    ASSERT_TRUE(kind);
    // Qt sends activated() for a user's choice but not for setCurrentIndex(), so it is emitted by
    // hand.
    const auto chooseKind = [&](int index) {
        kind->setCurrentIndex(index);
        emit kind->activated(index);
        QCoreApplication::processEvents();
    };
    // The key must be present, as the result of find() is used unchecked.
    const auto stored = [&](const char *key) { return *values.record->variables.find(QString::fromUtf8(key)); };
    // An exact date, then with its time of day, then a relative date.
    chooseKind(4);
    EXPECT_TRUE(stored("v3").startsWith(QStringLiteral("DATE(")));
    EXPECT_EQ(stored("v3->wt"), QStringLiteral("FALSE"));
    ToggleSwitch *withTime = nullptr;
    // More than one toggle may carry this name, so the one visible for the chosen kind is taken.
    for (auto *toggle : date->findChildren<ToggleSwitch *>(QStringLiteral("include_time")))
        withTime = toggle->isVisibleTo(date) ? toggle : withTime;
    ASSERT_TRUE(withTime);
    withTime->click();
    QCoreApplication::processEvents();
    // Five commas separate six arguments: the time of day has joined the date in the stored
    // formula.
    EXPECT_EQ(stored("v3").count(QLatin1Char(',')), 5) << stored("v3").toStdString();
    EXPECT_EQ(stored("v3->wt"), QStringLiteral("TRUE"));
    chooseKind(1);
    EXPECT_TRUE(stored("v3").startsWith(QStringLiteral("DATEADD(TODAY(),")));
    // The flag follows the kind of date, so the TRUE of the exact date does not linger.
    EXPECT_EQ(stored("v3->wt"), QStringLiteral("FALSE"));
}

TEST_F(VariablePageTest, ASharedRunAsksOnlyForWhatTheOwnerLeftOpen)
{
    ShareSettings share;
    // Presets for v1 and v3 leave v2 as the one open variable.
    share.variables = Json::object();
    share.variables["v1"] = "Bergen";
    share.variables["v3"] = "TODAY()";
    values.record->shareSettings = share;
    openPage();
    EXPECT_EQ(page->shownKeys(), QStringList{"v2"});
    EXPECT_FALSE(nextEnabled());
    field("v2")->setText(QStringLiteral("12.5"));
    EXPECT_TRUE(nextEnabled());
    // In a shared run the typed value joins the owner's presets, as the text "12.5" and not as a
    // number.
    EXPECT_EQ(values.record->shareSettings->variables["v2"], "12.5");
    EXPECT_EQ(*values.record->variables.find(QStringLiteral("v2")), QString()) << "the record's own map is untouched";
}

TEST_F(VariablePageTest, OptionsShowAsADropDownWithoutASelectionForAnUnknownValue)
{
    pipeline->input.variables[0].options = QStringList{"Oslo", "Bergen"};
    values.record->variables.set(QStringLiteral("v1"), QStringLiteral("Paris"));
    openPage();
    // The name belongs to the surrounding widget, and the drop-down is found inside it.
    auto *box = page->findChild<QWidget *>(QStringLiteral("variable_v1"))->findChild<QComboBox *>();
    ASSERT_TRUE(box);
    // "Paris" is not among the options, so nothing is selected rather than the first entry.
    EXPECT_EQ(box->currentIndex(), -1);
    // Index 1 is "Bergen", which is stored as text in the record.
    box->setCurrentIndex(1);
    EXPECT_EQ(*values.record->variables.find(QStringLiteral("v1")), QStringLiteral("Bergen"));
}

} // namespace
} // namespace qv
