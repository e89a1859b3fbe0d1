/*
 * Tests what opens above a navigator's root page: dialogs, sheets, pages, progress overlays and
 * the snack bar. Most tests follow one path: track() watches the task of the opened modal, the
 * content builder hands out its context widget as the frame, the test presses keys or buttons
 * there, and waitUntil() waits for the task to be done. A depth of 1 means that only the root page
 * is left. Builders and callbacks refer to local variables of the test, so a modal has to be
 * closed before the scope or loop pass that opened it ends.
 */
#include "support/widget_test_helpers.h"

#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/navigation/bottom_sheet.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/navigation/snack_bar.h"
#include "ui/common/wide_layout.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace qv {
namespace {

using test::NavigatorFixture;
using test::track;

// A wide layout needs a width above 1000 and a height below 0.8 of the width. 1600 x 1400 is broad
// enough but has a ratio of 0.875, while 800 x 600 has a ratio of 0.75 but is too narrow.
TEST(WideLayout, ThresholdsAreStrict)
{
    struct Case {
        double width, height;
        bool wide;
    };
    const Case cases[] = {
        {1000, 500, false}, // exactly 1000 wide
        {1001, 800, true},  // ratio 0.799
        {1200, 960, false}, // ratio exactly 0.8
        {1200, 959, true},  {800, 600, false}, {1600, 1400, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isWideLayout(c.width, c.height), c.wide) << c.width << " x " << c.height;
}

using DialogsTest = NavigatorFixture;

// Searches the whole tree below the frame by object name and gives null when there is no such
// button, which the tests use to check that a button was left out.
QPushButton *button(QWidget *frame, const char *name)
{
    return frame->findChild<QPushButton *>(QString::fromLatin1(name));
}

// A button exists only when actions are shown and its own text is not empty, and the rule is the
// same for dialogs and sheets. Leaving out one button does not affect the other.
TEST_F(DialogsTest, ActionButtonsFollowTextsAndShowActions)
{
    struct Case {
        bool asDialog;
        bool showActions;
        QString cancelText, saveText;
        bool hasCancel, hasSave;
    };
    const Case cases[] = {
        {true, true, QStringLiteral("Cancel"), QStringLiteral("Save"), true, true},
        {true, true, QString(), QStringLiteral("Save"), false, true},
        {true, true, QStringLiteral("Cancel"), QString(), true, false},
        {true, false, QStringLiteral("Cancel"), QStringLiteral("Save"), false, false},
        {false, true, QString(), QStringLiteral("Next"), false, true},
        {false, true, QStringLiteral("Cancel"), QString(), true, false},
        {false, false, QStringLiteral("Cancel"), QStringLiteral("Save"), false, false},
    };
    for (const Case &c : cases) {
        AppDialogOptions o;
        o.showActions = c.showActions;
        o.cancelText = c.cancelText;
        o.saveText = c.saveText;
        QWidget *content = nullptr;
        QWidget *frame = nullptr;
        auto done = track(showAppDialog(
            [&](QWidget *ctx, const Rebuild &) {
                frame = ctx;
                content = new QLabel(QStringLiteral("body"));
                return content;
            },
            field, c.asDialog, o));
        // The builder has to have run by the time showAppDialog() returns; the buttons are looked
        // up right away, without waiting.
        ASSERT_TRUE(frame);
        QPushButton *cancel = button(frame, "cancelButton");
        QPushButton *save = button(frame, "saveButton");
        EXPECT_EQ(cancel != nullptr, c.hasCancel) << c.asDialog << c.showActions;
        EXPECT_EQ(save != nullptr, c.hasSave) << c.asDialog << c.showActions;
        if (save) {
            EXPECT_EQ(save->text(), c.saveText);
        }
        if (!c.asDialog && !c.showActions) {
            // Without the button row the content starts at the top of the sheet's body.
            auto *sheet = qobject_cast<BottomSheet *>(frame);
            ASSERT_TRUE(sheet);
            // The position of the content means something only after the layout has run.
            settle();
            EXPECT_EQ(content->y(), sheet->body()->contentsMargins().top());
        }
        popDialogRoute(frame);
        EXPECT_TRUE(test::waitUntil([&] { return done->done; }));
    }
}

TEST_F(DialogsTest, CanSaveIsAskedAgainOnRebuildInBothForms)
{
    for (bool asDialog : {true, false}) {
        bool valid = false;
        Rebuild rebuild;
        QWidget *frame = nullptr;
        AppDialogOptions o;
        o.canSave = [&] { return valid; };
        auto done = track(showAppDialog(
            [&](QWidget *ctx, const Rebuild &r) {
                frame = ctx;
                // Keeps the rebuild callback, so that the test can ask for a rebuild from outside
                // the builder.
                rebuild = r;
                return new QLineEdit;
            },
            field, asDialog, o));
        QPushButton *save = button(frame, "saveButton");
        ASSERT_TRUE(save);
        EXPECT_FALSE(save->isEnabled());
        valid = true;
        EXPECT_FALSE(save->isEnabled()) << "only a rebuild asks canSave again";
        rebuild();
        EXPECT_TRUE(save->isEnabled());
        EXPECT_TRUE(button(frame, "cancelButton")->isEnabled());
        // No onSave is set here, so pressing the enabled Save just closes the modal.
        save->click();
        EXPECT_TRUE(test::waitUntil([&] { return done->done; }));
    }
}

TEST_F(DialogsTest, SaveAwaitsOnSaveAndFailureKeepsTheModalOpen)
{
    // A failed save keeps the modal open for another try; a failure nobody has told the user of yet
    // shows the error dialog, one that was told (SaveRefused) shows nothing more.
    for (bool told : {false, true}) {
        SCOPED_TRACE(told ? "refused" : "failed");
        int saves = 0;
        bool fail = true;
        QWidget *frame = nullptr;
        AppDialogOptions o;
        // The co_return makes this lambda a coroutine, so an exception thrown in it is kept in the
        // returned task and comes out where that task is awaited, not at the call.
        o.onSave = [&](QWidget *, const Rebuild &) -> QCoro::Task<void> {
            ++saves;
            if (fail && told)
                throw SaveRefused(QStringLiteral("told already"));
            if (fail)
                throw std::runtime_error("store failed");
            co_return;
        };
        auto done = track(showAppDialog(
            [&](QWidget *ctx, const Rebuild &) {
                frame = ctx;
                return new QLabel(QStringLiteral("x"));
            },
            field, true, o));
        // Becomes null if the button is destroyed, so the check after the failure also proves that
        // the dialog kept its original button and did not build a new one.
        QPointer<QPushButton> save = button(frame, "saveButton");
        save->click();
        settle();
        EXPECT_EQ(saves, 1);
        EXPECT_FALSE(done->done);
        // Looks in the topmost route. After a refused save that is still the dialog itself, which
        // has no such label; after any other failure it is the error dialog above it.
        auto *message = nav->topRoute()->content()->findChild<QLabel *>(QStringLiteral("errorMessage"));
        if (told) {
            EXPECT_EQ(message, nullptr);
        } else {
            ASSERT_NE(message, nullptr) << "the failure is shown";
            EXPECT_EQ(message->text(), QStringLiteral("store failed"));
            // The root page, the dialog that failed to save and the error dialog.
            EXPECT_EQ(nav->depth(), 3);
            popDialogRoute(message);
            settle();
        }
        ASSERT_TRUE(save);
        EXPECT_TRUE(save->isEnabled()) << "a failed save can be tried again";
        // The second try goes through the same button and callback, so the count reaches 2 and
        // this time the dialog closes.
        fail = false;
        save->click();
        EXPECT_TRUE(test::waitUntil([&] { return done->done; }));
        EXPECT_EQ(saves, 2);
        EXPECT_EQ(nav->depth(), 1);
    }
}

// Cancel must call onCancel exactly once and must not touch onSave, which is set here only to
// notice a call. The task still completes, as it does after a save.
TEST_F(DialogsTest, CancelRunsOnCancelThenCloses)
{
    for (bool asDialog : {true, false}) {
        int cancels = 0;
        bool saved = false;
        QWidget *frame = nullptr;
        AppDialogOptions o;
        o.onCancel = [&] { ++cancels; };
        o.onSave = [&](QWidget *, const Rebuild &) -> QCoro::Task<void> {
            saved = true;
            co_return;
        };
        auto done = track(showAppDialog(
            [&](QWidget *ctx, const Rebuild &) {
                frame = ctx;
                return new QLabel(QStringLiteral("x"));
            },
            field, asDialog, o));
        button(frame, "cancelButton")->click();
        EXPECT_TRUE(test::waitUntil([&] { return done->done; }));
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(saved);
    }
}

// Enter, wherever the focus is in the modal, does what a desktop dialog does: a field hands it to
// the enabled Save, a multi-line field keeps it as a new line, a button the keyboard moved to is
// pressed itself; one that took the focus otherwise (a click, a focus given back) leaves Enter to
// Save.
TEST_F(DialogsTest, EnterActivatesAnEnabledSaveUnlessAFieldOrButtonTakesIt)
{
    enum Focus { Line, Text, Save, Cancel };
    struct Case {
        const char *what;
        Focus focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool canSave;
        bool saved, cancelled;
        // The reason decides whether a focused button takes Enter for itself: Tab and Backtab say
        // that the keyboard moved there. The default is the reason setFocus() uses when code gives
        // the focus back, and then Enter goes to Save.
        Qt::FocusReason reason = Qt::OtherFocusReason;
    };
    // A case with both results false expects the modal to stay open after the key.
    const Case cases[] = {
        {"Return in a field", Line, Qt::Key_Return, Qt::NoModifier, true, true, false},
        {"the keypad's Enter in a field", Line, Qt::Key_Enter, Qt::KeypadModifier, true, true, false},
        {"Return on the focused Save", Save, Qt::Key_Return, Qt::NoModifier, true, true, false},
        {"Return with Save disabled", Line, Qt::Key_Return, Qt::NoModifier, false, false, false},
        {"Return in a multi-line field", Text, Qt::Key_Return, Qt::NoModifier, true, false, false},
        {"Return on Cancel reached with Tab", Cancel, Qt::Key_Return, Qt::NoModifier, true, false, true,
         Qt::TabFocusReason},
        {"Return on Cancel reached with Backtab", Cancel, Qt::Key_Return, Qt::NoModifier, true, false, true,
         Qt::BacktabFocusReason},
        {"Return on Cancel focused by a click", Cancel, Qt::Key_Return, Qt::NoModifier, true, true, false,
         Qt::MouseFocusReason},
        {"Return on Cancel given the focus back", Cancel, Qt::Key_Return, Qt::NoModifier, true, true, false},
        {"ctrl+Return in a field", Line, Qt::Key_Return, Qt::ControlModifier, true, false, false},
    };
    for (const bool asDialog : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (asDialog ? " (dialog)" : " (sheet)"));
            bool saved = false;
            bool cancelled = false;
            QWidget *frame = nullptr;
            QLineEdit *line = nullptr;
            QPlainTextEdit *text = nullptr;
            AppDialogOptions o;
            o.canSave = [&] { return c.canSave; };
            o.onSave = [&](QWidget *, const Rebuild &) -> QCoro::Task<void> {
                saved = true;
                co_return;
            };
            o.onCancel = [&] { cancelled = true; };
            auto done = track(showAppDialog(
                [&](QWidget *ctx, const Rebuild &) {
                    frame = ctx;
                    auto *body = new QWidget;
                    auto *column = new QVBoxLayout(body);
                    line = new QLineEdit(body);
                    text = new QPlainTextEdit(body);
                    column->addWidget(line);
                    column->addWidget(text);
                    return body;
                },
                field, asDialog, o));
            settle();
            QWidget *target = c.focus == Line ? static_cast<QWidget *>(line)
                : c.focus == Text             ? static_cast<QWidget *>(text)
                : c.focus == Save             ? static_cast<QWidget *>(button(frame, "saveButton"))
                                              : static_cast<QWidget *>(button(frame, "cancelButton"));
            target->setFocus(c.reason);
            QTest::keyClick(target, c.key, c.modifiers);
            settle();
            EXPECT_EQ(saved, c.saved);
            EXPECT_EQ(cancelled, c.cancelled);
            // The task is done exactly when one of the two buttons has acted, so a key that did
            // neither must leave the modal open.
            EXPECT_EQ(done->done, c.saved || c.cancelled);
            // The field started empty, so a single line break shows that Return was typed into it
            // and not passed on to Save.
            if (c.focus == Text)
                EXPECT_EQ(text->toPlainText(), QStringLiteral("\n"));
            // A modal that the key left open is closed with Escape, which must not save. This also
            // brings the navigator back to depth 1 for the next case.
            if (!done->done) {
                QTest::keyClick(target, Qt::Key_Escape);
                ASSERT_TRUE(test::waitUntil([&] { return done->done; })) << "Escape closes it";
                EXPECT_FALSE(saved);
            }
            EXPECT_EQ(nav->depth(), 1);
        }
    }
}

// Escape on a pushed page is its back arrow, or its Cancel when it has its own actions; a page
// with neither shown stays.
TEST_F(DialogsTest, EscapeLeavesAPageAsItsBackArrowDoes)
{
    struct Case {
        const char *button;
        bool shown;
        bool leaves;
    };
    const Case cases[] = {
        {"backButton", true, true},
        {"cancelButton", true, true},
        {"backButton", false, false},
        {"saveButton", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.shown ? " shown" : " hidden"));
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *arrow = new QPushButton(QStringLiteral("<"), page);
        arrow->setObjectName(QString::fromLatin1(c.button));
        arrow->setVisible(c.shown);
        auto *input = new QLineEdit(page);
        column->addWidget(arrow);
        column->addWidget(input);
        Route *route = nav->push(page, RouteSpec{});
        // Closing the route can delete it, so both the click handler and the clean-up below check
        // this guard before they use it.
        QPointer<Route> guard(route);
        int pressed = 0;
        // With the route as context object the connection ends together with the route.
        QObject::connect(arrow, &QPushButton::clicked, route, [&pressed, guard] {
            ++pressed;
            if (guard)
                guard->close();
        });
        settle();
        input->setFocus();
        QTest::keyClick(input, Qt::Key_Escape);
        settle();
        // Counts presses of the button, so a page that Escape closed by some other way would fail
        // here even though the depth was right.
        EXPECT_EQ(pressed, c.leaves ? 1 : 0);
        EXPECT_EQ(nav->depth(), c.leaves ? 1 : 2);
        // A page that Escape did not close is closed by hand, so that the next case starts with
        // only the root page.
        if (guard)
            guard->close();
        settle();
    }
}

// WCAG's relative luminance of an sRGB colour.
double luminance(const QColor &c)
{
    // Turns a channel from its stored sRGB value into linear light. The weights below add up to 1,
    // so white gives 1 and black gives 0.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

TEST_F(DialogsTest, ASnackBarIsWhiteTextOnDarkGreyInBothThemes)
{
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(brightness == Brightness::Dark ? "dark" : "light");
        applyAppTheme(buildAppTheme(brightness));
        QPointer<SnackBar> bar = SnackBar::show(field, QStringLiteral("Pipeline cloned."));
        ASSERT_TRUE(bar);
        settle();
        auto *text = bar->findChild<QLabel *>();
        ASSERT_TRUE(text);
        // A colour from a style sheet reaches the palette only when the widget is polished, so
        // this has to come before the palette is read.
        text->ensurePolished();
        const QColor ink = text->palette().color(QPalette::WindowText);
        QImage picture(bar->size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // Draws the bar's background without its children, so that no letter of the text can lie
        // under the sampled pixel.
        bar->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QColor ground = picture.pixelColor(bar->width() / 2, 2);
        EXPECT_EQ(ink, QColor(Qt::white));
        // The picture was filled with transparent pixels, so full opacity here comes from the
        // bar's own background.
        EXPECT_EQ(ground.alpha(), 255);
        EXPECT_LT(ground.lightnessF(), 0.3) << ground.name().toStdString();
        EXPECT_LT(std::abs(ground.redF() - ground.blueF()), 0.1) << "grey, not tinted: " << ground.name().toStdString();
        // Contrast of the text against its ground. With white text the upper term is 1.05, so a
        // ratio of 4.5 allows the ground a luminance of at most about 0.183.
        EXPECT_GE((luminance(ink) + 0.05) / (luminance(ground) + 0.05), 4.5);
        bar->dismiss();
        settle();
    }
}

TEST_F(DialogsTest, ClickOutsideDismissesOnlyDismissibleModals)
{
    // A plain dialog goes on a click on the dimmed area; a click on the card does nothing.
    QWidget *frame = nullptr;
    auto dialog = track(showAppDialog(
        [&](QWidget *ctx, const Rebuild &) {
            frame = ctx;
            return new QLabel(QStringLiteral("x"));
        },
        field, true, {}));
    // The position is relative to the frame, so this click lands inside the card, close to its
    // corner.
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_FALSE(dialog->done);
    // The route's host is the widget around the card that takes clicks on the dimmed area, so the
    // same position there lies outside the card.
    QTest::mouseClick(Navigator::routeOf(frame)->host(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(test::waitUntil([&] { return dialog->done; }));

    // An error dialog must be acknowledged: neither a click outside nor Escape closes it. It stays
    // open below the progress overlay that follows, and its route pointer is therefore still
    // usable when the Done button is pressed at the end.
    auto error = track(showErrorDialog(field, QStringLiteral("boom")));
    Route *errorRoute = nav->topRoute();
    QTest::mouseClick(errorRoute->host(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(errorRoute->host(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(error->done);
    EXPECT_TRUE(errorRoute->isOpen());

    // The overlay ignores clicks as well and goes away only through its handle.
    ProgressHandle progress = showProgressDialog(field);
    Route *progressRoute = nav->topRoute();
    QTest::mouseClick(progressRoute->host(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_TRUE(progress.isOpen());
    progress.close();
    EXPECT_FALSE(progress.isOpen());

    errorRoute->content()->findChild<QPushButton *>(QStringLiteral("doneButton"))->click();
    EXPECT_TRUE(test::waitUntil([&] { return error->done; }));
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(DialogsTest, ACardFloatsOnAShadowThatFollowsItsSize)
{
    auto *body = new QLabel(QStringLiteral("x"));
    body->setFixedSize(300, 100);
    auto dialog = track(showAppDialog([&](QWidget *, const Rebuild &) { return body; }, field, true, {}));
    settle();
    QWidget *card = nav->topRoute()->content();
    // The card draws itself plainly: a repaint inside it does not blur it again.
    EXPECT_FALSE(card->graphicsEffect());

    // Just under the card's bottom edge the dimmed window is darker than far from the card.
    const auto shadowUnder = [&] {
        // Grabs the whole navigator, because the shadow lies outside the card's own rectangle.
        const QImage shot = nav->grab().toImage();
        const QRect r(card->mapTo(nav.get(), QPoint(0, 0)), card->size());
        // One sample lies 8 pixels below the middle of the card's bottom edge, the other near the
        // window's lower left corner. Both are in the dimmed area, so a positive difference is the
        // darkening by the shadow.
        const int under = qGray(shot.pixel(r.center().x(), r.bottom() + 8));
        const int away = qGray(shot.pixel(4, nav->height() - 4));
        return away - under;
    };
    EXPECT_GT(shadowUnder(), 10);
    const int oldBottom = card->geometry().bottom();
    body->setFixedSize(300, 300);
    settle();
    // The body grows by 200 pixels, which moves the bottom edge of a centred card down by about
    // 100. The check makes sure that the second sample is taken at a clearly different place,
    // where a shadow left behind would not be found.
    ASSERT_GT(card->geometry().bottom(), oldBottom + 50);
    EXPECT_GT(shadowUnder(), 10) << "the shadow moved with the grown card";
    nav->pop();
    EXPECT_TRUE(test::waitUntil([&] { return dialog->done; }));
}

// A card opens centred; once the person has clicked in it, a change of its height keeps its top
// edge, so that what the pointer is over stays there: it grows downward, rises only as far as the
// window's bottom makes it, and a resized window centres it again.
TEST_F(DialogsTest, ACardKeepsItsTopEdgeOnceClickedWhileItsContentGrowsOrShrinks)
{
    auto *body = new QLabel(QStringLiteral("x"));
    body->setFixedSize(300, 200);
    auto dialog = track(showAppDialog([&](QWidget *, const Rebuild &) { return body; }, field, true, {}));
    settle();
    QWidget *card = nav->topRoute()->content();
    // Worked out anew at each call, since both the card and the window change their height during
    // the test.
    const auto centredTop = [&] { return (nav->height() - card->height()) / 2; };
    EXPECT_EQ(card->y(), centredTop());
    // Before any click the card follows its content to the centre.
    body->setFixedSize(300, 260);
    settle();
    EXPECT_EQ(card->y(), centredTop());

    QTest::mouseClick(body, Qt::LeftButton);
    // Taken once, after the click; every step below is compared with this same value, so small
    // shifts cannot add up unnoticed.
    const int top = card->y();
    struct Step {
        int height;
        const char *what;
    };
    for (const Step &step : {Step{400, "grown"}, Step{120, "shrunk"}, Step{300, "grown again"}}) {
        body->setFixedSize(300, step.height);
        settle();
        EXPECT_EQ(card->y(), top) << step.what;
    }
    // Past the window's bottom it rises just enough to stay whole.
    body->setFixedSize(300, 600);
    settle();
    EXPECT_LT(card->y(), top);
    // Still below the 24-pixel margin at the top, so the card rose only as far as the bottom
    // margin required and was not pushed to the top.
    EXPECT_GT(card->y(), 24);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. The
    // card ends 24 pixels above the window's bottom.
    EXPECT_EQ(card->geometry().bottom() + 1, nav->height() - 24);
    // A new window size gives up the kept top edge, even though the card was clicked before.
    nav->resize(820, 1000);
    settle();
    EXPECT_EQ(card->y(), centredTop());
    nav->pop();
    EXPECT_TRUE(test::waitUntil([&] { return dialog->done; }));
}

// Rows added to the content of a scrolling dialog or sheet make the modal taller, up to the
// window, instead of scrolling inside the height it opened with.
TEST_F(DialogsTest, AScrollingModalGrowsWithItsContent)
{
    for (const bool asDialog : {true, false}) {
        auto *body = new QWidget;
        auto *rows = new QVBoxLayout(body);
        const auto addRow = [&] {
            auto *row = new QLabel(QStringLiteral("row"), body);
            // The fixed height makes the growth predictable: six more rows add at least 240
            // pixels, plus whatever spacing the layout puts between them.
            row->setFixedHeight(40);
            rows->addWidget(row);
        };
        addRow();
        AppDialogOptions options;
        options.fillHeight = false;
        options.fullHeightSheet = true;
        auto dialog = track(showAppDialog([&](QWidget *, const Rebuild &) { return new FitScrollArea(body); }, field,
                                          asDialog, options));
        settle();
        QWidget *modal = nav->topRoute()->content();
        auto *area = modal->findChild<FitScrollArea *>();
        ASSERT_TRUE(area);
        const int before = modal->height();
        for (int i = 0; i < 6; ++i)
            addRow();
        settle();
        EXPECT_GE(modal->height(), before + 6 * 40) << (asDialog ? "dialog" : "sheet");
        // A scroll bar with a maximum of 0 has nowhere to go, which means that the whole content
        // fits in the visible area.
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << (asDialog ? "dialog" : "sheet");
        nav->pop();
        EXPECT_TRUE(test::waitUntil([&] { return dialog->done; }));
    }
}

TEST_F(DialogsTest, ErrorDialogShowsTheMessageAsPlainText)
{
    // Contains both markup and JSON. A QLabel left to detect the format itself could take the tag
    // for rich text and hide it, so the text format is checked as well as the text.
    const QString message = QStringLiteral("<b>403</b> {\"error\":\"denied\"}");
    auto error = track(showErrorDialog(field, message));
    QWidget *card = nav->topRoute()->content();
    auto labels = card->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Error")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Message:")));
    auto *text = card->findChild<QLabel *>(QStringLiteral("errorMessage"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), message);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    popDialogRoute(card);
    EXPECT_TRUE(test::waitUntil([&] { return error->done; }));

    // A whole web page from a backend is cut to a readable length.
    const QString page = QStringLiteral("<html>") + QString(10000, QLatin1Char('x'));
    auto longError = track(showErrorDialog(field, page));
    card = nav->topRoute()->content();
    const QString shown = card->findChild<QLabel *>(QStringLiteral("errorMessage"))->text();
    // The message is 10006 characters long; the first 4000 are kept and an ellipsis is added,
    // which makes 4001.
    EXPECT_EQ(shown.size(), 4001);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("<html>xxx")));
    EXPECT_EQ(shown.back(), QChar(0x2026));
    popDialogRoute(card);
    EXPECT_TRUE(test::waitUntil([&] { return longError->done; }));
}

TEST_F(DialogsTest, ProgressShownAndClosedAtOnceLeavesTheScreenAsItWas)
{
    // Without an active window the application has no focus widget, and the navigator's own one is
    // checked instead.
    ASSERT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() : nav->focusWidget(), field);
    {
        ProgressHandle close = showProgressDialog(field);
        EXPECT_EQ(nav->depth(), 2);
        // Calling the handle closes the overlay. Its destructor runs at the end of this block and
        // must cope with an overlay that is already closed.
        close();
    }
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->topRoute()->content(), root);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(nav->focusWidget(), field);
    // Only the root page's host is left among the navigator's children.
    int hosts = 0;
    // The navigator also has children that are not widgets, so only widgets are counted. An
    // overlay host left behind would make this 2.
    for (QObject *child : nav->children())
        hosts += qobject_cast<QWidget *>(child) ? 1 : 0;
    EXPECT_EQ(hosts, 1);
}

TEST_F(DialogsTest, ProgressHandleClosesItsOwnOverlayOnly)
{
    ProgressHandle progress = showProgressDialog(field);
    Route *overlay = nav->topRoute();
    QWidget *frame = nullptr;
    auto dialog = track(showAppDialog(
        [&](QWidget *ctx, const Rebuild &) {
            frame = ctx;
            return new QLabel(QStringLiteral("above"));
        },
        field, true, {}));
    // Takes a route out of the middle of the stack: the depth goes from 3 to 2, and the dialog
    // above must neither close nor complete.
    progress.close();
    settle();
    EXPECT_FALSE(dialog->done) << "the dialog opened above the overlay stays";
    EXPECT_EQ(nav->depth(), 2);
    // Compares the pointer only and does not look into it, since the closed overlay may already be
    // deleted.
    EXPECT_NE(nav->topRoute(), overlay);
    popDialogRoute(frame);
    EXPECT_TRUE(test::waitUntil([&] { return dialog->done; }));

    // A handle that goes out of scope (an operation that threw) still closes its overlay.
    try {
        // The exception destroys the handle while the stack unwinds, and its destructor closes the
        // overlay before the depth is checked.
        ProgressHandle scoped = showProgressDialog(field);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error &) { }
    EXPECT_EQ(nav->depth(), 1);

    // A context that is gone shows nothing.
    auto *gone = new QWidget(root);
    ProgressHandle unmounted = showProgressDialog(nullptr);
    // Without a parent the widget no longer has a navigator above it, so there is nowhere to open
    // an overlay. The handle it gets is closed from the start, and closing it again does nothing.
    // With no parent to delete it, the widget is deleted by hand at the end.
    gone->setParent(nullptr);
    ProgressHandle detached = showProgressDialog(gone);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(detached.isOpen());
    detached.close();
    unmounted.close();
    delete gone;
}

TEST_F(DialogsTest, OpenScreenAsPageOrDialogCompletesWithTheValue)
{
    for (bool asDialog : {false, true}) {
        auto *screen = new QLabel(QStringLiteral("screen"));
        auto opened = track(openScreen(field, asDialog, screen, QStringLiteral("/share")));
        Route *top = nav->topRoute();
        // The same screen becomes a dialog or a page depending on the flag, while its route name
        // is the same in both forms.
        EXPECT_EQ(top->kind(), asDialog ? RouteKind::Dialog : RouteKind::Page);
        EXPECT_EQ(top->name(), QStringLiteral("/share"));
        EXPECT_TRUE(screen->isVisible());
        // A pushed page hides the page below it but keeps it on the stack.
        EXPECT_EQ(root->isVisible(), asDialog);
        EXPECT_EQ(nav->depth(), 2);
        // The value travels with the closing route and becomes the result of the task that
        // openScreen() returned.
        popDialogRoute(screen, 42);
        EXPECT_TRUE(test::waitUntil([&] { return opened->done; }));
        EXPECT_EQ(opened->value.toInt(), 42);
        EXPECT_TRUE(root->isVisible());
    }
    // With only the root page left pop() refuses and returns false, so the navigator never becomes
    // empty.
    EXPECT_FALSE(nav->pop()) << "the root page is never popped";
}

TEST_F(DialogsTest, TabStaysInsideTheTopmostModal)
{
    QWidget *frame = nullptr;
    auto dialog = track(showAppDialog(
        [&](QWidget *ctx, const Rebuild &) {
            frame = ctx;
            return new QLineEdit;
        },
        field, true, {}));
    // Six presses are more than the line edit, Cancel and Save need, so the focus has to wrap
    // round at the end, which is where it could slip out to the page below.
    for (int i = 0; i < 6; ++i) {
        QWidget *focus = nav->focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_TRUE(frame->isAncestorOf(focus)) << "step " << i;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    popDialogRoute(frame);
    EXPECT_TRUE(test::waitUntil([&] { return dialog->done; }));
    // When the dialog closes, the focus returns to the field that had it before.
    EXPECT_EQ(nav->focusWidget(), field);
}

TEST_F(DialogsTest, ShortcutsOfTheScreenBelowWaitWhileAModalIsOpen)
{
    int fired = 0;
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), root);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    auto press = [&] {
        // The event is sent straight to the shortcut, so the test does not depend on which window
        // is active or where the focus is.
        QShortcutEvent event(shortcut->key(), 0);
        QCoreApplication::sendEvent(shortcut, &event);
    };
    press();
    EXPECT_EQ(fired, 1);
    ProgressHandle progress = showProgressDialog(field);
    // The overlay only suspends the shortcut: this press adds nothing, and the one after closing
    // raises the count to 2.
    press();
    EXPECT_EQ(fired, 1);
    progress.close();
    press();
    EXPECT_EQ(fired, 2);
}

} // namespace
} // namespace qv
