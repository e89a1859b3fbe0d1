// The share sheet, the share code dialog and the share settings form, on the backend's store.
#include "screen_fixture.h"
#include "services/ui/share_settings_form.h"
#include "services/ui/share_sheet.h"
#include "support/e2e/probe/fit_checks.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/navigation/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonDocument>
#include <QPushButton>

namespace qv {
namespace {

using test::awaitTask;
using test::FakeJson;
using test::ScriptedAnswer;

// Every test starts logged in, with a card for a pipeline that has one number and one text
// variable. The id pipeA1 is written out in the scripted routes and in storedShare(), so it has to
// stay the id that loggedInCard() gives the pipeline.
class ShareTest : public test::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        Pipeline p;
        p.name = QStringLiteral("Orders");
        // The third argument is the variable's id. It comes back in the object names, such as
        // share_variable_varRat, and as the key of a saved preset.
        p.input.variables = {ColumnDefinition(QStringLiteral("Rate"), ColumnType::number, QStringLiteral("varRat")),
                             ColumnDefinition(QStringLiteral("Label"), ColumnType::text, QStringLiteral("varLab"))};
        card = loggedInCard(p);
    }

    // Starts openShareSettings() without awaiting it, because that task ends only when the form is
    // closed; formClosed keeps its outcome for the tests to poll. The form appears after its
    // settings have loaded, hence the wait. The check is an EXPECT because googletest's ASSERT
    // macros need a function returning void, so a form that never shows gives a null result here.
    ShareSettingsForm *openForm()
    {
        formClosed = test::track(openShareSettings(card, root));
        EXPECT_TRUE(test::waitUntil([&] { return nav->findChild<ShareSettingsForm *>() != nullptr; }));
        settle();
        return nav->findChild<ShareSettingsForm *>();
    }

    // Searches the form afresh on each call, so a control that was rebuilt is found in its present
    // state. A control that is not there gives null, which the tests use to prove absence. The
    // form itself must be open, as its pointer is used unchecked.
    template <typename T = QAbstractButton>
    T *in(const QString &name)
    {
        return nav->findChild<ShareSettingsForm *>()->findChild<T *>(name);
    }

    // Settles after the click because a toggle can add or remove other controls, such as the link
    // field, and the next lookup must see the result.
    void toggle(QAbstractButton *b)
    {
        b->click();
        settle();
    }

    // A pipeline without saved settings gives a default-constructed value here, so read it once a
    // save has ended; to prove that nothing was saved, ask shareSettings.contains() instead.
    FakeJson storedShare() const { return backend.shareSettings.value(QStringLiteral("pipeA1")); }

    PipelineCard card;
    // Set by openForm() and null until then. A test that expects no form tracks the task itself.
    std::shared_ptr<test::Outcome<bool>> formClosed;
};

TEST_F(ShareTest, ShareWithCodeClosesTheSheetThenShowsTheCodeTwice)
{
    auto done = test::track(showShareSheet(card, root));
    settle();
    find(QStringLiteral("share_code"))->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return nav->findChild<QLabel *>(QStringLiteral("share_code_value")) != nullptr; }));
    auto *sheet = nav->findChild<QWidget *>(QStringLiteral("shareSheet"));
    // A closed sheet may be deleted already or only hidden, and both count as closed.
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // value(0) gives an empty string when the backend made no code, so the size check below fails
    // cleanly instead of an index running out of range.
    const QString code = backend.temporaryCodes.keys().value(0);
    ASSERT_EQ(code.size(), 5);
    EXPECT_EQ(find<QLabel>(QStringLiteral("share_code_value"))->text(), code);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("share_code_instruction"))->text().contains("<b>@" + code + " </b>"));
    find(QStringLiteral("share_code_close"))->click();
    // The task outlives the sheet and ends only once the code dialog is closed too.
    ASSERT_TRUE(test::waitUntil([&] { return done->done; }));
}

// The share sheet opens only for a logged-in user, which a fresh start of the program is not: the
// window sweep's checks look at it here, at the sweep's window sizes in both themes.
TEST_F(ShareTest, TheSheetFitsEveryWindow)
{
    struct Window {
        int width;
        int height;
    };
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        applyAppTheme(buildAppTheme(brightness));
        for (const Window w : {Window{800, 600}, Window{1080, 720}, Window{1280, 800}, Window{760, 900}}) {
            nav->resize(w.width, w.height);
            settle();
            // Mirrors the choice between dialog and sheet for each size, and must be set before
            // the sheet opens. 1080x720 is a dialog, as 720 is below 0.8 * 1080 = 864, and so is
            // 1280x800; 800x600 and 760x900 fail on width alone.
            card.asDialog = w.width > 1000 && w.height < 0.8 * w.width;
            auto done = test::track(showShareSheet(card, root));
            settle();
            auto *sheet = nav->findChild<QWidget *>(QStringLiteral("shareSheet"));
            ASSERT_TRUE(sheet);
            const QJsonArray problems = probe::fitProblems();
            EXPECT_TRUE(problems.isEmpty())
                << w.width << "x" << w.height << (brightness == Brightness::Dark ? " dark: " : " light: ")
                << QJsonDocument(problems).toJson().toStdString();
            // The old sheet has to be gone before the next round, or findChild() could return it
            // in place of the one laid out for the new size and theme.
            popDialogRoute(sheet);
            ASSERT_TRUE(test::waitUntil([&] { return done->done; }));
            settle();
        }
    }
}

TEST_F(ShareTest, ARefusedOrEmptyCodeShowsTheFailureAndNoCode)
{
    // Two ways to get no code: an error status, and a success whose token is empty. The second
    // must not open a dialog with a blank code.
    for (const int status : {500, 200}) {
        SCOPED_TRACE(status);
        ScriptedAnswer answer;
        answer.status = status;
        answer.body = status == 200 ? R"({"token": ""})" : R"({"message": "sharing is off"})";
        answer.times = -1;
        // Clears the previous round's script first, so that the 500 cannot answer in the round
        // meant for the 200.
        backend.clearScripts();
        backend.script("POST", QStringLiteral("/v1/pipelines/pipeA1/share"), answer);
        auto done = test::track(shareWithCode(card, root));
        ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
        EXPECT_EQ(nav->findChild<QLabel *>(QStringLiteral("share_code_value")), nullptr);
        while (!errorShown().isEmpty())
            closeError();
        ASSERT_TRUE(test::waitUntil([&] { return done->done; }));
        // Looked at again after the task has ended, since a code dialog could still have followed
        // the closed message.
        EXPECT_EQ(nav->findChild<QLabel *>(QStringLiteral("share_code_value")), nullptr);
    }
}

TEST_F(ShareTest, NeverSavedSettingsOpenWithTheDefaults)
{
    openForm();
    EXPECT_FALSE(in(QStringLiteral("enable_share"))->isChecked());
    // The link field exists only while sharing is on, and the row count only for the empty-rows
    // input, so null is the expected default for both.
    EXPECT_EQ(in<OutlinedField>(QStringLiteral("share_url")), nullptr);
    EXPECT_EQ(in<QComboBox>(QStringLiteral("share_input_type"))->currentText(), QStringLiteral("File"));
    EXPECT_EQ(in<OutlinedField>(QStringLiteral("empty_rows_input")), nullptr);
    EXPECT_TRUE(in(QStringLiteral("share_can_clone"))->isChecked());
    for (auto *asked :
         nav->findChild<ShareSettingsForm *>()->findChildren<ToggleSwitch *>(QStringLiteral("share_variable_asked")))
        EXPECT_TRUE(asked->isChecked());
}

TEST_F(ShareTest, SaveSendsTheEdits)
{
    ShareSettingsForm *form = openForm();
    toggle(in(QStringLiteral("enable_share")));
    EXPECT_TRUE(form->enabledNow());
    ASSERT_NE(in<OutlinedField>(QStringLiteral("share_url")), nullptr);
    EXPECT_TRUE(in<OutlinedField>(QStringLiteral("share_url"))->text().endsWith(QStringLiteral("/share/uid-orders")));
    in(QStringLiteral("copy_share_link"))->click();
    settle();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("/share/uid-orders"))
                || QApplication::clipboard()->text().isEmpty()); // the offscreen clipboard may keep nothing
    EXPECT_EQ(in<QPushButton>(QStringLiteral("copy_share_link"))->text(), QStringLiteral("Copied"));
    // Off again: the link goes, the note stays.
    toggle(in(QStringLiteral("enable_share")));
    EXPECT_EQ(in<OutlinedField>(QStringLiteral("share_url")), nullptr);
    // On, off and on again: the saved settings must end up enabled.
    toggle(in(QStringLiteral("enable_share")));

    auto *input = in<QComboBox>(QStringLiteral("share_input_type"));
    input->setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the test
    // emits it by hand to make the form react.
    emit input->activated(1);
    settle();
    auto *rows = in<OutlinedField>(QStringLiteral("empty_rows_input"));
    ASSERT_NE(rows, nullptr);
    type(rows->lineEdit(), QStringLiteral("99999999"));
    // Too large a count is cut to the limit of 1000000, and below the letter in 2a5 is dropped,
    // leaving the 25 that the save must send.
    EXPECT_EQ(rows->text(), QStringLiteral("1000000"));
    type(rows->lineEdit(), QStringLiteral("2a5"));
    EXPECT_EQ(rows->text(), QStringLiteral("25"));

    // The number variable gets a preset: "-" and letters are refused.
    auto *card = nav->findChild<QWidget *>(QStringLiteral("share_variable_varRat"));
    toggle(card->findChild<QAbstractButton *>(QStringLiteral("share_variable_asked")));
    // Looked up again because the toggle can rebuild the variable's card, which would leave the
    // earlier pointer stale.
    card = nav->findChild<QWidget *>(QStringLiteral("share_variable_varRat"));
    auto *value = card->findChild<OutlinedField *>(QStringLiteral("share_variable_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), QString());
    type(value->lineEdit(), QStringLiteral("-1.5x"));
    EXPECT_EQ(value->text(), QStringLiteral("1.5"));

    find(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return formClosed->done; }));
    const FakeJson saved = storedShare();
    EXPECT_EQ(saved.value("enable", false), true);
    EXPECT_EQ(saved.value("inputType", ""), "emptyFix");
    EXPECT_EQ(saved.value("rowCount", 0), 25);
    // Only the variable that is no longer asked for is sent, with its preset as text; varLab is
    // still asked for and has no entry.
    EXPECT_EQ(saved["variables"], (FakeJson{{"varRat", "1.5"}}));
}

// Switching the question off and on again must remove the entry altogether: the saved variables
// are an empty object, not one with an empty varLab. A cleared row count is saved as 100.
TEST_F(ShareTest, AnEmptyRowCountSavesAHundredAndAskingAgainDropsThePreset)
{
    openForm();
    auto *input = in<QComboBox>(QStringLiteral("share_input_type"));
    input->setCurrentIndex(1);
    emit input->activated(1);
    settle();
    in<OutlinedField>(QStringLiteral("empty_rows_input"))->lineEdit()->clear();
    auto *card = nav->findChild<QWidget *>(QStringLiteral("share_variable_varLab"));
    toggle(card->findChild<QAbstractButton *>(QStringLiteral("share_variable_asked")));
    card = nav->findChild<QWidget *>(QStringLiteral("share_variable_varLab"));
    toggle(card->findChild<QAbstractButton *>(QStringLiteral("share_variable_asked")));
    find(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return formClosed->done; }));
    EXPECT_EQ(storedShare().value("rowCount", 0), 100);
    EXPECT_EQ(storedShare()["variables"], FakeJson::object());
}

TEST_F(ShareTest, ARefusedSaveKeepsTheFormWithItsEditsAndCancelSavesNothing)
{
    ScriptedAnswer refused;
    refused.status = 500;
    refused.body = "store down";
    refused.times = -1;
    backend.script("POST", QStringLiteral("/v1/share/pipeA1"), refused);
    openForm();
    toggle(in(QStringLiteral("enable_share")));
    find(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    closeError();
    settle();
    EXPECT_FALSE(formClosed->done);
    ASSERT_NE(nav->findChild<ShareSettingsForm *>(), nullptr);
    EXPECT_TRUE(in(QStringLiteral("enable_share"))->isChecked());
    // The form must be the top route's content again, not merely alive beneath a leftover message.
    EXPECT_EQ(nav->topRoute()->content()->findChild<ShareSettingsForm *>(), nav->findChild<ShareSettingsForm *>());
    find(QStringLiteral("cancelButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return formClosed->done; }));
    // Neither the refused save nor the cancel may leave an entry in the backend.
    EXPECT_FALSE(backend.shareSettings.contains(QStringLiteral("pipeA1")));
}

TEST_F(ShareTest, AFailedLoadOpensNoForm)
{
    ScriptedAnswer refused;
    refused.status = 500;
    refused.body = "store down";
    refused.times = -1;
    backend.script("GET", QStringLiteral("/v1/share/pipeA1"), refused);
    auto done = test::track(openShareSettings(card, root));
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_EQ(errorShown(), QStringLiteral("store down"));
    int shown = 0;
    // Closes messages while polling, because the task cannot end as long as one is waiting for the
    // user.
    ASSERT_TRUE(test::waitUntil([&] {
        if (!errorShown().isEmpty()) {
            ++shown;
            closeError();
        }
        return done->done;
    }));
    EXPECT_EQ(nav->findChild<ShareSettingsForm *>(), nullptr);
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace qv
