/*
 * Sends Return and Escape to a live navigator and checks which screen answers, by counting
 * default-action runs and reading the route depth. The tests open their screens above the
 * fixture's base route, so depth 2 means the screen is still open and depth 1 means it was left. A
 * key is posted to the focused widget, or to the navigator window when nothing has the focus, as a
 * real key press would be. Calls to settle() stand between opening a screen and reading its focus,
 * and between a key that closes a route and the depth check.
 */
#include "support/widget_test_helpers.h"

#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <string>

namespace qv {
namespace {

using test::NavigatorFixture;
using test::track;

using KeysTest = NavigatorFixture;

// The topmost route's widget named `name`.
template <typename T = QWidget>
T *inTop(Navigator &nav, const char *name)
{
    // The search starts at the topmost host, so a widget of the same name in a route below is not
    // found. Both the name and the type T must match; otherwise the result is null.
    return nav.topRoute()->host()->findChild<T *>(QString::fromLatin1(name));
}

// A null widget counts as outside, so a lost focus fails the check without being dereferenced. The
// host is compared separately because isAncestorOf() is false for the widget itself, and a parked
// focus sits exactly there.
bool insideTop(Navigator &nav, const QWidget *w)
{
    QWidget *host = nav.topRoute()->host();
    return w && (w == host || host->isAncestorOf(w));
}

// A pushed page with a field, its own Save as default action and a back arrow.
struct Page {
    // The pointers stay null until pushPage() fills them.
    QWidget *screen = nullptr;
    QLineEdit *field = nullptr;
    // The click handlers write these two counters through a reference to the Page, so it has to
    // stay alive and in place for as long as its buttons can be clicked.
    int saved = 0;
    int back = 0;
};

// Builds the screen, declares Save as its default action and only then pushes it. Save just
// counts, so the page stays open after Return; the arrow counts and closes the route. Tests tell
// the two keys apart by these effects.
void pushPage(Navigator &nav, Page &page)
{
    page.screen = new QWidget;
    auto *column = new QVBoxLayout(page.screen);
    auto *arrow = new QPushButton(QStringLiteral("<"), page.screen);
    arrow->setObjectName(QStringLiteral("backButton"));
    page.field = new QLineEdit(page.screen);
    auto *save = new QPushButton(QStringLiteral("Save"), page.screen);
    column->addWidget(arrow);
    column->addWidget(page.field);
    column->addWidget(save);
    // Declared on the screen and not on the field, so Return has to find it from a focus anywhere
    // inside the screen.
    setDefaultAction(page.screen, save);
    Route *route = nav.push(page.screen, RouteSpec{});
    // The route is the context object, so the connection ends with the route. That is why both
    // connections wait until push() has returned it.
    QObject::connect(save, &QPushButton::clicked, route, [&page] { ++page.saved; });
    // The route pointer is captured by value because it is a local of this function, while page
    // belongs to the caller and is captured by reference.
    QObject::connect(arrow, &QPushButton::clicked, route, [&page, route] {
        ++page.back;
        route->close();
    });
}

// Keys that reach the window while no widget of the topmost route has the focus (a click on a tab
// bar, a widget that cleared its focus) go to that route: at once, and after the focus was given
// back to it.
TEST_F(KeysTest, EnterAndEscapeReachTheTopmostRouteWithNoFocusInIt)
{
    // Dialog and Sheet both open through showAppDialog() and differ only in its boolean argument;
    // PushedPage goes through pushPage().
    enum Form { Dialog, Sheet, PushedPage };
    struct Case {
        const char *what;
        Form form;
        Qt::Key key;
        // When set, settle() runs between clearing the focus and the key, which gives the route
        // time to take the focus back. When not set, the key arrives while the focus is still
        // gone.
        bool settleFirst;
        // Saving and leaving are separate expectations: Return on a dialog gives true and true,
        // since it closes after saving, while Return on a page gives true and false, since its
        // Save only counts.
        bool saved, left;
    };
    const Case cases[] = {
        {"Return to a dialog", Dialog, Qt::Key_Return, false, true, true},
        {"Escape to a dialog", Dialog, Qt::Key_Escape, false, false, true},
        {"Return to a sheet", Sheet, Qt::Key_Return, false, true, true},
        {"Escape to a sheet, focus given back", Sheet, Qt::Key_Escape, true, false, true},
        {"Return to a dialog, focus given back", Dialog, Qt::Key_Return, true, true, true},
        {"Return to a page", PushedPage, Qt::Key_Return, false, true, false},
        {"Escape to a page", PushedPage, Qt::Key_Escape, false, false, true},
        {"Escape to a page, focus given back", PushedPage, Qt::Key_Escape, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so a save from an earlier case cannot satisfy a later one.
        bool saved = false;
        std::shared_ptr<test::Outcome<QVariant>> dialog;
        Page page;
        if (c.form == PushedPage) {
            pushPage(*nav, page);
        } else {
            AppDialogOptions o;
            o.onSave = [&](QWidget *, const Rebuild &) -> QCoro::Task<void> {
                saved = true;
                co_return;
            };
            dialog = track(showAppDialog([](QWidget *, const Rebuild &) { return new QLineEdit; }, field,
                                         c.form == Dialog, o));
        }
        settle();
        // The base route plus the one just opened. The focus must be inside the new route before
        // it is cleared, or the case would not start from the state it describes.
        ASSERT_EQ(nav->depth(), 2);
        ASSERT_TRUE(insideTop(*nav, QApplication::focusWidget()));
        QApplication::focusWidget()->clearFocus();
        if (c.settleFirst) {
            settle();
            EXPECT_TRUE(insideTop(*nav, QApplication::focusWidget())) << "the route took the focus back";
        }
        // Where a key goes with no focus: to the window.
        QWidget *receiver = QApplication::focusWidget() ? QApplication::focusWidget() : nav.get();
        // After a plain clearFocus() the receiver is the navigator itself. With settleFirst it is
        // the widget that regained the focus, so the same key takes the other path.
        QTest::keyClick(receiver, c.key);
        settle();
        // A page reports through its counter, where exactly 1 also rules out a second run from one
        // key; a dialog or sheet reports through the flag set in onSave.
        EXPECT_EQ(c.form == PushedPage ? page.saved == 1 : saved, c.saved);
        EXPECT_EQ(nav->depth(), c.left ? 1 : 2);
        // Only a case that leaves its screen open needs this, such as Return to a page, which
        // stays at depth 2. Popping brings the next case back to depth 1.
        if (nav->depth() > 1)
            nav->pop();
        settle();
    }
}

// A focused widget that is hidden (its tab turned away, its form rebuilt) or deleted leaves the
// focus with its route, never on the next button of the chain (Cancel), so Enter still saves.
TEST_F(KeysTest, AHiddenOrDeletedFocusedWidgetLeavesTheFocusWithItsRoute)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "hidden");
        bool saved = false;
        // Assigned inside the builder below, so it is usable only once the dialog has built its
        // content.
        QWidget *form = nullptr;
        AppDialogOptions o;
        o.onSave = [&](QWidget *, const Rebuild &) -> QCoro::Task<void> {
            saved = true;
            co_return;
        };
        auto dialog = track(showAppDialog(
            [&](QWidget *, const Rebuild &) {
                auto *body = new QWidget;
                auto *column = new QVBoxLayout(body);
                // The field sits in a form of its own inside body, so the form can vanish while
                // the rest of the dialog's content stays.
                form = new QWidget(body);
                auto *inner = new QVBoxLayout(form);
                inner->addWidget(new QLineEdit(form));
                column->addWidget(form);
                return body;
            },
            field, true, o));
        settle();
        // The focus has to be in the form first; otherwise hiding or deleting the form would take
        // no focus away.
        ASSERT_TRUE(form->isAncestorOf(QApplication::focusWidget()));
        if (deleted)
            delete form;
        else
            form->hide();
        settle();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(insideTop(*nav, focus));
        EXPECT_NE(focus, inTop(*nav, "cancelButton"));
        EXPECT_NE(focus, inTop(*nav, "saveButton"));
        QTest::keyClick(focus, Qt::Key_Return);
        // onSave is a coroutine and the dialog finishes after it, so the test waits for the
        // outcome before it reads saved.
        EXPECT_TRUE(test::waitUntil([&] { return dialog->done; }));
        EXPECT_TRUE(saved);
    }
}

// A route opens with the focus in its first field the user types into: a read-only one (a picker
// that opens its list on Return) is passed over, so that Enter stays the screen's default action.
TEST_F(KeysTest, ARouteOpensWithTheFocusPastItsReadOnlyFields)
{
    auto *screen = new QWidget;
    auto *column = new QVBoxLayout(screen);
    auto *picker = new QLineEdit(screen);
    // A read-only line edit still accepts the focus, and this one comes first in the screen, so a
    // plain search for the first focusable widget would stop here.
    picker->setReadOnly(true);
    auto *save = new QPushButton(QStringLiteral("Next"), screen);
    column->addWidget(picker);
    column->addWidget(save);
    int saved = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
    setDefaultAction(screen, save);
    nav->push(screen, RouteSpec{});
    settle();
    EXPECT_NE(QApplication::focusWidget(), picker);
    EXPECT_TRUE(insideTop(*nav, QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(saved, 1);
}

// Return comes first because Save leaves the page open, so Escape can then be tried on the same
// page: saved becomes 1 at depth 2, then back becomes 1 and the depth drops to 1.
TEST_F(KeysTest, AParkedFocusStaysWithTheRouteAndKeysStillReachIt)
{
    Page page;
    pushPage(*nav, page);
    settle();
    page.field->setFocus();
    // Moves the focus from the field to the host of its route. The host is still inside the route,
    // so a key sent there can find the page's declaration.
    Navigator::parkFocus(page.field);
    EXPECT_EQ(QApplication::focusWidget(), nav->topRoute()->host());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Read without settle(), so the default action has to run during the key press itself. The
    // close after Escape is given settle() before it is checked.
    EXPECT_EQ(page.saved, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(page.back, 1);
    EXPECT_EQ(nav->depth(), 1);
}

// Which declaration Enter takes, and when it does nothing.
TEST_F(KeysTest, EnterTakesTheDeclaredDefaultActionOfTheScreenAroundTheFocus)
{
    // Replaced declares twice and Cleared declares then withdraws, while None never declares.
    // Return must do nothing for the last two.
    enum Declared { Button, DisabledButton, HiddenButton, Action, DisabledAction, Replaced, Cleared, None };
    enum Focus { OuterField, InnerField, Nowhere };
    struct Case {
        const char *what;
        Declared outer;
        bool inner; // an inner screen that declares its own button
        Focus focus;
        // outerRuns counts both clicks on the outer button and runs of the outer callback, so one
        // column serves the button and action cases.
        int outerRuns, innerRuns;
    };
    const Case cases[] = {
        {"a shown, enabled button", Button, false, OuterField, 1, 0},
        {"a disabled button", DisabledButton, false, OuterField, 0, 0},
        {"a hidden button", HiddenButton, false, OuterField, 0, 0},
        {"an action", Action, false, OuterField, 1, 0},
        {"an action while it is disabled", DisabledAction, false, OuterField, 0, 0},
        {"a replaced declaration", Replaced, false, OuterField, 1, 0},
        {"a cleared declaration", Cleared, false, OuterField, 0, 0},
        {"nothing declared", None, false, OuterField, 0, 0},
        {"the inner screen holds the focus", Button, true, InnerField, 0, 1},
        {"the outer screen holds the focus", Button, true, OuterField, 1, 0},
        {"no focus: the outermost screen", Button, true, Nowhere, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int outerRuns = 0;
        int innerRuns = 0;
        // Counts clicks on the button whose declaration is replaced. It must stay 0 in every case,
        // so an old declaration that still ran would show up here.
        int replacedRuns = 0;
        auto *screen = new QWidget;
        auto *column = new QVBoxLayout(screen);
        auto *outerField = new QLineEdit(screen);
        auto *button = new QPushButton(QStringLiteral("Go"), screen);
        auto *other = new QPushButton(QStringLiteral("Other"), screen);
        column->addWidget(outerField);
        column->addWidget(button);
        column->addWidget(other);
        QObject::connect(button, &QPushButton::clicked, [&] { ++outerRuns; });
        QObject::connect(other, &QPushButton::clicked, [&] { ++replacedRuns; });
        QLineEdit *innerField = nullptr;
        if (c.inner) {
            auto *inner = new QWidget(screen);
            auto *innerColumn = new QVBoxLayout(inner);
            innerField = new QLineEdit(inner);
            auto *innerButton = new QPushButton(QStringLiteral("Inner"), inner);
            innerColumn->addWidget(innerField);
            innerColumn->addWidget(innerButton);
            column->addWidget(inner);
            QObject::connect(innerButton, &QPushButton::clicked, [&] { ++innerRuns; });
            // With the focus in innerField, this declaration is nearer than the one on screen,
            // giving 0 outer runs and 1 inner run. From outerField it is not around the focus,
            // giving 1 and 0.
            setDefaultAction(inner, innerButton);
        }
        switch (c.outer) {
        case Button: setDefaultAction(screen, button); break;
        case DisabledButton:
            setDefaultAction(screen, button);
            // Disabled after it was declared, so the state of the button must count when Return
            // arrives and not when the declaration is made.
            button->setEnabled(false);
            break;
        case HiddenButton:
            setDefaultAction(screen, button);
            button->hide();
            break;
        case Action: setDefaultAction(screen, [&] { ++outerRuns; }); break;
        // The second callback tells whether the action is enabled; returning false keeps the first
        // from running.
        case DisabledAction: setDefaultAction(screen, [&] { ++outerRuns; }, [] { return false; }); break;
        case Replaced:
            setDefaultAction(screen, other);
            setDefaultAction(screen, button);
            break;
        case Cleared:
            setDefaultAction(screen, button);
            clearDefaultAction(screen);
            break;
        case None: break;
        }
        nav->push(screen, RouteSpec{});
        settle();
        // innerField exists only when c.inner is set, so a row with InnerField needs inner to be
        // true; without it the target would be null and the case would silently become Nowhere.
        QWidget *target = c.focus == InnerField ? static_cast<QWidget *>(innerField)
            : c.focus == OuterField             ? static_cast<QWidget *>(outerField)
                                                : nullptr;
        if (target)
            target->setFocus();
        else
            QApplication::focusWidget()->clearFocus();
        QTest::keyClick(target ? target : static_cast<QWidget *>(nav.get()), Qt::Key_Return);
        EXPECT_EQ(outerRuns, c.outerRuns);
        EXPECT_EQ(innerRuns, c.innerRuns);
        EXPECT_EQ(replacedRuns, 0);
        // The click handlers refer to counters local to this pass, so the screen is popped before
        // they go out of scope.
        nav->pop();
        settle();
    }
}

} // namespace
} // namespace qv
