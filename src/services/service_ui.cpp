/*
 * Holds one set of screen hooks for the whole process and prints to standard output where the
 * error hook is missing or throws.
 */
#include "services/service_ui.h"

#include <QPointer>

#include <cstdio>
#include <exception>

namespace qv {

namespace {

// Longer backend texts are error pages, not messages; a dialog shows their start.
constexpr qsizetype kReadableLength = 1000;

ServiceUi &installed()
{
    static ServiceUi ui;
    return ui;
}

} // namespace

void installServiceUi(ServiceUi ui)
{
    installed() = std::move(ui);
}

const ServiceUi &serviceUi()
{
    return installed();
}

QString readableServiceText(const QString &text)
{
    if (text.size() <= kReadableLength)
        return text;
    // If unit 999 is a high surrogate, the cut moves to 999 and the pair is dropped whole before
    // the ellipsis is added.
    qsizetype cut = kReadableLength;
    // Never split a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

void printServiceLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QCoro::Task<void> showServiceError(QObject *context, QString message)
{
    // A copy in the coroutine's frame: the callable outlives the wait even if other hooks are
    // installed meanwhile.
    const auto hook = serviceUi().showError;
    if (!context || !hook) {
        printServiceLine(message);
        co_return;
    }
    try {
        co_await hook(context, readableServiceText(message));
    } catch (const std::exception &e) {
        // The whole message is printed here, not the shortened text the dialog was given.
        printServiceLine(message);
        printServiceLine(QStringLiteral("The error dialog could not be shown: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace qv
