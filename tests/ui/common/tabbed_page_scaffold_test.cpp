/*
 * Checks a page scaffold both as a full page and as a dialog: its app bar, Save and Cancel, add
 * actions and tabs, and with it a loading overlay and a text-based widget key. Some tests only
 * construct a widget and inspect it; others open it with openScreen() and follow the tracked
 * outcome, whose done flag shows that the screen has closed. Callbacks capture test locals by
 * reference, so the tests that open screens close them and wait for done before those locals go
 * away.
 */
#include "support/widget_test_helpers.h"

#include "ui/common/global_string_key.h"
#include "ui/common/kit/floating_add_button.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/tab_controller.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

namespace qv {
namespace {

using test::track;
using ScaffoldTest = test::NavigatorFixture;
using Fields = TabbedPageScaffold::Fields;

// A title, tabs or actions are each enough for an app bar, but only actions bring Save and Cancel.
// A title alone gives a bar without buttons, and with none of the three there is no bar at all.
TEST_F(ScaffoldTest, PageFormAppBarFollowsActionsTabsAndTitle)
{
    struct Case {
        bool showActions;
        QStringList tabs;
        QString title;
        bool appBar, buttons;
    };
    const Case cases[] = {
        {false, {}, {}, false, false},
        {false, {}, QStringLiteral("Settings"), true, false},
        {false, {QStringLiteral("Input"), QStringLiteral("Stages")}, {}, true, false},
        {true, {}, {}, true, true},
    };
    for (const Case &c : cases) {
        Fields f;
        f.showActions = c.showActions;
        f.tabs = c.tabs;
        f.title = c.title;
        f.body = new QLabel(QStringLiteral("body"));
        TabbedPageScaffold page(f);
        EXPECT_EQ(page.hasAppBar(), c.appBar) << c.title.toStdString();
        // Absent buttons are reported as null and not as hidden widgets, so callers have to test
        // the pointer when showActions is false.
        EXPECT_EQ(page.saveButton() != nullptr, c.buttons);
        EXPECT_EQ(page.cancelButton() != nullptr, c.buttons);
        EXPECT_EQ(page.tabBar() != nullptr, !c.tabs.isEmpty());
        if (!c.title.isEmpty()) {
            EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), c.title);
        }
    }
}

// A title longer than its bar (a pipeline's name) is cut with an ellipsis before Save, never
// past the bar's end.
TEST_F(ScaffoldTest, ALongTitleIsCutWithAnEllipsisBeforeSave)
{
    Fields f;
    f.showActions = true;
    f.title = QStringLiteral("Every customer of the quarter looked up at the address service and described");
    f.body = new QLabel(QStringLiteral("body"));
    auto *page = new TabbedPageScaffold(f);
    auto opened = track(openScreen(field, false, page));
    // Narrowed after opening, so the cut has to follow a resize. The title has 76 characters,
    // which leaves under six pixels for each even before the buttons take their share; settle()
    // lets the layout finish before anything is measured.
    nav->resize(420, 600);
    settle();
    auto *title = page->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    // Both pointers are dereferenced below, so the test stops here if either is missing.
    ASSERT_TRUE(title && page->saveButton());
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    // An ellipsis alone does not prove a fit: the shortened text, measured in the label's own
    // font, must also be no wider than the label's contents.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
    // Both edges are mapped to the page, because positions relative to different parents cannot be
    // compared. The title's right edge may touch the left edge of Save but not pass it.
    EXPECT_LE(title->mapTo(page, QPoint(title->width(), 0)).x(), page->saveButton()->mapTo(page, QPoint(0, 0)).x());
    page->cancelButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return opened->done; }));
}

// canSave is a callback over a plain bool, and changing that bool signals nothing. The page learns
// of it through rebuild(), so a caller whose validity changes has to call that.
TEST_F(ScaffoldTest, CanSaveDisablesSaveInBothFormsUntilRebuild)
{
    for (bool asDialog : {false, true}) {
        bool valid = false;
        Fields f;
        f.asDialog = asDialog;
        f.canSave = [&] { return valid; };
        f.saveText = QStringLiteral("Next");
        f.body = new QLabel(QStringLiteral("body"));
        auto *page = new TabbedPageScaffold(f);
        auto opened = track(openScreen(field, asDialog, page));
        ASSERT_TRUE(page->saveButton());
        EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Next"));
        EXPECT_FALSE(page->saveButton()->isEnabled());
        // canSave governs Save alone; Cancel stays enabled so an invalid form can still be left.
        EXPECT_TRUE(page->cancelButton()->isEnabled());
        valid = true;
        page->rebuild();
        EXPECT_TRUE(page->saveButton()->isEnabled());
        page->cancelButton()->click();
        EXPECT_TRUE(test::waitUntil([&] { return opened->done; }));
    }
}

// Runs all four combinations of form and closeAfterSave. In each, one click saves once and hands
// the page itself to onSave as its context.
TEST_F(ScaffoldTest, SaveRunsOnSaveAndClosesOnlyWithCloseAfterSave)
{
    for (bool asDialog : {false, true}) {
        for (bool closeAfterSave : {true, false}) {
            int saves = 0;
            QWidget *savedWith = nullptr;
            Fields f;
            f.asDialog = asDialog;
            f.closeAfterSave = closeAfterSave;
            f.body = new QLabel(QStringLiteral("body"));
            f.onSave = [&](QWidget *context) -> QCoro::Task<void> {
                ++saves;
                savedWith = context;
                co_return;
            };
            auto *page = new TabbedPageScaffold(f);
            auto opened = track(openScreen(field, asDialog, page));
            page->saveButton()->click();
            if (closeAfterSave) {
                EXPECT_TRUE(test::waitUntil([&] { return opened->done; }));
            } else {
                // Waiting for done cannot prove that nothing closed, so this branch lets pending
                // work run and then checks that the outcome is still open at depth 2. The route is
                // then popped by hand to finish it.
                settle();
                EXPECT_FALSE(opened->done);
                EXPECT_EQ(nav->depth(), 2);
                popDialogRoute(page);
                EXPECT_TRUE(test::waitUntil([&] { return opened->done; }));
            }
            EXPECT_EQ(saves, 1);
            EXPECT_EQ(savedWith, page);
        }
    }
}

// Opens three screens in turn: a page with one action, a page with two, and a dialog with the same
// two. The route depth recorded inside the action shows whether a sheet was still open when it
// ran.
TEST_F(ScaffoldTest, AddActionsOneRunsDirectlySeveralOpenTheSheet)
{
    QStringList ran;
    int depthWhenRun = -1;
    auto action = [&](const QString &name) {
        // name is copied because the action runs after this helper has returned; ran and
        // depthWhenRun belong to the test and are shared by reference.
        return AddAction{name, [&, name](QWidget *context) {
                             ran << name;
                             depthWhenRun = nav->depth();
                             // The context must be the scaffold even when the action was picked in
                             // the sheet, which is closed by then.
                             EXPECT_TRUE(qobject_cast<TabbedPageScaffold *>(context));
                         }};
    };

    Fields one;
    one.showActions = false;
    one.body = new QLabel(QStringLiteral("body"));
    one.addActions = {action(QStringLiteral("Add column"))};
    auto *single = new TabbedPageScaffold(one);
    auto page1 = track(openScreen(field, false, single));
    // The button is found by the entry's text; with several entries the texts are joined by a
    // slash, as in Filter/Sort below.
    auto *fab = single->findChild<FloatingAddButton *>(QStringLiteral("Add column"));
    ASSERT_TRUE(fab);
    fab->click();
    EXPECT_EQ(ran, QStringList{QStringLiteral("Add column")});
    // The base route and the page make 2; an open sheet would make 3.
    EXPECT_EQ(depthWhenRun, 2) << "no sheet for a single entry";
    popDialogRoute(single);

    ran.clear();
    Fields several;
    several.showActions = false;
    several.body = new QLabel(QStringLiteral("body"));
    several.addActions = {action(QStringLiteral("Filter")), action(QStringLiteral("Sort"))};
    auto *multi = new TabbedPageScaffold(several);
    auto page2 = track(openScreen(field, false, multi));
    fab = multi->findChild<FloatingAddButton *>(QStringLiteral("Filter/Sort"));
    ASSERT_TRUE(fab);
    fab->click();
    // With two entries the click only opens the choice, so nothing may have run yet.
    EXPECT_TRUE(ran.isEmpty());
    Route *sheet = nav->topRoute();
    ASSERT_EQ(sheet->kind(), RouteKind::Sheet);
    // The sheet is 250 pixels high whatever its two entries need, and as wide as the navigator.
    EXPECT_EQ(sheet->content()->height(), 250);
    EXPECT_EQ(sheet->content()->width(), nav->width());
    auto *sort = sheet->content()->findChild<QPushButton *>(QStringLiteral("Sort"));
    ASSERT_TRUE(sort);
    // The choice takes the depth from 3 back to 2 before the action starts, so an action that
    // opens a route of its own puts it above the page and not above the sheet.
    sort->click();
    EXPECT_EQ(ran, QStringList{QStringLiteral("Sort")});
    EXPECT_EQ(depthWhenRun, 2) << "the sheet closes before the action runs";
    popDialogRoute(multi);

    // Dialog form: one rounded button per entry, in list order.
    ran.clear();
    several.asDialog = true;
    // The fields are reused, but the earlier body already went to the previous page, so this one
    // needs a widget of its own. The two actions carry over unchanged.
    several.body = new QLabel(QStringLiteral("body"));
    auto *dialog = new TabbedPageScaffold(several);
    auto page3 = track(openScreen(field, true, dialog));
    EXPECT_FALSE(dialog->addButton());
    auto *filter = dialog->findChild<QPushButton *>(QStringLiteral("Filter"));
    ASSERT_TRUE(filter);
    EXPECT_LT(filter->x(), dialog->findChild<QPushButton *>(QStringLiteral("Sort"))->x());
    filter->click();
    EXPECT_EQ(ran, QStringList{QStringLiteral("Filter")});
    popDialogRoute(dialog);
    // All three outcomes are awaited before ran and depthWhenRun leave scope, since the actions
    // hold references to them.
    EXPECT_TRUE(test::waitUntil([&] { return page1->done && page2->done && page3->done; }));
}

// The two tabs, the controller's count of 2 and the two stacked widgets have to agree, because one
// index addresses all three.
TEST_F(ScaffoldTest, TabsDriveAStackedBody)
{
    auto *stack = new QStackedWidget;
    stack->addWidget(new QLabel(QStringLiteral("one")));
    stack->addWidget(new QLabel(QStringLiteral("two")));
    // Declared before the page and so destroyed after it, which keeps the pointer in the fields
    // valid for the page's whole life.
    TabController controller(2);
    Fields f;
    f.tabs = {QStringLiteral("Config"), QStringLiteral("Test")};
    f.tabController = &controller;
    f.body = stack;
    TabbedPageScaffold page(f);
    // A change in the tab bar reaches the controller and the stack at once, without settle().
    // Setting the controller below goes the other way and must move both the bar and the stack.
    page.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(controller.index(), 1);
    EXPECT_EQ(stack->currentIndex(), 1);
    controller.setIndex(0);
    EXPECT_EQ(page.tabBar()->currentIndex(), 0);
    EXPECT_EQ(stack->currentIndex(), 0);
}

// Clicks the same point twice, once covered and once not. The count stays 0 while loading and is 1
// at the end, so the first click is swallowed and not delivered later.
TEST_F(ScaffoldTest, LoadingOverlayTakesTheMouseWhileLoading)
{
    int clicks = 0;
    auto *button = new QPushButton(QStringLiteral("Go"));
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    LoadingOverlay overlay(button, true);
    overlay.resize(200, 100);
    overlay.show();
    settle();
    const QPoint centre = button->geometry().center();
    // QTest sends the click straight to the widget it is given, so childAt() does the hit test
    // that the window would do. It is asked again after loading ends because a different widget is
    // then on top, and mapFrom() turns the point into that widget's coordinates.
    QTest::mouseClick(overlay.childAt(centre), Qt::LeftButton, {}, overlay.childAt(centre)->mapFrom(&overlay, centre));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(overlay.cover()->geometry(), overlay.rect());
    overlay.setLoading(false);
    QTest::mouseClick(overlay.childAt(centre), Qt::LeftButton, {}, overlay.childAt(centre)->mapFrom(&overlay, centre));
    EXPECT_EQ(clicks, 1);
}

// Keys compare by text and not by object, and equal keys must hash alike or lookups in a hash
// would miss.
TEST(GlobalStringKey, EqualTextsAreOneKey)
{
    const GlobalStringKey a(QStringLiteral("RUNNER-STAGE-3"));
    const GlobalStringKey b(QStringLiteral("RUNNER-STAGE-3"));
    const GlobalStringKey other(QStringLiteral("RUNNER-STAGE-4"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == other);
    EXPECT_EQ(a.toString(), QStringLiteral("GlobalStringKey{RUNNER-STAGE-3}"));
    auto *row = new QWidget;
    // Attached through a but found through b, so the link belongs to the text and not to one key
    // object.
    a.attach(row);
    EXPECT_EQ(b.currentWidget(), row);
    EXPECT_EQ(other.currentWidget(), nullptr);
    // Deleting the widget must also end its link, so that b answers null and not a dangling
    // pointer.
    delete row;
    EXPECT_EQ(b.currentWidget(), nullptr);
}

} // namespace
} // namespace qv
