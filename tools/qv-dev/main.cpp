/*
 * Runs the subcommand named by the first argument with the remaining arguments and returns its
 * exit code. Commands come from one shared list, which must be filled before main searches it.
 * Standard exceptions end as an error line on stderr and exit code 1.
 */
#include "command.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace qv::dev {

std::vector<Command> &commands()
{
    // Created on first call, so static initialisers in other files can add commands whatever their
    // order.
    static std::vector<Command> list;
    return list;
}

int fail(const QString &text)
{
    QString line = text;
    // Keeps the error on one line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "error: %s\n", line.toUtf8().constData());
    return 1;
}

void out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

QByteArray readFileOrThrow(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    return f.readAll();
}

QByteArray readStdin()
{
    QFile f;
    // A failed open looks the same as empty input.
    if (!f.open(stdin, QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace qv::dev

static void printHelp()
{
    auto list = qv::dev::commands();
    // The names are C strings; without std::string the comparison would order addresses.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return std::string(a.name) < b.name; });
    std::printf("usage: qv-dev <subcommand> [arguments]\n\nsubcommands:\n");
    for (const auto &c : list)
        std::printf("  %-10s %s\n      %s\n", c.name, c.summary, c.usage);
}

int main(int argc, char **argv)
{
    // Subcommands such as gallery render widgets, offscreen unless told otherwise; wizard and show
    // open a real window, on the display where there is one.
    const bool window = argc > 1 && (std::strcmp(argv[1], "wizard") == 0 || std::strcmp(argv[1], "show") == 0);
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // Must precede QApplication, which picks its platform when constructed. A preset value wins;
    // otherwise "gallery" goes offscreen even with a display, while "show" then uses the display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !(window && display))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed Qt's own options here.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")
        || args[0] == QLatin1String("help")) {
        printHelp();
        return 0;
    }
    for (const auto &c : qv::dev::commands()) {
        if (args[0] == QLatin1String(c.name)) {
            try {
                return c.run(args.mid(1));
            } catch (const std::exception &e) {
                return qv::dev::fail(QString::fromUtf8(e.what()));
            }
        }
    }
    return qv::dev::fail(QStringLiteral("unknown subcommand \"%1\"; see qv-dev --help").arg(args[0]));
}
