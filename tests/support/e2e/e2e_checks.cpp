#include "support/e2e/e2e_checks.h"

#include "support/event_loop.h"

#include <QColor>
#include <QElapsedTimer>

#include <algorithm>

namespace qv::test {
namespace {

// A notch the program does not act on leaves nothing to wait for: this long is given to it.
constexpr int kNotchMs = 300;
// A notch or a theme change the program acts on shows within this.
constexpr int kShowsWithinMs = 5000;
// What a restyle defers is given this long after the palette turned.
constexpr int kRestyleMs = 60;

std::vector<QColor> schemeRoles(const ColorScheme &c)
{
    return {c.primary,
            c.onPrimary,
            c.primaryContainer,
            c.onPrimaryContainer,
            c.secondary,
            c.onSecondary,
            c.secondaryContainer,
            c.onSecondaryContainer,
            c.tertiary,
            c.onTertiary,
            c.tertiaryContainer,
            c.onTertiaryContainer,
            c.error,
            c.onError,
            c.errorContainer,
            c.onErrorContainer,
            c.surface,
            c.onSurface,
            c.surfaceVariant,
            c.onSurfaceVariant,
            c.surfaceDim,
            c.surfaceBright,
            c.surfaceContainerLowest,
            c.surfaceContainerLow,
            c.surfaceContainer,
            c.surfaceContainerHigh,
            c.surfaceContainerHighest,
            c.outline,
            c.outlineVariant,
            c.inverseSurface,
            c.onInverseSurface,
            c.inversePrimary};
}

std::set<QRgb> schemeColours(const ColorScheme &c)
{
    std::set<QRgb> out;
    for (const QColor &role : schemeRoles(c))
        out.insert(role.rgb() & 0xFFFFFF);
    return out;
}

// Turns the test's event loop until `done`, a question to the probe, holds or `ms` passed.
bool within(int ms, const std::function<bool()> &done)
{
    return waitUntil(done, ms, 20);
}

void pause(int ms)
{
    within(ms, [] { return false; });
}

// The part of a typed name up to a few characters past its "&": what shows of it even where the
// rest is cut with an ellipsis.
QString ampersandPart(const QString &name)
{
    const qsizetype at = name.indexOf(QLatin1Char('&'));
    return at < 0 ? name : name.left(at + 4);
}

// How a shortcut mark shows a text: its single "&" gone.
QString asMarked(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

std::string describe(const QJsonObject &control)
{
    return control[QStringLiteral("class")].toString().toStdString() + " '"
        + control[QStringLiteral("name")].toString().toStdString() + "'";
}

// Adds the time from its making to its end to a sum.
class Stopwatch {
public:
    explicit Stopwatch(qint64 &sum) : m_sum(sum) { m_timer.start(); }
    ~Stopwatch() { m_sum += m_timer.elapsed(); }

private:
    qint64 &m_sum;
    QElapsedTimer m_timer;
};

} // namespace

ControlChecks::ControlChecks(E2eApp &app, QStringList typedNames) : m_app(app), m_typedNames(std::move(typedNames)) { }

void ControlChecks::schemes(const ColorScheme &now, const ColorScheme &other)
{
    m_now = now;
    m_other = other;
    const std::set<QRgb> current = schemeColours(now);
    m_staleColours.clear();
    for (QRgb rgb : schemeColours(other))
        if (!current.count(rgb))
            m_staleColours.insert(rgb);
    m_changedColours.clear();
    m_before.clear();
}

void ControlChecks::changing(const ColorScheme &to)
{
    const ColorScheme from = m_now;
    schemes(to, from);
    const std::vector<QColor> a = schemeRoles(from);
    const std::vector<QColor> b = schemeRoles(to);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].rgb() != b[i].rgb())
            m_changedColours.insert(a[i].rgb() & 0xFFFFFF);
    m_before = ownColours();
}

void ControlChecks::check(const std::string &screen, int which)
{
    const Stopwatch stopwatch(m_elapsedMs);
    SCOPED_TRACE(screen);
    if (which & ampersands)
        checkAmpersands();
    if (which & colours)
        checkColours();
    if (which & wheel)
        checkWheel();
    ++m_screens;
}

testing::AssertionResult ControlChecks::waitForScheme(const ColorScheme &scheme)
{
    const auto turned = [&] {
        const std::optional<QJsonArray> palette = m_app.probeItems(QStringLiteral("palette"));
        if (!palette)
            return false;
        for (const QJsonValue &v : *palette)
            if (v[QStringLiteral("role")].toString() == QLatin1String("window"))
                return (QColor(v[QStringLiteral("colour")].toString()).lightness() < 128) == scheme.isDark();
        return false;
    };
    // Asked often at first: a restyle takes a moment. Then the driver's wait, which says what it
    // waited for.
    if (within(kShowsWithinMs, turned))
        return testing::AssertionSuccess();
    return m_app.waitUntil(std::string("the ") + (scheme.isDark() ? "dark" : "light") + " palette", turned);
}

void ControlChecks::themeChangesInPlace(const std::string &screen, const std::function<void(Brightness)> &change)
{
    const Stopwatch stopwatch(m_elapsedMs);
    SCOPED_TRACE(screen);
    std::vector<std::string> before = shownWidgets();
    for (int leg = 0; leg < 2; ++leg) {
        const ColorScheme to = m_other;
        SCOPED_TRACE(to.isDark() ? "changed to dark" : "changed to light");
        changing(to);
        change(to.brightness);
        ASSERT_TRUE(waitForScheme(to));
        ++m_themeChanges;
        // What a restyle defers (a page rebuilt from its state) comes with the next turns of the loop.
        pause(kRestyleMs);
        checkColours();
        const std::vector<std::string> after = shownWidgets();
        if (after != before) {
            std::vector<std::string> gone;
            std::vector<std::string> came;
            std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(came));
            std::string what;
            for (size_t i = 0; i < std::min<size_t>(gone.size(), 8); ++i)
                what += "\n  was: " + gone[i];
            for (size_t i = 0; i < std::min<size_t>(came.size(), 8); ++i)
                what += "\n  now: " + came[i];
            ADD_FAILURE() << "the screen changed with the theme (" << gone.size() << " gone, " << came.size() << " new)"
                          << what
                          << "\n  picture: " << m_app.screenshot(QStringLiteral("theme-changed-screen")).toStdString();
        }
        if (testing::Test::HasFatalFailure())
            return;
        before = after;
    }
}

void ControlChecks::checkAmpersands()
{
    const std::optional<QJsonArray> texts = m_app.probeItems(QStringLiteral("controlTexts"));
    ASSERT_TRUE(texts) << "the probe did not answer";
    for (const QJsonValue &v : *texts) {
        const QString shown = v[QStringLiteral("shown")].toString();
        for (const QString &name : m_typedNames) {
            const QString typed = ampersandPart(name);
            if (shown.contains(typed))
                m_namesSeen.insert(name);
            EXPECT_FALSE(shown.contains(asMarked(typed)) && !shown.contains(typed))
                << v[QStringLiteral("widget")].toString().toStdString() << " shows \"" << shown.toStdString()
                << "\" for \"" << name.toStdString() << "\"";
        }
    }
}

ControlChecks::OwnColours ControlChecks::ownColours()
{
    OwnColours out;
    const std::optional<QJsonArray> widgets = m_app.probeItems(QStringLiteral("colours"));
    EXPECT_TRUE(widgets) << "the probe did not answer";
    for (const QJsonValue &v : widgets.value_or(QJsonArray())) {
        auto &[what, colours] = out[v[QStringLiteral("id")].toString()];
        what = v[QStringLiteral("widget")].toString().toStdString();
        for (const QJsonValue &colour : v[QStringLiteral("colours")].toArray())
            colours.insert(QColor(colour.toString()).rgb() & 0xFFFFFF);
    }
    return out;
}

void ControlChecks::checkColours()
{
    const OwnColours now = ownColours();
    m_coloured += int(now.size());
    for (const auto &[id, widget] : now) {
        const auto &[what, colours] = widget;
        const auto before = m_before.find(id);
        for (QRgb rgb : colours) {
            const std::string colour = QColor(rgb).name().toStdString();
            EXPECT_FALSE(m_staleColours.count(rgb)) << what << " has the old theme's " << colour;
            EXPECT_FALSE(before != m_before.end() && before->second.second.count(rgb) && m_changedColours.count(rgb))
                << what << " kept " << colour << " through the theme change";
        }
    }
    // Only the widgets that lived through the change are compared, once: a widget made later may
    // take a gone one's address.
    m_before.clear();
}

void ControlChecks::checkWheel()
{
    // With a popup open (a drop-down's list) the wheel is the popup's.
    for (const TopWindow &w : m_app.windows())
        if (w.popup && w.visible)
            return;
    const auto controls = [this] { return m_app.probeItems(QStringLiteral("controls")); };
    const std::optional<QJsonArray> before = controls();
    ASSERT_TRUE(before) << "the probe did not answer";
    for (qsizetype i = 0; i < before->size(); ++i) {
        const std::optional<QJsonArray> now = controls();
        ASSERT_TRUE(now && now->size() == before->size()) << "the controls changed under the wheel";
        const QJsonObject control = (*now)[i].toObject();
        if (!control[QStringLiteral("hit")].toBool() || control[QStringLiteral("focused")].toBool())
            continue;
        const std::string what = describe(control);
        // A pixel off the centre, where a click left the pointer: xdotool waits long for a move to
        // where the pointer is. The notch back goes a pixel further.
        const QPoint at(control[QStringLiteral("x")].toInt() + 1, control[QStringLiteral("y")].toInt());
        const int scroll = control[QStringLiteral("scroll")].toInt();
        const bool canScroll = !control[QStringLiteral("area")].toString().isEmpty()
            && scroll < control[QStringLiteral("scrollMax")].toInt();
        ++m_wheeled;
        ASSERT_TRUE(m_app.wheel(at, -1));
        // A page that scrolls shows that the notch was taken; else the program is given the time.
        std::optional<QJsonArray> after;
        const auto read = [&] {
            after = controls();
            return after && after->size() == before->size();
        };
        bool scrolled = false;
        if (canScroll) {
            scrolled = within(kShowsWithinMs,
                              [&] { return read() && (*after)[i][QStringLiteral("scroll")].toInt() > scroll; });
            EXPECT_TRUE(scrolled) << "the page did not scroll under the wheel over " << what;
        } else {
            pause(kNotchMs);
        }
        ASSERT_TRUE(read()) << "the controls changed under the wheel over " << what;
        for (qsizetype j = 0; j < after->size(); ++j) {
            const QJsonObject was = (*now)[j].toObject();
            const QJsonObject is = (*after)[j].toObject();
            EXPECT_EQ(is[QStringLiteral("value")].toString(), was[QStringLiteral("value")].toString())
                << describe(is) << " changed under the wheel over " << what;
            EXPECT_FALSE(is[QStringLiteral("focused")].toBool() && !was[QStringLiteral("focused")].toBool())
                << describe(is) << " took the focus from the wheel over " << what;
        }
        if (testing::Test::HasFailure()) {
            m_app.screenshot(QStringLiteral("changed-under-the-wheel"));
            return;
        }
        // Back where the walk was: a notch up over the same point.
        if (scrolled) {
            ASSERT_TRUE(m_app.wheel(at + QPoint(1, 0), 1));
            within(kShowsWithinMs, [&] { return read() && (*after)[i][QStringLiteral("scroll")].toInt() <= scroll; });
        }
    }
}

std::vector<std::string> ControlChecks::shownWidgets()
{
    std::vector<std::string> out;
    for (const Match &m : m_app.findAll(Find())) {
        // A tooltip comes and goes with the pointer's rest, not with the theme.
        if (!m.visible || m.className == QLatin1String("QTipLabel"))
            continue;
        out.push_back(QStringLiteral("%1 '%2' \"%3\" at %4,%5 %6x%7%8%9")
                          .arg(m.className, m.name, m.text)
                          .arg(m.rect.x())
                          .arg(m.rect.y())
                          .arg(m.rect.width())
                          .arg(m.rect.height())
                          .arg(m.focused ? QStringLiteral(" focused") : QString(),
                               m.checked ? QStringLiteral(" checked") : QString())
                          .toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qv::test
