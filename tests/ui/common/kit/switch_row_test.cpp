#include "ui/common/kit/switch_row.h"

#include "support/event_loop.h"
#include "ui/common/kit/toggle_switch.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace qv::test {
namespace {

// A shown window with one switch row (title and subtitle) over a spare field.
struct Shown {
    QWidget window;
    SwitchRow *row;
    QToolButton *other;

    Shown()
    {
        auto *column = new QVBoxLayout(&window);
        row = (new SwitchRow(QStringLiteral("Save as"), QStringLiteral("Save stage output to a new table."), &window))
                  ->withKey(QStringLiteral("save_as"));
        column->addWidget(row);
        other = new QToolButton(&window);
        column->addWidget(other);
        window.resize(400, 160);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A click where a person clicks, through the window, so that it reaches whatever is under the
    // pointer there: pressed at the centre of `on`, released there or at `releaseAt` (the window's).
    void clickAt(QWidget *on, std::optional<QPoint> releaseAt = {})
    {
        const QPoint press = on->mapTo(&window, on->rect().center());
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, press);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, releaseAt.value_or(press));
        QCoreApplication::processEvents();
    }
};

TEST(SwitchRow, ItsTitleSubtitleAndDetailLabelsToggleItAsTheSwitchDoes)
{
    Shown s;
    auto *note = new QLabel(QStringLiteral("text"));
    s.row->addDetail(note);
    auto *help = new QToolButton;
    s.row->addDetail(help);
    QCoreApplication::processEvents();
    ToggleSwitch *toggle = s.row->toggle();
    EXPECT_EQ(toggle->objectName(), QStringLiteral("save_as"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Save as"));
    QSignalSpy toggled(s.row, &SwitchRow::toggled);

    struct Case {
        const char *what;
        QWidget *target;
    };
    bool on = false;
    for (const Case &c : {Case{"title", s.row->titleLabel()}, Case{"subtitle", s.row->subtitleLabel()},
                          Case{"detail label", note}, Case{"switch", toggle}}) {
        SCOPED_TRACE(c.what);
        s.clickAt(c.target);
        on = !on;
        EXPECT_EQ(toggle->isChecked(), on);
        ASSERT_EQ(toggled.size(), 1);
        EXPECT_EQ(toggled.takeFirst().at(0).toBool(), on);
        // The keyboard is then the switch's: Space toggles it back.
        EXPECT_TRUE(toggle->hasFocus());
        QTest::keyClick(toggle, Qt::Key_Space);
        on = !on;
        EXPECT_EQ(toggle->isChecked(), on);
        toggled.clear();
    }
    // A button placed beside the words does its own work.
    s.clickAt(help);
    EXPECT_EQ(toggle->isChecked(), on);
    // A press on the words released off the row is no click.
    s.clickAt(s.row->titleLabel(), s.other->geometry().center());
    EXPECT_EQ(toggle->isChecked(), on);
    EXPECT_TRUE(toggled.isEmpty());
}

TEST(SwitchRow, ADisabledSwitchTakesNoClickOnItsWordsAndTheWordsLookDisabled)
{
    Shown s;
    ToggleSwitch *toggle = s.row->toggle();
    s.row->checked(true);
    EXPECT_TRUE(toggle->isChecked());
    toggle->setEnabled(false);
    EXPECT_FALSE(s.row->titleLabel()->isEnabled());
    EXPECT_FALSE(s.row->subtitleLabel()->isEnabled());
    s.clickAt(s.row->titleLabel());
    s.clickAt(s.row->subtitleLabel());
    EXPECT_TRUE(toggle->isChecked());
    toggle->setEnabled(true);
    EXPECT_TRUE(s.row->titleLabel()->isEnabled());
    EXPECT_TRUE(s.row->subtitleLabel()->isEnabled());
    s.clickAt(s.row->subtitleLabel());
    EXPECT_FALSE(toggle->isChecked());
    // A row made without a subtitle has none.
    SwitchRow bare(QStringLiteral("Limit"));
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
}

} // namespace
} // namespace qv::test
