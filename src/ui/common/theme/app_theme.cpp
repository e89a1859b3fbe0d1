/*
 * Derives a full colour scheme from one seed colour, turns it into a palette and a style sheet,
 * and installs both on the application. The scheme in force lives in one static object that
 * painting code reads through currentScheme(); applying a theme overwrites it first and then tells
 * the registered followers. A second list of followers hears of changes in the platform's
 * brightness, which come from Qt or from the desktop's own setting; nothing here applies a theme
 * in response, that is left to those followers. systemBrightness() has to run once before the
 * first applyAppTheme(), because it falls back on the palette that the theme replaces.
 */
#include "ui/common/theme/app_theme.h"

#include "ui/common/theme/app_style.h"
#include "ui/common/theme/desktop_color_scheme.h"
#include "ui/common/theme/hct.h"
#include "ui/common/theme/tonal_palette.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace qv {

namespace {

// Whoever follows the scheme or the platform's colour scheme, each while its context lives.
struct Follower {
    // Becomes null when the object is destroyed, which is how a follower is unsubscribed; there is
    // no explicit removal.
    QPointer<QObject> context;
    std::function<void()> told;
};

// Two separate lists, handed out by reference so that callers can add to them and prune them: true
// selects the followers of the platform's brightness, false those of the program's scheme. As
// function statics they are built on first use, whatever the order of start-up.
std::vector<Follower> &followers(bool platform)
{
    static std::vector<Follower> scheme;
    static std::vector<Follower> system;
    return platform ? system : scheme;
}

// Tells the followers that live; a follower may add others while it is told.
void tell(bool platform)
{
    std::vector<Follower> &list = followers(platform);
    std::erase_if(list, [](const Follower &f) { return !f.context; });
    // The loop runs over a copy, because a callback that registers a follower may make the list
    // reallocate and would invalidate the iteration. A follower added that way is first told at
    // the next change. The context is tested again before each call, since an earlier callback may
    // have destroyed a later follower's context.
    const std::vector<Follower> now = list;
    for (const Follower &f : now)
        if (f.context)
            f.told();
}

// Before Qt's colour scheme hint: the platform's theme changes reach every window as ThemeChange.
class PlatformThemeWatch : public QObject {
public:
    using QObject::QObject;

protected:
    // As a filter on the application this sees the events of all its objects, hence the test for a
    // window. Returning false lets the event go on to its receiver. With several windows open, one
    // theme change can tell the followers several times, so their callbacks must bear repetition.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ThemeChange && qobject_cast<QWindow *>(watched))
            tell(true);
        return false;
    }
};

// Starts out as the light scheme, so colours can be read before any theme has been applied.
ColorScheme &schemeStorage()
{
    static ColorScheme scheme = buildAppTheme(Brightness::Light);
    return scheme;
}

// Writes a colour as the style sheet expects it: an opaque one as "#rrggbb", a translucent one as
// rgba() with alpha as a fraction, so 8 % becomes 0.080. The short form has no room for alpha and
// would turn a state layer into a solid fill.
QString hex(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Works on its own copy, and replaces the alpha the colour had rather than multiplying it.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// `over` laid over `base` at `alpha`: the flat colour of a state layer.
QColor blend(const QColor &base, const QColor &over, double alpha)
{
    // Adding 0.5 before the cut to int rounds to the nearest value. From 0 towards 255 at 0.12
    // gives 30.6, so 31. With alpha between 0 and 1 the result stays between the two inputs and
    // needs no clamping.
    auto mix = [&](int b, int o) { return int(b + (o - b) * alpha + 0.5); };
    return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()));
}

// The search runs once and its answer is kept for the life of the program, so a font installed
// later is not noticed. If none of the wanted families is present, the application font of that
// moment is used; applyAppTheme() asks for the family before it sets its own font, so the fallback
// is not its own choice.
QString familyName()
{
    // The first sans family of the list that the machine has; all of them read well at small sizes.
    static const QString family = [] {
        const QStringList wanted{QStringLiteral("Inter"),           QStringLiteral("Roboto"),
                                 QStringLiteral("Noto Sans"),       QStringLiteral("Cantarell"),
                                 QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
        const QStringList have = QFontDatabase::families();
        for (const QString &w : wanted) {
            if (have.contains(w))
                return w;
        }
        return QApplication::font().family();
    }();
    return family;
}

QString iconFamily()
{
    static const QString family = [] {
        // Loading inside the static's initialiser registers the font file once. The family name is
        // read back from the loaded font; if loading fails the id is -1, and the usual family name
        // is returned in case the machine has that font installed.
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/qv/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

// The style sheet template: "@role" stands for a colour of the scheme, "@theme" for "light" or
// "dark". It sets no font on widgets in general, so that a widget's own font (the icon font in
// particular) is kept; the text font is the application font.
const char *const kStyleSheet = R"QSS(
QWidget { color: @onSurface; }
QMainWindow, QDialog { background: @surface; }
QToolTip { background: @inverseSurface; color: @onInverseSurface; border: none; border-radius: 4px; padding: 4px 8px; }

QLabel { background: transparent; }
QLabel[textStyle="headline"] { font-size: 24px; }
QLabel[textStyle="title"] { font-size: 20px; }
QLabel[textStyle="titleMedium"] { font-size: 16px; font-weight: 600; }
QLabel[textStyle="label"] { font-size: 13px; font-weight: 600; color: @onSurfaceVariant; }
QLabel[textStyle="body"] { font-size: 14px; }
QLabel[textStyle="caption"] { font-size: 12px; color: @onSurfaceVariant; }
QLabel[textStyle="error"] { font-size: 12px; color: @error; }
QLabel:disabled { color: @disabledText; }

QPushButton { background: transparent; color: @primary; border: 1px solid @outline; border-radius: 20px;
              padding: 0px 20px; min-height: 38px; font-size: 14px; font-weight: 600; }
QPushButton:hover { background: @primaryHover; }
QPushButton:pressed { background: @primaryPressed; }
QPushButton:focus { border: 1px solid @primary; }
QPushButton:disabled { color: @disabledText; border-color: @disabledFill; }
QPushButton[variant="text"] { border: none; padding: 0px 12px; min-height: 40px; }
QPushButton[variant="text"]:focus { background: @primaryHover; }
QPushButton[variant="text"]:disabled { background: transparent; }
QPushButton[variant="filled"] { background: @primary; color: @onPrimary; border: none; min-height: 40px; }
QPushButton[variant="filled"]:hover { background: @primaryFilledHover; }
QPushButton[variant="filled"]:pressed { background: @primaryFilledPressed; }
QPushButton[variant="filled"]:focus { background: @primaryFilledHover; }
QPushButton[variant="filled"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[variant="tonal"] { background: @secondaryContainer; color: @onSecondaryContainer; border: none; min-height: 40px; }
QPushButton[variant="tonal"]:hover { background: @tonalHover; }
QPushButton[variant="tonal"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[variant="sheetItem"] { border: none; border-radius: 12px; color: @onSurface; font-size: 15px; font-weight: 500; min-height: 48px; }
QPushButton[variant="sheetItem"]:hover, QPushButton[variant="sheetItem"]:focus { background: @onSurfaceHover; }
QToolButton { background: transparent; border: none; border-radius: 20px; padding: 8px; color: @onSurfaceVariant; }
QToolButton:hover { background: @onSurfaceHover; }
QToolButton:disabled { color: @disabledText; background: transparent; }

QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {
    background: @fieldFill; color: @onSurface; border: 1px solid @outline; border-radius: 8px;
    padding: 8px 12px; selection-background-color: @primary; selection-color: @onPrimary; }
QLineEdit, QAbstractSpinBox, QComboBox { min-height: 22px; }
QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover, QAbstractSpinBox:hover, QComboBox:hover { border-color: @onSurface; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
    border: 2px solid @primary; padding: 7px 11px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled {
    color: @disabledText; border-color: @disabledFill; }
QLineEdit[invalid="true"], QPlainTextEdit[invalid="true"] { border: 2px solid @error; padding: 7px 11px; }
/* A spin box's arrows in a column of their own at its right end, beside its text: with the
   fields' padding alone they came out as slivers under its rounded border. */
QAbstractSpinBox { padding-right: 36px; }
QAbstractSpinBox:focus { padding-right: 35px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; width: 28px; border: none;
    background: transparent; }
QAbstractSpinBox::up-button { subcontrol-position: top right; margin: 3px 4px 0px 0px; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; margin: 0px 4px 3px 0px; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: @onSurfaceHover; border-radius: 4px; }
QAbstractSpinBox::up-arrow { image: url(:/qv/ui/expand_less_@theme.png); width: 16px; height: 16px; }
QAbstractSpinBox::down-arrow { image: url(:/qv/ui/expand_more_@theme.png); width: 16px; height: 16px; }
/* A list below the field, sized for up to ten entries: the menu-like popup laid over the field
   came out a few pixels short and then gave more of its height to scroll arrows. */
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView::item { min-height: 24px; }
QComboBox::drop-down { border: none; width: 32px; }
QComboBox::down-arrow { image: url(:/qv/ui/expand_more_@theme.png); width: 18px; height: 18px; }
QComboBox QAbstractItemView { background: @surfaceContainer; border: none; border-radius: 8px; padding: 4px;
    selection-background-color: @secondaryContainer; selection-color: @onSecondaryContainer; outline: 0; }

QMenu { background: @surfaceContainer; border: none; border-radius: 8px; padding: 6px 0px; }
QMenu::item { padding: 8px 24px 8px 16px; background: transparent; }
QMenu::item:selected { background: @onSurfaceHover; }
QMenu::separator { height: 1px; background: @outlineVariant; margin: 6px 0px; }

QTabBar { qproperty-drawBase: 0; background: transparent; }
QTabBar::tab { background: transparent; color: @onSurfaceVariant; border: none; border-bottom: 3px solid transparent;
               padding: 12px 20px 10px 20px; font-size: 14px; font-weight: 600; min-width: 60px; }
QTabBar::tab:hover { background: @onSurfaceHover; }
QTabBar::tab:selected { color: @primary; border-bottom: 3px solid @primary; }
QTabWidget::pane { border: none; }

QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @outlineVariant; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover { background: @outline; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QAbstractItemView { background: @surfaceContainerLowest; alternate-background-color: @surfaceContainerLow;
    border: 1px solid @outlineVariant; border-radius: 8px; gridline-color: @outlineVariant;
    selection-background-color: @secondaryContainer; selection-color: @onSecondaryContainer; outline: 0; }
QHeaderView { background: transparent; }
QHeaderView::section { background: @surfaceContainer; color: @onSurfaceVariant; border: none;
    border-right: 1px solid @outlineVariant; border-bottom: 1px solid @outlineVariant; padding: 6px 10px; font-weight: 600; }
QTableCornerButton::section { background: @surfaceContainer; border: none; }

QProgressBar { background: @secondaryContainer; border: none; border-radius: 2px; max-height: 4px; text-align: center; }
QProgressBar::chunk { background: @primary; border-radius: 2px; }
/* A track with its filled part and a round handle in the primary colour: Fusion's handle in the
   button colour hardly stands out from the page, in the dark theme least of all. */
QSlider:horizontal { min-height: 24px; }
QSlider::groove:horizontal { height: 4px; background: @outlineVariant; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @primary; border-radius: 2px; }
QSlider::handle:horizontal { background: @primary; width: 16px; margin: -6px 0px; border-radius: 8px; }
QSlider::sub-page:horizontal:disabled, QSlider::handle:horizontal:disabled { background: @disabledText; }
QCheckBox, QRadioButton { spacing: 12px; background: transparent; }
)QSS";

} // namespace

// Each role is a palette and a pair of tones, the first for light and the second for dark. Tone
// runs from 0 (black) to 100 (white), so the distance between a fill and its content decides how
// readable it is: primary and onPrimary are 40 and 100 in light, 80 and 20 in dark, 60 apart both
// times. When a tone is changed, its partner has to be looked at in both themes.
ColorScheme buildAppTheme(Brightness brightness)
{
    // Four of the palettes share the seed's hue and differ in how colourful they are, from 36 for
    // the primary one down to 6 for the neutral one. The tertiary hue is turned by 60 degrees. The
    // error palette has a fixed hue of its own, so a new seed colour does not change it.
    const Hct seed = Hct::fromRgb(kSeedColor);
    const TonalPalette p(seed.hue, 36.0);
    const TonalPalette s(seed.hue, 16.0);
    const TonalPalette t(seed.hue + 60.0, 24.0);
    const TonalPalette n(seed.hue, 6.0);
    const TonalPalette nv(seed.hue, 8.0);
    const TonalPalette e(25.0, 84.0);

    ColorScheme c;
    c.brightness = brightness;
    const bool dark = brightness == Brightness::Dark;
    // Light roles take the darker tone of each pair, dark roles the lighter one.
    auto pick = [dark](double light, double darkTone) { return dark ? darkTone : light; };
    c.primary = p.tone(pick(40, 80));
    c.onPrimary = p.tone(pick(100, 20));
    c.primaryContainer = p.tone(pick(90, 30));
    c.onPrimaryContainer = p.tone(pick(10, 90));
    c.secondary = s.tone(pick(40, 80));
    c.onSecondary = s.tone(pick(100, 20));
    c.secondaryContainer = s.tone(pick(90, 30));
    c.onSecondaryContainer = s.tone(pick(10, 90));
    c.tertiary = t.tone(pick(40, 80));
    c.onTertiary = t.tone(pick(100, 20));
    c.tertiaryContainer = t.tone(pick(90, 30));
    c.onTertiaryContainer = t.tone(pick(10, 90));
    c.error = e.tone(pick(40, 80));
    c.onError = e.tone(pick(100, 20));
    c.errorContainer = e.tone(pick(90, 30));
    c.onErrorContainer = e.tone(pick(10, 90));
    c.surface = n.tone(pick(98, 6));
    c.onSurface = n.tone(pick(10, 90));
    c.surfaceVariant = nv.tone(pick(90, 30));
    c.onSurfaceVariant = nv.tone(pick(30, 80));
    c.surfaceDim = n.tone(pick(87, 6));
    c.surfaceBright = n.tone(pick(98, 24));
    // The containers step away from the surface as their names rise: in light from 100 down to 90,
    // in dark from 4 up to 22. The surface itself lies between the first two, at 98 and 6.
    c.surfaceContainerLowest = n.tone(pick(100, 4));
    c.surfaceContainerLow = n.tone(pick(96, 10));
    c.surfaceContainer = n.tone(pick(94, 12));
    c.surfaceContainerHigh = n.tone(pick(92, 17));
    c.surfaceContainerHighest = n.tone(pick(90, 22));
    c.outline = nv.tone(pick(50, 60));
    c.outlineVariant = nv.tone(pick(80, 30));
    c.shadow = n.tone(0);
    c.scrim = n.tone(0);
    // Meant to stand out against the page, so the brightness is reversed: a dark ground with light
    // text in the light theme, the opposite in the dark one. Tooltips use this pair.
    c.inverseSurface = n.tone(pick(20, 90));
    c.onInverseSurface = n.tone(pick(95, 20));
    // The tones of primary swapped, which gives the primary colour of the opposite theme.
    c.inversePrimary = p.tone(pick(80, 40));
    // Copies a role set above, so it has to stay after the assignment of primary.
    c.surfaceTint = c.primary;
    return c;
}

// The reference stays valid, but applying a theme rewrites the object behind it. Code that has to
// compare old and new colours must take a copy beforehand.
const ColorScheme &currentScheme()
{
    return schemeStorage();
}

// The size is in pixels rather than points, in line with the px sizes of the style sheet.
QFont appFont(int pixelSize, QFont::Weight weight)
{
    QFont f(familyName());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont iconFont(int pixelSize)
{
    QFont f(iconFamily());
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Serves whatever paints from the palette instead of the style sheet. Each role is first set alike
// in the active, inactive and disabled groups, so that losing the window focus does not change the
// colours.
QPalette paletteFor(const ColorScheme &c)
{
    QPalette pal;
    auto setAll = [&pal](QPalette::ColorRole role, const QColor &color) {
        pal.setColor(QPalette::Active, role, color);
        pal.setColor(QPalette::Inactive, role, color);
        pal.setColor(QPalette::Disabled, role, color);
    };
    setAll(QPalette::Window, c.surface);
    setAll(QPalette::WindowText, c.onSurface);
    setAll(QPalette::Base, c.surfaceContainerLowest);
    setAll(QPalette::AlternateBase, c.surfaceContainerLow);
    setAll(QPalette::Text, c.onSurface);
    setAll(QPalette::Button, c.surfaceContainerHigh);
    setAll(QPalette::ButtonText, c.onSurface);
    setAll(QPalette::BrightText, c.error);
    setAll(QPalette::Highlight, c.primary);
    setAll(QPalette::HighlightedText, c.onPrimary);
    setAll(QPalette::ToolTipBase, c.inverseSurface);
    setAll(QPalette::ToolTipText, c.onInverseSurface);
    setAll(QPalette::PlaceholderText, c.onSurfaceVariant);
    setAll(QPalette::Link, c.primary);
    setAll(QPalette::LinkVisited, c.tertiary);
    setAll(QPalette::Light, c.surfaceContainerLowest);
    setAll(QPalette::Midlight, c.surfaceContainerHigh);
    setAll(QPalette::Mid, c.outlineVariant);
    setAll(QPalette::Dark, c.outline);
    setAll(QPalette::Shadow, c.shadow);
    // These have to come after the setAll() calls, which also write the disabled group and would
    // overwrite them. Disabled text is the normal colour at 38 %, the disabled highlight at 12 %.
    const QColor disabledText = withAlpha(c.onSurface, 0.38);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(c.onSurface, 0.12));
    return pal;
}

// Fills the template in one pass. Several names stand for derived colours that are not in the
// scheme itself, such as hover and disabled shades.
QString styleSheetFor(const ColorScheme &c)
{
    // A name used in the template needs an entry here, or it stays in the sheet as plain text.
    // Hover shades for buttons without a fill are translucent and let the background show through;
    // filled and tonal buttons get a blended, opaque colour, because the hover rule replaces their
    // own background and a translucent one would lose it.
    const QHash<QString, QColor> roles{
        {QStringLiteral("primary"), c.primary},
        {QStringLiteral("onPrimary"), c.onPrimary},
        {QStringLiteral("secondaryContainer"), c.secondaryContainer},
        {QStringLiteral("onSecondaryContainer"), c.onSecondaryContainer},
        {QStringLiteral("error"), c.error},
        {QStringLiteral("surface"), c.surface},
        {QStringLiteral("onSurface"), c.onSurface},
        {QStringLiteral("onSurfaceVariant"), c.onSurfaceVariant},
        {QStringLiteral("surfaceContainerLowest"), c.surfaceContainerLowest},
        {QStringLiteral("surfaceContainerLow"), c.surfaceContainerLow},
        {QStringLiteral("surfaceContainer"), c.surfaceContainer},
        {QStringLiteral("outline"), c.outline},
        {QStringLiteral("outlineVariant"), c.outlineVariant},
        {QStringLiteral("inverseSurface"), c.inverseSurface},
        {QStringLiteral("onInverseSurface"), c.onInverseSurface},
        // State layers: 8 % of the content colour on hover, 12 % when pressed.
        {QStringLiteral("primaryHover"), withAlpha(c.primary, 0.08)},
        {QStringLiteral("primaryPressed"), withAlpha(c.primary, 0.12)},
        {QStringLiteral("primaryFilledHover"), blend(c.primary, c.onPrimary, 0.08)},
        {QStringLiteral("primaryFilledPressed"), blend(c.primary, c.onPrimary, 0.12)},
        {QStringLiteral("tonalHover"), blend(c.secondaryContainer, c.onSecondaryContainer, 0.08)},
        {QStringLiteral("onSurfaceHover"), withAlpha(c.onSurface, 0.08)},
        {QStringLiteral("disabledText"), withAlpha(c.onSurface, 0.38)},
        {QStringLiteral("disabledFill"), withAlpha(c.onSurface, 0.12)},
        {QStringLiteral("fieldFill"), c.isDark() ? c.surfaceContainerLow : c.surfaceContainerLowest},
    };
    QString sheet = QString::fromLatin1(kStyleSheet);
    // Goes first because it is a word and not a colour: the general pass below would not find it
    // among the roles. It completes the arrow image names, such as expand_more_dark.png.
    sheet.replace(QStringLiteral("@theme"), c.isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    // Takes the longest run of letters, so "@onSurfaceVariant" is matched whole and not as
    // "@onSurface" with a remainder, which replacing the roles one after another could do.
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    out.reserve(sheet.size());
    qsizetype last = 0;
    // Copies the text between matches and then the colour into a separate string, so the match
    // positions in the sheet stay correct. In "color: @error; }" the match spans 7 to 13: the
    // first seven characters are copied, the colour follows, and copying resumes at 13.
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        const auto found = roles.constFind(m.captured(1));
        out += found != roles.cend() ? hex(*found) : m.captured(0);
        last = m.capturedEnd();
    }
    // The text after the last match; without any match, the whole sheet.
    out += QStringView(sheet).mid(last);
    return out;
}

// May be called again at any time to switch themes.
void applyAppTheme(const ColorScheme &scheme)
{
    // Stored before anything else, because the followers and the repaints triggered below read it
    // through currentScheme(). Without a widget application the function ends after this step: the
    // scheme is in force, but no follower is told.
    schemeStorage() = scheme;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    QApplication::setFont(appFont());
    // Set after the style, since installing a style can reset the application's palette.
    QApplication::setPalette(paletteFor(scheme));
    qApp->setStyleSheet(styleSheetFor(scheme));
    // Comes after the application-wide font, palette and sheet, so followers that restyle
    // themselves find the new state complete.
    tell(false);
    // Kit widgets paint from currentScheme(); make the open windows draw again.
    for (QWidget *w : QApplication::allWidgets())
        w->update();
}

// The callback is not run now but at the next applied theme. It lasts as long as its context: the
// returned connection is empty, and disconnecting it has no effect.
QMetaObject::Connection onSchemeChange(QObject *context, std::function<void()> restyle)
{
    followers(false).push_back({context, std::move(restyle)});
    return {};
}

// Sets the sheet at once and again after each applied theme. The lambda can hold the bare pointer
// because the widget is also the context, which is checked before the call. Calling this twice for
// one widget leaves both followers in place; they run in order, so the later sheet wins.
void setSchemeStyleSheet(QWidget *widget, std::function<QString(const ColorScheme &)> sheet)
{
    widget->setStyleSheet(sheet(currentScheme()));
    onSchemeChange(widget, [widget, sheet = std::move(sheet)] { widget->setStyleSheet(sheet(currentScheme())); });
}

// A guarded pointer, because the object belongs to the application and is destroyed with it.
QPointer<DesktopColorScheme> &desktopScheme()
{
    static QPointer<DesktopColorScheme> desktop;
    return desktop;
}

// Asks the sources in order: Qt's hint where the Qt version has one, then the desktop's setting if
// it states a preference, and last the palette seen at the first call.
Brightness systemBrightness()
{
    // The palette is read before the program's own theme replaces it: at the first call, which
    // start-up makes before applying a theme.
    static const Brightness atStart = [] {
        // Judges by the window background: one of #202020 has lightness 32, below the middle of
        // 128, and counts as dark.
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        return window.lightness() < 128 ? Brightness::Dark : Brightness::Light;
    }();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark: return Brightness::Dark;
    case Qt::ColorScheme::Light: return Brightness::Light;
    default: break;
    }
#endif
    if (const DesktopColorScheme *desktop = desktopScheme(); desktop && desktop->brightness())
        return *desktop->brightness();
    return atStart;
}

void onSystemBrightnessChange(QObject *context, std::function<void()> changed)
{
    // Called for its side effect: it records the start-up palette while that is still the
    // platform's. The result is not needed.
    systemBrightness();
    static QPointer<PlatformThemeWatch> watch;
    // One watch serves all followers. The guarded pointer is null again once the application has
    // gone, and without an application the follower is still listed, with the watch set up by a
    // later call.
    if (!watch && qApp) {
        watch = new PlatformThemeWatch(qApp);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        // Qt's signal and the event filter are alternatives; using both would tell the followers
        // twice for one change.
        QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, watch,
                         [](Qt::ColorScheme) { tell(true); });
#else
        qApp->installEventFilter(watch);
#endif
    }
    followers(true).push_back({context, std::move(changed)});
}

void followDesktopColorScheme(const QDBusConnection &bus)
{
    systemBrightness();
    // Deleting the previous object also ends its connection, so calling this again with another
    // bus does not leave two sources reporting. On the first call the pointer is null and nothing
    // is deleted.
    delete desktopScheme().data();
    auto *desktop = new DesktopColorScheme(bus, QCoreApplication::instance());
    desktopScheme() = desktop;
    QObject::connect(desktop, &DesktopColorScheme::changed, desktop, [] { tell(true); });
}

} // namespace qv
