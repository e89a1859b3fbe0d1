/*
 * Builds the settings list and carries out its entries. Simple entries start a detached task on
 * click, while the appearance control goes through changeAppearance, which shows the choice, has
 * it saved by the caller's callback and returns to the stored mode on failure. Two members carry
 * that state: m_themeMode is what the control shows and m_storedThemeMode is the last mode known
 * to be saved. The list is built once, in the constructor.
 */
#include "services/ui/settings_page.h"

#include "platform/channel/detached_task.h"
#include "platform/channel/platform_exception.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/hosts.h"
#include "services/ui/account_actions.h"
#include "services/ui/sample_gallery_page.h"
#include "services/ui/screen_frame.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv {

namespace {

// The order must match the segments of the appearance control, because positions are translated
// both ways: 0 is Light, 1 is Dark and 2 is Auto, stored as "system".
const QStringList kModes{QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("system")};

// One entry: its title in the title style, the whole row clickable when it has an action.
QPushButton *entry(const QString &title, const QString &key, bool danger, QWidget *parent)
{
    auto *button = makeButton(title, ButtonVariant::SheetItem, parent);
    button->setObjectName(key);
    button->setAccessibleName(title);
    // Both variants fix the height at 44 pixels; the danger variant adds the theme's error colour.
    setSchemeStyleSheet(button, [danger](const ColorScheme &c) {
        if (!danger)
            return QStringLiteral("QPushButton { font-size: 18px; text-align: left; padding: 0px 16px; min-height: 44px; "
                                  "max-height: 44px; }");
        return QStringLiteral("QPushButton { font-size: 18px; text-align: left; padding: 0px 16px; min-height: 44px; "
                              "max-height: 44px; color: %1; }")
            .arg(c.error.name());
    });
    button->setFixedHeight(44);
    return button;
}

} // namespace

SettingsPage::SettingsPage(Args args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("settingsPage"));
    // A text outside the known modes, such as "blue", falls back to "system", so the index lookup
    // below always finds a segment.
    m_themeMode = kModes.contains(m_args.themeText) ? m_args.themeText : QStringLiteral("system");
    // The starting mode counts as stored, which gives a failed first change something to return
    // to.
    m_storedThemeMode = m_themeMode;
    if (m_args.session && m_args.session->analytics)
        m_args.session->analytics->logAnalyticsEvent(QStringLiteral("OpenSettings"));

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(10);
    // Puts a divider before an entry unless it is the first. Margins and spacing are not layout
    // items, so the count is 0 until something has been added.
    auto addEntry = [&](QWidget *w) {
        if (column->count() > 0)
            column->addWidget(sectionDivider(list));
        column->addWidget(w);
    };

    auto *demos = entry(QStringLiteral("Live Demos"), QStringLiteral("settings_live_demos"), false, list);
    connect(demos, &QPushButton::clicked, this, [this] { runDetached(openSettingsDemos()); });
    addEntry(demos);

    auto *appearanceRow = new QWidget(list);
    auto *row = new QHBoxLayout(appearanceRow);
    row->setContentsMargins(16, 0, 16, 0);
    auto *appearanceTitle = new QLabel(QStringLiteral("Appearance"), appearanceRow);
    appearanceTitle->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; }"));
    row->addWidget(appearanceTitle, 1);
    m_appearance =
        new SegmentedButton({QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Auto")}, appearanceRow);
    m_appearance->setObjectName(QStringLiteral("settings_appearance"));
    m_appearance->setAccessibleName(QStringLiteral("Appearance"));
    m_appearance->setSegmentIcon(0, icons::kLightMode);
    m_appearance->setSegmentIcon(1, icons::kDarkMode);
    m_appearance->setShowCheckMark(false);
    m_appearance->setCompact(true);
    // Set before the signal is connected, so showing the initial mode does not start a save.
    m_appearance->setCurrentIndex(int(kModes.indexOf(m_themeMode)));
    // For an index outside the list, value() returns an empty string, which changeAppearance
    // rejects as an unknown mode.
    connect(m_appearance, &SegmentedButton::currentIndexChanged, this,
            [this](int index) { runDetached(changeAppearance(kModes.value(index))); });
    row->addWidget(m_appearance);
    addEntry(appearanceRow);

    auto *tutorials = entry(QStringLiteral("Tutorials"), QStringLiteral("settings_tutorials"), false, list);
    connect(tutorials, &QPushButton::clicked, this,
            [this] { runDetached(openSharePage(m_args.links, QStringLiteral("/tutorials/"))); });
    addEntry(tutorials);
    auto *release = entry(QStringLiteral("Release notes"), QStringLiteral("settings_release_notes"), false, list);
    connect(release, &QPushButton::clicked, this,
            [this] { runDetached(openSharePage(m_args.links, QStringLiteral("/release/"))); });
    addEntry(release);
    auto *community = entry(QStringLiteral("Discord"), QStringLiteral("settings_community"), false, list);
    // Reading the hosts can throw, and an exception must not leave a slot into Qt's event loop, so
    // the click then does nothing.
    connect(community, &QPushButton::clicked, this, [this] {
        QString address;
        try {
            address = hosts().communityUrl;
        } catch (const std::exception &) {
            return;
        }
        runDetached(openWebAddress(m_args.links, address));
    });
    addEntry(community);

    // The login state is read once, while the page is built; a later login or logout does not add
    // or remove these two entries on an open page.
    if (m_args.session && m_args.session->isLoggedIn) {
        auto *remove = entry(QStringLiteral("Delete account"), QStringLiteral("settings_delete_account"), true, list);
        connect(remove, &QPushButton::clicked, this,
                [this] { runDetached(deleteAccountWithConfirm(this, m_args.session, m_args.refreshHome)); });
        addEntry(remove);
        auto *out = entry(QStringLiteral("Log out"), QStringLiteral("settings_log_out"), true, list);
        connect(out, &QPushButton::clicked, this, [this] { logOut(this, m_args.session, m_args.refreshHome); });
        addEntry(out);
    }

    auto *version = new QLabel(QStringLiteral("Version: ") + m_args.version, list);
    version->setObjectName(QStringLiteral("settings_version"));
    version->setTextFormat(Qt::PlainText);
    version->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; padding: 0px 11px; }"));
    version->setFixedHeight(44);
    addEntry(version);
    column->addStretch(1);

    // The list sets the minimum height up to 640 pixels: a list 500 high asks for 500, while one
    // 900 high asks for 640 and scrolls.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    // In the dialog form the card is as high as the list, up to its maximum.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 640));

    frameAccountScreen(this, m_args.asDialog, QStringLiteral("Settings"), scroll, 450, 800);
}

// Shows the new mode at once and then waits for the callback to save it. Without a callback the
// choice is only shown, and m_storedThemeMode stays as it was.
QCoro::Task<void> SettingsPage::changeAppearance(QString mode)
{
    if (!kModes.contains(mode))
        co_return;
    QPointer<SettingsPage> self(this);
    m_themeMode = mode;
    showThemeMode(mode);
    if (!m_args.onThemeChanged)
        co_return;
    // Numbers this change so that a late failure can tell whether it is still the newest. If Dark
    // is change 1 and Light becomes change 2 while the first is being saved, a failure of change 1
    // finds 2 in the counter and leaves the control on Light; the error dialog still appears.
    const int change = ++m_themeChanges;
    QString failure;
    try {
        co_await m_args.onThemeChanged(mode);
    } catch (const PlatformException &e) {
        // The message is only stored here, since co_await is not allowed inside a handler; the
        // dialog follows after the try block.
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The page may have been closed during the save, so no member is touched before this check.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // From now on a failed later change returns to this mode.
        m_storedThemeMode = mode;
        co_return;
    }
    // The window keeps the theme that is stored, so the control shows that one again, unless a
    // later choice is under way and decides.
    if (change == m_themeChanges) {
        m_themeMode = m_storedThemeMode;
        showThemeMode(m_themeMode);
    }
    co_await showErrorDialog(this, QStringLiteral("The appearance could not be saved. ") + failure);
}

// Expects one of the kModes texts, since the position in that list is the segment to select.
void SettingsPage::showThemeMode(const QString &mode)
{
    // Set without the change signal: showing a mode is no new choice to save.
    const QSignalBlocker quiet(m_appearance);
    m_appearance->setCurrentIndex(int(kModes.indexOf(mode)));
}

// Opens the gallery in the same form as this page and waits until it is done. The settings page
// then closes its own route as well, unless it has been destroyed in the meantime or has no route.
QCoro::Task<void> SettingsPage::openSettingsDemos()
{
    QPointer<SettingsPage> self(this);
    if (m_args.session && m_args.session->analytics)
        m_args.session->analytics->logAnalyticsEvent(QStringLiteral("OpenSettingsDemos"));
    // The gallery receives the home refresh as its callback for a cloned demo.
    const std::function<void()> refresh = m_args.refreshHome;
    auto *gallery = new SampleGalleryPage(m_args.asDialog, m_args.session, refresh, m_args.links);
    co_await openScreen(this, m_args.asDialog, gallery);
    if (self) {
        if (Route *route = Navigator::routeOf(self))
            route->close();
    }
}

} // namespace qv
