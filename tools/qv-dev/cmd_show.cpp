// qv-dev show SCENE [--wide] [--dark] [--column FILE]: opens a value source scene live, on the
// scene's column or the column read from FILE, prints the column's JSON after Save and ends when
// the column's screen or the window is closed.
#include "command.h"
#include "gallery_value_source_scenes.h"

#include "core/model/column_definition.h"
#include "core/model/json.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QApplication>
#include <QWidget>

namespace qv::dev {
namespace {

// The arguments are read in one pass: `--column` takes the next one as its file, and as the last
// argument it falls through to the usage error, as does a second scene name.
int run(const QStringList &args)
{
    QString sceneName;
    QString columnFile;
    bool wide = false;
    bool dark = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--wide")
            wide = true;
        else if (args[i] == u"--dark")
            dark = true;
        else if (args[i] == u"--column" && i + 1 < args.size())
            columnFile = args[++i];
        else if (sceneName.isEmpty() && !args[i].startsWith(u"--"))
            sceneName = args[i];
        else
            return fail(QStringLiteral("usage: qv-dev show SCENE [--wide] [--dark] [--column FILE]"));
    }
    prepareValueSourceScenes();
    const ValueSourceScene *scene = nullptr;
    // Names are collected during the search so that the error can list them. The parser lets a
    // missing SCENE through, and it is then looked up here as an empty name.
    QStringList names;
    for (const ValueSourceScene &s : valueSourceScenes()) {
        names << s.name;
        if (s.name == sceneName)
            scene = &s;
    }
    if (!scene)
        return fail(
            QStringLiteral("unknown scene \"%1\"; scenes: %2").arg(sceneName, names.join(QStringLiteral(", "))));
    // Stays empty without `--column`; the scene is then opened with a null column.
    std::optional<ColumnDefinition> column;
    if (!columnFile.isEmpty())
        column = columnFromJson(parseJsonDocument(readFileOrThrow(columnFile)));

    applyAppTheme(buildAppTheme(dark ? Brightness::Dark : Brightness::Light));
    Navigator nav;
    nav.setWindowTitle(QStringLiteral("Quorvellan: %1").arg(sceneName));
    nav.resize(wide ? QSize(1280, 800) : QSize(800, 900));
    auto *root = new QWidget;
    nav.push(root, RouteSpec{});
    nav.show();
    // The pointer to `column` stays good while the scene is open, because `exec` below runs inside
    // this function.
    openValueSourceScene(
        *scene, root, wide, column ? &*column : nullptr,
        [](const ColumnDefinition &saved) {
            // Flushed by hand so that a reader on a pipe gets the JSON at Save, while the window
            // is still open.
            out(QString::fromStdString(columnToJson(saved).dump(2)) + QLatin1Char('\n'));
            std::fflush(stdout);
        },
        [] { QCoreApplication::quit(); });
    return QApplication::exec();
}

} // namespace
} // namespace qv::dev

QV_DEV_COMMAND("show", "qv-dev show SCENE [--wide] [--dark] [--column FILE]",
               "opens a value source scene live and prints the column's JSON after Save", qv::dev::run);
