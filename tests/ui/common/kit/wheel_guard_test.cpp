#include "ui/common/kit/wheel_guard.h"

#include "support/event_loop.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <tuple>

namespace qv::test {
namespace {

// One notch of the wheel over the centre of `target`, delivered as the window system delivers it:
// spontaneous, so that the application hands it on to the parents while it is ignored.
void turnWheel(QWidget *target, int notches)
{
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // sendEvent() would make it a synthetic one, which goes to the target only.
    qApp->notify(target, &event);
}

TEST(WheelGuard, ADropDownSliderOrSpinBoxTakesTheWheelOnlyWhileItHasTheFocus)
{
    installWheelGuard();
    installWheelGuard(); // a second call changes nothing

    QScrollArea page;
    page.resize(320, 220);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    auto *combo = new QComboBox(content);
    combo->addItems({QStringLiteral("Stop execution"), QStringLiteral("Set to 0"), QStringLiteral("Set to empty")});
    auto *slider = new QSlider(Qt::Horizontal, content);
    slider->setRange(0, 100);
    slider->setValue(50);
    auto *spin = new QSpinBox(content);
    spin->setRange(0, 100);
    spin->setValue(5);
    for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(combo), static_cast<QWidget *>(slider),
                       static_cast<QWidget *>(spin)})
        column->addWidget(w);
    column->addSpacing(2000);
    page.setWidget(content);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    field->setFocus();
    waitUntil([&] { return field->hasFocus(); }, 1000);

    QScrollBar *bar = page.verticalScrollBar();
    const auto values = [&] { return std::tuple(combo->currentIndex(), slider->value(), spin->value()); };
    const auto before = values();
    const QWidget *controls[] = {combo, slider, spin};
    for (const QWidget *c : controls) {
        auto *control = const_cast<QWidget *>(c);
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_NE(control->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel gives no focus";
        bar->setValue(0);
        turnWheel(control, -1);
        EXPECT_EQ(values(), before) << "passing over changed the value";
        EXPECT_GT(bar->value(), 0) << "the page did not scroll";
        EXPECT_FALSE(control->hasFocus());
    }
    // The page's own scroll bar keeps the wheel.
    bar->setValue(0);
    turnWheel(bar, -1);
    EXPECT_GT(bar->value(), 0);

    // With the keyboard focus the wheel steps the control, and the page stays.
    for (const QWidget *c : controls) {
        auto *control = const_cast<QWidget *>(c);
        SCOPED_TRACE(control->metaObject()->className());
        control->setFocus();
        ASSERT_TRUE(waitUntil([&] { return control->hasFocus(); }, 1000));
        const auto focused = values();
        const int scrolled = bar->value();
        turnWheel(control, -1);
        EXPECT_NE(values(), focused);
        EXPECT_EQ(bar->value(), scrolled);
    }
}

} // namespace
} // namespace qv::test
