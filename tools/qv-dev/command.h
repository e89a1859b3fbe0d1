#pragma once

#include <QStringList>

#include <functional>
#include <vector>

namespace qv::dev {

// One subcommand of qv-dev. `run` gets the arguments after the subcommand's name and returns the
// process exit code; failures go through `fail`.
struct Command {
    const char *name;
    const char *usage;
    const char *summary;
    std::function<int(const QStringList &args)> run;
};

std::vector<Command> &commands();

struct CommandRegistration {
    explicit CommandRegistration(Command c) { commands().push_back(std::move(c)); }
};

// Prints "error: <text>" to standard error and returns 1.
int fail(const QString &text);
// Writes UTF-8 text to standard output.
void out(const QString &text);
// Reads a whole file as bytes; throws std::runtime_error with a readable message when it cannot.
QByteArray readFileOrThrow(const QString &path);
// Reads standard input whole.
QByteArray readStdin();

} // namespace qv::dev

#define QV_DEV_CAT2(a, b) a##b
#define QV_DEV_CAT(a, b) QV_DEV_CAT2(a, b)
// Registers a subcommand: QV_DEV_COMMAND("name", "usage", "summary", [](const QStringList &a) {...});
#define QV_DEV_COMMAND(...)                                                                                            \
    static const ::qv::dev::CommandRegistration QV_DEV_CAT(qv_dev_cmd_, __LINE__)                                      \
    {                                                                                                                  \
        ::qv::dev::Command                                                                                             \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        }                                                                                                              \
    }
