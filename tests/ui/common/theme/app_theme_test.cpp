/*
 * Checks the colours that the theme builds and what they do to real widgets. The first tests work
 * on the colour values alone: they build a scheme for a brightness and measure contrast, tone, hue
 * and the finished style sheet. The later ones apply a scheme to the whole application, make
 * widgets under it and look at the painted pixels or the style's geometry. The applied scheme is
 * shared by the process, so the widget tests apply their own before they create a widget and do
 * not rely on what an earlier test left.
 */
#include "ui/common/kit/button_variants.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"
#include "ui/common/theme/hct.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QLineEdit>
#include <QSlider>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

// The bound of 4.5 is what WCAG AA asks of text in normal size. The ratio runs from 1 for equal
// colours to 21 for black on white.
TEST(AppTheme, TextOnItsBackgroundReadsInBothBrightnesses)
{
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        const ColorScheme c = buildAppTheme(b);
        struct Pair {
            const char *name;
            QColor text, background;
        };
        // Primary and error stand on both sides of the table: as a background under their own "on"
        // colour, and as text on the plain surfaces. Changing the tone of either has to satisfy
        // both uses.
        const Pair pairs[] = {
            {"onPrimary/primary", c.onPrimary, c.primary},
            {"onPrimaryContainer/primaryContainer", c.onPrimaryContainer, c.primaryContainer},
            {"onSecondary/secondary", c.onSecondary, c.secondary},
            {"onSecondaryContainer/secondaryContainer", c.onSecondaryContainer, c.secondaryContainer},
            {"onTertiary/tertiary", c.onTertiary, c.tertiary},
            {"onError/error", c.onError, c.error},
            {"onErrorContainer/errorContainer", c.onErrorContainer, c.errorContainer},
            {"onSurface/surface", c.onSurface, c.surface},
            {"onSurfaceVariant/surface", c.onSurfaceVariant, c.surface},
            {"onSurfaceVariant/surfaceContainerHighest", c.onSurfaceVariant, c.surfaceContainerHighest},
            {"onSurface/surfaceContainerHigh", c.onSurface, c.surfaceContainerHigh},
            {"primary/surface", c.primary, c.surface},
            {"primary/surfaceContainerHigh", c.primary, c.surfaceContainerHigh},
            {"error/surface", c.error, c.surface},
            {"onInverseSurface/inverseSurface", c.onInverseSurface, c.inverseSurface},
        };
        // EXPECT rather than ASSERT lets one run list all failing pairs, and the streamed name and
        // brightness tell them apart.
        for (const Pair &p : pairs)
            EXPECT_GE(contrastRatio(p.text.rgb(), p.background.rgb()), 4.5)
                << p.name << (c.isDark() ? " dark" : " light");
        EXPECT_EQ(c.surfaceTint, c.primary);
    }
}

// Tone is the lightness of HCT, from 0 for black to 100 for white. The same role takes a different
// tone in each brightness: primary is 40 in light and 80 in dark.
TEST(AppTheme, RolesComeFromTheSeedsTonalPalettes)
{
    const Hct seed = Hct::fromRgb(kSeedColor);
    const ColorScheme light = buildAppTheme(Brightness::Light);
    const ColorScheme dark = buildAppTheme(Brightness::Dark);
    struct Case {
        QColor color;
        double tone;
        // False for the surface roles. A colour close to white, black or grey has so little chroma
        // that rounding it to eight bits a channel can swing its computed hue, so just its tone is
        // compared.
        bool seedHue;
    };
    const Case cases[] = {
        {light.primary, 40, true},   {light.primaryContainer, 90, true}, {light.surface, 98, false},
        {dark.primary, 80, true},    {dark.primaryContainer, 30, true},  {dark.surface, 6, false},
        {dark.onSurface, 90, false},
    };
    for (const Case &c : cases) {
        const Hct h = Hct::fromRgb(c.color.rgb());
        // The tolerance absorbs the rounding to whole channel values: a colour asked for at tone
        // 40 may read back as slightly more or less.
        EXPECT_NEAR(h.tone, c.tone, 0.6) << c.color.name().toStdString();
        if (c.seedHue) {
            EXPECT_NEAR(h.hue, seed.hue, 2.0) << c.color.name().toStdString();
        }
    }
    // A colour survives the trip through hue, chroma and tone.
    for (QRgb rgb : {kSeedColor, QRgb(0xFF4CAF50), QRgb(0xFFFF9800), QRgb(0xFF757575)}) {
        // The last value is a pure grey, whose hue means next to nothing; it must come back all
        // the same. One step per channel is allowed for rounding.
        const Hct h = Hct::fromRgb(rgb);
        const QRgb back = Hct::toRgb(h.hue, h.chroma, h.tone);
        EXPECT_NEAR(qRed(back), qRed(rgb), 1);
        EXPECT_NEAR(qGreen(back), qGreen(rgb), 1);
        EXPECT_NEAR(qBlue(back), qBlue(rgb), 1);
    }
}

TEST(AppTheme, StyleSheetNamesOnlyKnownRoles)
{
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        // Roles stand in the sheet's source as names after an "@", which are replaced by colours.
        // The check accepts no "@" at all, so the sheet cannot use that character for anything
        // else.
        const QString sheet = styleSheetFor(buildAppTheme(b));
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "an unknown colour role is left in the style sheet";
    }
}

TEST(AppTheme, AThemeChangeRestylesWhatFollowsTheSchemeAndKeepsTheWidgets)
{
    applyAppTheme(buildAppTheme(Brightness::Light));
    // Held by a pointer so that it can be destroyed halfway through the test, while the counter it
    // reports to still exists.
    auto label = std::make_unique<QLabel>(QStringLiteral("kept"));
    // The function is kept and run again on a theme change. It also runs at once: the check below
    // finds the light error colour before the theme has changed.
    setSchemeStyleSheet(label.get(), [](const ColorScheme &c) { return QStringLiteral("color: %1;").arg(c.error.name()); });
    int told = 0;
    // Registering does not call back by itself, which is why the count is 1, not 2, after the
    // single change to dark.
    onSchemeChange(label.get(), [&told] { ++told; });
    EXPECT_EQ(label->styleSheet(), QStringLiteral("color: %1;").arg(buildAppTheme(Brightness::Light).error.name()));

    const ColorScheme dark = buildAppTheme(Brightness::Dark);
    applyAppTheme(dark);
    EXPECT_EQ(label->styleSheet(), QStringLiteral("color: %1;").arg(dark.error.name()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.surface);
    EXPECT_EQ(label->text(), QStringLiteral("kept"));
    EXPECT_EQ(told, 1);

    // A widget that is gone is not told.
    label.reset();
    applyAppTheme(buildAppTheme(Brightness::Light));
    EXPECT_EQ(told, 1);
}

TEST(AppTheme, ASlidersHandleStandsOutFromThePageInBothBrightnesses)
{
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        const ColorScheme c = buildAppTheme(b);
        applyAppTheme(c);
        QWidget page;
        // The page is painted in the palette's window colour, which the theme sets to the surface
        // colour. Bare background therefore measures a ratio of about 1 and cannot raise the
        // maximum.
        page.setAutoFillBackground(true);
        page.resize(300, 60);
        // At its lowest value nothing of the groove is filled: the handle alone shows where it is.
        auto *slider = new QSlider(Qt::Horizontal, &page);
        slider->setGeometry(10, 10, 280, 40);
        slider->setRange(0, 100);
        const QImage picture = page.grab().toImage();
        // Takes the highest ratio found in the picture, so the test asks for one clearly visible
        // pixel and does not depend on where the style puts the handle.
        double strongest = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                strongest = std::max(strongest, contrastRatio(picture.pixel(x, y), c.surface.rgb()));
        // What a control needs against what is next to it, short of text.
        EXPECT_GE(strongest, 3.0) << (c.isDark() ? "dark" : "light");
    }
}

// A disabled control is drawn fainter than the same control enabled, in both brightnesses.
TEST(AppTheme, DisabledControlsLookDisabledInBothBrightnesses)
{
    struct Case {
        const char *what;
        // Makes the control as a child of the given page, which then owns and deletes it.
        std::function<QWidget *(QWidget *)> make;
    };
    const Case cases[] = {
        {"icon button", [](QWidget *p) { return makeIconButton(icons::kArrowBack, QStringLiteral("Back"), p); }},
        {"text button", [](QWidget *p) { return makeButton(QStringLiteral("Save"), ButtonVariant::Text, p); }},
        {"filled button", [](QWidget *p) { return makeButton(QStringLiteral("Save"), ButtonVariant::Filled, p); }},
    };
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        const ColorScheme c = buildAppTheme(b);
        applyAppTheme(c);
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + (c.isDark() ? " (dark)" : " (light)"));
            // Draws the control on a new page for each state and returns its highest contrast with
            // the surface. Nothing of the enabled drawing, such as a running animation, can carry
            // over into the disabled one.
            const auto strongest = [&](bool enabled) {
                QWidget page;
                page.setAutoFillBackground(true);
                page.resize(160, 60);
                QWidget *control = k.make(&page);
                control->move(10, 10);
                // At least 40 by 40, even where the size hint is smaller.
                control->resize(control->sizeHint().expandedTo(QSize(40, 40)));
                control->setEnabled(enabled);
                const QImage picture = page.grab().toImage();
                double most = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        most = std::max(most, contrastRatio(picture.pixel(x, y), c.surface.rgb()));
                return most;
            };
            const double enabled = strongest(true);
            const double disabled = strongest(false);
            // With an enabled ratio of 10, the disabled one must stay below 6. A control that
            // paints nothing fails too, since both ratios are then 1 and 1 is not below 0.6.
            EXPECT_LT(disabled, 0.6 * enabled) << "enabled " << enabled << ", disabled " << disabled;
        }
    }
}

// A spin box's arrows are whole and beside its text, not under the field that shows it.
TEST(AppTheme, ASpinBoxsArrowsLieBesideItsText)
{
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        applyAppTheme(buildAppTheme(b));
        QWidget page;
        page.resize(300, 80);
        auto *edit = new QTimeEdit(QTime(9, 30), &page);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setGeometry(10, 10, 260, edit->sizeHint().height());
        // Showing the page makes the edit lay out its inner text field, whose geometry is compared
        // below.
        page.show();
        // Filled by hand because the widget's own initStyleOption is protected. The symbols and
        // the frame are copied over since the style may place the arrows by them.
        QStyleOptionSpinBox option;
        option.initFrom(edit);
        option.buttonSymbols = edit->buttonSymbols();
        option.frame = edit->hasFrame();
        option.subControls = QStyle::SC_All;
        const QLineEdit *text = edit->findChild<QLineEdit *>();
        // ASSERT, because the lines below dereference the pointer.
        ASSERT_TRUE(text);
        for (const auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            // The rectangle is in the edit's own coordinates, as is the geometry of its child
            // field, so the two can be compared directly.
            const QRect arrow = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, part, edit);
            SCOPED_TRACE(testing::Message() << "arrow " << arrow.x() << "," << arrow.y() << " " << arrow.width() << "x"
                                            << arrow.height() << ", text " << text->geometry().x() << ","
                                            << text->geometry().y() << " " << text->geometry().width() << "x"
                                            << text->geometry().height() << ", box " << edit->width() << "x" << edit->height());
            EXPECT_GE(arrow.width(), 16);
            EXPECT_GE(arrow.height(), 10);
            EXPECT_TRUE(edit->rect().contains(arrow));
            EXPECT_FALSE(text->geometry().intersects(arrow));
        }
    }
}

} // namespace
} // namespace qv
