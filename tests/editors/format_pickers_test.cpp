/*
 * Drives the date, number and output format editors through the widgets under the host's
 * navigator, and checks both what is shown and what the callbacks or the export configuration
 * receive. The pickers run as detached tasks, so a test opens one, settles the event loop and then
 * operates it by object name and label. Lists captured by the callbacks keep the reports in order,
 * which lets a test tell a reported choice from one that was merely displayed. Presets and locales
 * are reported at the click, while custom codes and templates wait for their confirming button.
 */
#include "core/formula/editor/date_format_token_field.h"
#include "editors/date_format_dialog.h"
#include "editors/locale_chooser.h"
#include "editors/number_format_dialog.h"
#include "editors/output_format_field.h"
#include "platform/channel/detached_task.h"
#include "ui/common/navigation/dialogs.h"
#include "stage_editor_host.h"

namespace qv::test {
namespace {

class FormatPickers : public StageEditorHost {
protected:
    // The template or label of the entry with the check mark, "" for none.
    QString pickedEntry() const
    {
        // The first visible match in tree order wins, so the answer is meaningful while a single
        // picker is showing. An entry without a "template" property answers with its accessible
        // name, so a caller may get a label where it passed a code.
        for (QAbstractButton *b : nav->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->property("picked").toBool())
                return b->property("template").isValid() ? b->property("template").toString() : b->accessibleName();
        return {};
    }
};

TEST_F(FormatPickers, DatePickerPresetsLocaleAndCustom)
{
    QStringList formats;
    QStringList locales;
    // Both callbacks take a string, so only their position tells them apart: the first receives
    // locales, the second templates.
    auto open = [&](const QString &t, const QString &l) {
        runDetached(showDateFormatDialog(
            root, t, l, [&](const QString &x) { locales << x; }, [&](const QString &x) { formats << x; }, false));
        // The test does not await the dialog's task, since it has to go on while the dialog is
        // open; settling lets the dialog come up first.
        settle();
    };
    open(QStringLiteral("{::yyyy}-{::MM}-{::dd}"), QString());
    EXPECT_EQ(pickedEntry(), QStringLiteral("{::yyyy}-{::MM}-{::dd}"));
    // The empty locale passed above is displayed as en-US.
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("date_locale"))->text(), QStringLiteral("en-US"));
    // The presets are labelled with a sample date, 15 March 2024, so this label stands for
    // day-month-year. The report and the moved check mark are both expected before "Done" is
    // pressed.
    clickNamed(QStringLiteral("date_preset"), QStringLiteral("15-03-2024"));
    EXPECT_EQ(formats, QStringList{"{::dd}-{::MM}-{::yyyy}"});
    EXPECT_EQ(pickedEntry(), QStringLiteral("{::dd}-{::MM}-{::yyyy}"));
    // The locale chooser finds en-US in any letter case; the choice is reported as chosen.
    clickNamed(QStringLiteral("date_locale"));
    typeInto(QStringLiteral("locale_search"), QStringLiteral("EN-us"));
    clickNamed(QStringLiteral("locale_row"), QStringLiteral("en-US"));
    EXPECT_EQ(locales, QStringList{"en-US"});
    press(QStringLiteral("Done"));
    // Depth 1 is the base route alone, so "Done" closed the picker.
    EXPECT_EQ(nav->depth(), 1);

    // "General" checks nothing, and the custom editor then starts on its default.
    open(QStringLiteral("General"), QStringLiteral("de-DE"));
    EXPECT_EQ(pickedEntry(), QString());
    clickNamed(QStringLiteral("custom_format"));
    auto *editor = find<CustomDateFormatEditor>(QStringLiteral("custom_date_format"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->field()->dateTemplate(), kDefaultDateTemplate);
    // The token is given bare and is stored wrapped as "{::yyyy}". The expected text ends with it,
    // so an editor that has just opened inserts at the end of its template.
    editor->field()->insertToken(QStringLiteral("yyyy"));
    press(QStringLiteral("Save"));
    EXPECT_EQ(formats.last(), kDefaultDateTemplate + QStringLiteral("{::yyyy}"));
}

TEST_F(FormatPickers, CustomDateEditorChipsAndPreview)
{
    // The editor is pushed directly, without the picker around it. Its last argument can stay
    // empty because the test reads the editor's own state and does not save.
    auto *editor = new CustomDateFormatEditor(false, QStringLiteral("{::dd}.{::MM}."), QString(), {});
    nav->push(editor, RouteSpec{});
    settle();
    // Tokens go into the pattern bare and the text between them is quoted, so "{::dd}.{::MM}."
    // becomes dd, '.', MM, '.'. Quoting keeps literal text from being read as pattern letters.
    EXPECT_EQ(editor->field()->datePattern(), QStringLiteral("dd'.'MM'.'"));
    EXPECT_EQ(editor->preview(), QStringLiteral("15.03."));
    EXPECT_EQ(editor->field()->dateTemplate(), QStringLiteral("{::dd}.{::MM}."));
    // The year chip adds its token, and the pattern and the preview follow it.
    clickNamed(QStringLiteral("format_option_YEAR"));
    EXPECT_EQ(editor->field()->dateTemplate(), QStringLiteral("{::dd}.{::MM}.{::yyyy}"));
    EXPECT_EQ(editor->field()->datePattern(), QStringLiteral("dd'.'MM'.'yyyy"));
    EXPECT_EQ(editor->preview(), QStringLiteral("15.03.2024"));
}

TEST_F(FormatPickers, NumberPickerRemembersCodesNotLabels)
{
    QStringList codes;
    auto open = [&](const QString &code) {
        runDetached(showNumberFormatDialog(
            root, code, [&](const QString &c) { codes << c; }, false));
        settle();
    };
    open(QStringLiteral("#,##0"));
    // The picker was opened with the code "#,##0", but its checked entry answers with its label:
    // the sample 1234.567, grouped and rounded to a whole number, is "1,235".
    EXPECT_EQ(pickedEntry(), QStringLiteral("1,235"));
    clickNamed(QStringLiteral("number_preset"), QStringLiteral("General"));
    EXPECT_EQ(codes, QStringList{"General"});
    // "Custom format" while "General" is picked shows an empty code.
    clickNamed(QStringLiteral("custom_format"));
    // The object name belongs to a widget around the input, so the line edit is looked up inside
    // it.
    auto *code = find<QWidget>(QStringLiteral("format_code_input"))->findChild<QLineEdit *>();
    EXPECT_EQ(code->text(), QString());
    typeInto(QStringLiteral("format_code_input"), QStringLiteral("0.000"));
    EXPECT_EQ(visibleTexts(QStringLiteral("number_sample")), QStringList{"1234.567"});
    press(QStringLiteral("Cancel"));
    // The list still holds just the earlier choice, so neither typing a code nor "Cancel" reports
    // anything.
    EXPECT_EQ(codes, QStringList{"General"});

    // A custom code equal to a label stays a code: nothing is checked, and it is what custom edits.
    open(QStringLiteral("1235"));
    EXPECT_EQ(pickedEntry(), QString());
    clickNamed(QStringLiteral("custom_format"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("format_code_input"))->findChild<QLineEdit *>()->text(),
              QStringLiteral("1235"));
    press(QStringLiteral("Apply"));
    // "Apply" reports the code although it was not edited.
    EXPECT_EQ(codes.last(), QStringLiteral("1235"));
}

// Every symbol of the cheatsheet shows whole in its column, in both forms; the list opens with an
// empty item above its first divider.
TEST_F(FormatPickers, TheCheatsheetShowsEverySymbolWhole)
{
    for (const bool asDialog : {true, false}) {
        SCOPED_TRACE(asDialog ? "dialog" : "sheet");
        auto *sheet = new FormatCheatsheet(QStringLiteral("#,##0"), asDialog, {});
        track(openScreen(root, asDialog, sheet));
        settle();
        ASSERT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("cheatsheet_first_item")));
        // Counts the labels that were measured. Without the check after the loops, a missing or
        // reworded label would skip the width checks and the test would still pass.
        int symbols = 0;
        for (const QString symbol : {QStringLiteral(".(period)"), QStringLiteral(",(comma)"), QStringLiteral("0")}) {
            for (QLabel *l : sheet->findChildren<QLabel *>()) {
                if (l->text() != symbol)
                    continue;
                ++symbols;
                // Compares the width the text needs in the label's own font with the area left
                // inside its margins.
                EXPECT_LE(l->fontMetrics().horizontalAdvance(symbol), l->contentsRect().width()) << symbol.toStdString();
                // The bound applies to "0" as much as to the longer symbols, so it pins the
                // label's width and not that of its text.
                EXPECT_GE(l->width(), 65);
            }
        }
        EXPECT_EQ(symbols, 3);
        nav->pop();
        settle();
    }
}

TEST_F(FormatPickers, OutputFormatFieldShowsEffectiveFormats)
{
    ExportColumnConfig numberConfig(QStringLiteral("n"));
    ColumnDefinition number(QStringLiteral("Price"), ColumnType::number, QStringLiteral("n"), QStringLiteral("0.00"));
    OutputFormatField::Fields f;
    // The field edits the caller's configuration through this pointer, which is why results are
    // read from numberConfig below.
    f.config = &numberConfig;
    f.column = number;
    auto *field = new OutputFormatField(f);
    nav->push(field, RouteSpec{});
    settle();
    EXPECT_EQ(field->sampleText(), QStringLiteral("1234.57"));
    // The configuration started without a format; showing the field has already written the
    // column's "0.00" into it, before any dialog was opened.
    EXPECT_EQ(numberConfig.format, QStringLiteral("0.00"));
    field->openFormatDialog();
    settle();
    // "General" stores "", which the rebuild that follows replaces by the column's own format.
    clickNamed(QStringLiteral("number_preset"), QStringLiteral("1,235"));
    EXPECT_EQ(numberConfig.format, QStringLiteral("#,##0"));
    EXPECT_EQ(field->sampleText(), QStringLiteral("1,235"));
    clickNamed(QStringLiteral("number_preset"), QStringLiteral("General"));
    EXPECT_EQ(numberConfig.format, QStringLiteral("0.00"));
    press(QStringLiteral("Done"));

    ExportColumnConfig dateConfig(QStringLiteral("d"));
    OutputFormatField::Fields g;
    g.config = &dateConfig;
    g.column = ColumnDefinition(QStringLiteral("Day"), ColumnType::date, QStringLiteral("d"));
    auto *dateField = new OutputFormatField(g);
    nav->push(dateField, RouteSpec{});
    settle();
    // This column names no format of its own, so the sample shows the full date and time. The
    // picker then opens with the matching template checked instead of none.
    EXPECT_EQ(dateField->sampleText(), QStringLiteral("2024-03-15 14:37:52"));
    dateField->openFormatDialog();
    settle();
    EXPECT_EQ(pickedEntry(), QStringLiteral("{::yyyy}-{::MM}-{::dd} {::HH}:{::mm}:{::ss}"));
    clickNamed(QStringLiteral("date_locale"));
    clickNamed(QStringLiteral("locale_row"), QStringLiteral("en-US"));
    // The locale reaches the configuration at the click, before "Done".
    EXPECT_EQ(dateConfig.locale, QStringLiteral("en-US"));
    press(QStringLiteral("Done"));

    // Here the column stays unset. The field then shows no "exported" widget and offers removal,
    // which it passes on to the callback.
    OutputFormatField::Fields gone;
    bool removed = false;
    ExportColumnConfig goneConfig(QStringLiteral("x"));
    gone.config = &goneConfig;
    gone.onRemove = [&] { removed = true; };
    nav->push(new OutputFormatField(gone), RouteSpec{});
    settle();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("exported")));
    clickNamed(QStringLiteral("remove_column"));
    EXPECT_TRUE(removed);
}

TEST(LocaleTags, SortedAndFilteredWithoutCase)
{
    const QStringList &all = localeTags();
    // An empty list would count as sorted and would equal its filtered copy in size, so the checks
    // below need this one first.
    ASSERT_FALSE(all.isEmpty());
    // The order is that of QString's operator<, which compares case-sensitively by code unit.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_TRUE(filterLocaleTags(QStringLiteral("EN-us")).contains(QStringLiteral("en-US")));
    EXPECT_EQ(filterLocaleTags(QString()).size(), all.size());
}

} // namespace
} // namespace qv::test
