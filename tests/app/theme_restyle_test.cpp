// A theme change reaches what widgets made from the scheme when they were built: restyled in
// place, each shows the colours it would have if it had been built in the new theme.
#include "app/editor/editor_widgets.h"
#include "app/pipeline_card_actions.h"
#include "app/root_app.h"
#include "core/formula/editor/formula_editor_page.h"
#include "core/model/pipeline.h"
#include "runtime/ui/run_dialog.h"
#include "runtime/ui/run_fixture.h"
#include "services/ui/beginner_tutorial_page.h"
#include "support/e2e/probe/own_colours.h"
#include "support/event_loop.h"
#include "support/widget_test_helpers.h"
#include "tables/ui/column_matching_page.h"
#include "ui/common/kit/reference_chip_text_edit.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/snack_bar.h"
#include "ui/common/theme/app_theme.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class ThemeRestyleTest : public RunFixture { };

// The weak pointer turns null when the widget is destroyed, which lets the test notice a widget
// that failed to open or went away. An empty `painted` means that what the probe finds within the
// widget is enough.
struct Opened {
    QPointer<QWidget> widget;
    std::function<QSet<QRgb>()> painted; // colours the widget paints from data of its own
};

// Joins the colours the probe finds with those from `painted`, as one set, so neither order nor
// repeats matter when two states are compared. `painted` runs only while the widget lives.
QSet<QRgb> colours(const Opened &opened)
{
    QSet<QRgb> all = probe::ownColoursWithin(opened.widget);
    if (opened.painted && opened.widget)
        all.unite(opened.painted());
    return all;
}

// Closes the route the widget was opened in, or the widget itself.
void close(QWidget *widget)
{
    // A route is closed only if the widget is its whole content. A widget that merely sits inside
    // a route is deleted alone, so the screen around it stays open.
    if (Route *route = Navigator::routeOf(widget); route && route->content() == widget)
        route->close();
    else
        delete widget;
}

// Each case is opened dark for the expected colours, closed, opened again in light, and then
// switched to dark without being rebuilt. The last colours must equal the first.
TEST_F(ThemeRestyleTest, WidgetsThatMadeTheirColoursAtTheStartTakeTheNewTheme)
{
    struct Case {
        const char *what;
        std::function<Opened(Navigator &, QWidget *root)> open;
    };
    const Case cases[] = {
        {"snack bar with an action",
         [](Navigator &, QWidget *root) {
             QPointer<SnackBar> bar =
                 SnackBar::show(root, QStringLiteral("Pipeline cloned."), QStringLiteral("Undo"), {}, 600000);
             // Its grey, which it paints itself: the text is white in both themes.
             return Opened{QPointer<QWidget>(bar.data()), [bar] {
                               // One pixel near the top edge at half the width stands for the
                               // background: a picture 400 wide is read at (200, 2). If the bar is
                               // gone the set is empty.
                               const QImage picture = bar ? bar->grab().toImage() : QImage();
                               return picture.isNull() ? QSet<QRgb>{} : QSet<QRgb>{picture.pixel(picture.width() / 2, 2)};
                           }};
         }},
        {"a row being dragged",
         [](Navigator &nav, QWidget *) {
             auto *list = new ReorderableList(8, {});
             for (const char *row : {"first", "second"})
                 list->addRow(new QLabel(QString::fromLatin1(row)));
             nav.push(list, RouteSpec{});
             NavigatorFixture::settle();
             // The button is not released here, so the row is still being dragged while its
             // colours are read.
             QTest::mousePress(list->findChild<QWidget *>(QStringLiteral("drag_handle")), Qt::LeftButton);
             return Opened{list};
         }},
        {"a pipeline's action sheet with its red Delete",
         [](Navigator &, QWidget *root) {
             PipelineCard card;
             card.isValid = true;
             card.pipeline = std::make_shared<Pipeline>();
             card.pipeline->name = QStringLiteral("Orders");
             card.parentContext = root;
             return Opened{openPipelineCardSheet(card)};
         }},
        {"the tutorial's text",
         [](Navigator &nav, QWidget *) {
             auto *page = new BeginnerTutorialPage(beginnerTutorialMarkdown(), ScreenLinks{});
             nav.push(page, RouteSpec{});
             return Opened{page};
         }},
        {"the formula's highlighted literals and status",
         [](Navigator &nav, QWidget *) {
             auto *page = new FormulaEditorPage({}, {}, false, QStringLiteral("CONCAT(\"a\", 12)"), {}, nullptr);
             nav.push(page, RouteSpec{});
             NavigatorFixture::settle();
             QPointer<FormulaEditorPage> shown(page);
             Opened opened{page};
             // Spans are data of the text edit, so their colours are gathered here. The mask drops
             // the alpha byte: 0xFFFF0000 becomes 0x00FF0000. `shown` is the same page as
             // `opened.widget`, which `colours` tests before it calls this.
             opened.painted = [shown] {
                 QSet<QRgb> out;
                 for (const ReferenceChipTextEdit::Span &span :
                      shown->findChild<ReferenceChipTextEdit *>(QStringLiteral("formula_input"))->spans())
                     if (span.color.isValid())
                         out.insert(span.color.rgb() & 0xFFFFFF);
                 return out;
             };
             return opened;
         }},
        {"the row of the stage that runs",
         [](Navigator &nav, QWidget *) {
             QWidget *row = buildRunStageRow(0, keepFrom(QStringLiteral("Keep 2+"), QStringLiteral("2")), 0, 0.5);
             nav.push(row, RouteSpec{});
             return Opened{row, {}};
         }},
        {"the run's note of an output of no rows",
         [this](Navigator &, QWidget *) {
             // Assigned rather than appended, because the case is opened twice and both runs need
             // this one stage. It has to be in place before `valuesFor()` is called.
             pipeline->stages = {keepFrom(QStringLiteral("Keep 9+"), QStringLiteral("9"))};
             const SharedRunValues values = valuesFor();
             RunDialog::Fields fields;
             fields.pipeline = values.pipeline;
             fields.record = values.record;
             fields.rows = wizardRows(values);
             fields.session = values.session;
             auto *dialog = new RunDialog(std::move(fields));
             track(showRunDialog(root, dialog));
             settle();
             click(QStringLiteral("startButton"));
             // The result page can be reached only after the run completes, hence the wait before
             // the next click. These are EXPECTs because a fatal ASSERT cannot return from a
             // lambda that yields a value.
             EXPECT_TRUE(waitUntil([dialog] { return dialog->phase() == RunDialog::complete; }));
             click(QStringLiteral("nextButton"));
             EXPECT_TRUE(top<QLabel>(QStringLiteral("emptyOutput0")));
             return Opened{dialog, {}};
         }},
        {"the row numbers of a file column's preview",
         [this](Navigator &nav, QWidget *) {
             track(showColumnPreview(root, csvSource("name,n\na,1\nb,2\n"), 0, false));
             settle();
             // The preview is taken from the top route, so the route must have settled first.
             return Opened{nav.topRoute()->content(), {}};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The theme is set before opening, since these widgets take colours while they are built.
        applyAppTheme(homeScheme(Brightness::Dark));
        Opened fresh = c.open(*nav, root);
        ASSERT_TRUE(fresh.widget);
        settle();
        const QSet<QRgb> dark = colours(fresh);
        close(fresh.widget);
        settle();

        applyAppTheme(homeScheme(Brightness::Light));
        fresh = c.open(*nav, root);
        settle();
        const QSet<QRgb> light = colours(fresh);
        // If both themes gave the same set, the final comparison would pass even with no restyling
        // at all.
        ASSERT_NE(light, dark) << "nothing of the theme to see";

        // Opened in the light theme, then restyled dark: as if opened dark.
        applyAppTheme(homeScheme(Brightness::Dark));
        settle();
        // Equality catches both kinds of failure: with dark {A, B} and light {C, D}, a half
        // restyled {A, D} lacks B and still holds D.
        EXPECT_EQ(colours(fresh), dark);
        close(fresh.widget);
        settle();
    }
}

} // namespace
} // namespace qv::test
