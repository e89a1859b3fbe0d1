// qv-dev wizard: the run screens in a real window, from "Local File" or "Empty Table" to "Done".
#include "command.h"

#include "common/run_to_completion.h"
#include "core/model/json.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "platform/channel/channel_names.h"
#include "platform/channel/detached_task.h"
#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/preferences_client.h"
#include "runtime/ui/run_pipeline_action.h"
#include "runtime/ui/run_screens.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/local_pipeline_store.h"
#include "tables/ui/desktop_file_chooser.h"
#include "tables/ui/input_source_chooser.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/wide_layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCborMap>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>

namespace qv::dev {
namespace {

// Each line at once: whoever drives the window reads them as they come.
void say(const QString &text)
{
    out(text);
    std::fflush(stdout);
}

// The plug-ins the run screens talk to, answered in this process: preferences in memory (run
// records are printed as they are saved), a temporary directory, and a wake lock and analytics
// that print what they are told.
class WizardPlatform {
public:
    // The handlers are set here and two of them capture `this`, so the object must stay in place
    // and outlive the clients that use its messenger. `run` does this by declaring it before them.
    // The paths handler does not look at the method name: whatever is asked, the temporary
    // directory is the answer.
    explicit WizardPlatform(QString temporaryDirectory) : m_temporary(std::move(temporaryDirectory))
    {
        answer(m_paths, [this](const MethodCall &) { return MethodReply::success(m_temporary); });
        answer(m_preferences, [this](const MethodCall &call) { return preferencesCall(call); });
        // Apart from `isEnabled`, a call is taken as a switch whose `enable` argument gives the
        // state. A missing argument reads as false and prints "off".
        answer(m_wakelock, [](const MethodCall &call) {
            if (call.method == QLatin1String("isEnabled"))
                return MethodReply::success(false);
            const bool on = call.arguments.toMap().value(QStringLiteral("enable")).toBool();
            say(QStringLiteral("wake lock: %1\n").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
            return MethodReply::success();
        });
        answer(m_analyticsCore, [](const MethodCall &) { return MethodReply::success(); });
        answer(m_analytics, [](const MethodCall &call) {
            say(QStringLiteral("event: %1\n").arg(call.arguments.toMap().value(QStringLiteral("name")).toString()));
            return MethodReply::success();
        });
    }

    BinaryMessenger &messenger() { return m_messenger; }
    // Writes straight into the map, past `preferencesCall`, so a preset record does not show up as
    // a "record saved" line.
    void preset(const QString &key, const QString &value) { m_values.insert(key, value); }

private:
    using Answer = std::function<MethodReply(const MethodCall &)>;

    // Wraps a plain function as the coroutine handler a channel expects. The coroutine has no
    // suspension point, so the captured `answer` is used while the handler is being called and the
    // reply is ready when it returns. An answer that had to wait would need its own copy in the
    // coroutine frame.
    static void answer(MethodChannel &channel, Answer answer)
    {
        channel.setMethodCallHandler([answer](MethodCall call) -> QCoro::Task<MethodReply> { co_return answer(call); });
    }

    // Handles `getAll` and `remove` by name and takes other methods as a write of `key` and
    // `value`. A new read method therefore needs its own branch before the insert, or it would
    // overwrite the stored value. Values are kept as CBOR values, so `getAll` gives them back with
    // the type they were written with.
    MethodReply preferencesCall(const MethodCall &call)
    {
        const QCborMap arguments = call.arguments.toMap();
        const QString key = arguments.value(QStringLiteral("key")).toString();
        if (call.method == QLatin1String("getAll")) {
            QCborMap all;
            for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
                all.insert(it.key(), it.value());
            return MethodReply::success(all);
        }
        if (call.method == QLatin1String("remove")) {
            // Removing a key that is not there changes nothing and still reports success.
            m_values.remove(key);
            return MethodReply::success();
        }
        const QCborValue value = arguments.value(QStringLiteral("value"));
        m_values.insert(key, value);
        if (key.startsWith(QLatin1String("runtime-")))
            say(QStringLiteral("record saved: %1\n").arg(value.toString()));
        return MethodReply::success();
    }

    // Must stay above the channels: members are initialised in the order they are declared, and
    // the channels take this messenger in their initialisers. Destruction runs the other way, so
    // the channels go first.
    LocalBinaryMessenger m_messenger;
    QString m_temporary;
    QHash<QString, QCborValue> m_values;
    MethodChannel m_paths{m_messenger, channels::paths()};
    MethodChannel m_preferences{m_messenger, channels::preferences()};
    MethodChannel m_wakelock{m_messenger, channels::wakelock()};
    MethodChannel m_analyticsCore{m_messenger, channels::analyticsCore()};
    MethodChannel m_analytics{m_messenger, channels::analytics()};
};

// The desktop chooser, remembering the folders outputs were saved into.
class RecordingChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<ChosenFile>> chooseFile(QObject *context, QStringList extensions) override
    {
        auto task = m_desktop.chooseFile(context, extensions);
        std::optional<ChosenFile> chosen = co_await task;
        say(chosen ? QStringLiteral("file chosen: %1\n").arg(chosen->name) : QStringLiteral("file choice cancelled\n"));
        co_return chosen;
    }

    QCoro::Task<std::optional<QString>> chooseDirectory(QObject *context) override
    {
        auto task = m_desktop.chooseDirectory(context);
        std::optional<QString> chosen = co_await task;
        // The set keeps a folder once however often it is chosen, so its files are listed once at
        // the end. A cancelled choice leaves the set as it was.
        if (chosen)
            folders.insert(*chosen);
        say(chosen ? QStringLiteral("folder chosen: %1\n").arg(*chosen) : QStringLiteral("folder choice cancelled\n"));
        co_return chosen;
    }

    QSet<QString> folders;

private:
    DesktopFileChooser m_desktop;
};

// Gives the position on the screen, not within the window, so that a driver can aim at it
// directly. A widget 120 wide and 40 high whose corner is at 300,200 gives "300,200 120x40".
QString rectangleOf(const QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(widget->width()).arg(widget->height());
}

// The page on top, with the screen rectangle of each visible button and text field.
QString describeTopRoute(Navigator *nav)
{
    // The text built here is also what `run` compares to notice a change, so whatever is added to
    // it makes the page print again when it changes.
    Route *route = nav->topRoute();
    if (!route || !route->content())
        return {};
    QWidget *content = route->content();
    // Pages without an object name are reported by their class name.
    QString name = content->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(content->metaObject()->className());
    QString text = QStringLiteral("page: %1\n").arg(name);
    for (QAbstractButton *button : content->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        // A button without text is labelled with its object name, which then appears twice in the
        // line.
        const QString label = button->text().isEmpty() ? button->objectName() : button->text();
        text += QStringLiteral("  button \"%1\" (%2) at %3\n").arg(label, button->objectName(), rectangleOf(button));
    }
    for (QLineEdit *field : content->findChildren<QLineEdit *>()) {
        if (!field->isVisible())
            continue;
        // The edit of an outlined or date field is named by the field around it.
        QString fieldName;
        // Climbs from the edit's parent towards the page and stops at the first named widget. The
        // page itself is left out, since its name would say nothing about the field; if no widget
        // in between has a name, the edit's own is used.
        for (QWidget *up = field->parentWidget(); fieldName.isEmpty() && up && up != content; up = up->parentWidget())
            fieldName = up->objectName();
        text += QStringLiteral("  field (%1) at %2\n")
                    .arg(fieldName.isEmpty() ? field->objectName() : fieldName, rectangleOf(field));
    }
    return text;
}

// Lists files directly in the folders, not in subfolders, that were modified at or after `since`.
// Older files are left out, but a file another program changed in that time is listed too.
void printWrittenFiles(const QSet<QString> &folders, const QDateTime &since)
{
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.lastModified() >= since)
                say(QStringLiteral("file written: %1 (%2 bytes)\n").arg(info.absoluteFilePath()).arg(info.size()));
        }
    }
}

int run(const QStringList &args)
{
    QString pipelinePath;
    QString recordPath;
    bool wide = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--wide"))
            wide = true;
        else if (args[i] == QLatin1String("--record") && i + 1 < args.size())
            recordPath = args[++i];
        else if (pipelinePath.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            pipelinePath = args[i];
        else
            return fail(QStringLiteral("usage: qv-dev wizard PIPELINE.json [--wide] [--record FILE]"));
    }
    // The loop accepts a command line without a path, such as `--wide` alone, so the path is
    // checked after it.
    if (pipelinePath.isEmpty())
        return fail(QStringLiteral("usage: qv-dev wizard PIPELINE.json [--wide] [--record FILE]"));

    auto pipeline = std::make_shared<Pipeline>();
    // Declared ahead of the platform, the session and the window, so it is destroyed after them
    // and the directory stays on disk for as long as they can use it.
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return fail(QStringLiteral("cannot create a temporary directory"));
    WizardPlatform platform(temporary.path());
    try {
        *pipeline = readPipelineDocument(readFileOrThrow(pipelinePath));
        // The id is part of the key a record is stored under; a pipeline without one gets
        // "runtime-wizard".
        if (pipeline->id.isEmpty())
            pipeline->id = QStringLiteral("wizard");
        if (!recordPath.isEmpty()) {
            // Read now so that a record that cannot be read fails here, not on the first page.
            const RuntimeRecord record = runtimeRecordFromJson(parseJsonDocument(readFileOrThrow(recordPath)));
            // The record is stored before the preferences client is created, so the client's first
            // read already contains it. It is written back from the parsed record, not copied from
            // the file's text.
            platform.preset(QStringLiteral("runtime-") + pipeline->id,
                            QString::fromStdString(runtimeRecordToJson(record).dump()));
        }
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }

    applyAppTheme(buildAppTheme(Brightness::Light));
    // The run screens, the preferences client and the analytics client get the same messenger, so
    // their calls end in the handlers of `platform`.
    installRunScreens(platform.messenger());
    auto preferences = std::make_shared<PreferencesClient>(platform.messenger());
    auto store = LocalPipelineStore::create(preferences);
    auto analytics =
        std::make_shared<AnalyticsLogger>(std::make_shared<AnalyticsClient>(platform.messenger()), AnalyticsOptions{});
    try {
        // `run` is not a coroutine, so it waits here, before a window exists. An exception ends
        // the command with its message and exit code 1.
        runToCompletion(analytics->initAnalytics(), std::chrono::milliseconds(5000));
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // One chooser serves the session, the input picker and the final listing. With separate ones,
    // folders chosen through the session would be missing from the listing.
    auto chooser = std::make_shared<RecordingChooser>();
    auto session = createAppSession(store, nullptr, nullptr, preferences, nullptr, nullptr, chooser, analytics);

    Navigator nav;
    nav.setWindowTitle(QStringLiteral("Quorvellan: ") + pipeline->name);
    nav.resize(wide ? QSize(1280, 800) : QSize(800, 900));
    // Worked out once from the starting size. Resizing the window later does not change the layout
    // the run is started with.
    const bool wideLayout = isWideLayout(nav.width(), nav.height());
    auto *home = new QWidget;
    home->setObjectName(QStringLiteral("wizard_home"));
    auto *column = new QVBoxLayout(home);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *title = new QLabel(pipeline->name, home);
    title->setProperty("textStyle", QStringLiteral("headline"));
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    QPushButton *local = makeButton(QStringLiteral("Local File"), ButtonVariant::Filled, home);
    // The object names are printed with the page, so a driver can find these buttons without
    // relying on their labels.
    local->setObjectName(QStringLiteral("run_local"));
    QPushButton *empty = makeButton(QStringLiteral("Empty Table"), ButtonVariant::Outlined, home);
    empty->setObjectName(QStringLiteral("run_empty"));
    column->addWidget(local);
    column->addWidget(empty);
    column->addStretch(1);
    nav.push(home, RouteSpec{});

    // Both buttons end up here once they have a source. The handler holds shared pointers to the
    // session and the pipeline, so a run that is still going keeps them alive.
    InputSourceHandler onSource = [session, pipeline, wideLayout](QWidget *context, QString name,
                                                                  std::shared_ptr<InputSource> source) {
        say(QStringLiteral("source loaded: %1\n").arg(name));
        return runPipelineAction(context, session, pipeline, wideLayout, std::move(source));
    };
    InputSourceServices services{chooser, analytics};
    // A click handler cannot wait for a coroutine, so the task is started detached. Using `home`
    // as the context ends the connection when that page is destroyed.
    QObject::connect(local, &QPushButton::clicked, home,
                     [home, services, onSource] { runDetached(pickInputFile(home, services, onSource)); });
    QObject::connect(empty, &QPushButton::clicked, home,
                     [home, onSource] { runDetached(chooseEmptySource(home, onSource)); });

    // Set back one second so that coarse file times still count. A file written at 10:00:05.8 but
    // stored as 10:00:05 would look older than a start at 10:00:05.3; against 10:00:04.3 it
    // passes.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    QPointer<Navigator> watched(&nav);
    // Pages, and the run dialog's phases (no change of route), are printed when what is on top
    // changes.
    auto shown = std::make_shared<QString>();
    auto *poll = new QTimer(&nav);
    QObject::connect(poll, &QTimer::timeout, &nav, [watched, chooser, started, shown] {
        if (!watched)
            return;
        // The comparison covers the rectangles as well, so moving or resizing the window prints
        // the page again.
        if (const QString now = describeTopRoute(watched); now != *shown) {
            *shown = now;
            say(now);
        }
        Route *route = watched ? watched->topRoute() : nullptr;
        QWidget *content = route ? route->content() : nullptr;
        auto *done = content ? content->findChild<QAbstractButton *>(QStringLiteral("doneButton")) : nullptr;
        if (!done || done->property("qvWatched").toBool())
            return;
        // The timer meets the same button again 200 ms later; the mark keeps it from being
        // connected twice, which would print the files twice. A new Done button, from another run,
        // has no mark and gets its own connection.
        done->setProperty("qvWatched", true);
        // The connection and the delay hang on the application, not on the page, so the listing
        // still happens when the click closes the page.
        QObject::connect(done, &QAbstractButton::clicked, qApp, [chooser, started] {
            // The staging directory is cleared after the pages have closed.
            QTimer::singleShot(500, qApp, [chooser, started] {
                printWrittenFiles(chooser->folders, started);
                QCoreApplication::exit(0);
            });
        });
    });
    poll->start(200);
    nav.show();
    // The locals above are used by handlers that run inside this loop, so they must live until it
    // returns. It ends through the exit after Done, or when the last window is closed.
    const int code = QApplication::exec();
    return code;
}

} // namespace
} // namespace qv::dev

QV_DEV_COMMAND("wizard", "qv-dev wizard PIPELINE.json [--wide] [--record FILE]",
               "runs a pipeline through the run screens in a real window and prints each page, event, saved record "
               "and written file; exits after \"Done\"",
               qv::dev::run);
