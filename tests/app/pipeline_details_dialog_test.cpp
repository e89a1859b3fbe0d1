/*
 * Plays a user on the home page who creates and renames pipelines, then compares three things:
 * what the dialog shows, what the store holds and what the home page has loaded. Most tests use
 * the fixture's own store and make its writes fail through platform.failing. The share code tests
 * put a RedeemingStore into the session instead, before open(). Saving and redeeming finish later,
 * so the tests wait for a visible result before they check anything.
 */
#include "home_fixture.h"

#include "app/limited_text_edit.h"
#include "app/pipeline_details_dialog.h"
#include "app/pipeline_tile.h"
#include "ui/common/kit/floating_add_button.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace qv::test {
namespace {

// A backend-like store: it lists what it holds and records the codes it redeems.
class RedeemingStore : public StubStore {
public:
    QList<Pipeline> pipelines;
    QStringList redeemed;
    bool accepts = true;

    QCoro::Task<QList<Pipeline>> listPipelines(QObject *) override
    {
        // A copy: the list stays the store's.
        const QList<Pipeline> answer = pipelines;
        co_return answer;
    }
    // The pipeline is a by-value parameter, so the coroutine owns its copy for as long as it runs.
    // An id that is already held is not looked for; the pipeline is simply appended.
    QCoro::Task<QString> createPipeline(QObject *, Pipeline p) override
    {
        pipelines.append(p);
        co_return p.id;
    }
    QCoro::Task<bool> redeemShareCode(QObject *, QString code) override
    {
        // Recorded before the answer is chosen, so a refused code is counted too.
        redeemed.append(code);
        if (!accepts)
            co_return false;
        // Redeeming "ab1c2" adds a pipeline with the id "copyab1c2" and the name "Copied". That
        // name differs from the typed one, which tells a redeemed copy from a pipeline created
        // under the code's text.
        const QString id = QStringLiteral("copy") + code;
        const QString name = QStringLiteral("Copied");
        Pipeline copy = pipelineNamed(id, name);
        pipelines.append(copy);
        co_return true;
    }
};

TEST(PipelineDetails, OnlyAnAtSignAndFiveLowerCaseLettersOrDigitsAreAShareCode)
{
    EXPECT_EQ(shareCodeInName(QStringLiteral("@ab1c2")), QStringLiteral("ab1c2"));
    // "@abC12" has an upper case letter, "@abcd" is one character short and "@abcdef" one too
    // long. "x@abcde" and "@abcde " hold a valid code but have text around it, so the whole name
    // must match.
    for (const char *name : {"@abC12", "@abcd", "@abcdef", "x@abcde", "@abcde ", "ab1c2", ""})
        EXPECT_EQ(shareCodeInName(QString::fromLatin1(name)), std::nullopt) << name;
}

class CreationTest : public HomeFixture {
protected:
    void startCreate()
    {
        click(visible(QStringLiteral("add_pipeline")));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(nameInput());
    }
    // Looked up again at each call, so a test that opens the dialog several times does not keep a
    // button of an earlier one.
    QAbstractButton *save() const { return inTop(QStringLiteral("saveButton")); }
};

TEST_F(CreationTest, CancelOpensNothingAndStoresNothing)
{
    open(kNarrow);
    startCreate();
    EXPECT_FALSE(save()->isEnabled());
    click(inTop(QStringLiteral("cancelButton")));
    EXPECT_TRUE(qobject_cast<HomePage *>(top()));
    EXPECT_TRUE(stored().isEmpty());
    // The event belongs to opening the dialog, so it is there even after Cancel; a finished save
    // is told by PipelineCreated.
    EXPECT_TRUE(events().contains(QStringLiteral("CreatePipeline")));
}

TEST_F(CreationTest, NarrowSaveOpensTheEditorTitledWithTheName)
{
    open(kNarrow);
    startCreate();
    // A single blank is a name.
    typeName(QStringLiteral(" "));
    EXPECT_TRUE(save()->isEnabled());
    click(save());
    // The editor opens only once the store has answered. The ASSERT also guards the cast below,
    // whose result is used unchecked.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PipelineEditor *>(top()) != nullptr; }));
    auto *editor = qobject_cast<PipelineEditor *>(top());
    EXPECT_EQ(editor->pipeline()->name, QStringLiteral(" "));
    EXPECT_EQ(editor->scaffold()->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral(" "));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().name, QStringLiteral(" "));
    EXPECT_TRUE(events().contains(QStringLiteral("PipelineCreated")));

    // Back on the home page the list holds the new pipeline.
    nav->pop();
    settleLoad();
    EXPECT_EQ(home->loadedPipelines().size(), 1);
}

TEST_F(CreationTest, TheFieldsRefuseTextPastTheirLimits)
{
    open(kNarrow);
    startCreate();
    // The text must be longer than kPipelineNameLimit for anything to be refused; a higher limit
    // needs a longer text here.
    typeName(QString(51, QLatin1Char('n')));
    EXPECT_EQ(nameInput()->text().size(), kPipelineNameLimit);
    auto *description = inTop<LimitedTextEdit>(QStringLiteral("pipeline_desc_input"));
    ASSERT_TRUE(description);
    description->edit()->setFocus();
    // All 600 characters fit and the "x" typed next is the first one refused, which pins the limit
    // from both sides.
    description->edit()->insertPlainText(QString(600, QLatin1Char('d')));
    QTest::keyClicks(description->edit(), QStringLiteral("x"));
    EXPECT_EQ(description->text(), QString(600, QLatin1Char('d')));
    // A paste past the limit keeps the text that fits.
    description->edit()->moveCursor(QTextCursor::Start);
    description->edit()->insertPlainText(QStringLiteral("abc"));
    EXPECT_EQ(description->text().size(), kPipelineDescriptionLimit);
}

TEST_F(CreationTest, ALoggedInUserRedeemsAShareCodeTypedAsTheName)
{
    auto remote = std::make_shared<RedeemingStore>();
    session->store = remote;
    session->isLoggedIn = true;
    open(kNarrow);
    startCreate();
    typeName(QStringLiteral("@ab1c2"));
    // Save is never clicked: typing the complete code is enough to redeem it and return home. The
    // wait's result is not asserted, so a timeout shows in the expectations below.
    waitUntil([&] { return qobject_cast<HomePage *>(top()) && !home->isLoading(); });
    settle();
    EXPECT_EQ(remote->redeemed, QStringList{QStringLiteral("ab1c2")});
    ASSERT_EQ(remote->pipelines.size(), 1);
    EXPECT_EQ(remote->pipelines.first().name, QStringLiteral("Copied"));
    EXPECT_EQ(home->loadedPipelines().size(), 1);

    // Names that only look like codes are created as typed.
    for (const char *name : {"@abC12", "@abcd", "x@abcde"}) {
        startCreate();
        typeName(QString::fromLatin1(name));
        click(save());
        waitUntil([&] { return qobject_cast<PipelineEditor *>(top()) != nullptr; });
        // createPipeline appends, so the newest pipeline is the last one; the redeemed copy stays
        // first.
        EXPECT_EQ(remote->pipelines.last().name, QString::fromLatin1(name));
        nav->pop();
        settleLoad();
    }
    EXPECT_EQ(remote->redeemed.size(), 1);
}

TEST_F(CreationTest, ARefusedShareCodeKeepsTheDialogAndItsName)
{
    auto remote = std::make_shared<RedeemingStore>();
    remote->accepts = false;
    session->store = remote;
    session->isLoggedIn = true;
    open(kNarrow);
    startCreate();
    typeName(QStringLiteral("@ab1c2"));
    waitUntil([&] { return !routeOfKind(RouteKind::Progress); });
    settle();
    // Exactly one request: the refused code still stands in the field but is not sent again.
    EXPECT_EQ(remote->redeemed.size(), 1);
    ASSERT_TRUE(nameInput());
    EXPECT_EQ(nameInput()->text(), QStringLiteral("@ab1c2"));
    // Nor is the refused code taken as a plain name and created.
    EXPECT_TRUE(remote->pipelines.isEmpty());
}

// A create the store refuses keeps the dialog open with the typed name and description, so that
// Save can be tried again; the message is the platform's, without its code.
TEST_F(CreationTest, AFailingCreateKeepsTheDialogWithItsTextsAndOpensNoEditor)
{
    open(kNarrow);
    // Every write of a preference fails from here until the set is cleared, and with it the
    // store's save.
    platform.failing.insert(QStringLiteral("preferences/setString"));
    startCreate();
    typeName(QStringLiteral("Orders"));
    auto *description = inTop<LimitedTextEdit>(QStringLiteral("pipeline_desc_input"));
    ASSERT_TRUE(description);
    description->edit()->setFocus();
    QTest::keyClicks(description->edit(), QStringLiteral("Every order"));
    settle();
    click(save());
    ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_EQ(errorShown(), QStringLiteral("failing on purpose: preferences/setString"));
    click(inTop(QStringLiteral("doneButton")));
    settle();
    EXPECT_FALSE(routeOfKind(RouteKind::Progress));
    ASSERT_TRUE(nameInput());
    EXPECT_EQ(nameInput()->text(), QStringLiteral("Orders"));
    EXPECT_EQ(inTop<LimitedTextEdit>(QStringLiteral("pipeline_desc_input"))->text(), QStringLiteral("Every order"));
    EXPECT_TRUE(stored().isEmpty());

    platform.failing.clear();
    // Nothing is typed again before this click, so the stored name and description prove that the
    // dialog kept its texts through the failure.
    click(save());
    ASSERT_TRUE(waitUntil([&] { return !stored().isEmpty(); }));
    EXPECT_EQ(stored()[0].name, QStringLiteral("Orders"));
    EXPECT_EQ(stored()[0].description, QStringLiteral("Every order"));
}

class RenameTest : public CreationTest { };

// A rename the store refuses keeps the dialog open with the typed texts while the list keeps the
// stored ones; a second Save stores them.
TEST_F(RenameTest, AFailingSaveKeepsTheDialogWithItsTexts)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    // Both rounds work on the same stored pipeline. The narrow one turns "Orders" into "Narrow
    // orders", which the wide one then reads as `before` and turns into "Wide orders". With one
    // typed name for both, the second round could not tell the old name from the new.
    for (const QSize size : {kNarrow, kWide}) {
        SCOPED_TRACE(size.width());
        open(size);
        const QString before = stored().first().name;
        auto *tile = visible<PipelineTile>(QStringLiteral("p1"), size == kWide ? home->masterDetail() : nullptr);
        ASSERT_TRUE(tile);
        // In the wide layout the rename button sits on the tile itself; in the narrow one the tile
        // is opened first and the button is on the page that follows.
        if (size == kWide) {
            click(tile->findChild<QToolButton *>(QStringLiteral("rename_button")));
        } else {
            emit tile->clicked();
            settle();
            click(inTop<QPushButton>(QStringLiteral("rename_button")));
        }
        ASSERT_TRUE(nameInput());
        const QString typed = size == kWide ? QStringLiteral("Wide orders") : QStringLiteral("Narrow orders");
        typeName(typed);
        // Set only after the dialog is open and filled in, so that the save is what meets the
        // failure.
        platform.failing.insert(QStringLiteral("preferences/setString"));
        click(save());
        ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
        EXPECT_EQ(errorShown(), QStringLiteral("failing on purpose: preferences/setString"));
        click(inTop(QStringLiteral("doneButton")));
        settle();
        EXPECT_FALSE(routeOfKind(RouteKind::Progress));
        ASSERT_TRUE(nameInput());
        EXPECT_EQ(nameInput()->text(), typed);
        EXPECT_EQ(stored().first().name, before);
        EXPECT_EQ(home->loadedPipelines().first()->name, before);

        platform.failing.clear();
        click(save());
        ASSERT_TRUE(waitUntil([&] { return stored().first().name == typed; }));
        // The store has the new name before the dialog has closed and the list has loaded again,
        // so the list is checked only after this second wait.
        waitUntil([&] { return !nameInput() && !home->isLoading(); });
        settle();
        EXPECT_FALSE(nameInput());
        EXPECT_EQ(home->loadedPipelines().first()->name, typed);
    }
}

} // namespace
} // namespace qv::test
